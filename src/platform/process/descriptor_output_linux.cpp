/*
 * Writes bytes to a descriptor in full, recognises the journal behind standard error and splits a
 * time into local fields, with Linux's own calls.
 */
#include "platform/process/descriptor_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

bool StandardErrorIsJournal() {
  const char* Stream = std::getenv("JOURNAL_STREAM");
  struct stat Status;
  // The variable alone proves nothing, since a child process inherits it even when its standard
  // error is redirected: the descriptor's device and inode must match it.
  if (!Stream || fstat(STDERR_FILENO, &Status) != 0) return false;
  unsigned long long Device = 0, Inode = 0;
  if (std::sscanf(Stream, "%llu:%llu", &Device, &Inode) != 2) return false;
  return Device == static_cast<unsigned long long>(Status.st_dev) &&
         Inode == static_cast<unsigned long long>(Status.st_ino);
}

bool WriteToDescriptor(int AFd, std::string_view ABytes) {
  while (!ABytes.empty()) {
    const ssize_t Written = ::write(AFd, ABytes.data(), ABytes.size());
    if (Written < 0 && errno == EINTR) continue;
    if (Written <= 0) return false;
    // A pipe may take only part: after 300 of 1000 bytes the loop goes on with the other 700.
    ABytes.remove_prefix(static_cast<size_t>(Written));
  }
  return true;
}

std::tm LocalTimeOf(std::time_t ATime) {
  std::tm Local{};
  localtime_r(&ATime, &Local);
  return Local;
}
