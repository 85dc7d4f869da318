// Lines written to a file descriptor, as the event log writes them to standard error.
#pragma once

#include <ctime>
#include <string_view>

// Standard error's descriptor on either system.
inline constexpr int StandardErrorDescriptor = 2;

// Whether standard error is the systemd journal: JOURNAL_STREAM names its device and inode.
// Never on Windows, which has no journal.
bool StandardErrorIsJournal();
// Writes all of ABytes to AFd, again after an interrupted call; false when it could not.
bool WriteToDescriptor(int AFd, std::string_view ABytes);
// ATime in the local time zone.
std::tm LocalTimeOf(std::time_t ATime);
