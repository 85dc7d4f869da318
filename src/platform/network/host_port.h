// An address and its port as one text, the way a URL and the logs write them.
#pragma once

#include <cstdint>
#include <string>

// "192.0.2.7:3000", "pc-12:3000"; an IPv6 address stands in brackets: "[::1]:3000".
std::string HostAndPort(const std::string& AHost, uint16_t APort);
