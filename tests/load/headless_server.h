// The real headless executable under load: a copy in a folder of its own with its own
// zivazu.ini, and the small data set the load tests serve.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "test_support.h"

// Sanitizers change what memory figures mean (quarantine, shadow memory) and reserve more
// address space than any sensible limit; the checks that depend on them adapt.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool UnderSanitizer = true;
#else
inline constexpr bool UnderSanitizer = false;
#endif

class THeadlessServer {
 public:
  // Copies the built executable into AFolder, writes its settings (a free port on
  // 127.0.0.1, the two directories as given, then the lines of AMoreSettings, each ending
  // in CR LF) and starts it with "--headless". Throws when it names no address within the
  // start-up time, or no HTTPS address where AMoreSettings sets HTTPSPort.
  THeadlessServer(const TTempDir& AFolder, const std::string& AWWWRootDir, const std::string& AXMLDataDir,
                  const std::string& AMoreSettings = {});
  ~THeadlessServer();  // kills a server still running
  THeadlessServer(const THeadlessServer&) = delete;
  THeadlessServer& operator=(const THeadlessServer&) = delete;

  uint16_t Port() const { return FPort; }
  uint16_t SecurePort() const { return FSecurePort; }  // 0: no HTTPS
  // The system's process id.
  unsigned long Id() const { return FCopy->Id(); }
  bool Running() { return FCopy->Running(); }
  // Asks the server to end (SIGTERM; a console event on Windows), then the exit code; 128 +
  // signal when it died of a signal, -1 when it did not end in time.
  int Stop();
  // What the server wrote to standard error (sanitizer reports land here).
  std::string ErrorOutput() const { return FCopy->ErrorFileText(); }
  // Descriptors (Windows: handles) the server holds.
  int OpenFileCount() const { return FCopy->OpenHandleCount(); }
  // The server's sockets: the listeners and the connections; -1 when unknown.
  int OpenSocketCount() const { return FCopy->OpenSocketCount(); }

 private:
  std::unique_ptr<THeadlessCopy> FCopy;
  uint16_t FPort = 0, FSecurePort = 0;
};

// A small production data set under AFolder/AData: an index of one batch "B1" with one
// material "1" and the parts 1, 2, 3 (barcodes BC1, BC2, BC3), and their batch file.
void WriteProductionData(const TTempDir& AFolder, const std::string& AData);
std::string PartsFinderXml();
std::string BatchXml();
// A page that shows what the look-up found, and how it reads for the barcode BC2 and for a
// barcode not found (an expanded page ends every line with CR LF).
inline const std::string LookupPage = "part=<%brnr=PartID%> batch=<%brnr=BatchNumber%> next=<%brnr=NextPartID%>";
inline const std::string FoundPage = "part=2 batch=B1 next=3\r\n";
inline const std::string EmptyPage = "part= batch= next=\r\n";
