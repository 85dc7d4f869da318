/*
 * Does the same work through the Windows C runtime, where standard error never counts as a
 * journal.
 */
#include "platform/process/descriptor_output.h"

#include <io.h>

#include <cerrno>

bool StandardErrorIsJournal() { return false; }

bool WriteToDescriptor(int AFd, std::string_view ABytes) {
  while (!ABytes.empty()) {
    // _write answers with an int, so pieces of at most 1 GiB keep its count from overflowing.
    const unsigned Chunk = ABytes.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(ABytes.size());
    const int Written = _write(AFd, ABytes.data(), Chunk);
    if (Written < 0 && errno == EINTR) continue;
    if (Written <= 0) return false;
    ABytes.remove_prefix(static_cast<size_t>(Written));
  }
  return true;
}

std::tm LocalTimeOf(std::time_t ATime) {
  std::tm Local{};
  localtime_s(&Local, &ATime);
  return Local;
}
