/*
 * Starts a copy of the server on a port the system picks, learns that port from what the server
 * prints, and later stops it. The constructor must see the address lines before Port or SecurePort
 * mean anything, so it returns only once they are parsed, or throws. The XML builders are
 * independent of the process; their batch, material and part numbers must agree, since a look-up
 * goes from the index to the batch file.
 */
#include "headless_server.h"

#include <stdexcept>

namespace {

// Sanitizer builds start and stop several times slower.
constexpr int StartTimeoutMs = 30000;
constexpr int StopTimeoutMs = 60000;

}  // namespace

THeadlessServer::THeadlessServer(const TTempDir& AFolder, const std::string& AWWWRootDir,
                                 const std::string& AXMLDataDir, const std::string& AMoreSettings) {
  // AMoreSettings comes last, so its lines belong to [Server] until it opens a section of its own.
  FCopy = std::make_unique<THeadlessCopy>(AFolder,
                                          "[Server]\r\nPort=0\r\nIP=127.0.0.1\r\nWWWRootDir=" + AWWWRootDir +
                                              "\r\nXMLDataDir=" + AXMLDataDir + "\r\n" + AMoreSettings,
                                          std::vector<std::string>{"--headless"}, TErrorOutput::File);
  // The HTTP address comes first, the HTTPS one on a line after it.
  const bool Secure = AMoreSettings.find("HTTPSPort=") != std::string::npos;
  const std::string SecurePrefix = "\nhttps://127.0.0.1:";
  auto Complete = [&](const std::string& AOutput) {
    const size_t Https = AOutput.find(SecurePrefix);
    // The search for the closing line end starts at Https + 1 because the prefix itself begins
    // with one. Without a complete line, a port such as 8443 could be read as 84.
    return Secure ? Https != std::string::npos && AOutput.find('\n', Https + 1) != std::string::npos
                  : AOutput.find('\n') != std::string::npos;
  };
  std::string Output;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartTimeoutMs);
  while (!Complete(Output) && std::chrono::steady_clock::now() < Deadline && FCopy->ReadOutput(Output, StartTimeoutMs)) {
  }
  const std::string Line = Output.substr(0, Output.find_first_of("\r\n"));
  FPort = LoopbackPortOf(Line);
  // A throw here skips the destructor, but FCopy is already a complete member and is still
  // destroyed.
  if (FPort == 0) throw std::runtime_error("no address from the server: '" + Line + "' " + ErrorOutput());
  if (!Secure) return;
  const size_t Https = Output.find(SecurePrefix);
  if (Https == std::string::npos) throw std::runtime_error("no HTTPS address from the server: " + ErrorOutput());
  // stoi stops at the first character that is not a digit, so "8443/" gives 8443.
  FSecurePort = static_cast<uint16_t>(std::stoi(Output.substr(Https + SecurePrefix.size())));
}

THeadlessServer::~THeadlessServer() = default;  // the copy kills a server still running

int THeadlessServer::Stop() {
  // A server that has already ended gets no request, only its exit code is fetched.
  if (!FCopy->Running()) return FCopy->WaitForExit(0);
  FCopy->RequestStop();
  return FCopy->WaitForExit(StopTimeoutMs);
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
  // The file is named after the NUMBER of the batch in the index.
  AFolder.Write(AData + "/production/batches/B1.xml", BatchXml());
}
