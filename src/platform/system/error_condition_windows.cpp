/*
 * Maps a few Winsock codes to portable conditions by hand and leaves the rest to the code's
 * category.
 */
#include "platform/system/error_condition.h"

#include <winsock2.h>

std::error_condition ConditionOf(const std::error_code& AError) {
  // Numbers have meaning only within their category, so a generic-category code skips the switch
  // even if its value equals WSAEADDRINUSE.
  if (AError.category() == std::system_category()) {
    switch (AError.value()) {
      case WSAEADDRINUSE: return std::make_error_condition(std::errc::address_in_use);
      case WSAEADDRNOTAVAIL: return std::make_error_condition(std::errc::address_not_available);
      case WSAEACCES: return std::make_error_condition(std::errc::permission_denied);
      case WSAEINVAL: return std::make_error_condition(std::errc::invalid_argument);
      default: break;
    }
  }
  return AError.default_error_condition();
}
