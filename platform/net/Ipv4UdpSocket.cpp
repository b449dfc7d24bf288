/*
 * Opens, reads, writes and waits on IPv4 datagram sockets that the caller holds as bare
 * descriptors. No state is kept between calls, so whoever opened a socket must close it.
 * WaitReadable marks the sockets worth reading, and ReceiveUdpIpv4 then takes one datagram from
 * each without blocking.
 */
#include "platform/net/Ipv4UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace NetSocket {
namespace {

sockaddr_in ToSystem(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  return a;
}

}  // namespace

int OpenUdpIpv4(uint32_t address, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in a = ToSystem(address, port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    // close may change errno, and the caller needs the one from bind to tell a taken port from a
    // foreign address.
    const int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

void CloseUdpIpv4(int socket) {
  if (socket >= 0) close(socket);
}

uint16_t LocalPortOf(int socket) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  if (socket < 0 || getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length) != 0 || a.sin_family != AF_INET)
    return 0;
  return ntohs(a.sin_port);
}

ssize_t SendUdpIpv4(int socket, const void* data, size_t length, uint32_t address, uint16_t port) {
  const sockaddr_in a = ToSystem(address, port);
  ssize_t n;
  do {
    // With port 0 the address is ignored and the socket must have been connected before.
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
    n = port == 0 ? send(socket, data, length, MSG_NOSIGNAL)
                  : sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t ReceiveUdpIpv4(int socket, void* buffer, size_t capacity, uint32_t* address, uint16_t* port) {
  sockaddr_in source{};
  socklen_t length = sizeof source;
  ssize_t n;
  // MSG_TRUNC: the datagram's true length, so an oversized one is recognised instead of read cut.
  do n = recvfrom(socket, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&source), &length);
  while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  // The source is reported as 0 and port 0 when the system gave no complete IPv4 address; the
  // datagram itself still counts.
  const bool ipv4 = length >= sizeof source && source.sin_family == AF_INET;
  if (address != nullptr) *address = ipv4 ? ntohl(source.sin_addr.s_addr) : 0;
  if (port != nullptr) *port = ipv4 ? ntohs(source.sin_port) : 0;
  return n;
}

int WaitReadable(const int* sockets, bool* readable, size_t count, int timeoutMs) {
  std::vector<pollfd> p(count);
  for (size_t i = 0; i < count; ++i) {
    p[i] = pollfd{sockets[i], POLLIN, 0};
    readable[i] = false;
  }
  // A fixed end time, so interruptions do not lengthen the wait: with 100 ms asked and a signal
  // after 30, the next poll gets about 70. Negative time-outs count as 0 here, not as endless.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const int n = poll(p.data(), p.size(), left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n;
    int ready = 0;
    for (size_t i = 0; i < count; ++i) {
      // An error waiting on a socket (a refusal for an earlier send) is read like a datagram, which clears it.
      readable[i] = (p[i].revents & (POLLIN | POLLERR)) != 0;
      ready += readable[i] ? 1 : 0;
    }
    if (ready > 0) return ready;
    // POLLNVAL and the like: the descriptor is not one to wait on.
    errno = EBADF;
    return -1;
  }
}

}  // namespace NetSocket
