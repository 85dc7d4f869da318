// What a system error code means, portably: on Windows the socket calls report codes of
// their own (WSAEADDRINUSE and the like) that the standard library does not map to the
// portable conditions; on Linux errno values map by themselves.
#pragma once

#include <system_error>

std::error_condition ConditionOf(const std::error_code& AError);
