#include "app/headless/event_log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/process/descriptor_output.h"

TEventLog::TEventLog(int AFd, bool AJournal) : FFd(AFd), FJournal(AJournal) {}

TEventLog::TEventLog(TEventSink& ASink) : FSink(&ASink) {}

TEventLog::~TEventLog() { Flush(); }

bool TEventLog::StandardErrorIsJournal() { return ::StandardErrorIsJournal(); }

void TEventLog::Write(TEventLevel ALevel, std::string_view AText) {
  if (FSink) {
    const std::string Line = EscapeForLog(AText);
    const std::lock_guard<std::mutex> Guard(FLock);
    FSink->Put(ALevel, Line);
    return;
  }
  const std::lock_guard<std::mutex> Guard(FLock);
  AppendPrefix(FHeld, ALevel);
  AppendEscapedForLog(FHeld, AText);
  FHeld += '\n';
  WriteHeld();
}

void TEventLog::Flush() {
  const std::lock_guard<std::mutex> Guard(FLock);
  WriteHeld();
}

void TEventLog::WriteHeld() {
  if (FHeld.empty()) return;
  WriteToDescriptor(FFd, FHeld);  // when it fails, there is nowhere to tell it: the server goes on
  FHeld.clear();
}

void TEventLog::AppendPrefix(std::string& ALine, TEventLevel ALevel) {
  if (FJournal) {
    // The priorities of syslog, which the journal reads from the start of a line.
    ALine += ALevel == TEventLevel::Error ? "<3>" : ALevel == TEventLevel::Warning ? "<4>" : "<6>";
  } else {
    AppendStamp(ALine);
  }
  if (ALevel == TEventLevel::Warning) ALine += "warning: ";
  if (ALevel == TEventLevel::Error) ALine += "error: ";
}

// The local time is taken apart and written once a second, not for every line: a busy
// server writes thousands of request lines a second. Called under the lock.
void TEventLog::AppendStamp(std::string& ALine) {
  const std::time_t Now = std::time(nullptr);
  if (Now != FStampSecond) {
    const std::tm Local = LocalTimeOf(Now);
    FStampLength = std::strftime(FStamp, sizeof FStamp, "%Y-%m-%d %H:%M:%S ", &Local);
    FStampSecond = Now;
  }
  ALine.append(FStamp, FStampLength);
}

namespace {

void AppendNumber(std::string& ALine, uint64_t AValue) {
  char Digits[24];
  const auto Result = std::to_chars(Digits, Digits + sizeof Digits, AValue);
  ALine.append(Digits, Result.ptr);
}

// The fields of a request line, each text put in by AAppendText (as it is, or escaped).
template <class TAppendText>
void AppendRequestFields(std::string& ALine, const TRequestLogEntry& AEntry, TAppendText AAppendText) {
  auto AppendOrDash = [&](std::string_view AText) {
    if (AText.empty()) {
      ALine += '-';
    } else {
      AAppendText(ALine, AText);
    }
  };
  AppendOrDash(AEntry.ClientAddress);
  ALine += ' ';
  AppendOrDash(AEntry.Method);
  ALine += ' ';
  AppendOrDash(AEntry.Target);
  if (AEntry.Status == 0) {
    ALine += " no answer";
  } else {
    ALine += ' ';
    AppendNumber(ALine, static_cast<uint64_t>(AEntry.Status));
  }
  ALine += ' ';
  AppendNumber(ALine, AEntry.BytesSent);
  ALine += " bytes ";
  AppendNumber(ALine, static_cast<uint64_t>(std::max<long long>(std::llround(AEntry.DurationMs), 0)));
  ALine += " ms";
}

}  // namespace

std::string TEventLog::RequestLine(const TRequestLogEntry& AEntry) {
  std::string Line;
  Line.reserve(AEntry.ClientAddress.size() + AEntry.Method.size() + AEntry.Target.size() + 48);
  AppendRequestFields(Line, AEntry, [](std::string& ALine, std::string_view AText) { ALine += AText; });
  return Line;
}

// Each field escaped on its own reads as the whole line escaped: a space follows each one,
// so no escape can begin in one field and end in the next.
void TEventLog::Request(const TRequestLogEntry& AEntry) {
  if (FSink) {
    Info(RequestLine(AEntry));
    return;
  }
  const std::lock_guard<std::mutex> Guard(FLock);
  AppendPrefix(FHeld, TEventLevel::Info);
  AppendRequestFields(FHeld, AEntry, AppendEscapedForLog);
  FHeld += '\n';
  if (FHeld.size() >= RequestLinesHeld) WriteHeld();
}

namespace {

bool IsHexDigit(char AChar) {
  return (AChar >= '0' && AChar <= '9') || (AChar >= 'A' && AChar <= 'F') || (AChar >= 'a' && AChar <= 'f');
}

// Whether the backslash at AAt begins what a reader would take for an escape.
bool LooksLikeEscape(std::string_view AText, size_t AAt) {
  return AAt + 3 < AText.size() && AText[AAt + 1] == 'x' && IsHexDigit(AText[AAt + 2]) && IsHexDigit(AText[AAt + 3]);
}

void AppendEscape(std::string& AResult, unsigned char AByte) {
  char Escape[8];
  std::snprintf(Escape, sizeof Escape, "\\x%02X", AByte);
  AResult += Escape;
}

}  // namespace

// Runs of bytes that stand for themselves are appended whole.
void AppendEscapedForLog(std::string& ALine, std::string_view AText) {
  size_t Plain = 0;
  for (size_t I = 0; I < AText.size(); ++I) {
    const auto Byte = static_cast<unsigned char>(AText[I]);
    if (Byte >= 0x20 && Byte != 0x7F && (Byte != '\\' || !LooksLikeEscape(AText, I))) continue;
    ALine.append(AText.data() + Plain, I - Plain);
    AppendEscape(ALine, Byte);
    Plain = I + 1;
  }
  ALine.append(AText.data() + Plain, AText.size() - Plain);
}

std::string EscapeForLog(std::string_view AText) {
  std::string Result;
  Result.reserve(AText.size());
  AppendEscapedForLog(Result, AText);
  return Result;
}
