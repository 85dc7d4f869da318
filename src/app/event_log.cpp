/*
 * Writes log lines to a file descriptor, each built whole in memory before it goes out. Write puts
 * a journal priority or a local time in front, then the level word and the escaped text.
 * RequestLine only formats an entry and leaves its fields unescaped, since Write escapes whatever
 * it is given.
 */
#include "app/event_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

TEventLog::TEventLog(int AFd, bool AJournal) : FFd(AFd), FJournal(AJournal) {}

// The variable can be inherited by a process whose standard error was since redirected, so its
// presence proves nothing until device and inode match the open descriptor.
bool TEventLog::StandardErrorIsJournal() {
  const char* Stream = std::getenv("JOURNAL_STREAM");
  struct stat Status;
  if (!Stream || fstat(STDERR_FILENO, &Status) != 0) return false;
  unsigned long long Device = 0, Inode = 0;
  if (std::sscanf(Stream, "%llu:%llu", &Device, &Inode) != 2) return false;
  return Device == static_cast<unsigned long long>(Status.st_dev) &&
         Inode == static_cast<unsigned long long>(Status.st_ino);
}

void TEventLog::Write(TEventLevel ALevel, std::string_view AText) {
  std::string Line;
  if (FJournal) {
    // The priorities of syslog, which the journal reads from the start of a line.
    Line = ALevel == TEventLevel::Error ? "<3>" : ALevel == TEventLevel::Warning ? "<4>" : "<6>";
  } else {
    char Stamp[32];
    const std::time_t Now = std::time(nullptr);
    std::tm Local;
    localtime_r(&Now, &Local);
    Line.append(Stamp, std::strftime(Stamp, sizeof Stamp, "%Y-%m-%d %H:%M:%S ", &Local));
  }
  if (ALevel == TEventLevel::Warning) Line += "warning: ";
  if (ALevel == TEventLevel::Error) Line += "error: ";
  Line += EscapeForLog(AText);
  Line += '\n';
  // Held over the whole loop, so a line that needs several writes is not mixed with another
  // thread's.
  const std::lock_guard<std::mutex> Guard(FLock);
  std::string_view Rest = Line;
  while (!Rest.empty()) {
    const ssize_t Written = ::write(FFd, Rest.data(), Rest.size());
    // An interrupted call wrote nothing, so the same rest is tried again.
    if (Written < 0 && errno == EINTR) continue;
    if (Written <= 0) return;  // nowhere to tell it: the server goes on
    Rest.remove_prefix(static_cast<size_t>(Written));
  }
}

// A duration of 12.5 is shown as 13 ms, since llround rounds halves away from zero.
std::string TEventLog::RequestLine(const TRequestLogEntry& AEntry) {
  std::string Line = AEntry.ClientAddress.empty() ? "-" : AEntry.ClientAddress;
  Line += " " + (AEntry.Method.empty() ? "-" : AEntry.Method) + " " + (AEntry.Target.empty() ? "-" : AEntry.Target);
  Line += AEntry.Status == 0 ? " no answer" : " " + std::to_string(AEntry.Status);
  Line += " " + std::to_string(AEntry.BytesSent) + " bytes " + std::to_string(std::llround(AEntry.DurationMs)) + " ms";
  return Line;
}

std::string EscapeForLog(std::string_view AText) {
  std::string Result;
  Result.reserve(AText.size());
  for (const char Char : AText) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the test for
    // control characters.
    const auto Byte = static_cast<unsigned char>(Char);
    if (Byte < 0x20 || Byte == 0x7F) {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\x%02X", Byte);
      Result += Escape;
    } else if (Char == '\\') {
      // Doubled so that a typed "\x0A" stays distinct from an escaped line feed.
      Result += "\\\\";
    } else {
      Result += Char;
    }
  }
  return Result;
}
