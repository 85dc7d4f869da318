// The socket calls' error codes and what they mean, portably. On Linux they are errno
// values, which the standard library maps by itself. On Windows the socket calls report
// codes of their own (WSAEADDRINUSE and the like), whose texts and portable conditions
// the C++ library of this compiler does not know: they are mapped here, once.
#pragma once

#include <system_error>

// The code of a failed socket call (errno, or Winsock's) as std::error_code, with its text
// and its portable condition.
std::error_code SocketError(int ACode);
// The portable condition of a system error code: WSAEADDRINUSE, like EADDRINUSE, is
// std::errc::address_in_use.
std::error_condition ConditionOf(const std::error_code& AError);
