// The headless executable: started from a copy with its own settings file, as the outside
// checks start it. What it tells on standard error is read as the journal would read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <regex>
#include <system_error>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <signal.h>
#endif

#include "platform/text/unicode_text.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;

namespace fs = std::filesystem;

// A copy of the executable in a folder of its own. With AJournal its standard error is
// announced as the journal (JOURNAL_STREAM), as systemd does. Where the system has no
// journal, each line's time is taken off and its level written as the journal's prefix,
// so that one expectation reads both.
class THeadlessProcess {
 public:
  THeadlessProcess(const TTempDir& AFolder, const std::string& ASettings,
                   const std::vector<std::string>& AArguments = {"--headless"}, bool AJournal = true)
      : FFolder(AFolder.Dir()),
        FJournalForm(AJournal && !THeadlessCopy::SystemHasJournal()),
        FCopy(AFolder, ASettings, AArguments, AJournal ? TErrorOutput::Journal : TErrorOutput::Pipe) {}

  // The next line on standard output, without its line break ("" when none came in time).
  std::string OutputLine(int ATimeoutMs = 10000) { return FCopy.OutputLine(ATimeoutMs); }
  // Reads the first line, the address of a copy listening on 127.0.0.1 (kept in
  // AddressLine), and answers its port; 0 when the line is another.
  uint16_t LoopbackPort() {
    AddressLine = OutputLine();
    return LoopbackPortOf(AddressLine);
  }
  std::string AddressLine;

  // Reads standard error until a line containing AText has come (true) or ten seconds
  // passed; the lines read so far are in ErrorLines().
  bool WaitForErrorLine(const std::string& AText) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t Checked = 0;
    while (true) {
      for (; Checked < FErrLines.size(); ++Checked) {
        if (FErrLines[Checked].find(AText) != std::string::npos) return true;
      }
      const auto Left =
          std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
      if (Left.count() <= 0 || !ReadError(static_cast<int>(Left.count()))) return false;
    }
  }

  // Every line of standard error up to its end (the process must be ending), with the
  // folder's path written as "@/".
  const std::vector<std::string>& ErrorLines() {
    while (ReadError(10000)) {
    }
    return FErrLines;
  }

  // The exit code, or -1 when the process did not end normally within ten seconds.
  int WaitForExit() {
    const int Code = FCopy.WaitForExit(10000);
    return Code >= 128 ? -1 : Code;
  }

  // Asks the program to end; answers how it names what it received.
  std::string RequestStop() { return FCopy.RequestStop(); }
  unsigned long Id() const { return FCopy.Id(); }

 private:
  // One read of standard error into whole lines; false at its end or after ATimeoutMs.
  bool ReadError(int ATimeoutMs) {
    if (!FCopy.ReadError(FErrText, ATimeoutMs)) return false;
    for (size_t End; (End = FErrText.find('\n')) != std::string::npos; FErrText.erase(0, End + 1)) {
      std::string Line = FErrText.substr(0, End);
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      for (size_t At; (At = Line.find(FFolder)) != std::string::npos;) Line.replace(At, FFolder.size(), "@/");
      FErrLines.push_back(FJournalForm ? InJournalForm(Line) : Line);
    }
    return true;
  }

  // "2026-01-02 03:04:05 warning: text" as "<4>warning: text".
  static std::string InJournalForm(const std::string& ALine) {
    static const std::regex Stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*))");
    std::smatch Match;
    if (!std::regex_match(ALine, Match, Stamped)) return ALine;
    const std::string Text = Match[1].str();
    const char* Level = Text.rfind("error: ", 0) == 0 ? "<3>" : Text.rfind("warning: ", 0) == 0 ? "<4>" : "<6>";
    return Level + Text;
  }

  std::string FFolder;
  bool FJournalForm;
  THeadlessCopy FCopy;
  std::string FErrText;
  std::vector<std::string> FErrLines;
};

// An expected line with the paths below the folder ("@/") in the system's separator.
std::string Shown(const std::string& ALine) {
  std::string Line = NativePath(ALine);
  const std::string Folder = NativePath("@/");
  for (size_t At = 0; (At = Line.find(Folder, At)) != std::string::npos; At += 2) Line.replace(At, 2, "@/");
  return Line;
}

std::vector<std::string> Shown(std::vector<std::string> ALines) {
  for (std::string& Line : ALines) Line = Shown(Line);
  return ALines;
}

// Whether AText holds APrefix, "the port is in use by another program", the system's own
// words in parentheses, then ASuffix. The words are compared on Linux; on Windows they are
// the socket layer's text for WSAEADDRINUSE, which differs between Windows and Wine.
bool TellsThePortInUse(const std::string& AText, const std::string& APrefix, const std::string& ASuffix) {
  const std::string Head = APrefix + "the port is in use by another program (";
  const size_t Start = AText.find(Head);
  if (Start == std::string::npos) return false;
  const size_t WordsAt = Start + Head.size();
  const size_t End = AText.find(")" + ASuffix, WordsAt);
  if (End == std::string::npos || End == WordsAt) return false;
  const std::string Words = AText.substr(WordsAt, End - WordsAt);
  if (Words.find('\n') != std::string::npos) return false;
  return RunningOnWindows() || Words == SystemErrorCode(std::errc::address_in_use).message();
}

std::string Joined(const std::vector<std::string>& ALines) {
  std::string Text;
  for (const std::string& Line : ALines) Text += Line + "\n";
  return Text;
}

// The settings of a copy on 127.0.0.1 at a free port, with the web root AFolder/web and the
// XML data directory AFolder/xml.
std::string WebAndXmlSettings(const TTempDir& AFolder) {
  return "[Server]\r\nPort=0\r\nIP=127.0.0.1\r\nWWWRootDir=" + AFolder.Dir() + "web\r\nXMLDataDir=" + AFolder.Dir() +
         "xml\r\n";
}

// A parts finder index of one part, and a page that shows what a look-up found.
const std::string IndexXml =
    "<?xml version=\"1.0\"?>\n<PARTSFINDER><PRODBATCH NUMBER=\"B1\"><MAT ID=\"1\"><PART ID=\"2\" BC=\"BC2\"/>"
    "</MAT></PRODBATCH></PARTSFINDER>\n";
const std::string LookupPage = "part=<%brnr=PartID%>";
// The index with an end tag that does not match its start tag.
const std::string MismatchedIndexXml =
    "<?xml version=\"1.0\"?>\n<PARTSFINDER><PRODBATCH NUMBER=\"B1\"><MAT ID=\"1\"><PART ID=\"2\" BC=\"BC2\"/>"
    "</MAX></PRODBATCH></PARTSFINDER>\n";

// The lines about the parts finder index, the reader's words in parentheses left out.
std::vector<std::string> IndexLines(const std::vector<std::string>& ALines) {
  static const std::regex ReaderWords(R"( \(.*\)(: every|; look-ups))");
  std::vector<std::string> Told;
  for (const std::string& Line : ALines) {
    if (Line.find("partsfinder.xml") != std::string::npos) Told.push_back(std::regex_replace(Line, ReaderWords, " (...)$1"));
  }
  return Told;
}

// The machine's IPv4 addresses outside 127.0.0.0/8, as "http://address:APort", sorted.
std::vector<std::string> MachineAddresses(const std::string& APort) {
  std::vector<std::string> Addresses;
  for (const std::string& Address : MachineIPv4Addresses()) {
    const std::string Url = "http://" + Address + ":" + APort;
    if (std::find(Addresses.begin(), Addresses.end(), Url) == Addresses.end()) Addresses.push_back(Url);
  }
  std::sort(Addresses.begin(), Addresses.end());
  return Addresses;
}

}  // namespace

TEST(HeadlessMode, ServesUntilSigtermAndTellsTheJournalWhatItDoes) {
  TTempDir Folder;
  Folder.Write("web/index.htm", "headless index");
  THeadlessProcess Process(Folder, "[Server]\r\nPort=0\r\nIP=127.0.0.1\r\nWWWRootDir=" + Folder.Dir() +
                                       "web\r\nXMLDataDir=" + Folder.Dir() + NativePath("export/missing") + "\r\n");
  const uint16_t Port = Process.LoopbackPort();
  ASSERT_NE(Port, 0) << Process.AddressLine << Joined(Process.ErrorLines());

  const std::string Raw = HttpExchange(Port, "GET /index.htm?a=1 HTTP/1.1\r\nHost: x\r\n\r\n");
  THttpReply Reply = ParseHttpReply(Raw);
  EXPECT_EQ(Reply.Body, "headless index");
  EXPECT_FALSE(Reply.Headers["server"].empty());
  ASSERT_TRUE(Process.WaitForErrorLine(" GET /index.htm?a=1 ")) << Joined(Process.ErrorLines());

  const std::string Stop = Process.RequestStop();
  EXPECT_EQ(Process.WaitForExit(), 0);
  EXPECT_EQ(Process.OutputLine(1000), "");  // one address only: the server listens on one
  std::vector<std::string> Lines = Process.ErrorLines();
  ASSERT_EQ(Lines.size(), 10u) << Joined(Lines);
  EXPECT_TRUE(std::regex_match(Lines[0], std::regex(R"(<6>zivazu \d+\.\d+\.\d+\.\d+ starting \(@/zivazu(\.exe)?, pid \d+, user .*\))")))
      << Lines[0];
  // The request: client, method, target, status, the bytes the client received, time.
  std::smatch Request;
  ASSERT_TRUE(std::regex_match(Lines[7], Request, std::regex(R"(<6>127\.0\.0\.1 GET /index\.htm\?a=1 200 (\d+) bytes \d+ ms)")))
      << Lines[7];
  EXPECT_EQ(Request[1].str(), std::to_string(Raw.size()));
  Lines.erase(Lines.begin() + 7);
  Lines.erase(Lines.begin());
  const std::vector<std::string> Expected = Shown({
      "<6>settings file @/brnr.ini is missing: read as empty",
      "<6>settings file @/zivazu.ini read",
      "<6>settings: listen on 127.0.0.1, a free port",
      "<6>web root @/web/ (@/zivazu.ini [Server] WWWRootDir)",
      "<4>warning: XML data directory @/export/missing/ (@/zivazu.ini [Server] XMLDataDir): missing",
      "<6>listening on " + Process.AddressLine,
      "<6>stopping: " + Stop + " received",
      "<6>stopped",
  });
  EXPECT_EQ(Joined(Lines), Joined(Expected));
}

#ifndef _WIN32
// Whatever asks the server to end (a service manager, Ctrl+C, the terminal that goes), it
// ends the same way: its stop line, the server stopped, exit 0.
TEST(HeadlessMode, EachStopSignalEndsItCleanly) {
  for (const auto& [Signal, Name] : {std::pair{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(Name);
    TTempDir Folder;
    THeadlessProcess Process(Folder, "[Server]\r\nPort=0\r\nIP=127.0.0.1\r\n");
    ASSERT_NE(Process.LoopbackPort(), 0) << Process.AddressLine;
    ASSERT_EQ(kill(static_cast<pid_t>(Process.Id()), Signal), 0);
    EXPECT_EQ(Process.WaitForExit(), 0);
    const std::vector<std::string>& Lines = Process.ErrorLines();
    ASSERT_GE(Lines.size(), 2u);
    EXPECT_EQ(Lines[Lines.size() - 2], std::string("<6>stopping: ") + Name + " received");
    EXPECT_EQ(Lines.back(), "<6>stopped");
  }
}
#endif

TEST(HeadlessMode, RequestLogOffLeavesOutTheRequestLines) {
  TTempDir Folder;
  Folder.Write("web/index.htm", "x");
  THeadlessProcess Process(Folder, "[Server]\r\nPort=0\r\nIP=127.0.0.1\r\nRequestLog=off\r\nWWWRootDir=" +
                                       Folder.Dir() + "web\r\n");
  const uint16_t Port = Process.LoopbackPort();
  ASSERT_NE(Port, 0) << Process.AddressLine;
  EXPECT_EQ(HttpGet(Port, "/index.htm").Body, "x");
  EXPECT_EQ(HttpGet(Port, "/missing.htm").StatusLine, "HTTP/1.1 404 Not Found");
  Process.RequestStop();
  EXPECT_EQ(Process.WaitForExit(), 0);
  const std::string Errors = Joined(Process.ErrorLines());
  EXPECT_NE(Errors.find("<6>settings: listen on 127.0.0.1, a free port, request log off\n"), std::string::npos) << Errors;
  EXPECT_EQ(Errors.find(" GET "), std::string::npos) << Errors;
}

TEST(HeadlessMode, ATakenPortWritesTheErrorAndExitsOne) {
  const TTakenPort Taken;
  TTempDir Folder;
  THeadlessProcess Process(Folder, "[Server]\r\nPort=" + std::to_string(Taken.Port) + "\r\nIP=127.0.0.1\r\n");
  EXPECT_EQ(Process.WaitForExit(), 1);
  EXPECT_EQ(Process.OutputLine(1000), "");
  // The address and port, then why in plain words, then the system's own words.
  const std::string Errors = Joined(Process.ErrorLines());
  EXPECT_TRUE(TellsThePortInUse(Errors, "\n<3>error: Cannot start the server on 127.0.0.1:" + std::to_string(Taken.Port) + ": ",
                                "\n<6>stopped: the server could not start\n"))
      << Errors;
}

// Each value that falls back, and each line the settings pass over, is told as a warning.
// The check reads the settings exactly as a start does.
TEST(HeadlessMode, EachFallbackIsWarnedAtStart) {
  struct TCase {
    std::string Settings;  // zivazu.ini; "" for none
    std::string BrnrIni;   // "" for none
    std::string Warning;
  };
  const TCase Cases[] = {
      {"[Server]\r\nIP=127.0.0.1\r\nPort=8o8o\r\n", "",
       "<4>warning: @/zivazu.ini: Port \"8o8o\" is not a number: port 3000 is used"},
      {"[Server]\r\nIP=127.0.0.1\r\nPort = 8080\r\n", "",
       "<4>warning: @/zivazu.ini line 3: \"Port = 8080\" has spaces around \"=\": the key read is \"Port \", not Port, "
       "and the line is not used"},
      {"[Server]\r\nIP=127.0.0.1\r\nPort=70000\r\n", "",
       "<4>warning: @/zivazu.ini: Port 70000 is out of range (0 to 65535): its low 16 bits give port 4464"},
      {"[Server]\r\nIP=127.0.0.1\r\nPort=0\r\n", "[Comon]\r\nDataDir=/srv/data\r\n",
       "<4>warning: @/brnr.ini line 1: group [Comon] is not read (did you mean [Common]?)"},
      {"[Server]\r\nIP=127.0.0.1\r\nPort=0\r\n", "",
       "<4>warning: XML data directory @/XMLData/ (default: no data directory found): missing"},
      {"[Server]\r\nIP=127.0.0.1\r\nPort=0\r\n", "", "<4>warning: web root @/WWWRoot/ (default): missing"},
      {"", "",
       "<4>warning: settings file @/zivazu.ini cannot be read (not a regular file): read as empty, so its "
       "values fall back to their defaults"},
      // The text ends at a NUL: the IP after it is not read, and the server would listen on
      // every address.
      {"[Server]\r\nPort=0\r\n\0IP=127.0.0.1\r\n"s, "",
       "<4>warning: @/zivazu.ini line 3: a NUL character ends the settings text here; nothing after it is read"},
      {Utf8ToUtf16("[Server]\r\nIP=127.0.0.1\r\nPort=0\r\n", false), "",
       "<4>warning: @/zivazu.ini looks like UTF-16 little-endian text without a byte-order mark: it is read as ANSI "
       "text, which ends at its first NUL byte (line 1), and nothing after that is read; save it as UTF-8, or as "
       "UTF-16 with a byte-order mark"},
      {"[Server]\r\nIP=127.0.0.1\r\nPort=0\r\n" + std::string(1 << 20, '\n'), "",
       "<4>warning: @/zivazu.ini: only the first 1048576 of its 1048608 bytes are read (a settings file holds a few "
       "dozen lines); the rest is ignored"},
      {"[Server]\r\nIP=127.0.0.1\r\nPort=0\r\nXMLDataDir=@/notes.txt\r\n", "",
       "<4>warning: XML data directory @/notes.txt/ (@/zivazu.ini [Server] XMLDataDir): not a directory but a file"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Warning);
    TTempDir Folder;
    if (Case.Settings.empty()) fs::create_directories(Folder.Path() / "zivazu.ini");
    if (!Case.BrnrIni.empty()) Folder.Write("brnr.ini", Case.BrnrIni);
    Folder.Write("notes.txt", "a file where a folder is expected");
    std::string Settings = Case.Settings;
    if (const size_t At = Settings.find("@/"); At != std::string::npos) Settings.replace(At, 2, Folder.Dir());
    THeadlessProcess Process(Folder, Settings, {"--check"});
    Process.WaitForExit();  // 0 or 1: port 3000 may be taken by another program
    const std::string Errors = Joined(Process.ErrorLines());
    EXPECT_NE(Errors.find("\n" + Shown(Case.Warning) + "\n"), std::string::npos) << Errors;
  }
}

TEST(HeadlessMode, CheckAnswersWhetherTheServerCouldStart) {
  TTempDir Folder;
  Folder.Write("WWWRoot/index.htm", "x");
  Folder.Write("Demodata/Export/XMLData/production/partsfinder.xml", IndexXml);
  const uint16_t Port = FreePort();
  {
    THeadlessProcess Good(Folder, "[Server]\r\nIP=127.0.0.1\r\nPort=" + std::to_string(Port) + "\r\n", {"--check"});
    EXPECT_EQ(Good.WaitForExit(), 0);
    EXPECT_EQ(Good.OutputLine(1000), "");
    const std::string Errors = Joined(Good.ErrorLines());
    EXPECT_EQ(Errors.find("<4>"), std::string::npos) << Errors;
    EXPECT_NE(Errors.find(Shown("<6>XML data directory @/Demodata/Export/XMLData/ (default: the folder @/Demodata/)\n")),
              std::string::npos)
        << Errors;
    // Last, after what the check found (on Windows, the firewall's line comes between).
    EXPECT_TRUE(Errors.ends_with("\n<6>check passed: the server can start with these settings\n")) << Errors;
    EXPECT_TRUE(CanBind(Port));  // nothing stays listening
  }
  const TTakenPort Taken;
  struct TCase {
    std::string Settings, Error;
  };
  const TCase Bad[] = {
      {"[Server]\r\nIP=127.0.0.1\r\nPort=" + std::to_string(Taken.Port) + "\r\n",
       "<3>error: check failed: Cannot start the server on 127.0.0.1:" + std::to_string(Taken.Port) + ": "},
      {"[Server]\r\nIP=127.0.0.300\r\nPort=0\r\n",
       "<3>error: check failed: Cannot start the server on 127.0.0.300:0: the address is not a valid IP address (" +
           std::make_error_code(std::errc::invalid_argument).message() + ")"},
  };
  for (const TCase& Case : Bad) {
    SCOPED_TRACE(Case.Settings);
    THeadlessProcess Process(Folder, Case.Settings, {"--check"});
    EXPECT_EQ(Process.WaitForExit(), 1);
    const std::vector<std::string>& Lines = Process.ErrorLines();
    ASSERT_FALSE(Lines.empty());
    if (Case.Error.back() == ' ') {  // the taken port: the system's words follow
      EXPECT_TRUE(TellsThePortInUse(Lines.back() + "\n", Case.Error, "\n")) << Joined(Lines);
    } else {
      EXPECT_EQ(Lines.back(), Case.Error) << Joined(Lines);
    }
  }
}

TEST(HeadlessMode, OutsideTheJournalEachLineStartsWithTheTime) {
  TTempDir Folder;
  THeadlessProcess Process(Folder, "[Server]\r\nIP=127.0.0.1\r\nPort=0\r\n", {"--check"}, false);
  EXPECT_EQ(Process.WaitForExit(), 0);
  const std::vector<std::string>& Lines = Process.ErrorLines();
  ASSERT_GE(Lines.size(), 3u);
  for (const std::string& Line : Lines) {
    EXPECT_TRUE(std::regex_match(Line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [^<].*)"))) << Line;
  }
}

// On every address, the machine's own IPv4 addresses follow the first line: addresses a
// tablet on the same network can open.
TEST(HeadlessMode, ListeningEverywhereNamesTheMachinesAddresses) {
  TTempDir Folder;
  Folder.Write("WWWRoot/index.htm", "x");
  THeadlessProcess Process(Folder, "[Server]\r\nPort=0\r\n");
  const std::string First = Process.OutputLine();
  ASSERT_EQ(First.rfind("http://", 0), 0u) << First;
  const std::string Port = First.substr(First.rfind(':') + 1);
  std::vector<std::string> Addresses;
  for (std::string Line; !(Line = Process.OutputLine(2000)).empty();) Addresses.push_back(Line);
  std::sort(Addresses.begin(), Addresses.end());
  EXPECT_EQ(Joined(Addresses), Joined(MachineAddresses(Port)));
  for (const std::string& Address : Addresses) {
    const std::string Host = Address.substr(7, Address.rfind(':') - 7);
    EXPECT_TRUE(Connects(Host, static_cast<uint16_t>(std::stoi(Port)))) << Address;
  }
  Process.RequestStop();
  EXPECT_EQ(Process.WaitForExit(), 0);
  const std::string Errors = Joined(Process.ErrorLines());
  EXPECT_NE(Errors.find("<6>listening on http://0.0.0.0:" + Port + "\n"), std::string::npos) << Errors;
}

// A look-up that fails because the index cannot be opened is told once, not per request,
// and again only after the index could be read in between.
TEST(HeadlessMode, AMissingIndexIsToldOnce) {
  TTempDir Folder;
  Folder.Write("web/index.htm", LookupPage);
  fs::create_directories(Folder.Path() / "xml/production");
  THeadlessProcess Process(Folder, WebAndXmlSettings(Folder));
  const uint16_t Port = Process.LoopbackPort();
  ASSERT_NE(Port, 0) << Process.AddressLine;
  const std::string Index = Folder.Dir() + "xml/production/partsfinder.xml";

  EXPECT_EQ(HttpGet(Port, "/index.htm?PartBC=BC2").Body, "part=\r\n");  // known missing since the start
  Folder.Write("xml/production/partsfinder.xml", IndexXml);
  EXPECT_EQ(HttpGet(Port, "/index.htm?PartBC=BC2").Body, "part=2\r\n");
  fs::remove(Index);
  for (int Request = 0; Request < 3; ++Request) EXPECT_EQ(HttpGet(Port, "/index.htm?PartBC=BC2").Body, "part=\r\n");

  Process.RequestStop();
  EXPECT_EQ(Process.WaitForExit(), 0);
  std::vector<std::string> Told;
  for (const std::string& Error : Process.ErrorLines()) {
    if (Error.find("partsfinder.xml") != std::string::npos) Told.push_back(Error);
  }
  const std::vector<std::string> Expected = Shown({
      "<4>warning: parts finder index @/xml/production/partsfinder.xml cannot be read (missing): every look-up "
      "answers \"not found\"",
      "<6>parts finder index @/xml/production/partsfinder.xml can be read again",
      "<4>warning: a look-up failed: the parts finder index @/xml/production/partsfinder.xml cannot be read "
      "(missing); look-ups answer \"not found\" until it can",
  });
  EXPECT_EQ(Joined(Told), Joined(Expected));
}

// An index that stays unreadable for another reason is told again: here it is missing at
// the start, then a folder stands where it should be.
TEST(HeadlessMode, AnIndexUnreadableForAnotherReasonIsToldAgain) {
  TTempDir Folder;
  Folder.Write("web/index.htm", LookupPage);
  fs::create_directories(Folder.Path() / "xml/production");
  THeadlessProcess Process(Folder, WebAndXmlSettings(Folder));
  const uint16_t Port = Process.LoopbackPort();
  ASSERT_NE(Port, 0) << Process.AddressLine;
  EXPECT_EQ(HttpGet(Port, "/index.htm?PartBC=BC2").Body, "part=\r\n");
  fs::create_directories(Folder.Path() / "xml/production/partsfinder.xml");
  for (int Request = 0; Request < 2; ++Request) EXPECT_EQ(HttpGet(Port, "/index.htm?PartBC=BC2").Body, "part=\r\n");

  Process.RequestStop();
  EXPECT_EQ(Process.WaitForExit(), 0);
  std::vector<std::string> Told;
  for (const std::string& Error : Process.ErrorLines()) {
    if (Error.find("partsfinder.xml") != std::string::npos) Told.push_back(Error);
  }
  const std::vector<std::string> Expected = Shown(std::vector<std::string>{
      "<4>warning: parts finder index @/xml/production/partsfinder.xml cannot be read (missing): every look-up "
      "answers \"not found\"",
      "<4>warning: a look-up failed: the parts finder index @/xml/production/partsfinder.xml cannot be read "
      "(not a regular file); look-ups answer \"not found\" until it can",
  });
  EXPECT_EQ(Joined(Told), Joined(Expected));
}

// A batch file that a look-up cannot read is told once for each file and reason: a
// folder in its place, a file that is no XML, one broken off, one nested too deep and one
// with a document type declaration, which has words of its own. A
// missing one is the request's own miss; a file rewritten and broken still is told again.
TEST(HeadlessMode, AnUnreadableBatchFileIsToldOnce) {
  TTempDir Folder;
  Folder.Write("web/part.htm", "name=<%brnr=PART.NAME%>");
  std::string Index = "<PARTSFINDER>";
  for (const char* Batch : {"DIR", "TEXT", "CUT", "DEEP", "DTD", "MISSING", "GOOD"}) {
    Index += std::string("<PRODBATCH NUMBER=\"") + Batch + "\"><MAT ID=\"1\"><PART ID=\"1\" BC=\"" + Batch +
             "\"/></MAT></PRODBATCH>";
  }
  Folder.Write("xml/production/partsfinder.xml", Index + "</PARTSFINDER>");
  const std::string Part = "<BATCH><MAT ID=\"1\"><PARTS><PART ID=\"1\"><RESULTX>1</RESULTX><RESULTY>1</RESULTY>"
                           "<NAME>good</NAME></PART></PARTS></MAT></BATCH>";
  fs::create_directories(Folder.Path() / "xml/production/batches/DIR.xml");
  Folder.Write("xml/production/batches/TEXT.xml", "name;size\nside;600\n");
  Folder.Write("xml/production/batches/CUT.xml", Part.substr(0, 60));
  std::string Deep = "<BATCH>";
  for (int Level = 0; Level < 1000; ++Level) Deep += "<D>";
  for (int Level = 0; Level < 1000; ++Level) Deep += "</D>";
  Folder.Write("xml/production/batches/DEEP.xml", Deep + "</BATCH>");
  Folder.Write("xml/production/batches/DTD.xml", "<!DOCTYPE BATCH>" + Part);
  Folder.Write("xml/production/batches/GOOD.xml", Part);
  THeadlessProcess Process(Folder, WebAndXmlSettings(Folder));
  const uint16_t Port = Process.LoopbackPort();
  ASSERT_NE(Port, 0) << Process.AddressLine;
  for (int Round = 0; Round < 2; ++Round) {
    for (const char* Batch : {"DIR", "TEXT", "CUT", "DEEP", "DTD", "MISSING"}) {
      SCOPED_TRACE(Batch);
      EXPECT_EQ(HttpGet(Port, std::string("/part.htm?PartBC=") + Batch).Body, "name=\r\n");
    }
  }
  EXPECT_EQ(HttpGet(Port, "/part.htm?PartBC=GOOD").Body, "name=good\r\n");
  Folder.Write("xml/production/batches/CUT.xml", Part.substr(0, 30));  // rewritten, still broken
  EXPECT_EQ(HttpGet(Port, "/part.htm?PartBC=CUT").Body, "name=\r\n");

  Process.RequestStop();
  EXPECT_EQ(Process.WaitForExit(), 0);
  // The XML reader's own words for a fault are left out.
  static const std::regex ReaderWords(R"((is not [^(]*) \(.*\)(; its parts))");
  std::vector<std::string> Told;
  for (const std::string& Error : Process.ErrorLines()) {
    if (Error.find("batches") != std::string::npos) Told.push_back(std::regex_replace(Error, ReaderWords, "$1 (...)$2"));
  }
  const std::string Failed = "<4>warning: a look-up failed: the batch file @/xml/production/batches/";
  const std::string Until = "; its parts answer \"not found\" until it is rewritten";
  const std::vector<std::string> Expected = Shown(std::vector<std::string>{
      Failed + "DIR.xml cannot be read (not a regular file)" + Until,
      Failed + "TEXT.xml is not an XML document (...)" + Until,
      Failed + "CUT.xml is not well-formed XML (...)" + Until,
      Failed + "DEEP.xml is not well-formed XML (...)" + Until,
      Failed + "DTD.xml holds a document type declaration (DTD), which is not read" + Until,
      Failed + "CUT.xml is not well-formed XML (...)" + Until,
  });
  EXPECT_EQ(Joined(Told), Joined(Expected));
}

// The settings check reads the parts finder index through, and tells one that is not
// well-formed or not XML at all; a warning is no reason to fail.
TEST(HeadlessMode, CheckTellsABrokenIndex) {
  struct TCase {
    const char* Name;
    std::string Index;
    std::string Told;  // the reader's own words in parentheses left out
  };
  const TCase Cases[] = {
      {"an end tag that does not match", MismatchedIndexXml, "is not well-formed XML (...)"},
      {"zeros", std::string(4096, '\0'), "is not an XML document (...)"},
      {"a document type declaration", "<!DOCTYPE PARTSFINDER>\n<PARTSFINDER/>",
       "holds a document type declaration (DTD), which is not read"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Folder;
    Folder.Write("xml/production/partsfinder.xml", Case.Index);
    THeadlessProcess Process(Folder, "[Server]\r\nPort=0\r\nIP=127.0.0.1\r\nXMLDataDir=" + Folder.Dir() + "xml\r\n",
                             {"--check"});
    EXPECT_EQ(Process.WaitForExit(), 0);
    const std::vector<std::string> Expected = Shown(std::vector<std::string>{
        "<4>warning: parts finder index @/xml/production/partsfinder.xml " + Case.Told +
        ": every look-up answers \"not found\""});
    EXPECT_EQ(Joined(IndexLines(Process.ErrorLines())), Joined(Expected));
  }
}

// A look-up that finds the index broken is told once, and again only after the file was
// rewritten (and still broken) or could be read in between. The reader's own words for the
// fault are left out here: they are the XML library's.
TEST(HeadlessMode, ABrokenIndexIsToldOnceAndAgainAfterItChanged) {
  TTempDir Folder;
  Folder.Write("web/index.htm", LookupPage);
  Folder.Write("xml/production/partsfinder.xml", MismatchedIndexXml);
  THeadlessProcess Process(Folder, WebAndXmlSettings(Folder));
  const uint16_t Port = Process.LoopbackPort();
  ASSERT_NE(Port, 0) << Process.AddressLine;
  const fs::path Index = Folder.Path() / "xml/production/partsfinder.xml";
  auto LookUp = [&] { return HttpGet(Port, "/index.htm?PartBC=BC2").Body; };

  EXPECT_EQ(LookUp(), "part=\r\n");
  EXPECT_EQ(LookUp(), "part=\r\n");  // the same file: not told again
  Folder.Write("xml/production/partsfinder.xml", IndexXml + "<PARTSFINDER/>");  // rewritten, still broken
  EXPECT_EQ(LookUp(), "part=\r\n");
  Folder.Write("xml/production/partsfinder.xml", IndexXml);
  EXPECT_EQ(LookUp(), "part=2\r\n");
  // A file of zeros, as a disk that lost the index leaves it; 2 GB and sparse where the
  // system's XML reader is ours: it gives up at the first bytes.
  Folder.Write("xml/production/partsfinder.xml", "");
  fs::resize_file(Index, RunningOnWindows() ? 4096 : uintmax_t{2} << 30);
  EXPECT_EQ(LookUp(), "part=\r\n");
  EXPECT_EQ(LookUp(), "part=\r\n");

  Process.RequestStop();
  EXPECT_EQ(Process.WaitForExit(), 0);
  const std::string Failed = "<4>warning: a look-up failed: the parts finder index @/xml/production/partsfinder.xml ";
  const std::string Until = " (...); look-ups answer \"not found\" until it is rewritten";
  const std::vector<std::string> Expected = Shown(std::vector<std::string>{
      Failed + "is not well-formed XML" + Until,
      Failed + "is not well-formed XML" + Until,
      "<6>parts finder index @/xml/production/partsfinder.xml can be read again",
      Failed + "is not an XML document" + Until,
  });
  EXPECT_EQ(Joined(IndexLines(Process.ErrorLines())), Joined(Expected));
}
