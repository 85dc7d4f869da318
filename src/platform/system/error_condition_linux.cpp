/*
 * Leaves the mapping to the code's own category.
 */
#include "platform/system/error_condition.h"

std::error_condition ConditionOf(const std::error_code& AError) { return AError.default_error_condition(); }
