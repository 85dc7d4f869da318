// The texts of a failed start: where the server tried to listen and why it could not.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "app/start_error_text.h"
#include "platform/http/http_server.h"

// Builds a failure by hand for each kind of error, so no port is opened and no rights are needed,
// and compares both languages in full. EACCES on port 80 is explained by the limit of 1024, while
// EPERM on 8080 gets the general text. The English form puts an IPv6 address in brackets, since
// its colons would run into the port's.
TEST(StartErrorText, NamesAddressPortAndReason) {
  struct TCase {
    const char* Name;
    std::string Address;  // empty: no binding configured, every address
    uint16_t Port;
    int Errno;  // 0: an error without a system code
    std::string Czech, English;
  };
  const TCase Cases[] = {
      {"port taken", "127.0.0.1", 3000, EADDRINUSE,
       "Server nelze spustit na adrese 127.0.0.1, port 3000.\nPort 3000 je obsazen jiným programem.",
       "Cannot start the server on 127.0.0.1:3000: the port is in use by another program (Address already in use)"},
      {"port taken on every address", "", 3000, EADDRINUSE,
       "Server nelze spustit na portu 3000 (všechny adresy tohoto počítače).\nPort 3000 je obsazen jiným programem.",
       "Cannot start the server on port 3000 of every address: the port is in use by another program (Address "
       "already in use)"},
      {"address of another computer", "192.0.2.7", 3000, EADDRNOTAVAIL,
       "Server nelze spustit na adrese 192.0.2.7, port 3000.\nAdresa 192.0.2.7 nepatří tomuto počítači.",
       "Cannot start the server on 192.0.2.7:3000: the address is not one of this computer's (Cannot assign "
       "requested address)"},
      {"not an address", "pc-12", 3000, EINVAL,
       "Server nelze spustit na adrese pc-12, port 3000.\n„pc-12“ není platná adresa IP.",
       "Cannot start the server on pc-12:3000: the address is not a valid IP address (Invalid argument)"},
      {"port below 1024", "", 80, EACCES,
       "Server nelze spustit na portu 80 (všechny adresy tohoto počítače).\nPorty pod 1024 smí otevřít jen správce "
       "systému.",
       "Cannot start the server on port 80 of every address: ports below 1024 need administrator rights (Permission "
       "denied)"},
      {"refused otherwise", "::1", 8080, EPERM,
       "Server nelze spustit na adrese ::1, port 8080.\nSystém programu nedovolil port otevřít.",
       "Cannot start the server on [::1]:8080: permission denied (Operation not permitted)"},
      {"no system code", "127.0.0.1", 3000, 0,
       "Server nelze spustit na adrese 127.0.0.1, port 3000.\nsocket trouble",
       "Cannot start the server on 127.0.0.1:3000: socket trouble"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TIdHTTPServer Server;
    Server.DefaultPort = Case.Port;
    // With no address the list of bindings stays empty, and the port can only come from
    // DefaultPort; the text then speaks of every address.
    if (!Case.Address.empty()) Server.Bindings.push_back({Case.Address, Case.Port});
    // The words given here must not appear in the cases with a code: the reason is chosen by the
    // code, and the English text adds the system's own message for it.
    const std::system_error SystemError(Case.Errno, std::system_category(), "socket trouble");
    const std::runtime_error PlainError("socket trouble");
    // An error without a code leaves nothing to choose by, so its own words, "socket trouble",
    // become the reason in both languages.
    const TStartFailure Failure =
        Case.Errno ? DescribeStartFailure(SystemError, Server) : DescribeStartFailure(PlainError, Server);
    EXPECT_EQ(StartErrorTextCzech(Failure), Case.Czech);
    EXPECT_EQ(StartErrorTextEnglish(Failure), Case.English);
  }
}
