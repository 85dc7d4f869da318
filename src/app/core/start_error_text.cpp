/*
 * Turns a failed server start into the text a person reads. DescribeStartFailure condenses the
 * exception and the server's first binding into one TStartFailure, and the other functions work
 * from that record alone. Each start error text joins a place to a reason, with Czech and English
 * built by parallel helpers that test the same conditions in the same order. PortMayBeHeld judges
 * the same error code, so its answer agrees with the reasons shown.
 */
#include "app/core/start_error_text.h"

#include "platform/http/http_server.h"
#include "platform/network/error_condition.h"
#include "platform/network/host_port.h"

namespace {

// Ports below this number are opened only by the system administrator.
constexpr uint16_t FirstUnprivilegedPort = 1024;

// Compares portable conditions rather than raw codes, so no system's own error numbers need to
// appear here.
bool Is(const std::error_code& AError, std::errc ACondition) {
  return ConditionOf(AError) == std::make_error_condition(ACondition);
}

// A refusal can arrive as either condition; the reasons and PortMayBeHeld share this test so that
// they treat both alike.
bool IsPermissionDenied(const std::error_code& AError) {
  return Is(AError, std::errc::permission_denied) || Is(AError, std::errc::operation_not_permitted);
}

std::string CzechPlace(const TStartFailure& AFailure) {
  const std::string Port = std::to_string(AFailure.Port);
  if (AFailure.Address.empty()) return "na portu " + Port + " (všechny adresy tohoto počítače)";
  return "na adrese " + AFailure.Address + ", port " + Port;
}

// The order matters for a refused port: 80 gets the sentence about the administrator, while 8080
// falls to the general one below it. An error matching no condition, or one without a code, is
// told in its own words.
std::string CzechReason(const TStartFailure& AFailure) {
  const std::error_code& Error = AFailure.Error;
  if (Is(Error, std::errc::address_in_use))
    return "Port " + std::to_string(AFailure.Port) + " je obsazen jiným programem.";
  if (Is(Error, std::errc::address_not_available))
    return "Adresa " + AFailure.Address + " nepatří tomuto počítači.";
  if (Is(Error, std::errc::invalid_argument))
    return "„" + AFailure.Address + "“ není platná adresa IP.";
  if (IsPermissionDenied(Error) && AFailure.Port < FirstUnprivilegedPort)
    return "Porty pod 1024 smí otevřít jen správce systému.";
  if (IsPermissionDenied(Error)) return "Systém programu nedovolil port otevřít.";
  return AFailure.Message;
}

// An empty address with port 8080 reads "port 8080 of every address".
std::string EnglishPlace(const TStartFailure& AFailure) {
  if (AFailure.Address.empty()) return "port " + std::to_string(AFailure.Port) + " of every address";
  return HostAndPort(AFailure.Address, AFailure.Port);
}

std::string EnglishReason(const TStartFailure& AFailure) {
  const std::error_code& Error = AFailure.Error;
  if (Is(Error, std::errc::address_in_use)) return "the port is in use by another program";
  if (Is(Error, std::errc::address_not_available)) return "the address is not one of this computer's";
  if (Is(Error, std::errc::invalid_argument)) return "the address is not a valid IP address";
  if (IsPermissionDenied(Error) && AFailure.Port < FirstUnprivilegedPort)
    return "ports below 1024 need administrator rights";
  if (IsPermissionDenied(Error)) return "permission denied";
  return AFailure.Message;
}

}  // namespace

TStartFailure DescribeStartFailure(const std::exception& AError, const TIdHTTPServer& AServer) {
  TStartFailure Failure;
  // Without a binding Address stays empty, which the place helpers read as every address. With
  // several bindings only the first is named.
  if (AServer.Bindings.empty()) {
    Failure.Port = AServer.DefaultPort;
  } else {
    Failure.Address = AServer.Bindings.front().IP;
    Failure.Port = AServer.Bindings.front().Port;
  }
  // An exception of another type makes the cast null; Error then keeps its zero value, which tests
  // as false.
  if (const auto* SystemError = dynamic_cast<const std::system_error*>(&AError)) Failure.Error = SystemError->code();
  Failure.Message = AError.what();
  return Failure;
}

std::string StartErrorTextCzech(const TStartFailure& AFailure) {
  return "Server nelze spustit " + CzechPlace(AFailure) + ".\n" + CzechReason(AFailure);
}

// The system's message is added only when there is a code and the reason is not already Message,
// so a text that fell through to Message is not followed by a second wording.
std::string StartErrorTextEnglish(const TStartFailure& AFailure) {
  std::string Text = "Cannot start the server on " + EnglishPlace(AFailure) + ": " + EnglishReason(AFailure);
  // The system's own words stay beside the explanation, for a search or a report.
  if (AFailure.Error && AFailure.Message != EnglishReason(AFailure)) Text += " (" + AFailure.Error.message() + ")";
  return Text;
}

// Address in use counts on every port, a refusal only from 1024 up: refused port 80 answers false,
// refused port 8080 true.
bool PortMayBeHeld(const TStartFailure& AFailure) {
  return Is(AFailure.Error, std::errc::address_in_use) ||
         (IsPermissionDenied(AFailure.Error) && AFailure.Port >= FirstUnprivilegedPort);
}

std::string ServiceHoldsPortTextCzech(const TStartFailure& AFailure) {
  return "Server již běží jako služba systému Windows „ZIVAZU“ " + CzechPlace(AFailure) + ".\n"
         "Stránky podává služba i bez tohoto okna; zastavit ji lze v nástroji Služby (services.msc).";
}

std::string ServiceHoldsPortTextEnglish(const TStartFailure& AFailure) {
  return "Cannot start the server on " + EnglishPlace(AFailure) +
         ": the Windows service ZIVAZU runs and holds the port (stop it with \"net stop ZIVAZU\")";
}
