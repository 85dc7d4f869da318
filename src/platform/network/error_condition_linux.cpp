/*
 * Linux reports socket failures as errno values, so the standard system category does all the
 * work.
 */
#include "platform/network/error_condition.h"

std::error_code SocketError(int ACode) { return std::error_code(ACode, std::system_category()); }

std::error_condition ConditionOf(const std::error_code& AError) { return AError.default_error_condition(); }
