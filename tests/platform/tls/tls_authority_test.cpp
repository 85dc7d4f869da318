// The computer's own authority as OpenSSL checks it: how long what it signs may last, and
// the names it may sign for.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/tls/tls_certificate.h"

namespace {

constexpr int64_t Day = 86400;

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// An authority for the computer "dilna", as a start makes one.
const TPermittedNames DilnaNames{{"dilna", "localhost", "local"},
                                 {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "127.0.0.0/8"}};

TCertificateFacts FactsOf(const TIssuedCertificate& ACertificate) {
  std::string Error;
  const auto Facts = ReadCertificateFacts(ACertificate.CertificatePem, Error);
  EXPECT_TRUE(Facts) << Error;
  return Facts.value_or(TCertificateFacts{});
}

}  // namespace

// Whatever the authority has left, a server certificate made under it ends no later.
TEST(TlsAuthority, AServerCertificateNeverOutlivesItsAuthority) {
  struct TCase {
    const char* Name;
    int64_t AuthorityLeft;  // seconds from now to the authority's end
    int64_t ServerLasts;    // what the server certificate asked for 825 days gets, from its start
  };
  const TCase Cases[] = {
      {"ten years left", 3650 * Day, 825 * Day},
      {"two years left", 730 * Day, 730 * Day + 3600},
      {"ten days left", 10 * Day, 10 * Day + 3600},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TIssuedCertificate Authority = MakeAuthority("dated authority", {Now() - 3000 * Day, Now() + Case.AuthorityLeft});
    const TIssuedCertificate Server = MakeServerCertificate(Authority, "dilna", {"localhost"}, {"127.0.0.1"}, 825);
    ASSERT_FALSE(Server.CertificatePem.empty());
    const TCertificateFacts AuthorityFacts = FactsOf(Authority), ServerFacts = FactsOf(Server);
    EXPECT_LE(ServerFacts.NotAfter, AuthorityFacts.NotAfter);
    // The server certificate starts an hour back; allow a second for the clock to move.
    EXPECT_NEAR(static_cast<double>(ServerFacts.NotAfter - ServerFacts.NotBefore), static_cast<double>(Case.ServerLasts), 2.0);
    std::string Error;
    EXPECT_TRUE(VerifyServerCertificate(Server.CertificatePem, Authority.CertificatePem, Now(), Error)) << Error;
    EXPECT_FALSE(VerifyServerCertificate(Server.CertificatePem, Authority.CertificatePem, Now() + Case.AuthorityLeft + Day, Error));
  }
}

// Past its end an authority leads nowhere: nothing made under it passes the check.
TEST(TlsAuthority, AnEndedAuthorityFailsTheCheck) {
  const TIssuedCertificate Ended = MakeAuthority("ended authority", {Now() - 3650 * Day, Now() - Day});
  ASSERT_FALSE(Ended.CertificatePem.empty());
  EXPECT_LT(FactsOf(Ended).NotAfter, Now());
  const TIssuedCertificate Server = MakeServerCertificate(Ended, "dilna", {"localhost"}, {"127.0.0.1"}, 825);
  ASSERT_FALSE(Server.CertificatePem.empty());
  EXPECT_LE(FactsOf(Server).NotAfter, FactsOf(Ended).NotAfter);
  std::string Error;
  EXPECT_FALSE(VerifyServerCertificate(Server.CertificatePem, Ended.CertificatePem, Now(), Error));
  EXPECT_FALSE(Error.empty());
}

// A copy of the authority's key cannot sign for another site: OpenSSL refuses every
// certificate with a name outside its constraints, and AuthorityPermits, which leaves such
// names out of the server certificate, agrees with it name for name.
TEST(TlsAuthority, NameConstraintsLetTheAuthorityCertifyOnlyTheComputersNames) {
  const TIssuedCertificate Authority = MakeAuthority("constrained authority", ValidForDays(3650), DilnaNames);
  ASSERT_FALSE(Authority.CertificatePem.empty());
  const TCertificateFacts Facts = FactsOf(Authority);
  EXPECT_TRUE(Facts.HasNameConstraints);
  EXPECT_EQ(Facts.PermittedDnsNames, DilnaNames.DnsNames);
  EXPECT_EQ(Facts.PermittedIPv4Ranges, DilnaNames.IPv4Ranges);

  struct TCase {
    const char* Name;
    bool Permitted;
  };
  const TCase Cases[] = {
      {"dilna", true},           {"DILNA", true},           {"dilna.local", true},    {"tablet-3.local", true},
      {"localhost", true},       {"10.1.2.3", true},        {"172.31.255.1", true},   {"192.168.1.20", true},
      {"127.0.0.1", true},       {"example.com", false},    {"bank.cz", false},       {"dilna.example.com", false},
      {"local.example", false},  {"xdilna", false},         {"8.8.8.8", false},       {"172.32.0.1", false},
      {"192.0.2.2", false},      {"11.0.0.1", false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Name = Case.Name;
    const bool IsAddress = Name.find_first_not_of("0123456789.") == std::string::npos;
    const TIssuedCertificate Server =
        MakeServerCertificate(Authority, "site", IsAddress ? std::vector<std::string>{} : std::vector<std::string>{Name},
                              IsAddress ? std::vector<std::string>{Name} : std::vector<std::string>{}, 30);
    ASSERT_FALSE(Server.CertificatePem.empty());
    std::string Error;
    EXPECT_EQ(VerifyServerCertificate(Server.CertificatePem, Authority.CertificatePem, Now(), Error), Case.Permitted)
        << Error;
    if (!Case.Permitted) {
      EXPECT_NE(Error.find("subtree violation"), std::string::npos) << Error;
    }
    EXPECT_EQ(AuthorityPermits(Facts, Name), Case.Permitted);
  }

  // One name outside spoils the whole certificate; an IPv6 address is shut out as a whole.
  std::string Error;
  const TIssuedCertificate Mixed = MakeServerCertificate(Authority, "dilna", {"dilna", "example.com"}, {"127.0.0.1"}, 30);
  EXPECT_FALSE(VerifyServerCertificate(Mixed.CertificatePem, Authority.CertificatePem, Now(), Error));
  const TIssuedCertificate Full = MakeServerCertificate(Authority, "dilna", {"dilna", "dilna.local", "localhost"},
                                                        {"192.168.1.20", "127.0.0.1"}, 825);
  EXPECT_TRUE(VerifyServerCertificate(Full.CertificatePem, Authority.CertificatePem, Now(), Error)) << Error;

  // An authority made without constraints (as earlier versions made them) permits anything.
  const TCertificateFacts Open = FactsOf(MakeAuthority("open authority", 30));
  EXPECT_FALSE(Open.HasNameConstraints);
  EXPECT_TRUE(AuthorityPermits(Open, "example.com"));
  EXPECT_TRUE(AuthorityPermits(Open, "8.8.8.8"));
}
