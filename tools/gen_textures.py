"""Fixtures of textures, surfaces and sheets, and the start-up image set of the texture benchmark.

fixtures/texture/program/         a program folder (slot 1 = data + data.bin, slot 0 = data2 + data2.bin):
  data/img/texture/quad300x200.png   four 150 x 100 quadrants: red, green, blue, white at alpha 128
  data/img/texture/key.png           4 x 4 white with magenta (FF00FF) on the diagonal, no alpha
  data/img/texture/ramp600x300.png   R = x mod 256, G = y mod 256, B = 100 * (x div 256) + 40 * (y div 256)
  data/img/texture/broken.png        a PNG cut in half
  data/img/texture/bad_pixels.png    quad300x200.png with one byte of its compressed pixels changed and the
                                     chunk's CRC made right again: only decoding finds the damage
  data/img/texture/tiles.lag         entry "tile": 4 x 4, four 8-bit channels (bytes 4p .. 4p+3 = p, 2p, 3p, 255)
  data2.bin                          PACK with img/texture/packed.png (16 x 16, solid 10, 20, 30)
fixtures/texture/startup/         about 90 PNG files of the sizes the game's scenes load at start-up,
                                  listed in list.txt (the texture-load benchmark's input)
corpus/texture/                   seeds of the texture fuzz target (small PNG and TGA files)
"""
import io
import struct
import zlib

from PIL import Image, ImageDraw

from kvtools import lag, pack


def _png(im, level=6):
    buf = io.BytesIO()
    im.save(buf, "PNG", compress_level=level)
    return buf.getvalue()


def _write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def quad300x200():
    im = Image.new("RGBA", (300, 200))
    d = ImageDraw.Draw(im)
    d.rectangle((0, 0, 149, 99), fill=(255, 0, 0, 255))
    d.rectangle((150, 0, 299, 99), fill=(0, 255, 0, 255))
    d.rectangle((0, 100, 149, 199), fill=(0, 0, 255, 255))
    d.rectangle((150, 100, 299, 199), fill=(255, 255, 255, 128))
    return _png(im)


def key4x4():
    im = Image.new("RGB", (4, 4), (255, 255, 255))
    for i in range(4):
        im.putpixel((i, i), (255, 0, 255))
    return _png(im)


def ramp600x300():
    w, h = 600, 300
    raw = bytearray()
    for y in range(h):
        for x in range(w):
            raw += bytes((x & 255, y & 255, 100 * (x // 256) + 40 * (y // 256)))
    return _png(Image.frombytes("RGB", (w, h), bytes(raw)))


def tiles_lag():
    pixels = b"".join(bytes((p, 2 * p, 3 * p, 255)) for p in range(16))
    return lag.build_lag([("tile", 4, 4, 1, pixels)])


def damaged_pixels(png):
    """Flips bits inside the first IDAT's deflate stream and recomputes that chunk's CRC."""
    data = bytearray(png)
    at = 8
    while at < len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        if data[at + 4:at + 8] == b"IDAT":
            body = at + 8
            for i in range(2, min(length, 40)):  # past the zlib header, into the compressed blocks
                data[body + i] ^= 0x5A
            crc = zlib.crc32(bytes(data[at + 4:body + length])) & 0xFFFFFFFF
            data[body + length:body + length + 4] = struct.pack(">I", crc)
            return bytes(data)
        at += length + 12
    raise ValueError("no IDAT")


def program(root):
    img = root / "data" / "img" / "texture"
    _write(img / "quad300x200.png", quad300x200())
    _write(img / "key.png", key4x4())
    _write(img / "ramp600x300.png", ramp600x300())
    good = quad300x200()
    _write(img / "broken.png", good[: len(good) // 2])
    _write(img / "bad_pixels.png", damaged_pixels(good))
    _write(img / "tiles.lag", tiles_lag())
    packed = _png(Image.new("RGB", (16, 16), (10, 20, 30)))
    _write(root / "data2.bin", pack.build_pack([("img/texture/packed.png", packed)]))


# --- the start-up image set -------------------------------------------------------------------------

# (name, width, height, count): the kinds of image the scenes load when the game starts.
STARTUP_KINDS = [
    ("chara", 512, 512, 16),   # four sheets for each of the four characters
    ("stage", 1024, 1024, 5),  # map chips, objects, front objects, enemies, particles
    ("system", 1024, 1024, 4),  # main, submenu, clear result, talk system
    ("effect", 512, 512, 4),
    ("boss", 512, 512, 10),
    ("screen", 1024, 576, 9),  # title, save, network, update screens
    ("menu", 1024, 576, 5),  # key config, wipe, stage select, character and world select
    ("world", 512, 512, 6),
    ("chipset", 512, 512, 6),
    ("bg", 1024, 576, 17),
    ("font", 256, 256, 8),  # glyph sheets
]


def startup_image(index, w, h):
    """A sprite-sheet-like picture: soft gradients under a grid of framed, labelled cells, some transparent."""
    base = Image.linear_gradient("L").resize((w, h))
    other = Image.radial_gradient("L").resize((w, h))
    blue = Image.new("L", (w, h), (index * 37) & 0xFF)
    alpha = Image.new("L", (w, h), 255)
    im = Image.merge("RGBA", (base, other, blue, alpha))
    d = ImageDraw.Draw(im)
    cell = 64
    for cy in range(0, h, cell):
        for cx in range(0, w, cell):
            k = (cx // cell * 7 + cy // cell * 13 + index) % 5
            if k == 0:
                d.rectangle((cx, cy, cx + cell - 1, cy + cell - 1), fill=(0, 0, 0, 0))
                continue
            colour = ((k * 53 + index * 11) & 0xFF, (k * 97) & 0xFF, (index * 29 + k * 31) & 0xFF, 255)
            d.rectangle((cx + 4, cy + 4, cx + cell - 5, cy + cell - 5), outline=colour, width=3)
            d.ellipse((cx + 16, cy + 16, cx + cell - 17, cy + cell - 17), fill=colour)
            d.text((cx + 6, cy + 6), "%d" % k, fill=(255, 255, 255, 255))
    return im


def startup(out):
    names = []
    index = 0
    for kind, w, h, count in STARTUP_KINDS:
        for i in range(count):
            name = "%s%02d.png" % (kind, i)
            _write(out / name, _png(startup_image(index, w, h), level=3))
            names.append(name)
            index += 1
    (out / "list.txt").write_text("".join(n + "\n" for n in names))


def corpus(out):
    _write(out / "quad.png", quad300x200())
    _write(out / "key.png", key4x4())
    rgba = Image.new("RGBA", (5, 3), (1, 2, 3, 4))
    buf = io.BytesIO()
    rgba.save(buf, "TGA", rle=True)
    _write(out / "rle.tga", buf.getvalue())


def generate(out):
    base = out / "fixtures" / "texture"
    program(base / "program")
    startup(base / "startup")
    corpus(out / "corpus" / "texture")
