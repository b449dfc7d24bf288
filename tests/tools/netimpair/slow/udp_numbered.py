#!/usr/bin/python3
"""Numbered UDP datagrams through a lab made by scripts/netlab.sh.

udp_numbered.py recv ADDRESS PORT        prints "ready" once bound; then, when nothing has come for a second
                                         (or after a minute), the numbers received, in arrival order, on one line
udp_numbered.py send ADDRESS PORT COUNT  sends the numbers 0..COUNT-1, one datagram each
"""
import socket
import struct
import sys
import time

SO_RCVBUFFORCE = getattr(socket, "SO_RCVBUFFORCE", 33)


def receive(address, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    # Root may pass the namespace's limit: no datagram may be lost here rather than in the forwarder.
    try:
        s.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 8 << 20)
    except OSError:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
    s.bind((address, port))
    print("ready", flush=True)
    numbers = []
    deadline = time.monotonic() + 60
    s.settimeout(30)
    while time.monotonic() < deadline:
        try:
            data = s.recv(64)
        except socket.timeout:
            break
        if len(data) == 4:
            numbers.append(struct.unpack("!I", data)[0])
        s.settimeout(1)
    print(" ".join(map(str, numbers)), flush=True)


def send(address, port, count):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for i in range(count):
        s.sendto(struct.pack("!I", i), (address, port))
        # Paced, so that neither the devices' queues nor the forwarder lose what the test counts.
        if i % 20 == 19:
            time.sleep(0.001)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "recv":
        receive(sys.argv[2], int(sys.argv[3]))
    elif len(sys.argv) == 5 and sys.argv[1] == "send":
        send(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
