// The event log's escaping: a line stays one line, a Windows path reads as the user typed
// it, and a reader gets the original text back. Its lines as events of the Windows event
// log, recorded instead of reported.
#include "app/headless/event_log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/headless/system_event_log.h"

namespace {

// How a reader of the log undoes the escaping: "\x" and two hex digits are one byte, every
// other character stands for itself.
std::string Unescape(const std::string& ALine) {
  std::string Text;
  for (size_t I = 0; I < ALine.size(); ++I) {
    if (ALine.compare(I, 2, "\\x") == 0 && I + 3 < ALine.size() && std::isxdigit(static_cast<unsigned char>(ALine[I + 2])) &&
        std::isxdigit(static_cast<unsigned char>(ALine[I + 3]))) {
      Text += static_cast<char>(std::stoi(ALine.substr(I + 2, 2), nullptr, 16));
      I += 3;
    } else {
      Text += ALine[I];
    }
  }
  return Text;
}

}  // namespace

TEST(EventLogEscape, PathsStayReadableAndEveryTextComesBack) {
  struct TCase {
    std::string Text, Written;
  };
  const TCase Cases[] = {
      {R"(C:\Program Files\zivazu\WWWRoot\)", R"(C:\Program Files\zivazu\WWWRoot\)"},
      {R"(\\server\share\xml\data\)", R"(\\server\share\xml\data\)"},  // "\xm" reads as no escape
      {"/srv/zivazu/web/", "/srv/zivazu/web/"},
      {"a\nb\tc\x7F", R"(a\x0Ab\x09c\x7F)"},
      {R"(D:\x1F\export)", R"(D:\x5Cx1F\export)"},  // a folder named like an escape
      {R"(ends in \x4)", R"(ends in \x4)"},
      {"čeština \\", "čeština \\"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const std::string Written = EscapeForLog(Case.Text);
    EXPECT_EQ(Written, Case.Written);
    EXPECT_EQ(Written.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Unescape(Written), Case.Text);
  }
}

TEST(SystemEventLog, EachLevelBecomesItsEventTypeAndIdWithTheLineAsText) {
  std::vector<TSystemEvent> Recorded;
  TSystemEventSink Sink([&Recorded](const TSystemEvent& AEvent) { Recorded.push_back(AEvent); });
  TEventLog Log(Sink);
  TRequestLogEntry Request;
  Request.ClientAddress = "192.168.1.20";
  Request.Method = "GET";
  Request.Target = "/index.htm?PartBC=2401701002";
  Request.Status = 200;
  Request.BytesSent = 3008;
  Request.DurationMs = 4.4;

  Log.Info("zivazu 1.0.0.1002 starting");
  Log.Warn(R"(C:\brnr\zivazu.ini: Port "8o8o" is not a number: port 3000 is used)");
  Log.Error("Cannot start the server on 127.0.0.1:3000: the port is in use by another program");
  Log.Info(TEventLog::RequestLine(Request));
  Log.Info("stopping: service stop received\r\nforged line");

  const std::vector<TSystemEvent> Expected = {
      {TSystemEventType::Information, EventIdInformation, "zivazu 1.0.0.1002 starting"},
      // The type tells the level: the text has no "warning: " or "error: " before it.
      {TSystemEventType::Warning, EventIdWarning, R"(C:\brnr\zivazu.ini: Port "8o8o" is not a number: port 3000 is used)"},
      {TSystemEventType::Error, EventIdError,
       "Cannot start the server on 127.0.0.1:3000: the port is in use by another program"},
      {TSystemEventType::Information, EventIdInformation,
       "192.168.1.20 GET /index.htm?PartBC=2401701002 200 3008 bytes 4 ms"},
      {TSystemEventType::Information, EventIdInformation, R"(stopping: service stop received\x0D\x0Aforged line)"},
  };
  EXPECT_EQ(Recorded, Expected);
}
