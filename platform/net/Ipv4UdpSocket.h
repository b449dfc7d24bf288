#pragma once
// Plain IPv4 datagram sockets as descriptors, for a client that binds a chosen local address and waits on
// several sockets at once (the NAT-type test binds the address a server saw, to learn whether it is one of
// this machine's own). Addresses and ports in host byte order; failures leave errno.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace NetSocket {

// A UDP socket bound to `address` (0: every local address) and `port` (0: any free port), closed on exec.
// The descriptor, or -1 with errno (EADDRINUSE: the port is taken; EADDRNOTAVAIL: not an own address).
int OpenUdpIpv4(uint32_t address, uint16_t port);
// Closes a descriptor of OpenUdpIpv4; -1 is ignored.
void CloseUdpIpv4(int socket);
// The port a socket is bound to; 0 when it cannot be read.
uint16_t LocalPortOf(int socket);

// Sends one datagram to `address`:`port` (port 0: to the peer of a connected socket); EINTR is retried.
// The bytes sent, or -1 with errno.
ssize_t SendUdpIpv4(int socket, const void* data, size_t length, uint32_t address, uint16_t port);
// Reads one waiting datagram without blocking and gives its source. Its full length (a value above
// `capacity` means it was cut), or -1 with errno (EAGAIN: nothing waiting).
ssize_t ReceiveUdpIpv4(int socket, void* buffer, size_t capacity, uint32_t* address, uint16_t* port);

// Waits at most `timeoutMs` (0: only looks) until one of the `count` sockets has a datagram or an error to
// read; `readable[i]` tells which. The number of such sockets, 0 when the time ran out, or -1 with errno.
// An interrupted wait goes on for the time that was left.
int WaitReadable(const int* sockets, bool* readable, size_t count, int timeoutMs);

}  // namespace NetSocket
