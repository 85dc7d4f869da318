// The client's address as the request log and the request name it, from the bytes the
// accept gave: written as the system's own conversion writes it.
#include "platform/network/socket_calls.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

TEST(PeerAddress, IPv4AndIPv6AddressesReadAsTheSystemWritesThem) {
  for (const char* Text : {"0.0.0.0", "127.0.0.1", "10.0.100.255", "192.168.1.20", "1.22.103.9", "255.255.255.255",
                           "99.100.9.10"}) {
    SCOPED_TRACE(Text);
    sockaddr_in V4{};
    V4.sin_family = AF_INET;
    V4.sin_port = htons(54321);
    ASSERT_EQ(inet_pton(AF_INET, Text, &V4.sin_addr), 1);
    TPeerAddress Peer;
    std::memcpy(Peer.Bytes, &V4, sizeof V4);
    Peer.Length = sizeof V4;
    std::string Address;
    uint16_t Port = 0;
    ASSERT_TRUE(PeerAddress(Peer, Address, Port));
    EXPECT_EQ(Address, Text);
    EXPECT_EQ(Port, 54321);
  }
  sockaddr_in6 V6{};
  V6.sin6_family = AF_INET6;
  V6.sin6_port = htons(8080);
  ASSERT_EQ(inet_pton(AF_INET6, "2001:db8::1", &V6.sin6_addr), 1);
  TPeerAddress Peer;
  std::memcpy(Peer.Bytes, &V6, sizeof V6);
  Peer.Length = sizeof V6;
  std::string Address;
  uint16_t Port = 0;
  ASSERT_TRUE(PeerAddress(Peer, Address, Port));
  EXPECT_EQ(Address, "2001:db8::1");
  EXPECT_EQ(Port, 8080);
  EXPECT_FALSE(PeerAddress(TPeerAddress{}, Address, Port));
}
