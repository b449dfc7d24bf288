#!/usr/bin/python3
"""A stand-in of the lobby service for tests and the network lab (standard library only).

    lobby_server.py --bind ADDR --port N [--port-file F] [--room-ttl S]
                    [--mode normal|garbage|huge|slow|status500|empty]

Pages under /kovelin/room/: get_onetime_token.php, register_room.php, reflash_room.php, close_room.php,
get_room.php, get_room_node.php. Rooms live in memory; one not refreshed for --room-ttl seconds is gone.
The other modes answer every lobby page badly (random bytes, a 10 MB body, a byte a second, status 500, an
empty body).

Test pages:
  /__log                        JSON list of the lobby requests seen ({"page", "query", "raw"}); passwords
                                masked
  /__script?page=P&body=HEX     the next request of page P (e.g. get_room.php) gets that body, once
  /__nolength?bytes=N           N bytes without a Content-Length (the connection's end marks the body's)
Port 0 binds any free port; the bound port is written to --port-file (and printed) once listening.
"""
import argparse
import http.server
import json
import random
import re
import secrets
import sys
import threading
import time
import urllib.parse

from standin import NumericHTTPServer, write_port_file

PREFIX = "/kovelin/room/"


class Lobby:
    def __init__(self, ttl):
        self.ttl = ttl
        self.lock = threading.Lock()
        self.rooms = {}  # id -> dict of the registration plus "seen" and "client_num"
        self.tokens = set()
        self.next_id = 1000
        self.log = []
        self.scripts = {}  # page -> [bodies]

    def expire(self):
        now = time.monotonic()
        for rid in [r for r, room in self.rooms.items() if now - room["seen"] > self.ttl]:
            del self.rooms[rid]


def number(q, key, lo=None, hi=None):
    """The query value as an int, or None when missing, not a number or out of [lo, hi]."""
    try:
        v = int(q.get(key, ""), 10)
    except ValueError:
        return None
    if (lo is not None and v < lo) or (hi is not None and v > hi):
        return None
    return v


def lines(*items):
    return ("".join(str(i) + "\n" for i in items)).encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    lobby = None
    mode = "normal"

    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="text/plain; charset=utf-8"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def bad_reply(self):
        if self.mode == "garbage":
            # Led by a byte that no number, empty line or byte-order mark starts with, so it is never valid.
            body = bytes([random.randint(0x80, 0xEE)]) + bytes(random.getrandbits(8) for _ in range(4095))
            self.reply(200, body)
        elif self.mode == "huge":
            self.reply(200, b"7" * (10 * 1024 * 1024))
        elif self.mode == "status500":
            self.reply(500, b"-1\n")
        elif self.mode == "empty":
            self.reply(200, b"")
        elif self.mode == "slow":
            body = lines(1, "", "", "127.0.0.1", 10000, 0) * 4
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            for i in range(len(body)):
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
                time.sleep(1)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        q = {k: v[0] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        try:
            if url.path == "/__log":
                with self.lobby.lock:
                    body = json.dumps(self.lobby.log).encode()
                self.reply(200, body, "application/json")
                return
            if url.path == "/__script":
                with self.lobby.lock:
                    self.lobby.scripts.setdefault(q.get("page", ""), []).append(bytes.fromhex(q.get("body", "")))
                self.reply(200, b"ok\n")
                return
            if url.path == "/__nolength":
                # A body the client can only measure by the connection's end.
                self.send_response(200)
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(b"x" * (number(q, "bytes", 0, 1 << 24) or 0))
                self.close_connection = True
                return
            if not url.path.startswith(PREFIX):
                self.reply(404, b"not found\n")
                return
            page = url.path[len(PREFIX):]
            with self.lobby.lock:
                masked = dict(q)
                if masked.get("password"):
                    masked["password"] = "***"
                raw = re.sub(r"(^|&)password=[^&]+", r"\1password=***", url.query)
                self.lobby.log.append({"page": page, "query": masked, "raw": raw})
                scripted = self.lobby.scripts.get(page)
                body = scripted.pop(0) if scripted else None
            if body is not None:
                self.reply(200, body)
            elif self.mode != "normal":
                self.bad_reply()
            else:
                handler = PAGES.get(page)
                if handler is None:
                    self.reply(404, b"not found\n")
                else:
                    with self.lobby.lock:
                        self.lobby.expire()
                        body = handler(self.lobby, q)
                    self.reply(200, body)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


def page_token(lobby, q):
    token = secrets.randbelow(2**62) + 1
    lobby.tokens.add(token)
    return lines(token)


def page_register(lobby, q):
    token = number(q, "token")
    if token not in lobby.tokens:
        return lines(-2)
    lobby.tokens.discard(token)
    fields = {
        "type": number(q, "type", 0, 1),
        "nat_type": number(q, "nat_type", 0, 5),
        "reflash_key": number(q, "reflash_key", 0, 2**31 - 1),
        "room_key": number(q, "room_key", 0, 2**31 - 1),
        "difficulty": number(q, "difficulty", 0, 1),
        "product_code": number(q, "product_code", 0, 2**64 - 1),
    }
    name = q.get("name", "")
    texts = [q.get(k, "") for k in ("name", "comment", "user_name", "password")]
    if None in fields.values() or not name or not q.get("uuid") or any("\r" in t or "\n" in t for t in texts):
        return lines(-3)
    room = dict(q)
    room.update(fields)
    room["seen"] = time.monotonic()
    room["client_num"] = 1
    rid = lobby.next_id
    lobby.next_id += 1
    lobby.rooms[rid] = room
    return lines(rid)


def own_room(lobby, q):
    room = lobby.rooms.get(number(q, "id"))
    if room is None or number(q, "reflash_key") != room["reflash_key"] or q.get("uuid") != room["uuid"]:
        return None
    return room


def page_refresh(lobby, q):
    room = own_room(lobby, q)
    if room is None:
        return lines(-1)
    room["seen"] = time.monotonic()
    count = number(q, "client_num", 0, 255)
    if count is not None:
        room["client_num"] = count
    return lines(0)


def page_close(lobby, q):
    room = own_room(lobby, q)
    if room is None:
        return lines(-1)
    del lobby.rooms[number(q, "id")]
    return lines(0)


def page_list(lobby, q):
    product = number(q, "product_code")
    out = b""
    for rid, room in sorted(lobby.rooms.items()):
        if room["product_code"] != product:
            continue
        out += lines(rid, room["type"], room["name"], room["client_num"], room["difficulty"],
                     room.get("comment", ""), room["nat_type"], room.get("user_name", ""),
                     1 if room.get("global_ipv6") else 0, "")
    return out


def page_node(lobby, q):
    room = lobby.rooms.get(number(q, "id"))
    if room is None or room["product_code"] != number(q, "product_code"):
        return lines(-1)
    if room["type"] and q.get("password", "") != room.get("password", ""):
        return lines(-4)
    addresses = [a for a in (room.get("global_ipv4"), room.get("local_ipv4"), room.get("global_ipv6")) if a]
    local = bool(q.get("global_ipv4")) and q.get("global_ipv4") == room.get("global_ipv4")
    if local:
        host, port = room.get("local_ipv4", ""), room.get("local_portv4", "")
    elif q.get("global_ipv6") and room.get("global_ipv6"):
        host, port = room["global_ipv6"], room.get("global_portv6") or room.get("local_portv4", "")
    else:
        host, port = room.get("global_ipv4", ""), room.get("global_portv4") or room.get("local_portv4", "")
    pairing = 1 if room["nat_type"] >= 3 and not local else 0
    return lines(room["room_key"], "", *addresses) + lines("", host, port or 0, pairing)


PAGES = {
    "get_onetime_token.php": page_token,
    "register_room.php": page_register,
    "reflash_room.php": page_refresh,
    "close_room.php": page_close,
    "get_room.php": page_list,
    "get_room_node.php": page_node,
}


def main():
    ap = argparse.ArgumentParser(description="Lobby service stand-in")
    ap.add_argument("--bind", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--port-file")
    ap.add_argument("--room-ttl", type=float, default=30.0)
    ap.add_argument("--mode", default="normal", choices=("normal", "garbage", "huge", "slow", "status500", "empty"))
    args = ap.parse_args()

    Handler.lobby = Lobby(args.room_ttl)
    Handler.mode = args.mode
    try:
        server = NumericHTTPServer((args.bind, args.port), Handler)
    except (OSError, ValueError) as error:
        reason = getattr(error, "strerror", None) or error
        sys.exit("lobby: cannot bind %s port %d: %s" % (args.bind, args.port, reason))
    port = server.server_address[1]
    if args.port_file:
        write_port_file(args.port_file, port)
    print(port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
