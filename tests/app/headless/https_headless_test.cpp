// HTTPS in the headless executable: the computer's own authority made on the first start
// and kept, the operator's certificate and what is wrong with it, the start report, and
// the demo's answers over both protocols.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/tls/tls_certificate.h"
#include "platform/tls/tls_client.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable (or removes it, for nullptr) while the object lives.
class TVariable {
 public:
  TVariable(const char* AName, const char* AValue) : FName(AName) {
    if (const char* Old = std::getenv(AName)) FOld = Old;
    FHad = std::getenv(AName) != nullptr;
    Set(AValue);
  }
  ~TVariable() { Set(FHad ? FOld.c_str() : nullptr); }
  TVariable(const TVariable&) = delete;
  TVariable& operator=(const TVariable&) = delete;

 private:
  void Set(const char* AValue) {
#ifdef _WIN32
    _putenv_s(FName.c_str(), AValue ? AValue : "");
#else
    if (AValue) {
      setenv(FName.c_str(), AValue, 1);
    } else {
      unsetenv(FName.c_str());
    }
#endif
  }
  std::string FName, FOld;
  bool FHad = false;
};

// The program's data folder below AFolder/data, as the system names it to the program.
class TDataFolder {
 public:
  explicit TDataFolder(const TTempDir& AFolder)
      : FRoot(AFolder.Path() / "data"),
#ifdef _WIN32
        FVariable("LOCALAPPDATA", FRoot.string().c_str()),
        FDir(FRoot / "ZIVAZU"),
#else
        FVariable("XDG_DATA_HOME", FRoot.string().c_str()),
        FState("STATE_DIRECTORY", nullptr),
        FDir(FRoot / "zivazu"),
#endif
        FCreated(fs::create_directories(FRoot)) {
  }
  fs::path File(const std::string& AName) const { return FDir / AName; }
  const fs::path& Dir() const { return FDir; }

 private:
  fs::path FRoot;
  TVariable FVariable;
#ifndef _WIN32
  TVariable FState;
#endif
  fs::path FDir;
  bool FCreated;
};

// A started copy: its standard output lines and standard error text, read up to its end.
struct TRun {
  std::vector<std::string> Output;
  std::string Errors;
};

// Reads standard output lines until ACount have come (or ten seconds passed).
std::vector<std::string> OutputLines(THeadlessCopy& ACopy, size_t ACount) {
  std::string Text;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (static_cast<size_t>(std::count(Text.begin(), Text.end(), '\n')) < ACount &&
         std::chrono::steady_clock::now() < Deadline) {
    if (!ACopy.ReadOutput(Text, 500) && !ACopy.Running()) break;
  }
  std::vector<std::string> Lines;
  for (size_t Start = 0, End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1) {
    std::string Line = Text.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Lines.push_back(Line);
  }
  return Lines;
}

std::string ErrorsToEnd(THeadlessCopy& ACopy) {
  ACopy.RequestStop();
  std::string Text;
  while (ACopy.ReadError(Text, 10000)) {
  }
  ACopy.WaitForExit(10000);
  return Text;
}

uint16_t PortOf(const std::string& AUrl) { return static_cast<uint16_t>(std::stoi(AUrl.substr(AUrl.rfind(':') + 1))); }

std::string Settings(const TTempDir& AFolder, const std::string& AMore = {}) {
  return "[Server]\r\nPort=0\r\nIP=127.0.0.1\r\nHTTPSPort=0\r\nWWWRootDir=" + AFolder.Dir() + "web\r\n" + AMore;
}

TTlsClientOptions Trusting(const std::string& AAuthorityPem, const std::string& AName) {
  TTlsClientOptions Options;
  Options.TrustedPem = AAuthorityPem;
  Options.ServerName = AName;
  return Options;
}

const std::regex FingerprintLine(R"(HTTPS certificate [^\n]*zivazu-server\.crt: SHA-256 ([0-9A-F]{2}:){31}[0-9A-F]{2}, valid until \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)");

}  // namespace

TEST(HttpsHeadless, TheComputersOwnAuthorityIsMadeOnceAndServesHttps) {
  TTempDir Folder;
  Folder.Write("web/index.htm", "page over both");
  const TDataFolder Data(Folder);
  std::string Authority, Server;
  {
    THeadlessCopy Copy(Folder, Settings(Folder));
    const std::vector<std::string> Lines = OutputLines(Copy, 2);
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[0].rfind("http://127.0.0.1:", 0), 0u);
    ASSERT_EQ(Lines[1].rfind("https://127.0.0.1:", 0), 0u) << Lines[1] << ErrorsToEnd(Copy);
    Authority = ReadFileBytes(Data.File("zivazu-ca.crt"));
    Server = ReadFileBytes(Data.File("zivazu-server.crt"));
    for (const char* Name : {"127.0.0.1", "localhost"}) {
      SCOPED_TRACE(Name);
      const TTlsClientResult Result = TlsClientExchange(PortOf(Lines[1]), Trusting(Authority, Name),
                                                        "GET /index.htm HTTP/1.1\r\nHost: h\r\n\r\n");
      ASSERT_TRUE(Result.Connected) << Result.Error;
      EXPECT_EQ(ParseHttpReply(Result.Response).Body, "page over both");
    }
    // The authority for a phone to trust, over either protocol.
    THttpReply Download = HttpGet(PortOf(Lines[0]), "/zivazu-ca.crt");
    EXPECT_EQ(Download.Body, Authority);
    EXPECT_EQ(Download.Headers["content-type"], "application/x-x509-ca-cert");
    const std::string Errors = ErrorsToEnd(Copy);
    EXPECT_NE(Errors.find("certificate authority " + Data.File("zivazu-ca.crt").string() + " made"), std::string::npos)
        << Errors;
    EXPECT_NE(Errors.find("listening on " + Lines[1]), std::string::npos) << Errors;
    EXPECT_TRUE(std::regex_search(Errors, FingerprintLine)) << Errors;
  }
  if (SystemHasPermissionBits()) {
    for (const char* Key : {"zivazu-ca.key", "zivazu-server.key"}) {
      SCOPED_TRACE(Key);
      EXPECT_EQ(fs::status(Data.File(Key)).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(fs::status(Data.Dir()).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  std::string Error;
  const auto AuthorityFacts = ReadCertificateFacts(Authority, Error);
  const auto ServerFacts = ReadCertificateFacts(Server, Error);
  ASSERT_TRUE(AuthorityFacts && ServerFacts) << Error;
  EXPECT_TRUE(AuthorityFacts->IsAuthority);
  EXPECT_GE(AuthorityFacts->NotAfter - AuthorityFacts->NotBefore, 3650LL * 86400);
  EXPECT_LE(ServerFacts->NotAfter - ServerFacts->NotBefore, 825LL * 86400);
  EXPECT_NE(std::find(ServerFacts->DnsNames.begin(), ServerFacts->DnsNames.end(), "localhost"), ServerFacts->DnsNames.end());
  for (const std::string& Address : MachineIPv4Addresses()) {
    EXPECT_NE(std::find(ServerFacts->IPAddresses.begin(), ServerFacts->IPAddresses.end(), Address),
              ServerFacts->IPAddresses.end())
        << Address;
  }

  // A second start keeps both.
  {
    THeadlessCopy Copy(Folder, Settings(Folder));
    ASSERT_EQ(OutputLines(Copy, 2).size(), 2u);
    ErrorsToEnd(Copy);
  }
  EXPECT_EQ(ReadFileBytes(Data.File("zivazu-ca.crt")), Authority);
  EXPECT_EQ(ReadFileBytes(Data.File("zivazu-server.crt")), Server);

  // A server certificate that no longer names the machine is made anew; the authority stays.
  const TIssuedCertificate Narrow = MakeServerCertificate(
      {Authority, ReadFileBytes(Data.File("zivazu-ca.key"))}, "narrow", {"localhost"}, {"10.9.8.7"}, 100);
  WriteFileBytes(Data.File("zivazu-server.crt"), Narrow.CertificatePem);
  WriteFileBytes(Data.File("zivazu-server.key"), Narrow.KeyPem);
  {
    THeadlessCopy Copy(Folder, Settings(Folder));
    const std::vector<std::string> Lines = OutputLines(Copy, 2);
    ASSERT_EQ(Lines.size(), 2u);
    const TTlsClientResult Result = TlsClientExchange(PortOf(Lines[1]), Trusting(Authority, "127.0.0.1"),
                                                      "GET /index.htm HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_TRUE(Result.Connected) << Result.Error;
    const std::string Errors = ErrorsToEnd(Copy);
    EXPECT_NE(Errors.find("made (it does not name"), std::string::npos) << Errors;
  }
  EXPECT_EQ(ReadFileBytes(Data.File("zivazu-ca.crt")), Authority);
  EXPECT_NE(ReadFileBytes(Data.File("zivazu-server.crt")), Narrow.CertificatePem);

  // The settings check names the address and the certificate, and writes nothing.
  {
    THeadlessCopy Copy(Folder, Settings(Folder), {"--check"});
    std::string Errors;
    while (Copy.ReadError(Errors, 10000)) {
    }
    EXPECT_EQ(Copy.WaitForExit(10000), 0) << Errors;
    EXPECT_NE(Errors.find("listening on https://127.0.0.1:"), std::string::npos) << Errors;
    EXPECT_TRUE(std::regex_search(Errors, FingerprintLine)) << Errors;
  }
}

// The operator's own certificate: a usable one serves; one that is missing, garbled or
// not the key's is a warning with the reason, and HTTP serves as without HTTPS.
TEST(HttpsHeadless, TheOperatorsCertificateServesOrIsAWarningAndHttpServes) {
  const TIssuedCertificate Authority = MakeAuthority("operator's authority", 30);
  const TIssuedCertificate Good = MakeServerCertificate(Authority, "shop", {"localhost"}, {"127.0.0.1"}, 30);
  const TIssuedCertificate Other = MakeServerCertificate(Authority, "other", {"localhost"}, {"127.0.0.1"}, 30);
  struct TCase {
    const char* Name;
    std::string Certificate, Key;  // "": the file is not written
    const char* Warning;           // nullptr: HTTPS serves
  };
  std::string Garbled = Good.CertificatePem;
  Garbled.replace(100, 20, "!!!!garbled!!!!!!!!!");
  const TCase Cases[] = {
      {"usable", Good.CertificatePem, Good.KeyPem, nullptr},
      {"missing", "", Good.KeyPem, "the certificate cannot be read (missing): HTTPS is off"},
      {"garbled", Garbled, Good.KeyPem, "no certificate can be read"},
      {"not the key's", Good.CertificatePem, Other.KeyPem, "the certificate does not belong to the private key: HTTPS is off"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Folder;
    Folder.Write("web/index.htm", "still served");
    if (!Case.Certificate.empty()) Folder.Write("tls/cert.pem", Case.Certificate);
    Folder.Write("tls/key.pem", Case.Key);
    const TDataFolder Data(Folder);
    THeadlessCopy Copy(Folder, Settings(Folder, "CertificateFile=" + Folder.Dir() + NativePath("tls/cert.pem") +
                                                    "\r\nKeyFile=" + Folder.Dir() + NativePath("tls/key.pem") + "\r\n"));
    const std::vector<std::string> Lines = OutputLines(Copy, Case.Warning ? 1 : 2);
    ASSERT_GE(Lines.size(), 1u);
    EXPECT_EQ(HttpGet(PortOf(Lines[0]), "/index.htm").Body, "still served");
    if (!Case.Warning) {
      ASSERT_EQ(Lines.size(), 2u);
      const TTlsClientResult Result = TlsClientExchange(PortOf(Lines[1]), Trusting(Authority.CertificatePem, "localhost"),
                                                        "GET /index.htm HTTP/1.1\r\nHost: h\r\n\r\n");
      EXPECT_TRUE(Result.Connected) << Result.Error;
      // The operator's certificate comes with no authority of the computer's own to offer.
      EXPECT_EQ(HttpGet(PortOf(Lines[0]), "/zivazu-ca.crt").StatusLine, "HTTP/1.1 404 Not Found");
    }
    const std::string Errors = ErrorsToEnd(Copy);
    if (Case.Warning) {
      EXPECT_NE(Errors.find(Case.Warning), std::string::npos) << Errors;
      EXPECT_EQ(Errors.find("https://"), std::string::npos) << Errors;
    } else {
      EXPECT_NE(Errors.find("cert.pem with key"), std::string::npos) << Errors;
      EXPECT_NE(Errors.find("SHA-256 "), std::string::npos) << Errors;
    }
    EXPECT_FALSE(fs::exists(Data.Dir()));  // nothing of the computer's own is made
  }
}

// The demo's answers do not depend on the protocol: a looked-up page, the picture, a data
// file, the style sheet and the not-found page, byte for byte.
TEST(HttpsHeadless, TheDemoAnswersTheSameBytesOverBothProtocols) {
  TTempDir Folder;
  const TDataFolder Data(Folder);
  const std::string Bin = ZIVAZU_BIN_DIR;
  THeadlessCopy Copy(Folder, "[Server]\r\nPort=0\r\nIP=127.0.0.1\r\nHTTPSPort=0\r\nWWWRootDir=" + Bin +
                                 NativePath("/WWWRoot/") + "\r\nXMLDataDir=" + Bin +
                                 NativePath("/Demodata/Export/XMLData/") + "\r\nRequestLog=off\r\n");
  const std::vector<std::string> Lines = OutputLines(Copy, 2);
  ASSERT_EQ(Lines.size(), 2u);
  const std::string Authority = ReadFileBytes(Data.File("zivazu-ca.crt"));
  for (const char* Target : {"/index.htm?PartBC=2401701002", "/index.htm?BatchNumber=24017&MatID=1&PartID=",
                             "/production/partscheme.png?BatchNumber=24017&MatID=1&PartID=2",
                             "/XMLDATA/production/partsfinder.xml", "/zivazu.css", "/nowhere.htm?a=%C5%BE"}) {
    SCOPED_TRACE(Target);
    const std::string Request = std::string("GET ") + Target + " HTTP/1.1\r\nHost: dilna\r\nConnection: close\r\n\r\n";
    const std::string Plain = HttpExchange(PortOf(Lines[0]), Request);
    const TTlsClientResult Secure = TlsClientExchange(PortOf(Lines[1]), Trusting(Authority, "127.0.0.1"), Request);
    ASSERT_TRUE(Secure.Connected) << Secure.Error;
    EXPECT_GT(Plain.size(), 100u);
    EXPECT_TRUE(Secure.Response == Plain) << Secure.Response.size() << " bytes over HTTPS, " << Plain.size() << " over HTTP";
  }
  ErrorsToEnd(Copy);
}
