#pragma once
// One UDP endpoint for network play, without the system's socket types: addresses are opaque bytes, peers
// are named by a numeric key ("::ffff:" + dotted IPv4 address, or the IPv6 address, then "/" and the port).
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace NetSocket {

struct stUdpAddress {
  std::array<uint8_t, 128> storage{};  // the system's socket address
  uint32_t length = 0;                 // 0: no address
};

class CUdpSocket {
 public:
  CUdpSocket();
  ~CUdpSocket();
  CUdpSocket(const CUdpSocket&) = delete;
  CUdpSocket& operator=(const CUdpSocket&) = delete;

  // Binds `port` (0: any free port) on every local address; in IPv6 mode the socket is dual stack, so IPv4
  // peers reach it too. Datagrams are never fragmented (an oversized one is lost, which the packet-size probe
  // relies on). False with errno when nothing could be bound.
  bool Open(uint16_t port, bool ipv6);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool IsIpv6() const { return ipv6_; }
  uint16_t LocalPort() const;

  enum class eWait { Readable, Woken, TimedOut, Error };
  // Waits until a datagram can be read or Wake was called; timeoutMs < 0 waits without limit.
  eWait Wait(int timeoutMs);
  // Every Wait returns Woken from now on until ResetWake (a manual-reset event).
  void Wake();
  void ResetWake();

  // Reads one datagram without blocking. Its full length (a value above `capacity` means it was cut: the
  // caller drops it), 0 for an empty one, or -1 with errno (EAGAIN: nothing there; ECONNREFUSED: a refusal
  // reported for an earlier send, harmless).
  ssize_t Receive(void* buffer, size_t capacity, stUdpAddress* from);
  // Sends one datagram; a full send buffer is waited out for a bounded time. False when it was not sent.
  bool SendTo(const void* data, size_t length, const stUdpAddress& to);

 private:
  int fd_ = -1;
  int wake_ = -1;
  bool ipv6_ = false;
};

// The peer key of an address; empty when it has none.
std::string AddressKey(const stUdpAddress& address);
// The numeric host text (as the system writes it) and the port of an address.
bool SplitAddress(const stUdpAddress& address, std::string* host, uint16_t* port);
// The network of a numeric IPv6 host text made of its first `bits` bits (0 to 128), as the system writes it with
// the others cleared ("2001:db8:1:2::" for 64); false for a text that is no IPv6 address.
bool Ipv6Prefix(const std::string& host, int bits, std::string* prefix);
// Builds the address of a numeric host text (dotted IPv4, or IPv6) and a port. Never looks a name up: texts
// that come from peers must not make this copy ask a name server. In IPv6 mode an IPv4 text becomes its
// mapped form, so it matches a dual-stack socket.
bool ParseNumericAddress(const std::string& host, uint16_t port, bool ipv6, stUdpAddress* address);
// The address of a host that a setting of ours names (never a text from a peer): a numeric text as above,
// else a name looked up over IPv4 (its first address; in IPv6 mode the mapped form). May wait on the name
// server, so only the game thread calls it.
bool ResolveSettingAddress(const std::string& host, uint16_t port, bool ipv6, stUdpAddress* address);
// The dotted IPv4 address this machine sends from to reach `host` (a dotted IPv4 text) at `port`, as the
// routing table picks it; nothing is sent. False when there is no route.
bool LocalAddressToward(const std::string& host, uint16_t port, std::string* local);

}  // namespace NetSocket
