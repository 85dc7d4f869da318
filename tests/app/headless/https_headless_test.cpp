// HTTPS in the headless executable: the computer's own authority made on the first start
// and kept, the operator's certificate and what is wrong with it, the start report, and
// the demo's answers over both protocols.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/tls/tls_certificate.h"
#include "platform/tls/tls_client.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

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
  const TProgramDataFolder Data(Folder);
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

namespace {

constexpr int64_t Day = 86400;

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// A settings check to its end: its exit code and standard error.
struct TCheck {
  int ExitCode = -1;
  std::string Errors;
};
TCheck RunCheck(const TTempDir& AFolder) {
  THeadlessCopy Copy(AFolder, Settings(AFolder), {"--check"});
  TCheck Check;
  while (Copy.ReadError(Check.Errors, 10000)) {
  }
  Check.ExitCode = Copy.WaitForExit(10000);
  return Check;
}

// A start until it serves HTTPS, then stopped: its standard error, and whether a client
// trusting AAuthorityPem (read from the data folder once it started, when empty) reached
// it over HTTPS.
struct TStart {
  std::string Errors;
  bool Trusted = false;
};
TStart RunStart(const TTempDir& AFolder, const TProgramDataFolder& AData) {
  THeadlessCopy Copy(AFolder, Settings(AFolder));
  const std::vector<std::string> Lines = OutputLines(Copy, 2);
  TStart Start;
  if (Lines.size() == 2) {
    const TTlsClientResult Result =
        TlsClientExchange(PortOf(Lines[1]), Trusting(ReadFileBytes(AData.File("zivazu-ca.crt")), "127.0.0.1"),
                          "GET /index.htm HTTP/1.1\r\nHost: h\r\n\r\n");
    Start.Trusted = Result.Connected;
    Start.Errors = Result.Error;
  }
  Start.Errors += ErrorsToEnd(Copy);
  return Start;
}

TCertificateFacts FactsOfFile(const fs::path& AFile) {
  std::string Error;
  const auto Facts = ReadCertificateFacts(ReadFileBytes(AFile), Error);
  EXPECT_TRUE(Facts) << AFile.string() << ": " << Error;
  return Facts.value_or(TCertificateFacts{});
}

}  // namespace

// An authority found in the data folder, with the dates of its own: one near its end is
// told at every start and in the check, and what it signs ends with it; one that has ended
// fails the check (which writes nothing) and is made anew by a start, loudly, with name
// constraints. One with years left stays as it is, without constraints, since phones trust it.
TEST(HttpsHeadless, TheAuthoritysEndIsToldAYearAheadAndAnEndedOneIsMadeAnew) {
  struct TCase {
    const char* Name;
    TValidity Validity;
    const char* StartWarning;  // nullptr: none about the authority
    int CheckExit;             // before the first start
    bool MadeAnew;
  };
  const TCase Cases[] = {
      {"ten days left", {Now() - 3640 * Day, Now() + 10 * Day}, "ends on", 0, false},
      {"ended", {Now() - 3650 * Day, Now() - Day}, "cannot be used (it ended on", 1, true},
      {"five years left", {Now() - 1825 * Day, Now() + 1825 * Day}, nullptr, 0, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Folder;
    Folder.Write("web/index.htm", "served");
    const TProgramDataFolder Data(Folder);
    // As earlier versions made them: without name constraints.
    const TIssuedCertificate Old = MakeAuthority("ZIVAZU authority of an earlier version", Case.Validity);
    ASSERT_FALSE(Old.CertificatePem.empty());
    fs::create_directories(Data.Dir());
    WriteFileBytes(Data.File("zivazu-ca.crt"), Old.CertificatePem);
    WriteFileBytes(Data.File("zivazu-ca.key"), Old.KeyPem);
    if (SystemHasPermissionBits()) {
      fs::permissions(Data.Dir(), fs::perms::owner_all);
      fs::permissions(Data.File("zivazu-ca.key"), fs::perms::owner_read | fs::perms::owner_write);
    }

    const TCheck Before = RunCheck(Folder);
    EXPECT_EQ(Before.ExitCode, Case.CheckExit) << Before.Errors;
    if (Case.MadeAnew) {
      EXPECT_NE(Before.Errors.find("warning: certificate authority " + Data.File("zivazu-ca.crt").string() +
                                   ": it ended on "),
                std::string::npos)
          << Before.Errors;
      EXPECT_NE(Before.Errors.find("check failed: the computer's certificate authority has ended"), std::string::npos)
          << Before.Errors;
    }
    EXPECT_EQ(Before.Errors.find("ends on") != std::string::npos, Case.StartWarning && !Case.MadeAnew) << Before.Errors;
    EXPECT_EQ(ReadFileBytes(Data.File("zivazu-ca.crt")), Old.CertificatePem) << "the check writes nothing";

    for (int StartNo = 1; StartNo <= 2; ++StartNo) {
      SCOPED_TRACE("start " + std::to_string(StartNo));
      const TStart Start = RunStart(Folder, Data);
      EXPECT_TRUE(Start.Trusted) << Start.Errors;
      const bool Warned = Start.Errors.find("warning: certificate authority " + Data.File("zivazu-ca.crt").string()) !=
                          std::string::npos;
      // An authority made anew says so once; one near its end, at every start.
      const bool WarningExpected = Case.StartWarning && (StartNo == 1 || !Case.MadeAnew);
      EXPECT_EQ(Warned, WarningExpected) << Start.Errors;
      if (WarningExpected) {
        EXPECT_NE(Start.Errors.find(Case.StartWarning), std::string::npos) << Start.Errors;
        EXPECT_NE(Start.Errors.find(Case.MadeAnew ? "every phone must trust the new one" : "in 10 days: phones then"),
                  std::string::npos)
            << Start.Errors;
      }
    }
    const TCertificateFacts Authority = FactsOfFile(Data.File("zivazu-ca.crt"));
    const TCertificateFacts Server = FactsOfFile(Data.File("zivazu-server.crt"));
    EXPECT_EQ(ReadFileBytes(Data.File("zivazu-ca.crt")) == Old.CertificatePem, !Case.MadeAnew);
    EXPECT_EQ(Authority.HasNameConstraints, Case.MadeAnew) << "only a new authority carries them";
    EXPECT_GT(Authority.NotAfter, Now());
    EXPECT_LE(Server.NotAfter, Authority.NotAfter);
    if (Case.MadeAnew) {
      EXPECT_NE(std::find(Authority.PermittedDnsNames.begin(), Authority.PermittedDnsNames.end(), "localhost"),
                Authority.PermittedDnsNames.end());
      EXPECT_NE(std::find(Authority.PermittedDnsNames.begin(), Authority.PermittedDnsNames.end(), "local"),
                Authority.PermittedDnsNames.end());
      EXPECT_NE(std::find(Authority.PermittedIPv4Ranges.begin(), Authority.PermittedIPv4Ranges.end(), "192.168.0.0/16"),
                Authority.PermittedIPv4Ranges.end());
    }

    const TCheck After = RunCheck(Folder);
    EXPECT_EQ(After.ExitCode, 0) << After.Errors;
    EXPECT_EQ(After.Errors.find("ends on") != std::string::npos, Case.StartWarning && !Case.MadeAnew) << After.Errors;
  }
}

// A key or its folder that others may read is a warning at every start; the files stay.
TEST(HttpsHeadless, KeysAndTheirFolderOpenToOthersAreAWarning) {
  TTempDir Folder;
  Folder.Write("web/index.htm", "served");
  const TProgramDataFolder Data(Folder);
  EXPECT_TRUE(RunStart(Folder, Data).Trusted);
  const std::vector<fs::path> Private = {Data.Dir(), Data.File("zivazu-ca.key"), Data.File("zivazu-server.key")};
  for (const fs::path& Path : Private) ASSERT_TRUE(MakeOwnerOnly(Path)) << Path.string();
  // Wine takes no access list that is set: it makes one from the file's Unix permissions,
  // which for what it creates are open to everyone. The warnings below then read them.
  if (!RunningUnderWine()) {
    const std::string Quiet = RunStart(Folder, Data).Errors;
    EXPECT_EQ(Quiet.find("open to others"), std::string::npos) << Quiet;
  }

  for (const fs::path& Path : Private) ASSERT_TRUE(OpenToEveryone(Path)) << Path.string();
  const TStart Start = RunStart(Folder, Data);
  EXPECT_TRUE(Start.Trusted) << Start.Errors;
  // Linux names the mode, Windows the group the access list opens it to.
  const bool Bits = SystemHasPermissionBits();
  const std::string FolderWide = Bits ? "(mode 0755)" : "(open to everyone)", KeyWide = Bits ? "(mode 0644)" : FolderWide;
  const std::string Separator(1, static_cast<char>(fs::path::preferred_separator));
  for (const std::string& Expected :
       {"the data folder " + Data.Dir().string() + Separator + " is open to others than its owner " + FolderWide,
        "the authority's private key " + Data.File("zivazu-ca.key").string() + " is open to others than its owner " +
            KeyWide,
        "the server's private key " + Data.File("zivazu-server.key").string() + " is open to others than its owner " +
            KeyWide}) {
    EXPECT_NE(Start.Errors.find("warning: " + Expected), std::string::npos) << Expected << "\n" << Start.Errors;
  }
  EXPECT_EQ(ReadFileBytes(Data.File("zivazu-ca.key")).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  const TCheck Check = RunCheck(Folder);
  EXPECT_EQ(Check.ExitCode, 0) << Check.Errors;
  EXPECT_NE(Check.Errors.find("zivazu-server.key is open to others than its owner"), std::string::npos) << Check.Errors;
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
    const TProgramDataFolder Data(Folder);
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
  const TProgramDataFolder Data(Folder);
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
  // The trust page shows the authority's own fingerprint over both, whatever a link asks.
  std::string Error;
  const auto Facts = ReadCertificateFacts(Authority, Error);
  ASSERT_TRUE(Facts) << Error;
  const std::string Shown = "<code>" + Facts->Sha256Fingerprint + "</code>";
  for (const char* Target : {"/duvera.htm", "/duvera.htm?AuthorityFingerprint=00:11:22&AuthorityFingerprint=33"}) {
    SCOPED_TRACE(Target);
    const std::string Request = std::string("GET ") + Target + " HTTP/1.1\r\nHost: dilna\r\n\r\n";
    const std::string Plain = HttpExchange(PortOf(Lines[0]), Request);
    const TTlsClientResult Secure = TlsClientExchange(PortOf(Lines[1]), Trusting(Authority, "127.0.0.1"), Request);
    for (const std::string* Page : {&Plain, &Secure.Response}) {
      EXPECT_NE(Page->find(Shown), std::string::npos) << *Page;
      EXPECT_EQ(Page->find("00:11:22"), std::string::npos);
    }
  }
  ErrorsToEnd(Copy);
}
