#include "headless_server.h"

#include <stdexcept>
#include <thread>

namespace {

// Sanitizer builds start and stop several times slower.
constexpr int StartTimeoutMs = 30000;
constexpr int StopTimeoutMs = 60000;

}  // namespace

THeadlessServer::THeadlessServer(const TTempDir& AFolder, const std::string& AWWWRootDir,
                                 const std::string& AXMLDataDir, const std::string& AMoreSettings) {
  FCopy = std::make_unique<THeadlessCopy>(AFolder,
                                          "[Server]\r\nPort=0\r\nIP=127.0.0.1\r\nWWWRootDir=" + AWWWRootDir +
                                              "\r\nXMLDataDir=" + AXMLDataDir + "\r\n" + AMoreSettings,
                                          std::vector<std::string>{"--headless"}, TErrorOutput::File);
  // The HTTP address comes first, the HTTPS one on a line after it.
  const bool Secure = AMoreSettings.find("HTTPSPort=") != std::string::npos;
  const std::string SecurePrefix = "\nhttps://127.0.0.1:";
  auto Complete = [&](const std::string& AOutput) {
    const size_t Https = AOutput.find(SecurePrefix);
    return Secure ? Https != std::string::npos && AOutput.find('\n', Https + 1) != std::string::npos
                  : AOutput.find('\n') != std::string::npos;
  };
  std::string Output;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartTimeoutMs);
  while (!Complete(Output) && std::chrono::steady_clock::now() < Deadline && FCopy->ReadOutput(Output, StartTimeoutMs)) {
  }
  const std::string Line = Output.substr(0, Output.find_first_of("\r\n"));
  const std::string Prefix = "http://127.0.0.1:";
  if (Line.rfind(Prefix, 0) != 0) throw std::runtime_error("no address from the server: '" + Line + "' " + ErrorOutput());
  FPort = static_cast<uint16_t>(std::stoi(Line.substr(Prefix.size())));
  if (!Secure) return;
  const size_t Https = Output.find(SecurePrefix);
  if (Https == std::string::npos) throw std::runtime_error("no HTTPS address from the server: " + ErrorOutput());
  FSecurePort = static_cast<uint16_t>(std::stoi(Output.substr(Https + SecurePrefix.size())));
}

THeadlessServer::~THeadlessServer() = default;  // the copy kills a server still running

int THeadlessServer::Stop() {
  if (!FCopy->Running()) return FCopy->WaitForExit(0);
  FCopy->RequestStop();
  return FCopy->WaitForExit(StopTimeoutMs);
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
