#include "platform/network/error_condition.h"

#include <boost/system/error_code.hpp>

namespace {

// Winsock's codes, with the texts and portable conditions that Boost knows for them.
class TWinsockCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "winsock"; }
  std::string message(int ACode) const override { return boost::system::system_category().message(ACode); }
  std::error_condition default_error_condition(int ACode) const noexcept override {
    const boost::system::error_condition Condition = boost::system::system_category().default_error_condition(ACode);
    if (Condition.category() == boost::system::generic_category())
      return std::error_condition(Condition.value(), std::generic_category());
    return std::error_condition(ACode, *this);
  }
};

const TWinsockCategory& WinsockCategory() {
  static const TWinsockCategory Category;
  return Category;
}

}  // namespace

std::error_code SocketError(int ACode) { return std::error_code(ACode, WinsockCategory()); }

std::error_condition ConditionOf(const std::error_code& AError) {
  // A code of the system's own category, as a socket call answers it, means what it means
  // to Winsock.
  if (AError.category() == std::system_category()) return WinsockCategory().default_error_condition(AError.value());
  return AError.default_error_condition();
}
