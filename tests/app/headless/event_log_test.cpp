// The event log's escaping: a line stays one line, a Windows path reads as the user typed
// it, and a reader gets the original text back. Its lines as events of the Windows event
// log, recorded instead of reported.
#include "app/headless/event_log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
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

// What has been written to a temporary file's descriptor so far.
std::string WrittenTo(std::FILE* AFile) {
  std::rewind(AFile);
  std::string Text;
  char Buffer[4096];
  size_t Count = 0;
  while ((Count = std::fread(Buffer, 1, sizeof Buffer, AFile)) > 0) Text.append(Buffer, Count);
  return Text;
}

TRequestLogEntry RequestFor(const std::string& ATarget) {
  TRequestLogEntry Request;
  Request.ClientAddress = "192.168.1.20";
  Request.Method = "GET";
  Request.Target = ATarget;
  Request.Status = 200;
  Request.BytesSent = 3008;
  Request.DurationMs = 4.4;
  return Request;
}

}  // namespace

// Request lines are held and written together: at a flush, before a line of another kind,
// once they fill the space held, and when the log goes; each reads as Info would have
// written it, escaped alike.
TEST(EventLogRequests, HeldLinesGoOutTogetherInOrderAndReadAsSingleLinesWould) {
  std::FILE* Held = std::tmpfile();
  std::FILE* Single = std::tmpfile();
  ASSERT_TRUE(Held && Single);
  const std::vector<std::string> Targets = {"/index.htm?PartBC=1", "/a\\x41\\x4/\x1F\\", "/new\r\nline\x7F", "/", ""};
  {
    TEventLog Log(fileno(Held), true);
    TEventLog Reference(fileno(Single), true);
    for (const std::string& Target : Targets) {
      Log.Request(RequestFor(Target));
      Reference.Info(TEventLog::RequestLine(RequestFor(Target)));
    }
    EXPECT_EQ(WrittenTo(Held), "");
    Log.Flush();
    EXPECT_EQ(WrittenTo(Held), WrittenTo(Single));

    Log.Request(RequestFor("/before-the-warning"));
    Log.Warn("a warning");
    Reference.Info(TEventLog::RequestLine(RequestFor("/before-the-warning")));
    Reference.Warn("a warning");
    EXPECT_EQ(WrittenTo(Held), WrittenTo(Single));

    // Lines beyond the space held go out without a flush, whole.
    const std::string Line = "<6>" + TEventLog::RequestLine(RequestFor("/many")) + "\n";
    const size_t Before = WrittenTo(Held).size();
    const size_t Count = TEventLog::RequestLinesHeld / Line.size() + 1;
    for (size_t I = 0; I < Count; ++I) Log.Request(RequestFor("/many"));
    const size_t Written = WrittenTo(Held).size() - Before;
    EXPECT_GT(Written, 0u);
    EXPECT_EQ(Written % Line.size(), 0u);
    Log.Request(RequestFor("/last"));
  }
  const std::string Last = "<6>" + TEventLog::RequestLine(RequestFor("/last")) + "\n";
  const std::string All = WrittenTo(Held);
  ASSERT_GE(All.size(), Last.size());
  EXPECT_EQ(All.substr(All.size() - Last.size()), Last) << "the line held when the log went was not written";
  std::fclose(Held);
  std::fclose(Single);
}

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
