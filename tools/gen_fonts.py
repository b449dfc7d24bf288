"""Bitmap fonts: the game's LFD fonts rendered from a Debian CJK font, fixture fonts and fuzz seeds.

sample/data/font.lfd, font_rubi.lfd, font_message.lfd, font_network.lfd
                                the game's fonts; their sheets are sample/data/font/<name>_<n>.tga
                                (sheet names "font/<name>_<n>", loaded with the extension ".tga")
sample/data/Konatu.ttf          the in-memory font of the dialog layer: a copy of the installed font
fixtures/font/cells.lfd         a small font whose glyph cells are solid distinct colours (cells_<n>.tga)
fixtures/font/cp932_codes.bin   every CP932 character: u16 code, u16 code index (little-endian pairs)
fixtures/font/<name>.codes      the characters a sample font holds: u16 code, u16 glyph number
corpus/lfd/...                  seeds of the LFD fuzz target

Glyphs are laid out the way the engine's own sheet builder lays them out: cells of the glyph's black
box + 2 pixels by the font size + 2, filled row by row; the black box sits 1 pixel in, the line's top
1 pixel down. The font size is the cell height of the font (ascent + descent of its Windows metrics),
as for the platform fonts the sheets were first drawn from.
"""
import pathlib
import shutil
import struct

from PIL import Image, ImageDraw, ImageFont

FONT_CANDIDATES = [
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
]

# name -> font size in pixels (line height). font.lfd at 26 and font_rubi.lfd at 13 are the sizes the
# talk scenes register them under; the message and network sizes are ours.
SAMPLE_FONTS = [("font", 26), ("font_rubi", 13), ("font_message", 24), ("font_network", 20)]
SHEET_SIZE = 1024

CODE_MAP_ENTRIES = 12844
NO_INDEX = 0xFFFF


def code_index(code):
    """The engine's code index of a character code (byte, or lead * 256 + trail)."""
    if code <= 0x00FF:
        return code
    if 0x8041 <= code <= 0x9FFF:
        return code - 0x8041
    if 0xC082 <= code <= 0xEEFF:
        return code - 0xC082
    if 0xEF00 <= code <= 0xFC4E:
        return code - 0xCA23
    return NO_INDEX


def _is_private_use(ch):
    return 0xE000 <= ord(ch) <= 0xF8FF


def cp932_characters():
    """(code, unicode text) of every CP932 character, in code order; user-defined (private-use) ones
    included."""
    out = []
    for b in range(0x100):
        if (0x81 <= b <= 0x9F) or (0xE0 <= b <= 0xFC):
            continue
        try:
            out.append((b, bytes([b]).decode("cp932")))
        except UnicodeDecodeError:
            pass
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        for trail in range(0x40, 0xFD):
            if trail == 0x7F:
                continue
            try:
                out.append((lead << 8 | trail, bytes([lead, trail]).decode("cp932")))
            except UnicodeDecodeError:
                pass
    return out


def drawable_characters():
    """The characters a rendered font holds: printable, not private-use, not the space (the engine
    advances over it without a glyph)."""
    chars = []
    for code, ch in cp932_characters():
        if _is_private_use(ch) or not ch.isprintable() or code == 0x20:
            if code != 0x8140:  # the ideographic space is drawn as a (blank) glyph
                continue
        chars.append((code, ch))
    return chars


def _win_metrics(path):
    """(units per em, winAscent, winDescent) read from the font's tables."""
    data = pathlib.Path(path).read_bytes()
    count = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(count):
        tag, _, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag] = data[off:off + length]
    upem = struct.unpack(">H", tables[b"head"][18:20])[0]
    asc, desc = struct.unpack(">HH", tables[b"OS/2"][74:78])
    return upem, asc, desc


def find_font():
    for p in FONT_CANDIDATES:
        if pathlib.Path(p).exists():
            return p
    raise SystemExit("gen_fonts: no CJK font found (install fonts-ipafont-gothic)")


class SheetFont:
    """Glyph records, code map and sheet images of one font under construction."""

    def __init__(self, size, sheet_w, sheet_h):
        self.size = size
        self.sheet_w, self.sheet_h = sheet_w, sheet_h
        self.cell_h = size + 2
        self.sheets = []  # 'L' alpha images
        self.glyphs = []  # (sheet, a, cell width, c, left, top, right, bottom)
        self.codes = []   # code of each glyph
        self.code_map = [NO_INDEX] * CODE_MAP_ENTRIES
        self._new_sheet()

    def _new_sheet(self):
        if len(self.sheets) == 32:
            raise SystemExit("gen_fonts: 32 sheets are not enough")
        self.sheets.append(Image.new("L", (self.sheet_w, self.sheet_h), 0))
        self.row, self.fill = 0, 0

    def place(self, code, a, cell_w, c):
        """Reserves a cell for a glyph; returns (sheet index, cell left, cell top)."""
        index = code_index(code)
        assert index != NO_INDEX and self.code_map[index] == NO_INDEX, hex(code)
        while self.fill + cell_w >= self.sheet_w:
            self.row += 1
            self.fill = 0
            if (self.row + 1) * self.cell_h > self.sheet_h:
                self._new_sheet()
        left, top = self.fill, self.row * self.cell_h
        sheet = len(self.sheets) - 1
        self.code_map[index] = len(self.glyphs)
        self.glyphs.append((sheet, a, cell_w, c, left, top, left + cell_w, top + self.cell_h))
        self.codes.append(code)
        self.fill += cell_w
        return sheet, left, top

    def lfd_bytes(self, sheet_names):
        out = bytearray(b"LFD\0")
        out += struct.pack("<BBHHH", self.size, len(sheet_names), self.sheet_w, self.sheet_h, len(self.glyphs))
        out += struct.pack("<%dH" % CODE_MAP_ENTRIES, *self.code_map)
        for name in sheet_names:
            raw = name.encode("ascii")
            assert len(raw) < 32
            out += raw + b"\0" * (32 - len(raw))
        for sheet, a, w, c, l, t, r, b in self.glyphs:
            out += struct.pack("<BbBbHHHH", sheet, a, w, c, l, t, r, b)
        return bytes(out)


def render_font(path, size, chars):
    """A SheetFont of `chars` at line height `size`, drawn white with anti-aliased alpha."""
    upem, win_asc, win_desc = _win_metrics(path)
    ppem = max(1, round(size * upem / (win_asc + win_desc)))
    ascent = round(win_asc * ppem / upem)
    font = ImageFont.truetype(path, ppem)
    sf = SheetFont(size, SHEET_SIZE, SHEET_SIZE)
    for code, ch in chars:
        mask, (ox, oy) = font.getmask2(ch, mode="L", anchor="ls")
        advance = round(font.getlength(ch))
        box = mask.getbbox()
        if not box:
            sf.place(code, 0, 1 + 2, advance - 1)
            continue
        a, b = ox + box[0], box[2] - box[0]
        sheet, left, top = sf.place(code, a, b + 2, advance - a - b)
        # Through a cell-sized image, so ink beyond the line (rare accents) is cut at the cell's edge.
        cell = Image.new("L", (b + 2, sf.cell_h), 0)
        cell.paste(Image.Image()._new(mask).crop(box), (1, 1 + ascent + oy + box[1]))
        sf.sheets[sheet].paste(cell, (left, top))
    return sf


def save_sheets(sf, folder, stem, colour_of=None):
    """Writes each sheet as an RLE TGA of white glyphs with alpha; returns the sheet names."""
    names = []
    folder.mkdir(parents=True, exist_ok=True)
    for i, alpha in enumerate(sf.sheets):
        white = Image.new("L", alpha.size, 255)
        Image.merge("RGBA", (white, white, white, alpha)).save(folder / f"{stem}_{i}.tga", "TGA",
                                                               compression="tga_rle")
        names.append(f"font/{stem}_{i}")
    return names


def write_codes(path, sf):
    path.write_bytes(b"".join(struct.pack("<HH", code, n) for n, code in enumerate(sf.codes)))


# --- Fixture: a font whose cells are solid colours, for tests that check where each glyph lands.
# (code, sheet, left bearing, cell width, right bearing, left, top, right, bottom, ARGB colour)
CELL_GLYPHS = [
    (0x41, 0, 1, 14, 0, 0, 0, 14, 28, 0xFFFF0000),      # 'A'
    (0x42, 0, 2, 15, -1, 14, 0, 29, 28, 0xFF00FF00),    # 'B'
    (0xB1, 0, 0, 13, 0, 29, 0, 42, 28, 0xFF0000FF),     # half-width katakana a
    (0x57, 0, 0, 200, 0, 50, 30, 250, 58, 0xFFFFFF00),  # 'W': a cell wider than 127
    (0x82A0, 1, 0, 26, 0, 0, 0, 26, 28, 0xFFFF00FF),    # hiragana a
    (0x8ABF, 1, -1, 28, -1, 26, 0, 54, 28, 0xFF00FFFF),  # a kanji
    (0xFC4B, 1, 0, 26, 0, 54, 0, 80, 28, 0xFF808080),   # the highest code index (12,840)
]


def cells_font():
    """(lfd bytes, [sheet images]) of the colour-cell fixture: size 26, two 256 x 64 sheets."""
    sheets = [Image.new("RGBA", (256, 64), (0, 0, 0, 0)) for _ in range(2)]
    code_map = [NO_INDEX] * CODE_MAP_ENTRIES
    records = b""
    for n, (code, sheet, a, w, c, l, t, r, b, argb) in enumerate(CELL_GLYPHS):
        code_map[code_index(code)] = n
        records += struct.pack("<BbBbHHHH", sheet, a, w, c, l, t, r, b)
        colour = ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24)
        ImageDraw.Draw(sheets[sheet]).rectangle((l, t, r - 1, b - 1), fill=colour)
    out = bytearray(b"LFD\0") + struct.pack("<BBHHH", 26, 2, 256, 64, len(CELL_GLYPHS))
    out += struct.pack("<%dH" % CODE_MAP_ENTRIES, *code_map)
    for i in range(2):
        out += f"cells_{i}".encode().ljust(32, b"\0")
    out += records
    return bytes(out), sheets


def generate(out):
    path = find_font()
    data = out / "sample" / "data"
    fixtures = out / "fixtures" / "font"
    corpus = out / "corpus" / "lfd"
    for d in (data / "font", fixtures, corpus):
        d.mkdir(parents=True, exist_ok=True)

    chars = drawable_characters()
    for stem, size in SAMPLE_FONTS:
        sf = render_font(path, size, chars)
        names = save_sheets(sf, data / "font", stem)
        (data / f"{stem}.lfd").write_bytes(sf.lfd_bytes(names))
        write_codes(fixtures / f"{stem}.codes", sf)
    shutil.copyfile(path, data / "Konatu.ttf")

    (fixtures / "cp932_codes.bin").write_bytes(
        b"".join(struct.pack("<HH", code, code_index(code)) for code, ch in cp932_characters()
                 if not _is_private_use(ch)))

    lfd, sheets = cells_font()
    (fixtures / "cells.lfd").write_bytes(lfd)
    for i, im in enumerate(sheets):
        im.save(fixtures / f"cells_{i}.tga", "TGA", compression="tga_rle")

    # Seeds: the fixture, a small real font, and near misses of the checks.
    (corpus / "cells.lfd").write_bytes(lfd)
    small = render_font(path, 13, [(c, ch) for c, ch in chars if c < 0x100 or 0x82A0 <= c <= 0x82F1])
    (corpus / "small.lfd").write_bytes(small.lfd_bytes([f"s{i}" for i in range(len(small.sheets))]))
    bad_sheet = bytearray(lfd)
    bad_sheet[5] = 33
    (corpus / "sheets33.lfd").write_bytes(bytes(bad_sheet))
    (corpus / "truncated.lfd").write_bytes(lfd[:-5])
    (corpus / "header.lfd").write_bytes(lfd[:12])
