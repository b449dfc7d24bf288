"""Sample data, fixtures and fuzz seeds of the file layer (search slots, PACK, LZSS, LAG).

sample/data*/...        a few files of the file layer's own (placeholders of other areas are written only
                        when no other generator made the real file first); gen_zz_pack packs the folders.
fixtures/file/pack/     small and broken PACK archives
fixtures/file/lzss/     LZSS vectors (<name>.lzss with <name>.out) and broken LZSS data (bad_*.lzss)
fixtures/file/lag/      LAG archives with the DDS images expected of their entries, and broken ones
fixtures/file/bench/    2,000 loose files and their archive, for the look-up benchmark
corpus/{lzss,pack,lag}/ fuzz seeds
"""
import struct

from kvtools import lag, pack


def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def write_if_absent(folder, name, data):
    """Writes a placeholder unless the folder holds that name already, in any case (the engine and the
    archive keys do not tell "SE/jump.wav" from "se/JUMP.wav", so both would clash in the archive)."""
    key = pack.normalize_name(name)
    if folder.is_dir():
        for p in folder.rglob("*"):
            if p.is_file() and pack.normalize_name(p.relative_to(folder).as_posix()) == key:
                return
    write(folder / name, data)


# --- sample data ---------------------------------------------------------------------------------

def wav_beep():
    """A short 44.1 kHz 16-bit mono square-wave beep."""
    rate, n = 44100, 2205
    samples = b"".join(struct.pack("<h", 6000 if (i // 50) % 2 else -6000) for i in range(n))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


def tga_tiles(width, height):
    """Uncompressed 32-bit TGA, top-left origin: 8 x 8 tiles of solid colours (LZSS packs it well)."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    px = bytearray()
    for y in range(height):
        for x in range(width):
            tx, ty = x // 8, y // 8
            px += bytes((tx * 32 & 0xFF, ty * 32 & 0xFF, (tx ^ ty) * 32 & 0xFF, 0xFF))
    return header + bytes(px)


def f32(*values):
    return struct.pack("<%df" % len(values), *values)


# One 2 x 2 entry per pixel kind, with the values the conversions must get right.
RAW_BY_DEPTH = {
    0: struct.pack("<4H", 0xF00F, 0x1234, 0x0000, 0xFFFF),
    1: bytes([1, 2, 3, 4, 0x10, 0x80, 0xFE, 0xFF, 0, 0, 0, 0, 255, 255, 255, 255]),
    2: struct.pack("<16H", 0, 1, 256, 257, 32767, 32768, 65534, 65535, 0x1234, 0x5678, 0x9ABC, 0xDEF0,
                   65535, 0, 65535, 0),
    3: f32(0.0, 0.25, 0.5, 1.0, 2.0, -1.0, float("nan"), 0.2, 0.999, 0.001, 0.75, 1.0, float("inf"),
           float("-inf"), 0.5, 0.1),
}
LAG_NAMES = ["kind0", "Kind1", "KIND2", "kind3", "kind4", "KIND5", "kind6", "Kind7"]


def lag_entries():
    return [(LAG_NAMES[k], 2, 2, k, RAW_BY_DEPTH[k & 3]) for k in range(8)]


def sample(root):
    data, data2 = root / "data", root / "data2"
    # Placeholders of other areas' files, so the file layer's tests find them in both forms.
    write_if_absent(data, "SE/jump.wav", wav_beep())
    # The file layer's own: one name in both folders, one in each, an image that the archive keeps
    # LZSS-packed, and a LAG archive.
    write(data / "file" / "override.txt", b"data\n")
    write(data2 / "file" / "override.txt", b"data2\n")
    write(data / "file" / "only_data.txt", b"only in data\n")
    write(data2 / "file" / "only_data2.txt", b"only in data2\n")
    write(data / "img" / "file" / "probe.tga", tga_tiles(64, 64))
    write(data / "img" / "lag" / "sample.lag", lag.build_lag(lag_entries()))


# --- fixtures ------------------------------------------------------------------------------------

def content_of(name):
    return ("content of %s\n" % name).encode()


def pack_fixtures(d):
    def archive(names, lzss=None):
        return pack.build_pack([(n, content_of(n)) for n in names], lzss)

    write(d / "empty.bin", archive([]))
    write(d / "one.bin", archive(["one.txt"]))
    write(d / "small.bin", archive(["a.txt", "b.txt", "c.txt"]))
    write(d / "five.bin", archive(["f%d.txt" % i for i in range(5)]))
    write(d / "six.bin", archive(["f%d.txt" % i for i in range(6)]))
    write(d / "many.bin", archive(["n/%03d.dat" % i for i in range(200)]))
    write(d / "lzss.bin", archive(["packed.tga", "plain.txt"], lzss=lambda n, data: n.endswith(".tga")))
    # Double-byte names whose trail bytes are '\\' (0x5C): "ソ" is 83 5C, "表" is 95 5C.
    write(d / "japanese.bin", archive(["データ/ソース.txt", "表/a.txt"]))

    good = archive(["a.txt", "b.txt", "c.txt"])
    count = struct.unpack_from("<I", good, 4)[0]
    entries = [list(struct.unpack_from("<64sIIII", good, 8 + 80 * i)) for i in range(count)]

    def rebuild(entries, count=None, tail=b""):
        body = b"".join(struct.pack("<64sIIII", *e) for e in entries)
        return b"PACK" + struct.pack("<I", len(entries) if count is None else count) + body + good[8 + 80 * 3:] + tail

    write(d / "bad_magic.bin", b"KCAP" + good[4:])
    write(d / "bad_short_header.bin", b"PACK\x01")
    write(d / "bad_dir_past_end.bin", rebuild(entries, count=1000))
    write(d / "bad_huge_count.bin", rebuild(entries, count=0xFFFFFFFF))
    past = [e[:] for e in entries]
    past[1][3] = 0xFFFFFFF0  # offset
    write(d / "bad_entry_past_end.bin", rebuild(past))
    long = [e[:] for e in entries]
    long[2][4] = 0x7FFFFFFF  # size
    write(d / "bad_entry_too_long.bin", rebuild(long))
    write(d / "bad_unsorted.bin", rebuild([entries[1], entries[0], entries[2]]))
    write(d / "bad_duplicate.bin", rebuild([entries[0], entries[0], entries[2]]))
    write(d / "bad_truncated_dir.bin", good[:8 + 80 * 2 + 10])
    # Entries stored as they are that begin with the LZSS magic but end inside the 8-byte header.
    write(d / "short_lzss.bin", pack.build_pack([("four.bin", b"LZSS"), ("six.bin", b"LZSS\x05\x00"),
                                                 ("lzs.bin", b"LZS")], None))


def lzss_header(size):
    return b"LZSS" + struct.pack("<I", size)


def lzss_fixtures(d):
    vectors = {
        # Ten equal bytes: a literal, then a reference of 9 to position 4080 (the byte just written).
        "overlap": (lzss_header(10) + bytes([0x01, 0x41, 0xF0, 0xF6]), b"A" * 10),
        # A reference before anything is written reads the zero ring.
        "zero_ring": (lzss_header(6) + bytes([0x02, 0x00, 0x02, 0x42]), b"\0" * 5 + b"B"),
        # Two literals at 4080 and 4081, then 4 bytes from 4078: two zeros of the ring, then them.
        "mixed": (lzss_header(6) + bytes([0x03, 0x58, 0x59, 0xEE, 0xF1]), b"XY\0\0XY"),
        # A stated size of 1 ends after the first literal, whatever follows.
        "cut_literal": (lzss_header(1) + bytes([0xFF, 0x5A, 0x5A, 0x5A]), b"Z"),
        # The stated size ends inside a reference.
        "cut_reference": (lzss_header(5) + bytes([0x01, 0x41, 0xF0, 0xF6]), b"A" * 5),
    }
    text = b"".join(b"line %d: the quick brown fox jumps over the lazy dog %d\n" % (i, i * i % 97) for i in range(600))
    vectors["text"] = (pack.lzss_pack(text), text)
    ramp = bytes(range(256)) * 40 + bytes(5000)
    vectors["wrap"] = (pack.lzss_pack(ramp), ramp)  # references across the ring's wrap
    for name, (stored, expanded) in vectors.items():
        assert pack.lzss_expand(stored[8:], len(expanded)) == expanded, name
        write(d / (name + ".lzss"), stored)
        write(d / (name + ".out"), expanded)
    bad = {
        "truncated": lzss_header(100) + bytes([0xFF, 1, 2]),
        "reference_cut": lzss_header(100) + bytes([0x00, 0x12]),
        "size_zero": lzss_header(0) + bytes([0xFF, 1, 2, 3, 4, 5, 6, 7, 8]),
        "size_absurd": lzss_header(0xFFFFFFFF) + bytes([0x00] * 17),
        "header_only": lzss_header(4),
    }
    # The magic without the whole header: damaged LZSS data, never raw bytes.
    write(d / "short_header4.lzss", b"LZSS")
    write(d / "short_header6.lzss", b"LZSS\x05\x00")
    for name, stored in bad.items():
        write(d / ("bad_" + name + ".lzss"), stored)
    return vectors, bad


def lag_fixtures(d):
    entries = lag_entries()
    write(d / "kinds.lag", lag.build_lag(entries))
    for name, w, h, kind, raw in entries:
        write(d / "kinds" / (name.lower() + ".dds"), lag.dds_image(w, h, lag.to_bgra8(kind, w, h, raw)))
    red = bytes([0, 0, 255, 255]) * 4
    target = ("target", 2, 2, 1, red)
    # Skipping an entry whose size would wrap back must end the scan, not loop.
    write(d / "skip_wrap.lag", b"LAG\0\0\0\0\0" + lag.entry_bytes("first", 1, 1, 1, b"\0" * 4, data_size=0xFFFFFFE0)
          + lag.entry_bytes(*target))
    # A size past the end of the file ends the scan too: what follows the header is not read as the next entry.
    write(d / "skip_past_end.lag", b"LAG\0\0\0\0\0" + lag.entry_bytes("first", 1, 1, 1, b"", data_size=5000)
          + lag.entry_bytes(*target))
    write(d / "cut_header.lag", lag.build_lag([target])[:8 + 20])
    write(d / "name16.lag", lag.build_lag([("sixteen_chars_ab", 2, 2, 1, red), target]))
    write(d / "lower_magic.lag", lag.build_lag([target], header=b"lag\0junk"))
    write(d / "bad_magic.lag", lag.build_lag([target], header=b"LAX\0\0\0\0\0"))
    write(d / "too_wide.lag", b"LAG\0\0\0\0\0" + lag.entry_bytes("target", 70000, 1, 1, b"", data_size=0))
    write(d / "too_many.lag", b"LAG\0\0\0\0\0" + lag.entry_bytes("target", 8193, 8192, 5, b"", data_size=0))
    write(d / "raw_short.lag", b"LAG\0\0\0\0\0" + lag.entry_bytes("target", 2, 2, 1, red[:8]))
    write(d / "raw_data_cut.lag", lag.build_lag([target])[:-4])
    packed = lag.entry_bytes("target", 2, 2, 5, red)
    write(d / "packed_cut.lag", b"LAG\0\0\0\0\0" + packed[:32] + b"\x00")  # stream ends early
    write(d / "packed_size_lie.lag", b"LAG\0\0\0\0\0" + lag.entry_bytes("target", 64, 64, 5, red))
    write(d / "bad_kind.lag", b"LAG\0\0\0\0\0" + lag.entry_bytes("target", 2, 2, 8, red))


def bench_fixtures(d):
    names = ["bench/%04d/file%04d.dat" % (i % 37, i) for i in range(2000)]
    files = [(n, content_of(n)) for n in names]
    for n, data in files:
        write(d / "loose" / n, data)
    write(d / "bench.bin", pack.build_pack(files, None))


# --- seeds ---------------------------------------------------------------------------------------

def corpus(root, fixtures):
    for p in sorted((fixtures / "lzss").glob("*.lzss")):
        write(root / "lzss" / p.name, p.read_bytes())
    for p in sorted((fixtures / "pack").glob("*.bin")):
        write(root / "pack" / p.name, p.read_bytes())
    for p in sorted((fixtures / "lag").glob("*.lag")):
        write(root / "lag" / p.name, p.read_bytes())


def generate(out):
    sample(out / "sample")
    fixtures = out / "fixtures" / "file"
    pack_fixtures(fixtures / "pack")
    lzss_fixtures(fixtures / "lzss")
    lag_fixtures(fixtures / "lag")
    bench_fixtures(fixtures / "bench")
    corpus(out / "corpus", fixtures)
