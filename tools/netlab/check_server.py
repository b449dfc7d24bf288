#!/usr/bin/python3
"""A stand-in of the address and UDP-port check service, for local play and the network labs.

  check_server.py --bind ADDR --port N [--port-file F]

GET /checker.php                  -> the caller's address as text (an IPv4 caller of a dual-stack server as a.b.c.d)
GET /udp_open_check.php?port=N    -> sends a short datagram to (caller, N) and answers N when the same bytes come
                                     back from there within 1 s, else 0 (also for a bad or missing port)
Port 0 binds a free port; once the server listens the bound port is printed and written to --port-file
(written whole).
"""
import argparse
import http.server
import ipaddress
import os
import select
import socket
import sys
import time
import urllib.parse

from standin import NumericHTTPServer, write_port_file

ECHO_WAIT_S = 1.0


def plain_address(host):
    """The caller's address without an IPv4-mapped prefix."""
    try:
        a = ipaddress.ip_address(host.split("%", 1)[0])
    except ValueError:
        return host
    if a.version == 6 and a.ipv4_mapped is not None:
        return str(a.ipv4_mapped)
    return host


def parse_port(query):
    values = urllib.parse.parse_qs(query, keep_blank_values=True).get("port", [])
    if len(values) != 1 or not values[0].isdigit() or len(values[0]) > 5:
        return 0
    port = int(values[0])
    return port if 1 <= port <= 65535 else 0


def udp_echoed(host, port):
    """Whether (host, port) sends our probe back within ECHO_WAIT_S."""
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    probe = b"kv-check " + os.urandom(8).hex().encode()
    with socket.socket(family, socket.SOCK_DGRAM) as s:
        try:
            s.sendto(probe, (host, port))
        except OSError:
            return False
        deadline = time.monotonic() + ECHO_WAIT_S
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            ready, _, _ = select.select([s], [], [], left)
            if not ready:
                return False
            try:
                data, source = s.recvfrom(2048)
            except OSError:
                # An ICMP refusal of the probe: nothing listens there.
                return False
            if plain_address(source[0]) == host and source[1] == port and data == probe:
                return True


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def reply(self, status, text):
        body = text.encode("ascii")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        caller = plain_address(self.client_address[0])
        if url.path == "/checker.php":
            self.reply(200, caller)
        elif url.path == "/udp_open_check.php":
            port = parse_port(url.query)
            self.reply(200, str(port) if port and udp_echoed(caller, port) else "0")
        else:
            self.reply(404, "")


def main():
    parser = argparse.ArgumentParser(description="address and UDP port check stand-in")
    parser.add_argument("--bind", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--port-file")
    args = parser.parse_args()
    try:
        server = NumericHTTPServer((args.bind, args.port), Handler)
    except (OSError, ValueError) as error:
        reason = getattr(error, "strerror", None) or error
        sys.exit("check: cannot bind %s port %d: %s" % (args.bind, args.port, reason))
    if args.port_file:
        write_port_file(args.port_file, server.server_address[1])
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
