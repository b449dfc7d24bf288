/*
 * Wraps the system's IPv4 addresses, host lookups and stream sockets in the plain types of the
 * header. FromSystem and ToSystem are the crossing point for addresses; ResolveErrorOf does the
 * same for lookup results. SplitHostPort is pure text work and looks nothing up.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/Eintr.h"

// The header repeats these two numbers so that its users need no system headers; the build stops
// if the platform disagrees.
static_assert(NetSocket::kFamilyIpv4 == AF_INET, "the IPv4 family number");
static_assert(NetSocket::kIpv4AddressLength == sizeof(sockaddr_in), "the IPv4 socket address size");

namespace NetSocket {
namespace {

stIpv4 FromSystem(const sockaddr_in& sa) {
  stIpv4 a;
  // The four bytes are in wire order on both sides and are copied unchanged; only the port needs
  // its byte order turned.
  std::memcpy(a.bytes.data(), &sa.sin_addr, 4);
  a.port = ntohs(sa.sin_port);
  return a;
}

sockaddr_in ToSystem(const stIpv4& a) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  std::memcpy(&sa.sin_addr, a.bytes.data(), 4);
  sa.sin_port = htons(a.port);
  return sa;
}

eResolveError ResolveErrorOf(int rc) {
  switch (rc) {
    case 0:
      return eResolveError::None;
    case EAI_NONAME:
      return eResolveError::NoName;
    case EAI_AGAIN:
      return eResolveError::TryAgain;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return eResolveError::NoData;
    case EAI_MEMORY:
      return eResolveError::NoMemory;
    case EAI_SYSTEM:
      return eResolveError::System;
    default:
      return eResolveError::Failed;
  }
}

}  // namespace

std::string Dotted(const stIpv4& address) {
  char text[INET_ADDRSTRLEN] = {};
  const sockaddr_in sa = ToSystem(address);
  inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
  return text;
}

bool ParseDotted(const char* text, stIpv4* address) {
  // Parses into a local first, so the caller's address is untouched when the text is bad.
  in_addr a{};
  if (text == nullptr || inet_pton(AF_INET, text, &a) != 1) return false;
  stIpv4 out;
  std::memcpy(out.bytes.data(), &a, 4);
  *address = out;
  return true;
}

eResolveError NameOf(const stIpv4& address, std::string* name) {
  const sockaddr_in sa = ToSystem(stIpv4{address.bytes, 0});
  char text[NI_MAXHOST] = {};
  const int rc =
      getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, text, sizeof text, nullptr, 0, NI_NAMEREQD);
  if (rc == 0) *name = text;
  return ResolveErrorOf(rc);
}

eResolveError AddressesOf(const char* name, std::string* canonical, std::vector<stIpv4>* addresses) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* result = nullptr;
  const int rc = getaddrinfo(name, nullptr, &hints, &result);
  if (rc != 0) return ResolveErrorOf(rc);
  *canonical = result->ai_canonname ? result->ai_canonname : name;
  for (const addrinfo* a = result; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    // The port is set to 0 so that the comparison below depends on the address alone. Found
    // addresses are appended, and entries already in the caller's list count as seen.
    const stIpv4 found{FromSystem(*reinterpret_cast<const sockaddr_in*>(a->ai_addr)).bytes, 0};
    bool seen = false;
    for (const stIpv4& known : *addresses) seen = seen || known == found;
    if (!seen) addresses->push_back(found);
  }
  freeaddrinfo(result);
  return eResolveError::None;
}

bool SplitHostPort(const std::string& setting, uint16_t defaultPort, std::string* host, uint16_t* port) {
  std::string h = setting;
  std::string portText;
  if (!h.empty() && h[0] == '[') {
    const size_t close = h.find(']');
    if (close == std::string::npos) return false;
    const std::string rest = h.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      portText = rest.substr(1);
      if (portText.empty()) return false;
    }
    // For "[::1]:80" the bracket closes at index 4, so three characters from index 1 give "::1".
    // "[]" leaves an empty host, refused below.
    h = h.substr(1, close - 1);
  } else {
    const size_t colon = h.find(':');
    // Exactly one colon separates a port. "::1" has more, so the whole text stays the host and the
    // default port applies.
    if (colon != std::string::npos && h.find(':', colon + 1) == std::string::npos) {
      portText = h.substr(colon + 1);
      if (portText.empty()) return false;
      h.resize(colon);
    }
  }
  if (h.empty()) return false;
  uint32_t p = defaultPort;
  if (!portText.empty()) {
    // Five digits reach at most 99999, so the sum cannot overflow before the range check. Leading
    // zeros count: "00080" is 80, "000080" is refused.
    if (portText.size() > 5) return false;
    p = 0;
    for (char c : portText) {
      if (c < '0' || c > '9') return false;
      p = p * 10 + static_cast<uint32_t>(c - '0');
    }
    if (p == 0 || p > 65535) return false;
  }
  *host = h;
  *port = static_cast<uint16_t>(p);
  return true;
}

int Accept(int listening, stIpv4* peer, int* peerLength, bool* peerIsIpv4) {
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  // The flags are set in the same call, so the new descriptor is never open without them; on Linux
  // it does not inherit them from the listening socket.
  const int socket = accept4(listening, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (socket < 0) return -1;
  *peerIsIpv4 = sa.sin_family == AF_INET;
  *peer = *peerIsIpv4 ? FromSystem(sa) : stIpv4();
  *peerLength = static_cast<int>(length);
  return socket;
}

ssize_t SendNow(int socket, const void* data, size_t length) {
  return RetryOnEintr([&] { return send(socket, data, length, MSG_NOSIGNAL | MSG_DONTWAIT); });
}

void CloseGracefully(int socket) {
  if (socket < 0) return;
  // Ends our side after the data already queued, so the peer sees an orderly end.
  shutdown(socket, SHUT_WR);
  char chunk[64];
  // Closing with unread input makes TCP send a reset, which can cost the peer data it has not read
  // yet. At most 4096 reads of 64 bytes, 262144 in all, are dropped; the loop also ends when
  // nothing is waiting or the peer has finished.
  for (int i = 0; i < 4096 && recv(socket, chunk, sizeof chunk, MSG_DONTWAIT) > 0; ++i) {
  }
  shutdown(socket, SHUT_RDWR);
  close(socket);
}

}  // namespace NetSocket
