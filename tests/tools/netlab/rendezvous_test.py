#!/usr/bin/python3
"""The rendezvous stand-in (tools/netlab/rendezvous_server.py) on this machine's loopback.

rendezvous_test.py SOURCE_DIR
"""
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SERVER = None  # set from the command line


class Server:
    """The stand-in as a child process on a free port."""

    def __init__(self, bind="127.0.0.1", ttl=None, max_copies=None):
        self.folder = tempfile.TemporaryDirectory(prefix="kv-rendezvous-")
        port_file = os.path.join(self.folder.name, "port")
        command = [sys.executable, SERVER, "--bind", bind, "--port", "0", "--port-file", port_file]
        if ttl is not None:
            command += ["--ttl", str(ttl)]
        if max_copies is not None:
            command += ["--max-copies", str(max_copies)]
        self.log = open(os.path.join(self.folder.name, "log"), "w+")
        self.process = subprocess.Popen(command, stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 10
        while not os.path.exists(port_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the stand-in did not start: " + self.output())
            time.sleep(0.02)
        with open(port_file) as f:
            self.port = int(f.read())

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.log.close()
        self.folder.cleanup()


class Copy:
    """One copy of the game as the service sees it: a UDP socket on the loopback."""

    def __init__(self, server):
        self.server = server
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]

    def send(self, data):
        self.sock.sendto(data, ("127.0.0.1", self.server.port))

    def register(self):
        self.send(b"\x00")

    def request(self, text):
        self.send(b"\x01" + text.encode("ascii") if isinstance(text, str) else b"\x01" + text)

    def receive(self, timeout):
        """(data, source port), or None when nothing comes in time."""
        self.sock.settimeout(timeout)
        try:
            data, source = self.sock.recvfrom(2048)
        except (socket.timeout, BlockingIOError):
            return None
        return data, source[1]

    def close(self):
        self.sock.close()


class RendezvousTest(unittest.TestCase):
    def start(self, **options):
        server = Server(**options)
        self.addCleanup(server.close)
        return server

    def copy(self, server):
        c = Copy(server)
        self.addCleanup(c.close)
        return c

    def register(self, server, copy):
        """Registers the copy and waits until the service has seen it."""
        seen = server.output().count("registered 127.0.0.1:%d" % copy.port)
        copy.register()
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            if server.output().count("registered 127.0.0.1:%d" % copy.port) > seen:
                return
            time.sleep(0.02)
        self.fail("no registration: " + server.output())

    def registered_pair(self, server):
        """A registered copy and a requester."""
        host, requester = self.copy(server), self.copy(server)
        self.register(server, host)
        return host, requester

    def test_pair_request_reaches_the_registered_copy_with_the_requesters_public_address(self):
        server = self.start()
        host, requester = self.registered_pair(server)
        for form in ("127.0.0.1", "::ffff:127.0.0.1"):
            with self.subTest(host=form):
                requester.request("%s/%d/4294967295" % (form, host.port))
                answer = host.receive(5)
                self.assertIsNotNone(answer, server.output())
                self.assertEqual(answer, (("127.0.0.1/%d/4294967295" % requester.port).encode(), server.port))

    def test_malformed_or_unmatched_datagrams_are_ignored(self):
        server = self.start()
        host, requester = self.registered_pair(server)
        other = self.copy(server)  # never registered
        p = host.port
        ignored = [
            b"\x01" + ("127.0.0.1/%d/1/2" % p).encode(),  # four parts
            b"\x01" + b"127.0.0.1//1",  # empty port
            b"\x01" + ("127.0.0.1/%d/" % p).encode(),  # empty token
            b"\x01" + ("127.0.0.1/%d/4294967296" % p).encode(),  # token beyond 32 bits
            b"\x01" + ("127.0.0.1/%d/-1" % p).encode(),
            b"\x01" + ("127.0.0.1/+%d/1" % p).encode(),
            b"\x01" + b"127.0.0.1/70000/1",
            b"\x01" + b"127.0.0.1/0/1",
            b"\x01" + ("localhost/%d/1" % p).encode(),  # names are not looked up
            b"\x01" + ("127.0.0.1/%d/1" % p).encode() + b"\xff",
            b"\x01" + ("127.0.0.1/%d/%s" % (p, "0" * 200)).encode(),  # too long
            b"\x01" + ("127.0.0.1/%d/1" % other.port).encode(),  # not registered
            b"\x02" + ("127.0.0.1/%d/1" % p).encode(),  # unknown leading byte
            ("127.0.0.1/%d/1" % p).encode(),  # a notice sent to the service
            b"\x00\x00",  # not a registration
            b"",
        ]
        for data in ignored:
            requester.send(data)
        self.assertIsNone(host.receive(0.5), "something passed: " + server.output())
        self.assertIsNone(other.receive(0), "an unregistered copy got a notice")
        requester.request("127.0.0.1/%d/7" % p)
        self.assertEqual(host.receive(5), (("127.0.0.1/%d/7" % requester.port).encode(), server.port),
                         "the service did not survive: " + server.output())

    def test_registration_expires_unless_renewed(self):
        server = self.start(ttl=1)
        host, requester = self.registered_pair(server)
        time.sleep(0.6)
        host.register()  # renewed: the first one would have expired by the request below
        time.sleep(0.6)
        requester.request("127.0.0.1/%d/1" % host.port)
        self.assertIsNotNone(host.receive(5), server.output())
        time.sleep(1.3)
        requester.request("127.0.0.1/%d/2" % host.port)
        self.assertIsNone(host.receive(0.5), "an expired registration got a notice")

    def test_a_flood_of_registrations_pushes_out_the_copies_silent_for_longest(self):
        server = self.start(max_copies=2)
        a, b, c, requester = (self.copy(server) for _ in range(4))
        for copy in (a, b, a, c):  # a renews after b: b is the one silent for longest when c comes
            self.register(server, copy)
        for copy, kept in ((a, True), (b, False), (c, True)):
            with self.subTest(copy=copy.port, kept=kept):
                requester.request("127.0.0.1/%d/5" % copy.port)
                self.assertEqual(copy.receive(2 if kept else 0.5) is not None, kept, server.output())

    def test_dual_stack_service_names_ipv4_copies_in_plain_ipv4(self):
        if not socket.has_ipv6:
            self.skipTest("no IPv6")
        try:
            server = self.start(bind="::")
        except RuntimeError as error:
            self.skipTest("no IPv6 socket here: %s" % error)
        host, requester = self.registered_pair(server)
        requester.request("127.0.0.1/%d/12" % host.port)
        self.assertEqual(host.receive(5), (("127.0.0.1/%d/12" % requester.port).encode(), server.port),
                         server.output())

    def test_a_name_to_bind_is_refused_without_a_look_up(self):
        # "localhost" would be looked up (and may wait on a name server); the stand-in says so and ends.
        result = subprocess.run([sys.executable, SERVER, "--bind", "localhost", "--port", "0"],
                                capture_output=True, text=True, timeout=10)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("not a numeric address: 'localhost'", result.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    SERVER = os.path.join(sys.argv.pop(1), "tools", "netlab", "rendezvous_server.py")
    unittest.main()
