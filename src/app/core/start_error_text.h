// What a person reads when the server cannot start: where it tried to listen and why it
// could not, in Czech for the window and in English for the headless mode's standard error.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <system_error>

class TIdHTTPServer;

struct TStartFailure {
  std::string Address;     // the configured listening address; empty: every address
  uint16_t Port = 0;
  std::error_code Error;   // the system's reason, when the error carried one
  std::string Message;     // the error's own text
};

// The failure of starting AServer, whose bindings are back at their configured values.
// The reason is taken from a std::system_error; any other error gives only its text.
TStartFailure DescribeStartFailure(const std::exception& AError, const TIdHTTPServer& AServer);

// Two lines: where the server tried to listen, then why it could not.
std::string StartErrorTextCzech(const TStartFailure& AFailure);
// One line naming address:port and the reason.
std::string StartErrorTextEnglish(const TStartFailure& AFailure);

// Whether another program may hold the port: it is in use, or (on a port anyone may open)
// the system refused it, which is Windows' answer when a program holds the port for its
// own alone (SO_EXCLUSIVEADDRUSE) on every address and this one asks for it too.
bool PortMayBeHeld(const TStartFailure& AFailure);
// For a port held by this server itself, run as the Windows service: two lines in Czech
// for the window, one in English for --check.
std::string ServiceHoldsPortTextCzech(const TStartFailure& AFailure);
std::string ServiceHoldsPortTextEnglish(const TStartFailure& AFailure);
