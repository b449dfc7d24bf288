#!/usr/bin/python3
"""A loopback HTTP server for the tests: prints its port, then serves fixed replies until killed.
With --tls CERT KEY it speaks https with that certificate."""
import http.server
import sys
import time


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

    def do_GET(self):
        p = self.path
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
        else:
            self.reply(404, b"")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) == 4 and sys.argv[1] == "--tls":
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
