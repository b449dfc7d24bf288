"""What the stand-ins and the tests' HTTP servers share (standard library only)."""
import http.server
import os
import socket
import socketserver


def numeric_family(address):
    """The socket family of a numeric address (IPv6 when it holds a colon); ValueError for anything else, since a
    name would be looked up."""
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    try:
        socket.inet_pton(family, address)
    except OSError:
        raise ValueError("not a numeric address: %r" % (address,)) from None
    return family


class NumericHTTPServer(http.server.ThreadingHTTPServer):
    """A threading HTTP server on a numeric address: IPv6 when it holds a colon, else IPv4.

    HTTPServer's own server_bind asks the resolver for the name of the address it bound (socket.getfqdn). Where
    that address has no name in /etc/hosts, as ::1 often has not, the start then waits on a name server: seconds,
    or as long as its time-outs last where none answers. This one looks up nothing."""

    daemon_threads = True

    def __init__(self, address, handler):
        self.address_family = numeric_family(address[0])
        super().__init__(address, handler)

    def server_bind(self):
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def write_port_file(path, port):
    """Writes the bound port whole or not at all: a reader polling for the file never sees it half written."""
    temporary = path + ".tmp"
    with open(temporary, "w") as f:
        f.write("%d\n" % port)
    os.replace(temporary, path)
