"""Dialog-layer fixtures: a small TrueType font written table by table, so the tests know every number
in it (metrics, names in several encodings, which characters have glyphs).

fixtures/dialog/mini.ttf       the font
corpus/dialog_font/mini.ttf    seed of the font-reading fuzz target

The font: 1000 units per em, Windows ascent 900 and descent 300 (a 24-pixel cell is 20 pixels per em
with its baseline 18 pixels down), glyphs .notdef (box, 500 wide), space (empty, 250), 'A' (square,
600), U+590F (two squares, 1000) and U+2588 (a square 32 em wide, as only a broken font has).
Family names: "KvMini" (Macintosh Roman and Windows English), "ミニ小夏" (Macintosh Japanese,
Shift-JIS), "ミニ夏" (Windows Japanese, UTF-16) and "シフト名" (Windows Shift-JIS encoding, 16-bit
codes); full name "KvMini Regular".
"""
import pathlib
import struct

UNITS_PER_EM = 1000
WIN_ASCENT = 900
WIN_DESCENT = 300

# (character or None for .notdef, advance, list of squares (x0, y0, x1, y1))
GLYPHS = [
    (None, 500, [(50, 0, 450, 700)]),
    (0x20, 250, []),
    (0x41, 600, [(50, 0, 550, 700)]),
    (0x590F, 1000, [(50, -100, 450, 800), (550, -100, 950, 800)]),
    # U+2588: a square 32 em wide, far larger than any sane glyph.
    (0x2588, 1000, [(-16000, -16000, 16000, 16000)]),
]


def _checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def _glyph(squares):
    if not squares:
        return b""
    xs = [v for s in squares for v in (s[0], s[2])]
    ys = [v for s in squares for v in (s[1], s[3])]
    out = struct.pack(">hhhhh", len(squares), min(xs), min(ys), max(xs), max(ys))
    ends = [4 * i + 3 for i in range(len(squares))]
    out += struct.pack(">%dH" % len(ends), *ends)
    out += struct.pack(">H", 0)  # no instructions
    points = []
    for x0, y0, x1, y1 in squares:
        points += [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]  # clockwise: filled
    out += bytes([0x01] * len(points))  # on-curve, 16-bit deltas
    px = py = 0
    dx, dy = [], []
    for x, y in points:
        dx.append(x - px)
        dy.append(y - py)
        px, py = x, y
    out += struct.pack(">%dh" % len(dx), *dx) + struct.pack(">%dh" % len(dy), *dy)
    return out


def _cmap():
    chars = sorted((g[0], i) for i, g in enumerate(GLYPHS) if g[0] is not None)
    segments = [(c, c, (i - c) & 0xFFFF) for c, i in chars] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    search = 2 * (1 << (n.bit_length() - 1))
    sub = struct.pack(">HHHHHHH", 4, 0, 0, 2 * n, search, (n.bit_length() - 1), 2 * n - search)
    sub += struct.pack(">%dH" % n, *[s[1] for s in segments]) + b"\0\0"
    sub += struct.pack(">%dH" % n, *[s[0] for s in segments])
    sub += struct.pack(">%dH" % n, *[s[2] for s in segments])
    sub += struct.pack(">%dH" % n, *([0] * n))
    sub = struct.pack(">HH", 4, len(sub)) + sub[4:]
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def _wide_sjis(text):
    out = b""
    sjis = text.encode("cp932")
    i = 0
    while i < len(sjis):
        b = sjis[i]
        if 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC:
            out += sjis[i:i + 2]
            i += 2
        else:
            out += bytes([0, b])
            i += 1
    return out


def _name():
    records = [
        (1, 0, 0, 1, b"KvMini"),
        (1, 1, 11, 1, "ミニ小夏".encode("cp932")),
        (3, 1, 0x409, 1, "KvMini".encode("utf-16-be")),
        (3, 1, 0x409, 4, "KvMini Regular".encode("utf-16-be")),
        (3, 1, 0x411, 1, "ミニ夏".encode("utf-16-be")),
        (3, 2, 0x411, 1, _wide_sjis("シフト名")),
    ]
    records.sort(key=lambda r: r[:4])
    strings = b""
    head = struct.pack(">HHH", 0, len(records), 6 + 12 * len(records))
    for platform, encoding, language, name_id, data in records:
        head += struct.pack(">HHHHHH", platform, encoding, language, name_id, len(data), len(strings))
        strings += data
    return head + strings


def build_font():
    glyf = b""
    offsets = []
    for _, _, squares in GLYPHS:
        offsets.append(len(glyf))
        glyf += _glyph(squares)
        glyf += b"\0" * (-len(glyf) % 4)
    offsets.append(len(glyf))
    n = len(GLYPHS)
    tables = {
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UNITS_PER_EM,
                             0, 0, 0, -200, 1000, 800, 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 1000, 0, 0, 1000, 1, 0, 0,
                             0, 0, 0, 0, 0, n),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, n, 8, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0),
        b"OS/2": struct.pack(">HhHHH" + "h" * 10 + "h", 1, 600, 400, 5, 0,
                             *([0] * 10), 0) + bytes(10) + struct.pack(">IIII", 0, 0, 0, 0) + b"KV  "
        + struct.pack(">HHHhhhHHII", 0x40, 0x20, 0x590F, 800, -200, 0, WIN_ASCENT, WIN_DESCENT, 1, 0),
        # The left side bearing is the glyph's left edge: readers place outlines by it.
        b"hmtx": b"".join(struct.pack(">Hh", adv, min((q[0] for q in sq), default=0)) for _, adv, sq in GLYPHS),
        b"cmap": _cmap(),
        b"loca": struct.pack(">%dH" % len(offsets), *[o // 2 for o in offsets]),
        b"glyf": glyf,
        b"name": _name(),
        b"post": struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0),
    }
    tags = sorted(tables)
    count = len(tags)
    search = 16 * (1 << (count.bit_length() - 1))
    out = struct.pack(">IHHHH", 0x00010000, count, search, count.bit_length() - 1, 16 * count - search)
    offset = 12 + 16 * count
    body = b""
    for tag in tags:
        data = tables[tag]
        out += struct.pack(">4sIII", tag, _checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


def generate(out: pathlib.Path):
    font = build_font()
    for folder in (out / "fixtures" / "dialog", out / "corpus" / "dialog_font"):
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "mini.ttf").write_bytes(font)
