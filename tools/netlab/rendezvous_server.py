#!/usr/bin/python3
"""Stand-in of the rendezvous service that helps two copies of the game open a path through their NATs.

rendezvous_server.py [--bind ADDR] [--port N] [--port-file F] [--ttl S] [--max-copies M]

UDP, on ADDR (default 0.0.0.0; an IPv6 address, "::" too, takes IPv4 as mapped addresses) port N (default
10101; 0: any free port, written to F once bound).
- A registration is the single byte 0x00: the sender's public address and port, as seen here, are remembered
  for S seconds (default 60; copies register every 15 s). At most M copies (default 4096) are remembered: a
  flood of registrations from spoofed ports pushes out the copies that have not registered for longest.
- A pair request is 0x01 followed by the text "host/port/token": when a registered copy has the public address
  host:port (host as "a.b.c.d" or "::ffff:a.b.c.d"), it is sent the pair notice "rhost/rport/token": the
  requester's public address and port as seen here, and the requester's token.
Anything else is ignored. Each registration, notice and ignored datagram is logged on standard error.
"""
import argparse
import collections
import ipaddress
import socket
import sys
import time

from standin import numeric_family, write_port_file

MAX_REQUEST = 128  # "host/port/token" of the longest IPv6 text fits with room to spare


def log(text):
    print("rendezvous: " + text, file=sys.stderr, flush=True)


def host_text(address):
    """The canonical text of an address: IPv4-mapped IPv6 as plain IPv4; None when it is not an address."""
    try:
        ip = ipaddress.ip_address(address.split("%", 1)[0])
    except ValueError:
        return None
    if ip.version == 6 and ip.ipv4_mapped is not None:
        ip = ip.ipv4_mapped
    return str(ip)


def parse_request(body):
    """(host, port, token) of a pair request's text, or None when it is not "host/port/token"."""
    if len(body) > MAX_REQUEST:
        return None
    try:
        text = body.decode("ascii")
    except UnicodeDecodeError:
        return None
    parts = text.split("/")
    if len(parts) != 3 or not parts[1].isdigit() or not parts[2].isdigit():
        return None
    host = host_text(parts[0])
    port, token = int(parts[1]), int(parts[2])
    if host is None or not 0 < port < 65536 or token > 0xFFFFFFFF:
        return None
    return host, port, parts[2]


class Rendezvous:
    def __init__(self, sock, ttl, max_copies):
        self.sock = sock
        self.ttl = ttl
        self.max_copies = max_copies
        self.registered = collections.OrderedDict()  # (host, port) -> expiry, oldest first

    def register(self, peer, now):
        self.registered.pop(peer, None)
        self.registered[peer] = now + self.ttl
        while len(self.registered) > self.max_copies:
            self.registered.popitem(last=False)
        log("registered %s:%d" % peer)

    def is_registered(self, peer, now):
        expiry = self.registered.get(peer)
        if expiry is None:
            return False
        if expiry < now:
            del self.registered[peer]
            return False
        return True

    def handle(self, data, source):
        now = time.monotonic()
        host = host_text(source[0])
        peer = (host, source[1])
        if data == b"\x00":
            self.register(peer, now)
            return
        request = parse_request(data[1:]) if data[:1] == b"\x01" else None
        if request is None:
            log("ignored %d bytes from %s:%d" % (len(data), host, source[1]))
            return
        target = (request[0], request[1])
        if not self.is_registered(target, now):
            log("no copy registered as %s:%d (asked by %s:%d)" % (target + peer))
            return
        notice = ("%s/%d/%s" % (host, source[1], request[2])).encode("ascii")
        destination = target[0]
        if self.sock.family == socket.AF_INET6 and ":" not in destination:
            destination = "::ffff:" + destination
        try:
            self.sock.sendto(notice, (destination, target[1]))
        except OSError as error:
            log("notice to %s:%d failed: %s" % (target + (error,)))
            return
        log("notice to %s:%d: %s" % (target + (notice.decode("ascii"),)))

    def expire(self):
        now = time.monotonic()
        while self.registered:
            peer, expiry = next(iter(self.registered.items()))
            if expiry >= now:
                break
            del self.registered[peer]


def main():
    parser = argparse.ArgumentParser(description="Rendezvous stand-in (UDP).")
    parser.add_argument("--bind", default="0.0.0.0")
    parser.add_argument("--port", type=int, default=10101)
    parser.add_argument("--port-file")
    parser.add_argument("--ttl", type=float, default=60.0)
    parser.add_argument("--max-copies", type=int, default=4096)
    args = parser.parse_args()
    if not 0 <= args.port < 65536:
        parser.error("--port must be 0-65535")
    if args.max_copies < 1:
        parser.error("--max-copies must be at least 1")

    try:
        # A name would be looked up, as the HTTP stand-ins refuse to.
        family = numeric_family(args.bind)
        sock = socket.socket(family, socket.SOCK_DGRAM)
        if family == socket.AF_INET6:
            sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        sock.bind((args.bind, args.port))
    except (OSError, ValueError) as error:
        reason = getattr(error, "strerror", None) or error
        sys.exit("rendezvous: cannot bind %s port %d: %s" % (args.bind, args.port, reason))
    port = sock.getsockname()[1]
    if args.port_file:
        write_port_file(args.port_file, port)
    log("listening on %s port %d" % (args.bind, port))

    server = Rendezvous(sock, args.ttl, args.max_copies)
    sock.settimeout(5.0)
    while True:
        try:
            data, source = sock.recvfrom(2048)
        except socket.timeout:
            server.expire()
            continue
        except ConnectionRefusedError:
            continue  # an ICMP error left by a notice to a copy that has gone
        server.handle(data, source)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
