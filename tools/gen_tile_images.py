"""The stage's tiles and backgrounds (they replace the labelled placeholders of gen_startup_images.py), painted
as ground, blocks and sky so a stage reads as a place. Sizes and cells are the placeholders' (CActMap's table):

img/dot/mapchip/<set>.png (800 x 200)   stage chips 1..59, chip c in cell ((c - 1) % 20, (c - 1) // 20) of
                                        40 x 40; chip 0 points at cell (7, 4), left empty
img/dot/mapchip.png (800 x 800)         common chips 60..399, chip c in cell (c % 20, c // 20)
img/bg/*.png (2048 x 1024, w5_2b 2048 x 2048)  backgrounds: *b far layers opaque, *m and *f nearer layers
                                        transparent above their hills

Stage chips by tens: 1..9 ground (odd: grassy top, even: earth below), 10..19 stone ledges, 20..29 bricks
(22 and 27, which nothing stands on, are bushes), 30..39 stone walls, 40..49 crates, 50..59 metal blocks.
Common chips: platforms and back chips of CActMap's lists drawn as planks and dim back walls, decorations as
plants, the rest as blocks.
"""
from PIL import Image, ImageDraw

from gen_startup_images import CHIPSETS, BACKGROUNDS, png

T = 40
INK = (30, 24, 20, 255)
# Each stage sheet's palette: (grass, earth, stone).
PALETTES = {
    "chipset_02": ((80, 180, 60), (150, 100, 60), (150, 150, 160)),
    "chipset_03": ((60, 150, 110), (110, 80, 60), (120, 130, 150)),
    "chippset_4w": ((235, 240, 250), (120, 140, 170), (170, 190, 215)),
    "chipset_14": ((200, 170, 80), (190, 140, 80), (180, 150, 110)),
    "chipset_17": ((110, 90, 160), (80, 60, 90), (110, 100, 130)),
    "chipset_18": ((220, 110, 50), (110, 50, 40), (130, 90, 80)),
}
COMMON = ((80, 180, 60), (150, 100, 60), (150, 150, 160))

PLATFORM = ((131, 134), (147, 149), (152, 152), (177, 179), (180, 191), (200, 208), (220, 228), (237, 239),
            (297, 299))
DECORATION = ((22, 22), (27, 27), (151, 151), (197, 199), (217, 219), (257, 259), (277, 279), (317, 319),
              (337, 339))
BACK = ((131, 134), (151, 152), (177, 179), (197, 199), (217, 219), (237, 239), (257, 259), (277, 279),
        (297, 299), (317, 319), (337, 339))


def _in(chip, ranges):
    return any(a <= chip <= b for a, b in ranges)


def _shade(c, k):
    return tuple(max(0, min(255, int(v * k))) for v in c) + (255,)


def ground_top(d, x, y, pal, variant):
    grass, earth, _ = pal
    d.rectangle((x, y, x + T - 1, y + T - 1), fill=_shade(earth, 1.0))
    d.rectangle((x, y, x + T - 1, y + 11), fill=_shade(grass, 1.0))
    for k in range(0, T, 8):  # the grass hangs over the earth in tufts
        d.polygon([(x + k, y + 11), (x + k + 8, y + 11), (x + k + 4, y + 16)], fill=_shade(grass, 1.0))
    d.line((x, y, x + T - 1, y), fill=_shade(grass, 1.3), width=2)
    for px, py in ((8 + variant * 3, 24), (26, 30), (17, 35)):
        d.ellipse((x + px, y + py, x + px + 3, y + py + 2), fill=_shade(earth, 0.7))


def ground_fill(d, x, y, pal, variant):
    _, earth, _ = pal
    d.rectangle((x, y, x + T - 1, y + T - 1), fill=_shade(earth, 0.9))
    for px, py in ((6, 8 + variant), (24, 4), (14, 22), (30, 28), (4, 33)):
        d.ellipse((x + px, y + py, x + px + 4, y + py + 3), fill=_shade(earth, 0.65))


def ledge(d, x, y, pal):
    _, _, stone = pal
    d.rectangle((x, y, x + T - 1, y + T - 1), fill=_shade(stone, 1.0), outline=INK)
    d.rectangle((x + 1, y + 1, x + T - 2, y + 5), fill=_shade(stone, 1.25))
    d.line((x + 1, y + T - 3, x + T - 2, y + T - 3), fill=_shade(stone, 0.7), width=2)
    d.line((x + 20, y + 6, x + 20, y + T - 4), fill=_shade(stone, 0.75))


def bricks(d, x, y, pal):
    _, earth, _ = pal
    base = tuple(min(255, int(v * 1.2)) for v in (190, 90, 50))
    d.rectangle((x, y, x + T - 1, y + T - 1), fill=(90, 50, 40, 255))
    for row in range(4):
        off = 0 if row % 2 == 0 else -10
        for col in range(3):
            bx = x + off + col * 20
            x0, x1 = max(x + 1, bx + 1), min(x + T - 2, bx + 18)
            if x1 > x0:
                d.rectangle((x0, y + row * 10 + 1, x1, y + row * 10 + 8), fill=base + (255,))
                d.line((x0, y + row * 10 + 1, x1, y + row * 10 + 1), fill=(240, 160, 120, 255))
    d.rectangle((x, y, x + T - 1, y + T - 1), outline=INK)


def wall(d, x, y, pal):
    _, _, stone = pal
    d.rectangle((x, y, x + T - 1, y + T - 1), fill=_shade(stone, 0.8))
    for bx, by, bw, bh in ((1, 1, 18, 12), (21, 1, 18, 12), (1, 15, 10, 11), (13, 15, 26, 11), (1, 28, 24, 11),
                           (27, 28, 12, 11)):
        d.rounded_rectangle((x + bx, y + by, x + bx + bw - 1, y + by + bh - 1), radius=3, fill=_shade(stone, 1.0),
                            outline=_shade(stone, 0.55))


def crate(d, x, y):
    d.rectangle((x, y, x + T - 1, y + T - 1), fill=(200, 140, 70, 255), outline=INK, width=2)
    d.rectangle((x + 4, y + 4, x + T - 5, y + T - 5), outline=(130, 80, 30, 255), width=2)
    d.line((x + 5, y + 5, x + T - 6, y + T - 6), fill=(130, 80, 30, 255), width=3)
    d.line((x + 4, y + 2, x + T - 5, y + 2), fill=(240, 190, 120, 255))


def metal(d, x, y):
    d.rectangle((x, y, x + T - 1, y + T - 1), fill=(150, 160, 175, 255), outline=INK, width=2)
    d.rectangle((x + 3, y + 3, x + T - 4, y + 8), fill=(200, 210, 225, 255))
    for px, py in ((6, 6), (31, 6), (6, 31), (31, 31)):
        d.ellipse((x + px, y + py, x + px + 3, y + py + 3), fill=(90, 95, 110, 255))


def bush(d, x, y, pal):
    grass = pal[0]
    for cx, cy, r in ((12, 30, 10), (28, 30, 10), (20, 22, 11)):
        d.ellipse((x + cx - r, y + cy - r, x + cx + r, y + cy + r), fill=_shade(grass, 0.85), outline=_shade(grass, 0.5))
    d.rectangle((x + 2, y + 36, x + 37, y + 39), fill=_shade(grass, 0.5))
    for fx, fy in ((14, 20), (25, 26)):
        d.ellipse((x + fx, y + fy, x + fx + 4, y + fy + 4), fill=(250, 230, 90, 255))


def plank(d, x, y):
    d.rectangle((x, y, x + T - 1, y + 11), fill=(180, 120, 60, 255), outline=INK)
    d.line((x + 1, y + 2, x + T - 2, y + 2), fill=(230, 170, 100, 255))
    d.line((x + 19, y + 1, x + 19, y + 10), fill=(120, 70, 30, 255))
    d.rectangle((x + 6, y + 12, x + 9, y + 20), fill=(120, 70, 30, 255))
    d.rectangle((x + 30, y + 12, x + 33, y + 20), fill=(120, 70, 30, 255))


def back_wall(d, x, y, pal):
    _, _, stone = pal
    d.rectangle((x, y, x + T - 1, y + T - 1), fill=_shade(stone, 0.5))
    d.line((x, y + 19, x + T - 1, y + 19), fill=_shade(stone, 0.38))
    d.line((x + 19, y, x + 19, y + 19), fill=_shade(stone, 0.38))
    d.line((x + 9, y + 20, x + 9, y + T - 1), fill=_shade(stone, 0.38))
    d.line((x + 29, y + 20, x + 29, y + T - 1), fill=_shade(stone, 0.38))


def stage_chip(d, chip, x, y, pal):
    tens, unit = divmod(chip, 10)
    if tens == 0:
        (ground_top if chip % 2 else ground_fill)(d, x, y, pal, unit % 3)
    elif tens == 1:
        ledge(d, x, y, pal)
    elif tens == 2:
        (bush if chip in (22, 27) else bricks)(d, x, y, pal)
    elif tens == 3:
        wall(d, x, y, pal)
    elif tens == 4:
        crate(d, x, y)
    else:
        metal(d, x, y)


def chipset(name):
    pal = PALETTES[name]
    im = Image.new("RGBA", (800, 200), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    for chip in range(1, 60):
        stage_chip(d, chip, (chip - 1) % 20 * T, (chip - 1) // 20 * T, pal)
    return im


def common_chip(d, chip, x, y):
    if _in(chip, DECORATION):
        bush(d, x, y, COMMON)
    elif _in(chip, PLATFORM) and not _in(chip, BACK):
        plank(d, x, y)
    elif _in(chip, BACK):
        back_wall(d, x, y, COMMON)
    elif chip < 60:
        stage_chip(d, chip, x, y, COMMON)
    else:
        (bricks, wall, ledge)[chip % 3](d, x, y, COMMON)


def mapchip():
    im = Image.new("RGBA", (800, 800), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    for chip in range(1, 400):
        common_chip(d, chip, chip % 20 * T, chip // 20 * T)
    return im


# Far layers: (sky top, sky bottom, hills); nearer layers: the hills' colour only.
SKIES = {
    "w1": ((110, 180, 240), (180, 225, 250), (100, 170, 90)),
    "w2": ((60, 110, 160), (120, 170, 200), (60, 120, 100)),
    "W3": ((230, 200, 140), (250, 230, 180), (200, 160, 90)),
    "w4": ((150, 190, 230), (225, 235, 250), (230, 240, 250)),
    "w5": ((40, 30, 70), (110, 60, 100), (70, 50, 80)),
    "so": ((90, 170, 250), (200, 230, 255), (240, 245, 255)),
    "ti": ((50, 40, 40), (90, 70, 60), (60, 45, 40)),
    "bg": ((240, 200, 200), (250, 235, 220), (200, 140, 150)),
}


def background(name, w, h):
    sky_top, sky_bottom, hills = SKIES[name[:2]]
    far = name.endswith("b") or name.startswith(("sora", "tika", "bg_"))
    im = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    if far:
        bands = 8
        for k in range(bands):
            c = tuple(sky_top[i] + (sky_bottom[i] - sky_top[i]) * k // (bands - 1) for i in range(3))
            d.rectangle((0, h * k // bands, w - 1, h * (k + 1) // bands - 1), fill=c + (255,))
        for cx, cy, r in ((300, 440, 40), (380, 425, 52), (1100, 500, 36), (1180, 490, 48), (1700, 410, 44)):
            d.ellipse((cx - 2 * r, h - 1024 + cy - r, cx + 2 * r, h - 1024 + cy + r), fill=(250, 252, 255, 255))
        base, step, colour = h - 250, 512, tuple(v * 3 // 4 for v in hills)
    else:
        base, step, colour = h - 190, 384, hills
    # Hills that repeat across the width, so the layer's ends meet when it wraps. At the foot of a stage the
    # screen shows the image's lowest 576 rows (CBgBase), the ground starting 80 rows above the bottom.
    for x in range(-step, w + step, step):
        d.ellipse((x, base, x + step * 2, base + step), fill=colour + (255,))
    d.rectangle((0, base + step // 2, w - 1, h - 1), fill=colour + (255,))
    return im


def generate(out):
    img = out / "sample" / "data" / "img"
    for name in CHIPSETS:
        (img / "dot" / "mapchip" / ("%s.png" % name)).write_bytes(png(chipset(name)))
    (img / "dot" / "mapchip.png").write_bytes(png(mapchip()))
    for name in BACKGROUNDS:
        h = 2048 if name == "w5_2b" else 1024
        (img / "bg" / ("%s.png" % name)).write_bytes(png(background(name, 2048, h)))
