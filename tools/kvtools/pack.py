"""PACK archives and LZSS data as the engine's file system reads them.

PACK: b"PACK", entry count (u32 LE), count x 80-byte entries sorted by key, then the data.
Entry: name area (64 bytes: the name as given, cp932, zero-padded, cut to 63 bytes), key (u32: CRC-32 of
the normalised name), word (u32: the data's size before LZSS packing; the engine does not read it), data
offset (u32), stored size (u32).

LZSS: b"LZSS", expanded size (u32 LE), packed stream. Stream: flag byte, eight items, flag bits from the
lowest up (1 literal, 0 reference b0 b1: ring position b0 | (b1 & 0xF0) << 4, length (b1 & 0x0F) + 3).
The 4 KiB ring starts zero-filled, write position 4080.
"""
import pathlib
import struct
import zlib

HEADER = struct.Struct("<4sI")
ENTRY = struct.Struct("<64sIIII")
RING_SIZE = 4096
RING_START = 4080

# Loaded whole by the engine (images, font files), so an archive may keep them LZSS-packed. Everything
# else (sounds, music, stage and map files, scripts, LAG archives) is read through file records, which
# stream the stored bytes: never packed.
LZSS_EXTENSIONS = {".png", ".bmp", ".tga", ".dds", ".lfd"}
LZSS_MAX_INPUT = 1 << 20  # larger files stay raw: the pure-Python encoder would slow the build


def _lead(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFE


def encode_name(name):
    """A data name as the engine holds it: Shift-JIS bytes."""
    return name if isinstance(name, (bytes, bytearray)) else name.encode("cp932")


def normalize_name(name):
    """ASCII letters in upper case, '/' as '\\'; double-byte characters copied whole."""
    src = encode_name(name)
    out = bytearray()
    i = 0
    while i < len(src):
        c = src[i]
        if _lead(c) and i + 1 < len(src):
            out += src[i:i + 2]
            i += 2
            continue
        if c == 0x2F:
            c = 0x5C
        elif 0x61 <= c <= 0x7A:
            c -= 0x20
        out.append(c)
        i += 1
    return bytes(out)


def name_key(name):
    return zlib.crc32(normalize_name(name)) & 0xFFFFFFFF


def lzss_compress(data):
    """Greedy LZSS stream (no header) that the engine's expander reads back exactly."""
    data = bytes(data)
    n = len(data)
    out = bytearray()
    heads = {}

    def remember(j):
        if j + 3 <= n:
            lst = heads.setdefault(data[j:j + 3], [])
            lst.append(j)
            if len(lst) > 64:
                del lst[:-16]

    i = 0
    while i < n:
        flag_at = len(out)
        out.append(0)
        flags = 0
        for bit in range(8):
            if i >= n:
                break
            best_len = best_src = 0
            if i + 3 <= n:
                cands = heads.get(data[i:i + 3])
                if cands:
                    limit = min(18, n - i)
                    for src in reversed(cands[-16:]):
                        if i - src > RING_SIZE - 1:
                            break
                        m = 3
                        while m < limit and data[src + m] == data[i + m]:
                            m += 1
                        if m > best_len:
                            best_len, best_src = m, src
                            if m == limit:
                                break
            if best_len >= 3:
                pos = (RING_START + best_src) % RING_SIZE
                out.append(pos & 0xFF)
                out.append(((pos >> 8) & 0x0F) << 4 | (best_len - 3))
                for j in range(i, i + best_len):
                    remember(j)
                i += best_len
            else:
                flags |= 1 << bit
                out.append(data[i])
                remember(i)
                i += 1
        out[flag_at] = flags
    return bytes(out)


def lzss_pack(data):
    """LZSS data with its 8-byte header."""
    return b"LZSS" + struct.pack("<I", len(data)) + lzss_compress(data)


def lzss_expand(stream, size):
    """Reference expander over a real 4 KiB ring, as the format describes it. Raises on a short stream."""
    ring = bytearray(RING_SIZE)
    out = bytearray()
    state = {"w": RING_START, "i": 0}

    def take():
        if state["i"] >= len(stream):
            raise ValueError("LZSS stream ends early")
        state["i"] += 1
        return stream[state["i"] - 1]

    def put(c):
        out.append(c)
        if len(out) < size:  # the last byte ends the expansion before it reaches the ring
            ring[state["w"]] = c
            state["w"] = (state["w"] + 1) % RING_SIZE

    while len(out) < size:
        flags = take()
        for _ in range(8):
            if len(out) >= size:
                break
            if flags & 1:
                put(take())
            else:
                b0 = take()
                b1 = take()
                pos = b0 | (b1 & 0xF0) << 4
                for k in range((b1 & 0x0F) + 3):
                    if len(out) >= size:
                        break
                    put(ring[(pos + k) % RING_SIZE])
            flags >>= 1
    return bytes(out)


def wants_lzss(name, data):
    return pathlib.PurePosixPath(name).suffix.lower() in LZSS_EXTENSIONS and 0 < len(data) <= LZSS_MAX_INPUT


def build_pack(files, lzss=wants_lzss):
    """Archive bytes from (name, data) pairs. `lzss(name, data)` chooses packing per file; a packed form is
    kept only when it is smaller. Duplicate keys (two names, one normalised form or one CRC) are refused."""
    entries = []
    for name, data in files:
        raw = encode_name(name)
        data = bytes(data)
        stored = data
        if lzss and lzss(name, data):
            packed = lzss_pack(data)
            if len(packed) < len(data):
                stored = packed
        entries.append((name_key(raw), raw, stored, len(data)))
    entries.sort(key=lambda e: e[0])
    for a, b in zip(entries, entries[1:]):
        if a[0] == b[0]:
            raise ValueError("PACK: %r and %r share the key 0x%08X" % (a[1], b[1], a[0]))
    offset = HEADER.size + ENTRY.size * len(entries)
    directory = bytearray()
    blobs = []
    for key, raw, stored, original in entries:
        directory += ENTRY.pack(raw[:63], key, original, offset, len(stored))
        blobs.append(stored)
        offset += len(stored)
    if offset > 0xFFFFFFFF:
        raise ValueError("PACK: archive larger than 4 GiB")
    return HEADER.pack(b"PACK", len(entries)) + bytes(directory) + b"".join(blobs)


def folder_files(folder):
    """(name, data) of every regular file below `folder`, names relative with '/', in a fixed order."""
    folder = pathlib.Path(folder)
    files = []
    for p in sorted(folder.rglob("*")):
        if p.is_file():
            files.append((p.relative_to(folder).as_posix(), p.read_bytes()))
    return files


def pack_folder(folder, archive, lzss=wants_lzss):
    data = build_pack(folder_files(folder), lzss)
    pathlib.Path(archive).write_bytes(data)
    return data


def read_directory(archive_bytes):
    """[(name_area, key, word, offset, size)] of an archive, for checks."""
    magic, count = HEADER.unpack_from(archive_bytes, 0)
    if magic != b"PACK":
        raise ValueError("not a PACK archive")
    return [ENTRY.unpack_from(archive_bytes, HEADER.size + i * ENTRY.size) for i in range(count)]
