/*
 * Reads the system clock and turns millisecond times into text. UTC text is computed with the
 * chrono calendar and keeps the milliseconds, while both local texts go through LocalOf, which
 * cuts the time to whole seconds first. The functions share no state and can be called in any
 * order.
 */
#include "stations/scan_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/process/descriptor_output.h"

namespace {

// For -1 ms this gives -((1 + 999) / 1000) = -1, the second the time lies in; plain division would
// cut to 0.
std::tm LocalOf(int64_t ATimeMs) {
  // Floor division: a time before 1970 still names its own second.
  const int64_t Seconds = ATimeMs >= 0 ? ATimeMs / 1000 : -((-ATimeMs + 999) / 1000);
  return LocalTimeOf(static_cast<std::time_t>(Seconds));
}

}  // namespace

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string UtcText(int64_t ATimeMs) {
  using namespace std::chrono;
  const sys_time<milliseconds> Time{milliseconds(ATimeMs)};
  // Rounds down, so Clock is never negative, even before 1970.
  const sys_days Day = floor<days>(Time);
  const year_month_day Date(Day);
  const hh_mm_ss<milliseconds> Clock(Time - Day);
  char Text[40];
  std::snprintf(Text, sizeof Text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(Date.year()),
                static_cast<unsigned>(Date.month()), static_cast<unsigned>(Date.day()),
                static_cast<int>(Clock.hours().count()), static_cast<int>(Clock.minutes().count()),
                static_cast<int>(Clock.seconds().count()), static_cast<int>(Clock.subseconds().count()));
  return Text;
}

std::string LocalClockText(int64_t ATimeMs) {
  const std::tm Local = LocalOf(ATimeMs);
  char Text[16];
  std::snprintf(Text, sizeof Text, "%02d:%02d:%02d", Local.tm_hour, Local.tm_min, Local.tm_sec);
  return Text;
}

std::string LocalDateTimeText(int64_t ATimeMs) {
  const std::tm Local = LocalOf(ATimeMs);
  char Text[64];
  // std::tm counts months from 0 and years from 1900.
  std::snprintf(Text, sizeof Text, "%d. %d. %d %02d:%02d", Local.tm_mday, Local.tm_mon + 1, Local.tm_year + 1900,
                Local.tm_hour, Local.tm_min);
  return Text;
}
