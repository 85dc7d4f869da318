// The times of scans: kept as UTC milliseconds, shown in the server's local time.
#pragma once

#include <cstdint>
#include <string>

int64_t NowMs();
// "2027-01-04T16:05:12.345Z"
std::string UtcText(int64_t ATimeMs);
// "17:05:12" and "4. 1. 2027 17:05" in the local time zone.
std::string LocalClockText(int64_t ATimeMs);
std::string LocalDateTimeText(int64_t ATimeMs);
