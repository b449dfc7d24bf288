/*
 * Exercises the NetSocket helpers, first the ones that only handle text and then the ones that
 * need the system. Dotted addresses and host settings run through tables that hold good and
 * malformed input side by side, with outputs preset to odd values so that an untouched result
 * shows. Name lookup and the local address query are checked against loopback only. The last test
 * uses Listen to get a real TCP pair on loopback and follows one connection through accept, send,
 * loss of the peer and close.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/net/Socket.h"
#include "platform/net/UdpSocket.h"

namespace {

TEST(NetSocket, ReadsAndWritesDottedAddresses) {
  struct {
    const char* text;
    bool ok;
    NetSocket::stIpv4 address;
  } rows[] = {
      {"127.0.0.1", true, {{127, 0, 0, 1}, 0}},
      {"192.168.10.254", true, {{192, 168, 10, 254}, 0}},
      {"0.0.0.0", true, {{0, 0, 0, 0}, 0}},
      {"256.0.0.1", false, {}},
      {"1.2.3", false, {}},
      {"localhost", false, {}},
      {"", false, {}},
      {nullptr, false, {}},
  };
  for (const auto& r : rows) {
    NetSocket::stIpv4 a{{9, 9, 9, 9}, 9};
    // Building a std::string from a null pointer is undefined, so the nullptr row gets a printable
    // name while ParseDotted still receives the real null.
    const std::string name = r.text ? r.text : "(null)";
    ASSERT_EQ(NetSocket::ParseDotted(r.text, &a), r.ok) << name;
    if (!r.ok) continue;
    EXPECT_EQ(a, r.address) << name;
    // The accepted texts are already in the form Dotted prints, so the input doubles as the
    // expected output of the way back.
    EXPECT_EQ(NetSocket::Dotted(a), name);
  }
}

TEST(NetSocket, SplitsAHostSetting) {
  struct {
    const char* setting;
    bool ok;
    const char* host;
    uint16_t port;
  } rows[] = {
      {"rendezvous.example", true, "rendezvous.example", 10101},
      {"rendezvous.example:4000", true, "rendezvous.example", 4000},
      {"10.0.0.5:65535", true, "10.0.0.5", 65535},
      {"::1", true, "::1", 10101},  // a bare IPv6 text has no port
      {"[::1]", true, "::1", 10101},
      {"[::1]:4000", true, "::1", 4000},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:12a", false, "", 0},
      {"host:", false, "", 0},
      {":4000", false, "", 0},
      {"[::1]4000", false, "", 0},
      {"[::1", false, "", 0},
      {"[]:4000", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& r : rows) {
    std::string host = "unchanged";
    uint16_t port = 1;
    // 10101 is the default port, expected back in the rows that name none, such as "[::1]". No row
    // expects the preset 1, so a port left unwritten on success is caught.
    ASSERT_EQ(NetSocket::SplitHostPort(r.setting, 10101, &host, &port), r.ok) << r.setting;
    if (!r.ok) {
      // A refused setting must leave the caller's host as it was; the row's own host and port are
      // not looked at.
      EXPECT_EQ(host, "unchanged") << r.setting;
      continue;
    }
    EXPECT_EQ(host, r.host) << r.setting;
    EXPECT_EQ(port, r.port) << r.setting;
  }
}

// A host our own settings name may be a name; in IPv6 mode its IPv4 address is used in the mapped form.
TEST(NetSocket, ResolvesASettingsHostByName) {
  NetSocket::stUdpAddress a;
  ASSERT_TRUE(NetSocket::ResolveSettingAddress("localhost", 4000, false, &a));
  EXPECT_EQ(NetSocket::AddressKey(a), "::ffff:127.0.0.1/4000");
  ASSERT_TRUE(NetSocket::ResolveSettingAddress("localhost", 4000, true, &a));
  // The key looks the same in both modes because a plain IPv4 address is also written in mapped
  // form. The length is what shows that IPv6 mode really produced a sockaddr_in6.
  EXPECT_EQ(a.length, sizeof(sockaddr_in6));
  EXPECT_EQ(NetSocket::AddressKey(a), "::ffff:127.0.0.1/4000");
  ASSERT_TRUE(NetSocket::ResolveSettingAddress("127.0.0.2", 5, true, &a));
  EXPECT_EQ(NetSocket::AddressKey(a), "::ffff:127.0.0.2/5");
  EXPECT_FALSE(NetSocket::ResolveSettingAddress("", 5, false, &a));
  // Texts from peers stay numeric only.
  EXPECT_FALSE(NetSocket::ParseNumericAddress("localhost", 5, false, &a));
}

// The address the routing table sends from; only dotted IPv4 texts are asked about, and nothing is sent.
TEST(NetSocket, LocalAddressTowardAHost) {
  std::string local = "unset";
  ASSERT_TRUE(NetSocket::LocalAddressToward("127.0.0.1", 9, &local));
  EXPECT_EQ(local, "127.0.0.1");
  for (const char* host : {"::1", "localhost", "", "1.2.3", "127.0.0.1 "}) {
    // Reset for each host, so that a write made in an earlier round cannot be blamed on this one.
    local = "unset";
    EXPECT_FALSE(NetSocket::LocalAddressToward(host, 9, &local)) << host;
    EXPECT_EQ(local, "unset") << host;
  }
}

// A listener on an ephemeral loopback port.
int Listen(sockaddr_in* address) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  *address = sockaddr_in{};
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof *address;
  // The zeroed struct asks for port 0, so the kernel picks a free port at bind. getsockname has to
  // come after that, as it brings the chosen port back into *address for the caller to connect to.
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(address), sizeof *address) != 0 || listen(s, 2) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(address), &length) != 0)
    return -1;
  return s;
}

TEST(NetSocket, AcceptsWithThePeersAddressAndSendsWithoutSignals) {
  sockaddr_in address;
  const int listener = Listen(&address);
  ASSERT_GE(listener, 0);
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The kernel completes the handshake from the listen queue, so connect returns before Accept is
  // called and one thread can play both sides.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  sockaddr_in own{};
  socklen_t ownLength = sizeof own;
  ASSERT_EQ(getsockname(client, reinterpret_cast<sockaddr*>(&own), &ownLength), 0);

  NetSocket::stIpv4 peer;
  int length = 0;
  bool ipv4 = false;
  const int accepted = NetSocket::Accept(listener, &peer, &length, &ipv4);
  ASSERT_GE(accepted, 0);
  EXPECT_TRUE(ipv4);
  EXPECT_EQ(length, NetSocket::kIpv4AddressLength);
  EXPECT_EQ(NetSocket::Dotted(peer), "127.0.0.1");
  // own.sin_port is in network order and peer.port in host order, hence the ntohs.
  EXPECT_EQ(peer.port, ntohs(own.sin_port));

  EXPECT_EQ(NetSocket::SendNow(accepted, "hi", 2), 2);
  char buf[2] = {};
  EXPECT_EQ(recv(client, buf, 2, 0), 2);

  // A peer that is gone: an error, never SIGPIPE (which would end the test program).
  close(client);
  ssize_t n = 0;
  // The first sends after the close can still succeed, since they only fill the local buffer. Once
  // the peer's reset arrives a send fails, so the loop repeats until then, at most 100 times.
  for (int i = 0; i < 100 && n >= 0; ++i) n = NetSocket::SendNow(accepted, "xxxxxxxx", 8);
  EXPECT_EQ(n, -1);
  EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << errno;

  NetSocket::CloseGracefully(accepted);
  close(listener);
}

}  // namespace
