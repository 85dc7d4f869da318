#include "app/headless/event_log.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/process/descriptor_output.h"

TEventLog::TEventLog(int AFd, bool AJournal) : FFd(AFd), FJournal(AJournal) {}

TEventLog::TEventLog(TEventSink& ASink) : FSink(&ASink) {}

bool TEventLog::StandardErrorIsJournal() { return ::StandardErrorIsJournal(); }

void TEventLog::Write(TEventLevel ALevel, std::string_view AText) {
  if (FSink) {
    const std::string Line = EscapeForLog(AText);
    const std::lock_guard<std::mutex> Guard(FLock);
    FSink->Put(ALevel, Line);
    return;
  }
  std::string Line;
  if (FJournal) {
    // The priorities of syslog, which the journal reads from the start of a line.
    Line = ALevel == TEventLevel::Error ? "<3>" : ALevel == TEventLevel::Warning ? "<4>" : "<6>";
  } else {
    char Stamp[32];
    const std::time_t Now = std::time(nullptr);
    const std::tm Local = LocalTimeOf(Now);
    Line.append(Stamp, std::strftime(Stamp, sizeof Stamp, "%Y-%m-%d %H:%M:%S ", &Local));
  }
  if (ALevel == TEventLevel::Warning) Line += "warning: ";
  if (ALevel == TEventLevel::Error) Line += "error: ";
  Line += EscapeForLog(AText);
  Line += '\n';
  const std::lock_guard<std::mutex> Guard(FLock);
  WriteToDescriptor(FFd, Line);  // when it fails, there is nowhere to tell it: the server goes on
}

std::string TEventLog::RequestLine(const TRequestLogEntry& AEntry) {
  std::string Line = AEntry.ClientAddress.empty() ? "-" : AEntry.ClientAddress;
  Line += " " + (AEntry.Method.empty() ? "-" : AEntry.Method) + " " + (AEntry.Target.empty() ? "-" : AEntry.Target);
  Line += AEntry.Status == 0 ? " no answer" : " " + std::to_string(AEntry.Status);
  Line += " " + std::to_string(AEntry.BytesSent) + " bytes " + std::to_string(std::llround(AEntry.DurationMs)) + " ms";
  return Line;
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

std::string EscapeForLog(std::string_view AText) {
  std::string Result;
  Result.reserve(AText.size());
  for (size_t I = 0; I < AText.size(); ++I) {
    const auto Byte = static_cast<unsigned char>(AText[I]);
    if (Byte < 0x20 || Byte == 0x7F || (Byte == '\\' && LooksLikeEscape(AText, I))) {
      AppendEscape(Result, Byte);
    } else {
      Result += AText[I];
    }
  }
  return Result;
}
