#!/usr/bin/env python3
"""Independent check of a PACK archive against the loose folder it was made from.

Written from the format alone (struct + zlib), sharing no code with the project's builder:
magic and count, every entry's key = CRC-32 of its normalised name, keys strictly ascending, data inside
the file, and every loose file present with the same bytes (LZSS-packed entries expanded here).
Usage: check_pack.py ARCHIVE FOLDER; exit status 0 when everything holds.
"""
import pathlib
import struct
import sys
import zlib


def normalise(raw):
    out, i = bytearray(), 0
    while i < len(raw):
        c = raw[i]
        if (0x81 <= c <= 0x9F or 0xE0 <= c <= 0xFE) and i + 1 < len(raw):
            out += raw[i:i + 2]
            i += 2
            continue
        out.append(0x5C if c == 0x2F else (c - 32 if 0x61 <= c <= 0x7A else c))
        i += 1
    return bytes(out)


def expand(stream, size):
    ring, out, i = bytearray(4096), bytearray(), 0
    w = [0xFF0]

    def emit(c):
        out.append(c)
        ring[w[0]] = c
        w[0] = (w[0] + 1) & 0xFFF

    while len(out) < size:
        flags = stream[i]
        i += 1
        for bit in range(8):
            if flags >> bit & 1:
                emit(stream[i])
                i += 1
            else:
                pos, n = stream[i] | (stream[i + 1] & 0xF0) << 4, (stream[i + 1] & 0x0F) + 3
                i += 2
                for k in range(n):
                    emit(ring[(pos + k) & 0xFFF])
            if len(out) >= size:
                break
    return bytes(out[:size])


def main():
    archive = pathlib.Path(sys.argv[1]).read_bytes()
    folder = pathlib.Path(sys.argv[2])
    problems = []
    if archive[:4] != b"PACK":
        sys.exit("not a PACK archive")
    (count,) = struct.unpack_from("<I", archive, 4)
    if 8 + 80 * count > len(archive):
        sys.exit("directory runs past the end")
    found = {}
    last_key = -1
    for n in range(count):
        area, key, _word, offset, size = struct.unpack_from("<64sIIII", archive, 8 + 80 * n)
        name = area.split(b"\0", 1)[0]
        if zlib.crc32(normalise(name)) != key:
            problems.append("%r: key 0x%08X is not the CRC of its name" % (name, key))
        if key <= last_key:
            problems.append("%r: keys not strictly ascending" % name)
        last_key = key
        if offset + size > len(archive):
            problems.append("%r: data beyond the end" % name)
            continue
        data = archive[offset:offset + size]
        if data[:4] == b"LZSS":
            data = expand(data[8:], struct.unpack_from("<I", data, 4)[0])
        found[name.decode("cp932")] = data
    for p in sorted(folder.rglob("*")):
        if not p.is_file():
            continue
        rel = p.relative_to(folder).as_posix()
        if rel not in found:
            problems.append("%s: missing from the archive" % rel)
        elif found.pop(rel) != p.read_bytes():
            problems.append("%s: bytes differ" % rel)
    for rel in found:
        problems.append("%s: in the archive but not in the folder" % rel)
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
