#pragma once
// BSD sockets for the layers above, without the system's socket types: IPv4 addresses as four bytes and a
// port, descriptors as ints, failures as errno (the caller maps them to its own numbers).
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NetSocket {

constexpr int kFamilyIpv4 = 2;          // AF_INET
constexpr int kIpv4AddressLength = 16;  // the size of the system's IPv4 socket address

struct stIpv4 {
  std::array<uint8_t, 4> bytes{};  // in wire order: 127.0.0.1 is {127, 0, 0, 1}
  uint16_t port = 0;
  bool operator==(const stIpv4& o) const { return bytes == o.bytes && port == o.port; }
};

// "a.b.c.d".
std::string Dotted(const stIpv4& address);
// Reads exactly a dotted IPv4 address (the port stays 0).
bool ParseDotted(const char* text, stIpv4* address);

// Why a host lookup failed.
enum class eResolveError {
  None,
  NoName,    // no such host
  TryAgain,  // a temporary failure of the name server
  NoData,    // the host has no address of the family asked for
  NoMemory,
  System,  // errno tells
  Failed,  // anything else: not recoverable
};

// The name registered for the address (a name is required: a bare address is NoName).
eResolveError NameOf(const stIpv4& address, std::string* name);
// The IPv4 addresses of a host name, each once, in the resolver's order, and its canonical name (the name
// itself when the resolver gives none).
eResolveError AddressesOf(const char* name, std::string* canonical, std::vector<stIpv4>* addresses);

// Splits a setting "host", "host:port", "[IPv6]" or "[IPv6]:port" (a bare IPv6 text has no port) into its
// host and port; `defaultPort` when none is written. False for an empty host or a port outside 1 to 65535.
bool SplitHostPort(const std::string& setting, uint16_t defaultPort, std::string* host, uint16_t* port);

// Accepts one connection, non-blocking and closed on exec. The descriptor, or -1 with errno. `peer` and
// `peerLength` receive the peer's address when it is IPv4 (length 0 otherwise).
int Accept(int listening, stIpv4* peer, int* peerLength, bool* peerIsIpv4);
// Sends without blocking and without SIGPIPE; EINTR is retried. The bytes sent, or -1 with errno.
ssize_t SendNow(int socket, const void* data, size_t length);
// Stops sending, drops what the peer still had in flight (bounded, so a peer that keeps sending cannot hold
// the caller), then closes.
void CloseGracefully(int socket);

}  // namespace NetSocket
