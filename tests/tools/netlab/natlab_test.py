#!/usr/bin/python3
"""The NAT lab of scripts/natlab.sh, checked with tools that know nothing of the game: Debian's classic STUN
client tells each router's kind, upnpc maps a port on the UPnP gateways, and two small clients pair through
the rendezvous stand-in across two NATs.

natlab_test.py SOURCE_DIR PREFIX     the test (root); exit 77 when this machine cannot host the lab
natlab_test.py pair-host ...         the clients, run inside the lab's namespaces by the test
natlab_test.py pair-join ...
"""
import json
import os
import re
import secrets
import socket
import struct
import subprocess
import sys
import time
import unittest

SCRIPT = os.path.abspath(__file__)
PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable

# Client index -> NAT kind, and what the classic STUN client says of it ("will hairpin" for the routers that
# pass a client's datagrams to its own public address back in).
KINDS = ["none", "full-cone", "restricted", "port-restricted", "symmetric", "port-restricted"]
STUN_VERDICTS = [
    ("Primary: Open", None),
    ("Independent Mapping, Independent Filter", "will hairpin"),
    ("Independent Mapping, Address Dependent Filter", "will hairpin"),
    ("Independent Mapping, Port Dependent Filter", "no hairpin"),
    ("Dependent Mapping", "no hairpin"),
    ("Independent Mapping, Port Dependent Filter", "no hairpin"),
]
CHECK_OPEN = [True, True, False, False, False, False]  # whom the check service reaches unasked
UPNP = 3  # a gateway that maps for anyone on its network
UPNP_SECURE = 5  # one that maps only for the asking client
UPNP_PORT = 5000


class Lab:
    def __init__(self, source, prefix):
        self.script = os.path.join(source, "scripts", "natlab.sh")
        self.prefix = prefix
        self.env = dict(os.environ, KV_NATLAB_PREFIX=prefix)

    def run(self, *args, timeout=120):
        return subprocess.run(["bash", self.script] + list(args), env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=timeout)

    def popen(self, name, *command):
        return subprocess.Popen(["bash", self.script, "exec", name] + list(command), env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def addr(self, name):
        result = self.run("addr", name)
        if result.returncode != 0:
            raise RuntimeError("addr %s: %s" % (name, result.stdout))
        return result.stdout.strip()

    def state(self):
        return "/run/natlab." + self.prefix

    def namespaces(self):
        listing = subprocess.run(["ip", "netns", "list"], stdout=subprocess.PIPE, text=True).stdout
        return [line.split()[0] for line in listing.splitlines()
                if re.fullmatch(re.escape(self.prefix) + r"(w|[rc]\d+)", line.split()[0])]


LAB = None
UP_SUMMARY = ""


def udp_probe(sender, receiver, address, port, timeout=4.0):
    """Whether a datagram sent from namespace `sender` to address:port reaches a listener in `receiver`."""
    listener = LAB.popen(receiver, PYTHON, SCRIPT, "listen", str(port), str(timeout))
    try:
        if listener.stdout.readline().strip() != "ready":
            raise RuntimeError("the listener did not start")
        send = LAB.run("exec", sender, PYTHON, SCRIPT, "send", address, str(port))
        if send.returncode != 0:
            raise RuntimeError("send: " + send.stdout)
        return listener.communicate(timeout=timeout + 10)[0].strip() == "got"
    finally:
        if listener.poll() is None:
            listener.kill()
            listener.wait()


class NatLabTest(unittest.TestCase):
    def test_stun_client_tells_each_kind_of_nat(self):
        runs = [LAB.popen("c%d" % i, "stun", LAB.addr("server"), "-v") for i in range(len(KINDS))]
        for i, run in enumerate(runs):
            output = run.communicate(timeout=60)[0]
            verdict, hairpin = STUN_VERDICTS[i]
            with self.subTest(client=i, kind=KINDS[i]):
                primary = [line for line in output.splitlines() if line.startswith("Primary:")]
                self.assertEqual(len(primary), 1, output)
                self.assertIn(verdict, primary[0])
                if hairpin:
                    self.assertIn(hairpin, primary[0])
                # The server saw the public address, never the client's own one behind a router.
                mapped = re.search(r"MappedAddress = ([\d.]+):\d+", output)
                self.assertIsNotNone(mapped, output)
                self.assertEqual(mapped.group(1), LAB.addr("p%d" % i))

    def upnpc(self, client, *args):
        url = "http://%s:%d/rootDesc.xml" % (LAB.addr("g%d" % client), UPNP_PORT)
        return LAB.run("exec", "c%d" % client, "upnpc", "-u", url, *args, timeout=60)

    def test_upnp_gateway_maps_lists_and_removes_a_udp_port(self):
        client, port = LAB.addr("c%d" % UPNP), 40000
        public = LAB.addr("p%d" % UPNP)
        outsider = "c0"  # on the internet, never in touch with the client
        self.assertFalse(udp_probe(outsider, "c%d" % UPNP, public, port), "open before any mapping")

        # Found by discovery (SSDP multicast on the client's network), as the game does.
        add = LAB.run("exec", "c%d" % UPNP, "upnpc", "-e", "natlab", "-a", client, str(port), str(port), "UDP",
                      timeout=60)
        self.assertEqual(add.returncode, 0, add.stdout)
        self.assertIn("external %s:%d UDP is redirected to internal %s:%d" % (public, port, client, port), add.stdout)
        listing = self.upnpc(UPNP, "-l")
        self.assertRegex(listing.stdout, r"UDP +%d->%s:%d +'natlab'" % (port, re.escape(client), port))
        self.assertTrue(udp_probe(outsider, "c%d" % UPNP, public, port), "the mapping does not pass")

        remove = self.upnpc(UPNP, "-d", str(port), "UDP")
        self.assertEqual(remove.returncode, 0, remove.stdout)
        self.assertNotIn("%d->" % port, self.upnpc(UPNP, "-l").stdout)
        self.assertFalse(udp_probe(outsider, "c%d" % UPNP, public, port), "open after the removal")

    def test_secure_upnp_gateway_maps_only_for_the_asking_client(self):
        client = LAB.addr("c%d" % UPNP_SECURE)
        neighbour = re.sub(r"\.\d+$", ".9", client)
        refused = self.upnpc(UPNP_SECURE, "-a", neighbour, "40001", "40001", "UDP")
        self.assertNotIn("is redirected", refused.stdout)
        self.assertIn("failed", refused.stdout)
        granted = self.upnpc(UPNP_SECURE, "-a", client, "40002", "40002", "UDP")
        self.assertIn("is redirected to internal %s:40002" % client, granted.stdout)
        self.upnpc(UPNP_SECURE, "-d", "40002", "UDP")

    def pair(self, host, joiner, host_port, joiner_port):
        """Runs a pairing between client `host` (registered) and client `joiner`; returns both reports."""
        rendezvous = LAB.addr("rendezvous")
        log = os.path.join(LAB.state(), "rendezvous.log")
        with open(log) as f:
            seen_before = len(f.read())
        host_run = LAB.popen("c%d" % host, PYTHON, SCRIPT, "pair-host", rendezvous, str(host_port))
        # The joiner asks for the host by its public address as the service saw it (the lobby's part in a game).
        public = None
        deadline = time.monotonic() + 10
        pattern = r"registered (%s):(\d+)" % re.escape(LAB.addr("p%d" % host))
        while public is None and time.monotonic() < deadline:
            with open(log) as f:
                found = re.search(pattern, f.read()[seen_before:])
            if found:
                public = found.group(1), found.group(2)
            else:
                time.sleep(0.05)
        self.assertIsNotNone(public, "the host did not register")
        joiner_run = LAB.run("exec", "c%d" % joiner, PYTHON, SCRIPT, "pair-join", rendezvous, str(joiner_port),
                             public[0], public[1], timeout=60)
        host_output = host_run.communicate(timeout=60)[0]
        try:
            return json.loads(joiner_run.stdout.splitlines()[-1]), json.loads(host_output.splitlines()[-1])
        except (IndexError, ValueError):
            self.fail("a client failed:\n%s\n%s" % (joiner_run.stdout, host_output))

    def test_rendezvous_pairs_copies_behind_two_cone_nats_but_not_behind_a_symmetric_one(self):
        joiner = 5  # port-restricted
        cases = [(3, 21000, True), (4, 22000, False)]  # port-restricted host; symmetric host
        for host, port, pairs in cases:
            with self.subTest(host=KINDS[host], joiner=KINDS[joiner]):
                joined, hosted = self.pair(host, joiner, port, port + 1)
                self.assertEqual(joined["paired"], pairs, joined)
                # The notice named the joiner by its public address, whatever became of the punches.
                self.assertEqual(hosted["notice"].split("/")[0], LAB.addr("p%d" % joiner), hosted)
                self.assertEqual(hosted["notice"].split("/")[2], str(joined["token"]), hosted)
                self.assertEqual(hosted["greeted"], pairs, hosted)

    def test_check_service_sees_public_addresses_and_reaches_only_open_ports(self):
        if re.search(r"^  check .*not started", UP_SUMMARY, re.M):
            self.skipTest("no check stand-in (tools/netlab/check_server.py) here")
        url = "http://" + LAB.addr("check")
        runs = [LAB.popen("c%d" % i, PYTHON, SCRIPT, "check", url, "34567") for i in range(len(KINDS))]
        for i, run in enumerate(runs):
            output = run.communicate(timeout=60)[0]
            with self.subTest(client=i, kind=KINDS[i]):
                try:
                    report = json.loads(output.splitlines()[-1])
                except (IndexError, ValueError):
                    self.fail(output)
                self.assertEqual(report["address"], LAB.addr("p%d" % i))
                self.assertEqual(report["port"], "34567" if CHECK_OPEN[i] else "0")

    def test_bad_arguments_are_refused(self):
        for args in (["up", "--nat", "cone"], ["up", "--nat", "none", "--upnp", "0"], ["up", "--upnp", "4"],
                     ["addr", "c99"], ["addr", "nothing"], ["exec", "x1", "true"], ["frob"]):
            with self.subTest(args=args):
                self.assertEqual(LAB.run(*args).returncode, 2)


# --- the clients, run inside the lab ---

def listen(port, timeout):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("0.0.0.0", port))
    print("ready", flush=True)
    s.settimeout(timeout)
    try:
        s.recvfrom(64)
        print("got")
    except socket.timeout:
        print("nothing")


def send(address, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for _ in range(3):
        s.sendto(b"probe", (address, port))
        time.sleep(0.05)


def check(url, port):
    """Asks the check service for the own address and whether it reaches the port, answering its probe."""
    import threading
    import urllib.request
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("0.0.0.0", port))

    def echo():
        s.settimeout(5)
        try:
            data, source = s.recvfrom(100)
            s.sendto(data, source)
        except socket.timeout:
            pass

    threading.Thread(target=echo, daemon=True).start()
    get = lambda path: urllib.request.urlopen(url + path, timeout=10).read().decode("ascii", "replace").strip()
    print(json.dumps({"address": get("/checker.php"), "port": get("/udp_open_check.php?port=%d" % port)}),
          flush=True)


def punch(token):
    return b"\x00" + struct.pack("<I", token)


def pair_host(server, port):
    """Registers, then answers the first pair notice with a punch and waits for the joiner's greeting."""
    host, server_port = server.rsplit(":", 1)
    server_address = (host, int(server_port))
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("0.0.0.0", port))
    report = {"notice": "", "greeted": False}
    deadline = time.monotonic() + 15
    s.sendto(b"\x00", server_address)
    next_registration = time.monotonic() + 1
    peer = None
    while time.monotonic() < deadline:
        if peer is None and time.monotonic() > next_registration:
            s.sendto(b"\x00", server_address)
            next_registration = time.monotonic() + 1
        s.settimeout(0.1)
        try:
            data, source = s.recvfrom(2048)
        except socket.timeout:
            continue
        if source == server_address and peer is None:
            parts = data.decode("ascii", "replace").split("/")
            if len(parts) == 3:
                report["notice"] = data.decode("ascii")
                peer = (parts[0], int(parts[1]))
                for _ in range(3):
                    s.sendto(punch(int(parts[2])), peer)
                deadline = time.monotonic() + 3
        elif peer is not None and source == peer and data == b"hello":
            s.sendto(b"welcome", peer)
            report["greeted"] = True
            break
    print(json.dumps(report), flush=True)


def pair_join(server, port, host, host_port):
    """The game's pairing: punch and request at 0, 500 and 1000 ms; paired when the host's punch comes."""
    server_host, server_port = server.rsplit(":", 1)
    server_address = (server_host, int(server_port))
    peer = (host, host_port)
    token = secrets.randbits(32)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("0.0.0.0", port))
    report = {"token": token, "paired": False, "welcomed": False}
    start = time.monotonic()
    sends = 0
    while time.monotonic() - start < 1.5 and not report["paired"]:
        if time.monotonic() - start >= 0.5 * sends:
            s.sendto(punch(token), peer)
            s.sendto(b"\x01" + ("%s/%d/%d" % (host, peer[1], token)).encode("ascii"), server_address)
            sends += 1
        s.settimeout(0.05)
        try:
            data, source = s.recvfrom(2048)
        except socket.timeout:
            continue
        if source == peer and data == punch(token):
            report["paired"] = True
    if report["paired"]:
        s.sendto(b"hello", peer)
        s.settimeout(2)
        try:
            report["welcomed"] = s.recvfrom(2048) == (b"welcome", peer)
        except socket.timeout:
            pass
    print(json.dumps(report), flush=True)


def main():
    global LAB, UP_SUMMARY
    roles = {"check": lambda a: check(a[0], int(a[1])), "listen": lambda a: listen(int(a[0]), float(a[1])), "send": lambda a: send(a[0], int(a[1])),
             "pair-host": lambda a: pair_host(a[0], int(a[1])), "pair-join": lambda a: pair_join(a[0], int(a[1]), a[2], int(a[3]))}
    if len(sys.argv) >= 2 and sys.argv[1] in roles:
        roles[sys.argv[1]](sys.argv[2:])
        return 0
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    LAB = Lab(sys.argv[1], sys.argv[2])
    LAB.run("down")
    options = []
    for kind in KINDS:
        options += ["--nat", kind]
    up = LAB.run("up", *options, "--upnp", str(UPNP), "--upnp-secure", str(UPNP_SECURE), "--hairpin")
    print(up.stdout, flush=True)
    UP_SUMMARY = up.stdout
    if up.returncode == 77:
        return 77
    if up.returncode != 0:
        LAB.run("down")
        return 1
    if re.search(r"^  (stun|rendezvous) .*\((not started|ended)", up.stdout, re.M):
        print("natlab_test: a service of the lab did not start", flush=True)
        LAB.run("down")
        return 1
    try:
        passed = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2).result.wasSuccessful()
    finally:
        down = LAB.run("down")
    left = LAB.namespaces()
    if down.returncode != 0 or left or os.path.exists(LAB.state()):
        print("natlab_test: down left the lab behind (%s): %s" % (left, down.stdout), flush=True)
        passed = False
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
