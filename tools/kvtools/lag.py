"""LAG image archives as the engine reads them, and the reference conversion of their pixels.

File: b"LAG\\0" and 4 more header bytes, then entries to the end: name (16 bytes, zero-padded), width,
height, pixel kind, data size (u32 LE each), data. Kinds: 0 = 16-bit words of four 4-bit channels (channel
0 in bits 12-15 ... channel 3 in bits 0-3), 1 = four bytes, 2 = four u16, 3 = four float32; 4-7 = the same
as a headerless LZSS stream.
"""
import struct

import numpy as np

from kvtools import pack

BYTES_PER_PIXEL = {0: 2, 1: 4, 2: 8, 3: 16}
ENTRY_HEADER = struct.Struct("<16sIIII")


def entry_bytes(name, width, height, kind, pixels, data_size=None):
    """One entry: header and data. Kinds 4-7 pack `pixels` (the raw pixels of kind - 4)."""
    data = pack.lzss_compress(pixels) if 4 <= kind <= 7 else bytes(pixels)
    raw_name = pack.encode_name(name)[:16]
    size = len(data) if data_size is None else data_size
    return ENTRY_HEADER.pack(raw_name, width, height, kind, size) + data


def build_lag(entries, header=b"LAG\0\0\0\0\0"):
    """Archive bytes from (name, width, height, kind, raw pixels) tuples."""
    return header + b"".join(entry_bytes(*e) for e in entries)


def channels(kind, pixels, count):
    """Per pixel, the four channel values in the source's own range."""
    kind &= 3
    out = []
    for p in range(count):
        if kind == 0:
            (w,) = struct.unpack_from("<H", pixels, 2 * p)
            out.append([(w >> (12 - 4 * c)) & 0xF for c in range(4)])
        elif kind == 1:
            out.append(list(pixels[4 * p:4 * p + 4]))
        elif kind == 2:
            out.append(list(struct.unpack_from("<4H", pixels, 8 * p)))
        else:
            out.append(list(np.frombuffer(pixels, dtype="<f4", count=4, offset=16 * p)))
    return out


def to_bgra8(kind, width, height, pixels):
    """The 8-bit pixels (channel k = byte k) that the engine makes of an entry's raw pixels."""
    out = bytearray()
    for chans in channels(kind, pixels, width * height):
        for v in chans:
            k = kind & 3
            if k == 0:
                out.append(v * 17)
            elif k == 1:
                out.append(v)
            elif k == 2:
                out.append(v * 255 // 65535)
            else:
                f = np.float32(v)
                if not f >= 0:
                    f = np.float32(0)
                if f > 1:
                    f = np.float32(1)
                out.append(int(np.float32(f) * np.float32(255)))
    return bytes(out)


def dds_image(width, height, bgra):
    """The in-memory DDS image the engine builds around 32-bit pixels."""
    h = bytearray(128)
    h[0:4] = b"DDS "
    struct.pack_into("<IIII", h, 4, 124, 0x1007, height & 0xFFFF, width & 0xFFFF)
    struct.pack_into("<II", h, 76, 32, 0x41)
    struct.pack_into("<IIIII", h, 88, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    return bytes(h) + bytes(bgra)
