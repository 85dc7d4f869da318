// A server that runs out of descriptors: connections wait in the system's queue for a
// moment and are taken once descriptors are free again, on every port it listens on.
// Linux only: the limit is set on the running server with prlimit.
#include <sys/resource.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "load_fixture.h"
#include "platform/tls/tls_certificate.h"

namespace {

using namespace std::chrono_literals;

const std::string PageRequest = HttpGetRequest("/index.htm?PartBC=BC2");

// Lets the process AProcess open no descriptor beyond those it holds, as `prlimit --nofile=`
// with the lowest number it has free: the system hands out the lowest free number first.
bool TakeAwayFreeDescriptors(unsigned long AProcess) {
  std::set<int> Taken;
  for (const auto& Entry : std::filesystem::directory_iterator("/proc/" + std::to_string(AProcess) + "/fd")) {
    Taken.insert(std::stoi(Entry.path().filename().string()));
  }
  int Lowest = 0;
  while (Taken.count(Lowest)) ++Lowest;
  const rlimit Limit{static_cast<rlim_t>(Lowest), static_cast<rlim_t>(Lowest)};
  return prlimit(static_cast<pid_t>(AProcess), RLIMIT_NOFILE, &Limit, nullptr) == 0;
}

// HTTP and HTTPS on 127.0.0.1: two listeners.
class DescriptorExhaustion : public LoadServer {
 protected:
  void SetUp() override {
    Folder.Write("web/index.htm", LookupPage);
    WriteProductionData(Folder, "data");
    const TIssuedCertificate Authority = MakeAuthority("test authority", 30);
    const TIssuedCertificate Certificate = MakeServerCertificate(Authority, "test", {"localhost"}, {"127.0.0.1"}, 30);
    const std::string CertificateFile = Folder.Write("tls/server.crt", Certificate.CertificatePem).string();
    const std::string KeyFile = Folder.Write("tls/server.key", Certificate.KeyPem).string();
    StartServer("data", "HTTPSPort=0\r\nCertificateFile=" + CertificateFile + "\r\nKeyFile=" + KeyFile + "\r\n");
  }

  // Plain HTTP sent to the HTTPS port is answered, in plain text: the listener took it.
  static bool SecureAnswer(const std::string& AAnswer) { return AAnswer.rfind("HTTP/1.1 400 Bad Request", 0) == 0; }
};

// Five connections that hold the last descriptors, one connection waiting on each port
// meanwhile: the system refuses both accepts, and each listener tries again on its own.
TEST_F(DescriptorExhaustion, EveryListenerTakesConnectionsAgainOnceDescriptorsAreFree) {
  // The sanitizers' runtime opens pipes of its own to probe memory; with no descriptor free
  // it takes readable memory for unreadable and reports faults that are not there.
  if (UnderSanitizer) GTEST_SKIP() << "the sanitizers' runtime needs free descriptors of its own";
  const int Rest = Server->OpenFileCount();
  ASSERT_GT(Rest, 0);
  std::vector<std::unique_ptr<TClientConnection>> Held;
  for (int I = 0; I < 5; ++I) {
    Held.push_back(std::make_unique<TClientConnection>(Port));
    Held.back()->Send(PageRequest.substr(0, PageRequest.size() / 2));
  }
  ASSERT_TRUE(WaitUntil([&] { return Server->OpenFileCount() == Rest + 5; }, 10s));
  ASSERT_TRUE(TakeAwayFreeDescriptors(Server->Id()));
  // An accept that finds no descriptor makes the server close the files it keeps open; more
  // connections holding half a request take those descriptors too, until one is left waiting.
  for (int I = 0; I < 64; ++I) {
    const int Sockets = Server->OpenSocketCount();
    Held.push_back(std::make_unique<TClientConnection>(Port));
    Held.back()->Send(PageRequest.substr(0, PageRequest.size() / 2));
    if (!WaitUntil([&] { return Server->OpenSocketCount() > Sockets; }, 300ms)) break;
  }

  TClientConnection WaitingPlain(Port);
  WaitingPlain.Send(PageRequest);
  ASSERT_EQ(WaitingPlain.ReadSome(300), "") << "served without a descriptor to spare: the limit did not hold";
  TClientConnection WaitingSecure(SecurePort);
  WaitingSecure.Send(PageRequest);
  ASSERT_EQ(WaitingSecure.ReadSome(300), "");

  Held.clear();
  EXPECT_EQ(ParseHttpReply(WaitingPlain.ReadAll(5000)).Body, FoundPage) << "the HTTP port stopped taking connections";
  EXPECT_TRUE(SecureAnswer(WaitingSecure.ReadAll(5000))) << "the HTTPS port stopped taking connections";
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(HttpGet(Port, "/index.htm?PartBC=BC2").Body, FoundPage);
    EXPECT_TRUE(SecureAnswer(HttpExchange(SecurePort, PageRequest)));
  }
}

}  // namespace
