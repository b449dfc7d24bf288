#!/usr/bin/python3
"""A loopback HTTP server for the tests: prints its port, then serves fixed replies until killed.
With --tls CERT KEY it speaks https with that certificate; with --root DIR it also serves the files below DIR
(/files/NAME whole, /slowfiles/NAME a byte every 100 ms, /short/NAME a body shorter than its length);
/redirect/HEX/REST answers with a redirect to the address HEX spells followed by REST.
A request for a whole address ("GET http://HOST/PATH", as sent to a proxy) is answered as PATH: pointed at by
http_proxy, the server plays whoever sits on the way to any host."""
import argparse
import http.server
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "netlab"))
from standin import NumericHTTPServer  # noqa: E402

ROOT = None


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def root_file(self, prefix):
        name = urllib.parse.unquote(self.path[len(prefix):])
        path = os.path.realpath(os.path.join(ROOT, name))
        if ROOT is None or not path.startswith(os.path.realpath(ROOT) + os.sep) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        if self.path.startswith("http://"):
            self.path = "/" + self.path.split("/", 3)[3] if self.path.count("/") >= 3 else "/"
        p = self.path
        for prefix in ("/files/", "/slowfiles/", "/short/"):
            if ROOT is not None and p.startswith(prefix):
                body = self.root_file(prefix)
                if body is None:
                    self.reply(404, b"<html>not found</html>")
                elif prefix == "/files/":
                    self.reply(200, body)
                else:
                    self.send_response(200)
                    self.send_header("Content-Length", str(len(body) + (0 if prefix == "/slowfiles/" else 100)))
                    self.end_headers()
                    if prefix == "/short/":
                        self.wfile.write(body)
                        self.wfile.flush()
                        self.close_connection = True
                        return
                    try:
                        for i in range(len(body)):
                            self.wfile.write(body[i:i + 1])
                            self.wfile.flush()
                            time.sleep(0.1)
                    except OSError:
                        pass
                return
        if p == "/agent":
            self.reply(200, self.headers.get("User-Agent", "").encode())
        elif p.startswith("/text/"):
            self.reply(200, bytes.fromhex(p[len("/text/"):]))
        elif p == "/missing":
            self.reply(404, b"12\n")
        elif p == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "3")
            self.end_headers()
            self.wfile.flush()
            time.sleep(3)
            self.wfile.write(b"12\n")
        elif p == "/big":
            self.reply(200, b"1" * (1 << 20))
        elif p == "/to-ftp":
            self.reply(302, b"", [("Location", "ftp://127.0.0.1/v")])
        elif p == "/to-file":
            self.reply(302, b"", [("Location", "file:///etc/hostname")])
        elif p == "/to-http":
            self.reply(302, b"", [("Location", "http://127.0.0.1:1/text/3132")])
        elif p == "/to-ok":
            self.reply(302, b"", [("Location", "/text/31320a")])
        elif p.startswith("/redirect/"):
            spelt, _, rest = p[len("/redirect/"):].partition("/")
            self.reply(302, b"", [("Location", bytes.fromhex(spelt).decode("latin-1") + rest)])
        else:
            self.reply(404, b"")


parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("--root", metavar="DIR", help="also serve the files below DIR")
parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="speak https with this certificate")
options = parser.parse_args()
ROOT = options.root
server = NumericHTTPServer(("127.0.0.1", 0), Handler)
if options.tls:
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.tls[0], options.tls[1])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
