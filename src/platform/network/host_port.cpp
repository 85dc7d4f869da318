#include "platform/network/host_port.h"

std::string HostAndPort(const std::string& AHost, uint16_t APort) {
  // Only an IPv6 address holds a colon; without brackets its last group would read as the port.
  const bool V6 = AHost.find(':') != std::string::npos;
  return (V6 ? "[" + AHost + "]" : AHost) + ":" + std::to_string(APort);
}
