// The headless server's account of what it does: one line per event on standard error.
// Under systemd, where standard error is the journal, a line carries the journal's priority
// prefix ("<4>" for a warning) and no time of its own; elsewhere it starts with the local
// time. Bytes that could break a line apart (control characters) are written as \xNN; a
// Windows path keeps its "\" as the user types it. A service on Windows hands its lines to
// a sink instead (the system's event log), which carries the level itself.
#pragma once

#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/http/request_log.h"

enum class TEventLevel { Info, Warning, Error };

// Where the lines go when they do not go to a descriptor. Called under the log's lock, so
// one line at a time.
class TEventSink {
 public:
  virtual ~TEventSink() = default;
  // ALine is the event's text made one line (see EscapeForLog), without a level prefix,
  // a time or a line break.
  virtual void Put(TEventLevel ALevel, std::string_view ALine) = 0;
};

class TEventLog {
 public:
  // Writes to the descriptor AFd, which stays open; AJournal as described above.
  TEventLog(int AFd, bool AJournal);
  // Hands each line to ASink, which outlives the log.
  explicit TEventLog(TEventSink& ASink);
  ~TEventLog();  // writes the request lines still held
  TEventLog(const TEventLog&) = delete;
  TEventLog& operator=(const TEventLog&) = delete;

  // Whether standard error is the journal: JOURNAL_STREAM names its device and inode.
  static bool StandardErrorIsJournal();

  // Safe from any thread; each line goes out in one write.
  void Write(TEventLevel ALevel, std::string_view AText);
  void Info(std::string_view AText) { Write(TEventLevel::Info, AText); }
  void Warn(std::string_view AText) { Write(TEventLevel::Warning, AText); }
  void Error(std::string_view AText) { Write(TEventLevel::Error, AText); }

  // The line of one finished request: client, method, target, status ("no answer" for a
  // connection that ended without one), bytes sent, whole milliseconds.
  static std::string RequestLine(const TRequestLogEntry& AEntry);
  // Logs RequestLine(AEntry) as Info does, but a descriptor gets it later: the request lines
  // are held until Flush, until the next line of another kind (which follows them in the
  // same write), or until they fill RequestLinesHeld bytes, and then go out in one write. A
  // busy server ends hundreds of requests in one turn of its loop. A sink takes each line
  // at once.
  void Request(const TRequestLogEntry& AEntry);
  // Writes the request lines held.
  void Flush();
  static constexpr size_t RequestLinesHeld = 16 * 1024;

 private:
  void AppendStamp(std::string& ALine);
  // The start of a line of ALevel: the journal's priority or the time, and the level.
  void AppendPrefix(std::string& ALine, TEventLevel ALevel);
  void WriteHeld();  // under FLock

  int FFd = -1;
  bool FJournal = false;
  TEventSink* FSink = nullptr;
  std::mutex FLock;
  // The time stamp of the current second, under FLock.
  std::time_t FStampSecond = -1;
  char FStamp[32] = {};
  size_t FStampLength = 0;
  std::string FHeld;  // under FLock: whole lines not yet written
};

// AText with every control character (and DEL) written as \xNN. A "\" stays as it is, unless
// it begins text that reads as such an escape ("\x" and two hex digits): then it is \x5C. So a
// reader takes "\x" and two hex digits for one byte and every other character as it stands.
std::string EscapeForLog(std::string_view AText);
// The same, appended to ALine.
void AppendEscapedForLog(std::string& ALine, std::string_view AText);
