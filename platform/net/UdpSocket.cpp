/*
 * Runs one datagram socket, IPv4 or dual-stack IPv6, next to an eventfd that lets another thread
 * interrupt a wait. The usual round is Open, then Wait, then Receive when it says Readable or
 * ResetWake when it says Woken. The free functions below turn the opaque stUdpAddress into text
 * and back, and find addresses for settings.
 */
#include "platform/net/UdpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/net/Socket.h"

namespace NetSocket {
namespace {

// How long a send waits for room in a full send buffer before it gives the datagram up.
constexpr int kSendWaitMs = 50;

}  // namespace

CUdpSocket::CUdpSocket() = default;
CUdpSocket::~CUdpSocket() { Close(); }

bool CUdpSocket::Open(uint16_t port, bool ipv6) {
  // Opening again replaces the old socket. As this comes first, a failed Open leaves the object
  // closed.
  Close();
  const int family = ipv6 ? AF_INET6 : AF_INET;
  const int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The send buffer keeps the system's size: a zero-sized one is clamped by Linux and makes senders spin.
  if (ipv6) {
    // With this off, an IPv6 socket also carries IPv4 peers, which appear as ::ffff:a.b.c.d.
    const int off = 0;
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0) {
      const int e = errno;
      close(fd);
      errno = e;
      return false;
    }
  }
  sockaddr_storage bound{};
  socklen_t length = 0;
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&bound);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_any;
    a->sin6_port = htons(port);
    length = sizeof(sockaddr_in6);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&bound);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_ANY);
    a->sin_port = htons(port);
    length = sizeof(sockaddr_in);
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&bound), length) != 0) {
    const int e = errno;
    close(fd);
    errno = e;
    return false;
  }
  // Never fragment, and do not shrink to a cached path MTU either: the packet-size probe must see loss.
  const int probe = IP_PMTUDISC_PROBE;
  // The result is not checked: the socket opens even where the option is refused. An IPv6 socket
  // gets both options because it may send over either protocol.
  setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &probe, sizeof probe);
  if (ipv6) {
    const int probe6 = IPV6_PMTUDISC_PROBE;
    setsockopt(fd, IPPROTO_IPV6, IPV6_MTU_DISCOVER, &probe6, sizeof probe6);
  }
  // Non-blocking, so that ResetWake returns at once when no wake is pending.
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    const int e = errno;
    close(fd);
    errno = e;
    return false;
  }
  // The members take the descriptors only after every step has worked; until then each failing
  // path closes fd itself and keeps its errno.
  fd_ = fd;
  wake_ = wake;
  ipv6_ = ipv6;
  return true;
}

void CUdpSocket::Close() {
  if (fd_ >= 0) close(fd_);
  if (wake_ >= 0) close(wake_);
  fd_ = -1;
  wake_ = -1;
}

uint16_t CUdpSocket::LocalPort() const {
  sockaddr_storage a{};
  socklen_t length = sizeof a;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

// A negative time-out waits without end, as poll defines it. An interrupted wait starts again with
// the full time.
CUdpSocket::eWait CUdpSocket::Wait(int timeoutMs) {
  if (fd_ < 0) return eWait::Error;
  pollfd p[2] = {{wake_, POLLIN, 0}, {fd_, POLLIN, 0}};
  for (;;) {
    const int n = poll(p, 2, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return eWait::Error;
    if (n == 0) return eWait::TimedOut;
    // The wake comes before the data. If both are ready the datagram stays queued, and until
    // ResetWake is called each further Wait returns Woken at once.
    if (p[0].revents != 0) return eWait::Woken;
    // An error pending on the socket, such as a refusal for an earlier send, also counts as
    // readable, so that Receive fetches and clears it.
    if (p[1].revents & (POLLIN | POLLERR)) return eWait::Readable;
    return eWait::Error;
  }
}

void CUdpSocket::Wake() {
  // eventfd adds the values up, so several wakes before a reset merge into one.
  const uint64_t one = 1;
  if (wake_ >= 0) {
    ssize_t r;
    do r = write(wake_, &one, sizeof one);
    while (r < 0 && errno == EINTR);
  }
}

void CUdpSocket::ResetWake() {
  // One read takes the whole count and sets it back to zero, however many wakes it holds.
  uint64_t value = 0;
  if (wake_ >= 0) {
    ssize_t r;
    do r = read(wake_, &value, sizeof value);
    while (r < 0 && errno == EINTR);
  }
}

ssize_t CUdpSocket::Receive(void* buffer, size_t capacity, stUdpAddress* from) {
  sockaddr_storage source{};
  iovec io{buffer, capacity};
  msghdr m{};
  m.msg_name = &source;
  m.msg_namelen = sizeof source;
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  ssize_t n;
  // MSG_TRUNC: the datagram's true length, so an oversized one is recognised and dropped, not read cut.
  do n = recvmsg(fd_, &m, MSG_DONTWAIT | MSG_TRUNC);
  while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  if (from != nullptr) {
    from->storage.fill(0);
    // A source too long for the storage gets length 0, which SendTo and SplitAddress both refuse.
    from->length = m.msg_namelen <= from->storage.size() ? m.msg_namelen : 0;
    std::memcpy(from->storage.data(), &source, from->length);
  }
  return n;
}

// Sends the datagram whole or reports false. Only a full send buffer is waited for; other errors,
// apart from an interruption, end it at once.
bool CUdpSocket::SendTo(const void* data, size_t length, const stUdpAddress& to) {
  if (fd_ < 0 || to.length == 0) return false;
  for (int waited = 0;;) {
    const ssize_t n = sendto(fd_, data, length, MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(to.storage.data()), to.length);
    if (n >= 0) return static_cast<size_t>(n) == length;
    if (errno == EINTR) continue;
    // Each round adds 5 ms to the count even if poll returns sooner, so after ten polls and one
    // last try the datagram is given up.
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || waited >= kSendWaitMs) return false;
    pollfd p{fd_, POLLOUT, 0};
    poll(&p, 1, 5);
    waited += 5;
  }
}

bool SplitAddress(const stUdpAddress& address, std::string* host, uint16_t* port) {
  if (address.length == 0) return false;
  char h[NI_MAXHOST];
  char s[NI_MAXSERV];
  // Both parts are asked for as numbers, so no name lookup can delay the caller.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(address.storage.data()), address.length, h, sizeof h, s, sizeof s,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return false;
  }
  if (host != nullptr) *host = h;
  if (port != nullptr) *port = static_cast<uint16_t>(std::strtoul(s, nullptr, 10));
  return true;
}

// One text per peer, whichever kind of socket saw it; empty when the address cannot be read.
std::string AddressKey(const stUdpAddress& address) {
  std::string host;
  uint16_t port = 0;
  if (!SplitAddress(address, &host, &port)) return std::string();
  if (host.find(':') == std::string::npos) host = "::ffff:" + host;
  return host + "/" + std::to_string(port);
}

bool Ipv6Prefix(const std::string& host, int bits, std::string* prefix) {
  in6_addr a;
  if (bits < 0 || bits > 128 || inet_pton(AF_INET6, host.c_str(), &a) != 1) return false;
  for (int i = 0; i < 16; ++i) {
    // The number of leading bits kept in byte i. For 60 bits, bytes 0 to 6 keep 8, byte 7 keeps 60
    // - 56 = 4 and the rest keep 0; the mask for 4 is the low byte of 0xFF00 >> 4, which is 0xF0.
    const int keep = std::min(8, std::max(0, bits - 8 * i));
    a.s6_addr[i] &= static_cast<uint8_t>(0xFF00 >> keep);
  }
  char text[INET6_ADDRSTRLEN];
  if (inet_ntop(AF_INET6, &a, text, sizeof text) == nullptr) return false;
  *prefix = text;
  return true;
}

bool ParseNumericAddress(const std::string& host, uint16_t port, bool ipv6, stUdpAddress* address) {
  std::string text = host;
  // An IPv6 socket needs IPv4 targets in mapped form. A host name with dots gets the prefix too,
  // but then fails as a number just as it would without it.
  if (ipv6 && text.find(':') == std::string::npos && text.find('.') != std::string::npos) text = "::ffff:" + text;
  addrinfo hints{};
  hints.ai_family = ipv6 ? AF_INET6 : AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  // Numbers only: a name fails at once instead of going to the resolver.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  char service[8];
  std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
  addrinfo* result = nullptr;
  if (getaddrinfo(text.c_str(), service, &hints, &result) != 0 || result == nullptr) return false;
  bool ok = result->ai_addrlen <= address->storage.size();
  if (ok) {
    address->storage.fill(0);
    std::memcpy(address->storage.data(), result->ai_addr, result->ai_addrlen);
    address->length = static_cast<uint32_t>(result->ai_addrlen);
  }
  freeaddrinfo(result);
  return ok;
}

bool ResolveSettingAddress(const std::string& host, uint16_t port, bool ipv6, stUdpAddress* address) {
  if (host.empty()) return false;
  // Tried first, so a numeric setting does not touch the name server. Only names go on to the
  // lookup, which may block.
  if (ParseNumericAddress(host, port, ipv6, address)) return true;
  std::string canonical;
  std::vector<stIpv4> found;
  if (AddressesOf(host.c_str(), &canonical, &found) != eResolveError::None || found.empty()) return false;
  // The first address in the resolver's order is used. Going through the parser again gives it the
  // mapped form when the socket is IPv6.
  return ParseNumericAddress(Dotted(found[0]), port, ipv6, address);
}

// Tells which of this machine's IPv4 addresses the system would send from to reach the host. The
// host must be a dotted address, not a name.
bool LocalAddressToward(const std::string& host, uint16_t port, std::string* local) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1) return false;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Connecting a datagram socket only asks the routing table; no packet leaves.
  sockaddr_in from{};
  socklen_t length = sizeof from;
  char text[INET_ADDRSTRLEN] = {};
  // The order counts: the socket has no specific local address until connect has chosen a route,
  // and getsockname then reads it.
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                  getsockname(fd, reinterpret_cast<sockaddr*>(&from), &length) == 0 &&
                  inet_ntop(AF_INET, &from.sin_addr, text, sizeof text) != nullptr;
  close(fd);
  if (ok) *local = text;
  return ok;
}

}  // namespace NetSocket
