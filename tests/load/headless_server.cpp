#include "headless_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Sanitizer builds start and stop several times slower.
constexpr int StartTimeoutMs = 30000;
constexpr auto StopTimeout = std::chrono::seconds(60);

std::string ReadFirstLine(int AFd) {
  std::string Line;
  char Char;
  pollfd Poll{AFd, POLLIN, 0};
  while (poll(&Poll, 1, StartTimeoutMs) > 0 && read(AFd, &Char, 1) == 1 && Char != '\n') Line += Char;
  return Line;
}

int ExitCodeOf(int AStatus) {
  if (WIFEXITED(AStatus)) return WEXITSTATUS(AStatus);
  if (WIFSIGNALED(AStatus)) return 128 + WTERMSIG(AStatus);
  return -1;
}

}  // namespace

THeadlessServer::THeadlessServer(const TTempDir& AFolder, const std::string& AWWWRootDir,
                                 const std::string& AXMLDataDir) {
  FErrorFile = (AFolder.Path() / "stderr.txt").string();
  int Out[2];
  if (pipe2(Out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int Err = open(FErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FOut = Out[0];
  if (Err < 0) {
    close(Out[1]);
    throw std::runtime_error("cannot open " + FErrorFile);
  }
  try {
    FPid = StartHeadlessCopy(AFolder,
                             "[Server]\r\nPort=0\r\nIP=127.0.0.1\r\nWWWRootDir=" + AWWWRootDir +
                                 "\r\nXMLDataDir=" + AXMLDataDir + "\r\n",
                             Out[1], Err);
  } catch (...) {
    close(Out[1]);
    close(Err);
    throw;
  }
  close(Out[1]);
  close(Err);

  const std::string Line = ReadFirstLine(FOut);
  const std::string Prefix = "http://127.0.0.1:";
  if (Line.rfind(Prefix, 0) != 0) throw std::runtime_error("no address from the server: '" + Line + "' " + ErrorOutput());
  FPort = static_cast<uint16_t>(std::stoi(Line.substr(Prefix.size())));
}

THeadlessServer::~THeadlessServer() {
  if (FPid > 0) {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
  close(FOut);
}

bool THeadlessServer::Running() {
  if (FPid <= 0) return false;
  return waitpid(FPid, nullptr, WNOHANG) == 0;
}

int THeadlessServer::Stop() {
  if (FPid <= 0) return -1;
  kill(FPid, SIGTERM);
  const auto Deadline = std::chrono::steady_clock::now() + StopTimeout;
  while (std::chrono::steady_clock::now() < Deadline) {
    int Status = 0;
    const pid_t Ended = waitpid(FPid, &Status, WNOHANG);
    if (Ended == FPid) {
      FPid = -1;
      return ExitCodeOf(Status);
    }
    if (Ended < 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

std::string THeadlessServer::ErrorOutput() const { return ReadFileBytes(FErrorFile); }

int THeadlessServer::OpenFileCount() const {
  int Count = 0;
  std::error_code Error;
  for (fs::directory_iterator It("/proc/" + std::to_string(FPid) + "/fd", Error), End; !Error && It != End;
       It.increment(Error)) {
    ++Count;
  }
  return Count;
}

int THeadlessServer::OpenSocketCount() const {
  int Count = 0;
  std::error_code Error;
  for (fs::directory_iterator It("/proc/" + std::to_string(FPid) + "/fd", Error), End; !Error && It != End;
       It.increment(Error)) {
    const fs::path Target = fs::read_symlink(It->path(), Error);
    if (!Error && Target.string().starts_with("socket:")) ++Count;
    Error.clear();
  }
  return Count;
}

long THeadlessServer::StatusKb(const std::string& AField) const {
  std::ifstream Status("/proc/" + std::to_string(FPid) + "/status");
  std::string Name;
  long Value = 0;
  std::string Unit;
  while (Status >> Name) {
    if (Name == AField + ":" && Status >> Value >> Unit) return Value;
    Status.ignore(1 << 16, '\n');
  }
  return -1;
}

void THeadlessServer::ResetPeakResident() const {
  std::ofstream("/proc/" + std::to_string(FPid) + "/clear_refs") << "5";
}

void THeadlessServer::LimitAddressSpace(uint64_t ABytes) const {
  const rlimit Limit{ABytes, ABytes};
  if (prlimit(FPid, RLIMIT_AS, &Limit, nullptr) != 0) throw std::runtime_error("prlimit failed");
}

TDownload Download(uint16_t APort, const std::string& ATarget, int ATimeoutMs) {
  TClientConnection Connection(APort);
  Connection.Send("GET " + ATarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  TDownload Result;
  std::string Head;
  for (;;) {
    const std::string Piece = Connection.ReadSome(ATimeoutMs);
    if (Piece.empty()) break;
    if (!Result.StatusLine.empty()) {
      Result.BodyBytes += Piece.size();
      continue;
    }
    Head += Piece;
    if (Head.find("\r\n\r\n") == std::string::npos) continue;
    THttpReply Reply = ParseHttpReply(Head);
    Result.StatusLine = Reply.StatusLine;
    const std::string& Length = Reply.Headers["content-length"];
    Result.ContentLength = Length.empty() ? 0 : std::stoull(Length);
    Result.BodyBytes = Reply.Body.size();
    Head.clear();
  }
  Result.Closed = Connection.Closed();
  return Result;
}

bool WaitUntil(const std::function<bool()>& ACondition, std::chrono::milliseconds ATimeout) {
  const auto Deadline = std::chrono::steady_clock::now() + ATimeout;
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() >= Deadline) return ACondition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string PartsFinderXml() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARTSFINDER>\n <PRODBATCH NUMBER=\"B1\">\n  <MAT ID=\"1\">\n"
         "   <PART ID=\"1\" BC=\"BC1\"/>\n   <PART ID=\"2\" BC=\"BC2\"/>\n   <PART ID=\"3\" BC=\"BC3\"/>\n"
         "  </MAT>\n </PRODBATCH>\n</PARTSFINDER>\n";
}

std::string BatchXml() {
  std::string Parts;
  for (const char* Id : {"1", "2", "3"}) {
    Parts += std::string("   <PART ID=\"") + Id +
             "\"><RESULTX>800</RESULTX><RESULTY>400</RESULTY><LEFTEDGES>ABS 2</LEFTEDGES>"
             "<LEFTEDGESTH>2</LEFTEDGESTH><ORIENTATIONXYN>X</ORIENTATIONXYN></PART>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PRODBATCH NUMBER=\"B1\">\n <MAT ID=\"1\">\n"
         "  <HAVEORIENTATION>1</HAVEORIENTATION>\n  <PARTS>\n" + Parts + "  </PARTS>\n </MAT>\n</PRODBATCH>\n";
}

void WriteProductionData(const TTempDir& AFolder, const std::string& AData) {
  AFolder.Write(AData + "/production/partsfinder.xml", PartsFinderXml());
  AFolder.Write(AData + "/production/batches/B1.xml", BatchXml());
}
