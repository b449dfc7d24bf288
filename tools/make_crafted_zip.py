#!/usr/bin/python3
"""Makes update archives that python's zipfile and Info-ZIP's zip will not write, record by record.

Usage: make_crafted_zip.py OUT KIND [N]
  shared N    N central entries ("a0".."aN-1") that all point at one local header and its data
  apart N     the same N entries, each with a header and data of its own (the honest twin of "shared")
  zeros N     one deflated entry "zeros.bin" of N zero bytes, with zip64 sizes and offsets in both
              headers and zip64 end records (N may pass 4 GiB: the file stays near N/1000 bytes)
  declare N   like "zeros" with 1 MiB of zeros, but declaring N bytes unpacked
  longer N    one deflated entry whose data inflates to N bytes while it declares N-1 (CRC of the
              first N-1 bytes)
  badcrc N    one stored entry "crc.bin" of N bytes whose recorded CRC is one off
  shorter N   one stored entry "short.bin" of N bytes that declares N+1 unpacked (CRC of its N bytes)
  sjis        two stored entries named in Shift-JIS without the UTF-8 mark, whose second bytes are "A" and "a"
              (two names that differ beyond letter case)"""
import struct
import sys
import zlib

PIECE = 1 << 20


def deflate_zeros(n):
    """Raw deflate of n zero bytes: after a full flush the compressor forgets its history, so every whole
    MiB of zeros compresses to the same bytes and is written once and repeated."""
    co = zlib.compressobj(9, zlib.DEFLATED, -15)
    piece = bytes(PIECE)
    whole, rest = divmod(n, PIECE)
    first = co.compress(piece) + co.flush(zlib.Z_FULL_FLUSH) if whole else b""
    again = co.compress(piece) + co.flush(zlib.Z_FULL_FLUSH) if whole > 1 else b""
    if whole > 2:
        assert co.compress(piece) + co.flush(zlib.Z_FULL_FLUSH) == again
    body = first + again * max(whole - 1, 0)
    return body + co.compress(bytes(rest)) + co.flush(zlib.Z_FINISH)


def crc_zeros(n):
    crc, piece = 0, bytes(PIECE)
    for _ in range(n // PIECE):
        crc = zlib.crc32(piece, crc)
    return zlib.crc32(bytes(n % PIECE), crc)


def local_header(name, method, crc, csize, usize, zip64):
    extra = struct.pack("<HHQQ", 1, 16, usize, csize) if zip64 else b""
    sizes = (0xFFFFFFFF, 0xFFFFFFFF) if zip64 else (csize, usize)
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 45 if zip64 else 20, 0, method, 0, 0x21, crc,
                       sizes[0], sizes[1], len(name), len(extra)) + name + extra


def central_header(name, method, crc, csize, usize, offset, zip64):
    extra = struct.pack("<HHQQQ", 1, 24, usize, csize, offset) if zip64 else b""
    fields = (0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF) if zip64 else (csize, usize, offset)
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 45, 45 if zip64 else 20, 0, method, 0, 0x21,
                       crc, fields[0], fields[1], len(name), len(extra), 0, 0, 0, 0o100644 << 16,
                       fields[2]) + name + extra


def finish(body, centrals, zip64):
    directory = b"".join(centrals)
    at, count = len(body), len(centrals)
    out = body + directory
    if zip64:
        end64 = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(directory), at)
        out += struct.pack("<IIQI", 0x07064B50, 0, end64, 1)
        return out + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return out + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(directory), at, 0)


def one_entry(name, method, crc, data, usize, zip64):
    header = local_header(name, method, crc, len(data), usize, zip64)
    return finish(header + data, [central_header(name, method, crc, len(data), usize, 0, zip64)], zip64)


def build(kind, n):
    """The archive's bytes; None for an unknown kind."""
    if kind in ("shared", "apart"):
        data = b"0123456789" * 100
        crc = zlib.crc32(data)
        body, centrals = b"", []
        for i in range(n):
            name = b"a%d" % i
            if kind == "apart" or i == 0:
                offset = len(body)
                body += local_header(name, 0, crc, len(data), len(data), False) + data
            # A shared header keeps the first name; names of one length pass the header's own check.
            centrals.append(central_header(name, 0, crc, len(data), len(data), offset, False))
        return finish(body, centrals, False)
    elif kind == "zeros":
        return one_entry(b"zeros.bin", 8, crc_zeros(n), deflate_zeros(n), n, True)
    elif kind == "declare":
        return one_entry(b"zeros.bin", 8, crc_zeros(PIECE), deflate_zeros(PIECE), n, True)
    elif kind == "longer":
        data = bytes(range(256)) * (n // 256 + 1)
        data = data[:n]
        co = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = co.compress(data) + co.flush()
        return one_entry(b"longer.bin", 8, zlib.crc32(data[:-1]), packed, n - 1, False)
    elif kind == "sjis":
        data = b"text"
        crc = zlib.crc32(data)
        body, centrals = b"", []
        for name in (b"\x83\x41.txt", b"\x83\x61.txt"):
            centrals.append(central_header(name, 0, crc, len(data), len(data), len(body), False))
            body += local_header(name, 0, crc, len(data), len(data), False) + data
        return finish(body, centrals, False)
    elif kind in ("badcrc", "shorter"):
        data = bytes(range(256)) * (n // 256 + 1)
        data = data[:n]
        crc = zlib.crc32(data)
        name = b"crc.bin" if kind == "badcrc" else b"short.bin"
        if kind == "badcrc":
            crc ^= 1
        usize = n if kind == "badcrc" else n + 1
        header = local_header(name, 0, crc, len(data), usize, False)
        return finish(header + data, [central_header(name, 0, crc, len(data), usize, 0, False)], False)
    return None


def main():
    out, kind = sys.argv[1], sys.argv[2]
    result = build(kind, int(sys.argv[3]) if len(sys.argv) > 3 else 3)
    if result is None:
        sys.exit("unknown kind " + kind)
    with open(out, "wb") as f:
        f.write(result)


if __name__ == "__main__":
    main()
