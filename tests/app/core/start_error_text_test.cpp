// The texts of a failed start: where the server tried to listen and why it could not.
#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

#include "app/core/start_error_text.h"
#include "platform/http/http_server.h"
#include "test_support.h"

// Nothing is really opened here: each case sets up a server's port and bindings, makes the
// exception a failed start would raise, and checks both texts and the guess whether another
// program holds the port.
TEST(StartErrorText, NamesAddressPortAndReason) {
  struct TCase {
    const char* Name;
    std::string Address;  // empty: no binding configured, every address
    uint16_t Port;
    std::errc Condition;  // the system's code for it; std::errc() for an error without one
    std::string Czech, English;  // English without the system's own words, which follow in ()
    bool MayBeHeld = false;      // another program (the service, say) may hold the port
  };
  // The same condition can read differently by port: permission_denied on 3000 may mean a held
  // port, while on 80 it is put down to missing administrator rights and MayBeHeld stays false.
  // The English text joins address and port, so ::1 needs brackets there; the Czech one names them
  // separately and has none.
  const TCase Cases[] = {
      {"port taken", "127.0.0.1", 3000, std::errc::address_in_use,
       "Server nelze spustit na adrese 127.0.0.1, port 3000.\nPort 3000 je obsazen jiným programem.",
       "Cannot start the server on 127.0.0.1:3000: the port is in use by another program", true},
      {"port taken on every address", "", 3000, std::errc::address_in_use,
       "Server nelze spustit na portu 3000 (všechny adresy tohoto počítače).\nPort 3000 je obsazen jiným programem.",
       "Cannot start the server on port 3000 of every address: the port is in use by another program", true},
      // Windows' answer when another program holds the port for its own alone on every address.
      {"refused on every address", "", 3000, std::errc::permission_denied,
       "Server nelze spustit na portu 3000 (všechny adresy tohoto počítače).\nSystém programu nedovolil port otevřít.",
       "Cannot start the server on port 3000 of every address: permission denied", true},
      {"address of another computer", "192.0.2.7", 3000, std::errc::address_not_available,
       "Server nelze spustit na adrese 192.0.2.7, port 3000.\nAdresa 192.0.2.7 nepatří tomuto počítači.",
       "Cannot start the server on 192.0.2.7:3000: the address is not one of this computer's"},
      {"not an address", "pc-12", 3000, std::errc::invalid_argument,
       "Server nelze spustit na adrese pc-12, port 3000.\n„pc-12“ není platná adresa IP.",
       "Cannot start the server on pc-12:3000: the address is not a valid IP address"},
      {"port below 1024", "", 80, std::errc::permission_denied,
       "Server nelze spustit na portu 80 (všechny adresy tohoto počítače).\nPorty pod 1024 smí otevřít jen správce "
       "systému.",
       "Cannot start the server on port 80 of every address: ports below 1024 need administrator rights"},
      {"refused otherwise", "::1", 8080, std::errc::operation_not_permitted,
       "Server nelze spustit na adrese ::1, port 8080.\nSystém programu nedovolil port otevřít.",
       "Cannot start the server on [::1]:8080: permission denied", true},
      {"no system code", "127.0.0.1", 3000, std::errc(),
       "Server nelze spustit na adrese 127.0.0.1, port 3000.\nsocket trouble",
       "Cannot start the server on 127.0.0.1:3000: socket trouble"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TIdHTTPServer Server;
    Server.DefaultPort = Case.Port;
    // With no address the list of bindings stays empty and only DefaultPort tells the port, which
    // the texts must describe as every address.
    if (!Case.Address.empty()) Server.Bindings.push_back({Case.Address, Case.Port});
    // A value-initialized std::errc is 0, which names no error; it marks the case without a system
    // code.
    const bool HasCode = Case.Condition != std::errc();
    const std::error_code Code = HasCode ? SystemErrorCode(Case.Condition) : std::error_code();
    const std::system_error SystemError(Code, "socket trouble");
    const std::runtime_error PlainError("socket trouble");
    // With a code, the reason is worded from the code and "socket trouble" must not show up; a
    // plain exception has nothing but its own message, which then becomes the reason in both
    // languages.
    const TStartFailure Failure =
        HasCode ? DescribeStartFailure(SystemError, Server) : DescribeStartFailure(PlainError, Server);
    EXPECT_EQ(StartErrorTextCzech(Failure), Case.Czech);
    // The system's words differ between platforms and languages, so they are taken from the code
    // at run time instead of standing in the table.
    EXPECT_EQ(StartErrorTextEnglish(Failure), Case.English + (HasCode ? " (" + Code.message() + ")" : ""));
    EXPECT_EQ(PortMayBeHeld(Failure), Case.MayBeHeld);
  }
}
