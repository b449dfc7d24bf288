"""The small final boss's sheet, img/dot/chara/zot.png (1024 x 512; it replaces the 512 x 512 placeholder of
gen_startup_images.py, so this module's name sorts after it): a little horned sorcerer in a dark cloak with
bat wings and glowing eyes, drawn on a transparent ground over a placeholder of the larger size. Cells are
80 wide with the figure's centre at (40, 40); right-facing strips start at x 0, the mirrored left-facing
ones at x 480:

  hover   6 frames 80 x 60 at y 0: wings beating, bobbing
  move    4 frames 80 x 60 at y 60: leaning into the flight, wings swept back, the cloak streaming
  dive    2 frames 80 x 60 at y 120: stretched out head first to the right (the game turns it toward its
          target), wings folded
  shoot   2 frames 80 x 78 at y 238: both hands thrust forward round a crackling orb, a rune ring below
The big form's small sprite cuts the same cells.
"""
import math

from PIL import Image, ImageDraw

from gen_startup_images import images, placeholder, png
from kvtools import paint

S = 4  # drawn this many times larger, then scaled down: smooth edges, same bytes every run
WIDTH, HEIGHT = 1024, 512
LEFT_X = 480
INK = (18, 10, 28, 255)
CLOAK = (58, 30, 92, 255)
CLOAK_DARK = (36, 18, 60, 255)
LINING = (170, 30, 60, 255)
WING = (44, 26, 70, 255)
WING_SKIN = (92, 54, 120, 230)
FACE = (214, 206, 226, 255)
HORN = (236, 220, 170, 255)
EYE = (255, 226, 60, 255)
GLOW = (255, 120, 220, 255)
ORB = (250, 200, 255, 255)
ROWS = {"hover": (0, 6, 60), "move": (60, 4, 60), "dive": (120, 2, 60), "shoot": (238, 2, 78)}


def _p(pts):
    return [(x * S, y * S) for x, y in pts]


def _box(x0, y0, x1, y1):
    return (x0 * S, y0 * S, x1 * S, y1 * S)


def _wing(d, sx, sy, span, lift, side):
    """A bat wing from the shoulder (sx, sy): `span` across, its tip `lift` up, toward `side` (+1 / -1)."""
    tip = (sx + side * span, sy - lift)
    ribs = [(sx + side * span * 0.75, sy + 6 - lift * 0.3), (sx + side * span * 0.45, sy + 9 - lift * 0.1)]
    outline = [(sx, sy - 2), tip, ribs[0], (sx + side * span * 0.6, sy + 4), ribs[1], (sx + side * 3, sy + 8)]
    d.polygon(_p(outline), fill=WING_SKIN, outline=INK, width=S)
    for r in ribs:
        d.line(_p([(sx, sy - 1), r]), fill=WING, width=S)
    d.line(_p([(sx, sy - 2), tip]), fill=INK, width=2 * S)


def _cloak(d, cx, top, bottom, lean, flutter):
    """The cloak from the shoulders at (cx, top) down to `bottom`, its hem pushed back by `lean`."""
    hem = [(cx - 13 - lean + flutter, bottom), (cx - 6 - lean, bottom - 3), (cx + 1 - lean, bottom),
           (cx + 7 - lean, bottom - 3), (cx + 12 - lean - flutter, bottom)]
    d.polygon(_p([(cx - 6, top)] + hem[::-1][::-1] + [(cx + 6, top)]), fill=CLOAK, outline=INK, width=S)
    d.polygon(_p([(cx - 3, top + 3), (cx - 8 - lean, bottom - 2), (cx - 2 - lean, bottom - 4)]), fill=LINING)
    d.line(_p([(cx + 2, top + 2), (cx + 4 - lean, bottom - 4)]), fill=CLOAK_DARK, width=S)
    d.polygon(_p([(cx - 7, top - 1), (cx + 7, top - 1), (cx, top + 5)]), fill=LINING, outline=INK, width=S)  # collar


def _head(d, hx, hy, look):
    """Hood, horns, pale face and eyes at (hx, hy), looking `look` pixels to the right."""
    for side in (-1, 1):
        d.polygon(_p([(hx + 4 * side, hy - 6), (hx + 10 * side, hy - 15), (hx + 7 * side, hy - 5)]), fill=HORN,
                  outline=INK, width=S)
    d.ellipse(_box(hx - 9, hy - 8, hx + 9, hy + 9), fill=CLOAK_DARK, outline=INK, width=S)  # hood
    d.ellipse(_box(hx - 6 + look / 2, hy - 4, hx + 6 + look / 2, hy + 7), fill=FACE, outline=INK, width=S)
    for ex in (hx - 3 + look, hx + 2 + look):
        d.polygon(_p([(ex - 1.5, hy - 1), (ex + 2, hy), (ex - 1, hy + 2)]), fill=EYE, outline=INK)
    d.line(_p([(hx - 2 + look, hy + 5), (hx + 2 + look, hy + 4)]), fill=INK, width=S)  # a thin grin


def _claws(d, x, y, reach):
    d.line(_p([(x - reach, y - 1), (x, y)]), fill=CLOAK_DARK, width=3 * S)
    d.ellipse(_box(x - 2, y - 2, x + 2, y + 2), fill=FACE, outline=INK, width=S)


def _cell(h):
    im = Image.new("RGBA", (80 * S, h * S), (0, 0, 0, 0))
    return im, ImageDraw.Draw(im)


def _done(im):
    return im.resize((im.width // S, im.height // S), Image.Resampling.LANCZOS)


def hover(n):
    im, d = _cell(60)
    bob = 1.5 * math.sin(n * math.pi / 3)
    lift = (14, 9, 3, -3, 3, 9)[n]
    y = 26 + bob
    for side in (-1, 1):
        _wing(d, 40 + 4 * side, y - 4, 26, lift, side)
    _cloak(d, 40, y - 6, 57 + bob * 0.5, 0, (n % 3) - 1)
    _claws(d, 50, y + 6, 6)
    _head(d, 40, y - 14, 2)
    return _done(im)


def move(n):
    im, d = _cell(60)
    y = 28
    lift = (6, 2, -2, 2)[n]
    _wing(d, 36, y - 4, 24, lift - 6, -1)
    _wing(d, 42, y - 4, 14, lift, 1)
    _cloak(d, 41, y - 6, 56, 9, (n % 2) * 2 - 1)
    for k in range(3):  # speed streaks behind
        ly = 24 + 8 * k + n % 2
        d.line(_p([(3, ly), (10 + 3 * (k % 2), ly)]), fill=(230, 210, 255, 170), width=S)
    _claws(d, 55, y + 2, 9)
    _head(d, 45, y - 14, 4)
    return _done(im)


def dive(n):
    """Head first to the right, along the cell's middle line."""
    im, d = _cell(60)
    cy = 40
    flutter = 2 * (n % 2) - 1
    d.polygon(_p([(56, cy - 6), (56, cy + 6), (12, cy + 9 + flutter), (18, cy + 2), (6, cy - 1 - flutter),
                  (16, cy - 6)]), fill=CLOAK, outline=INK, width=S)
    d.polygon(_p([(52, cy - 2), (16, cy + 4 + flutter), (20, cy)]), fill=LINING)
    for side in (-1, 1):  # folded wings along the body
        d.polygon(_p([(52, cy + 4 * side), (26, cy + 12 * side), (36, cy + 6 * side)]), fill=WING_SKIN,
                  outline=INK, width=S)
    for k in range(4):  # rushing streaks
        ly = cy - 12 + 8 * k
        d.line(_p([(2 + 4 * ((k + n) % 2), ly), (12, ly)]), fill=(230, 210, 255, 170), width=S)
    # The head turned to lead the dive: horns swept back.
    hx = 63
    for side in (-1, 1):
        d.polygon(_p([(hx - 5, cy + 4 * side), (hx - 15, cy + 10 * side), (hx - 4, cy + 7 * side)]), fill=HORN,
                  outline=INK, width=S)
    d.ellipse(_box(hx - 9, cy - 9, hx + 8, cy + 9), fill=CLOAK_DARK, outline=INK, width=S)
    d.ellipse(_box(hx - 3, cy - 6, hx + 7, cy + 6), fill=FACE, outline=INK, width=S)
    for ey in (cy - 3, cy + 2):
        d.polygon(_p([(hx + 2, ey - 1), (hx + 5, ey), (hx + 2, ey + 1.5)]), fill=EYE, outline=INK)
    return _done(im)


def shoot(n):
    im, d = _cell(78)
    y = 26
    for side in (-1, 1):
        _wing(d, 40 + 4 * side, y - 4, 28, 16, side)
    # A ring of runes under its feet.
    d.ellipse(_box(16, 60, 64, 74), outline=GLOW, width=S)
    d.ellipse(_box(22, 63, 58, 71), outline=(255, 180, 240, 200), width=S)
    for k in range(8):
        a = 2 * math.pi * k / 8 + n * math.pi / 8
        rx, ry = 40 + 21 * math.cos(a), 67 + 6 * math.sin(a)
        d.rectangle(_box(rx - 1, ry - 1, rx + 1, ry + 1), fill=GLOW)
    _cloak(d, 40, y - 6, 58, -2, n * 2 - 1)
    _claws(d, 56, y + 2, 12)
    _claws(d, 56, y + 8, 12)
    r = 6 + 2 * n  # the orb swells
    d.ellipse(_box(63 - r, y + 5 - r, 63 + r, y + 5 + r), fill=(255, 140, 230, 150))
    d.ellipse(_box(63 - r / 2, y + 5 - r / 2, 63 + r / 2, y + 5 + r / 2), fill=ORB)
    for k in range(5):  # crackles
        a = 2 * math.pi * k / 5 + n
        d.line(_p([(63 + r * math.cos(a), y + 5 + r * math.sin(a)),
                   (63 + (r + 5) * math.cos(a + 0.3), y + 5 + (r + 5) * math.sin(a + 0.3))]), fill=GLOW, width=S)
    _head(d, 40, y - 14, 3)
    return _done(im)


def zot_sheet():
    names = [entry[0] for entry in images()]
    index = names.index("dot/chara/zot.png")
    _, _, _, cell = images()[index]
    im = placeholder("dot/chara/zot.png", WIDTH, HEIGHT, cell, index).convert("RGBA")
    clear = paint.new(1, 1)
    for pose, draw in (("hover", hover), ("move", move), ("dive", dive), ("shoot", shoot)):
        y, frames, _ = ROWS[pose]
        for n in range(frames):
            right = draw(n)
            left = right.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
            for x, picture in ((n * 80, right), (LEFT_X + n * 80, left)):
                im.paste(clear.resize(picture.size), (x, y))
                im.alpha_composite(picture, (x, y))
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "dot" / "chara"
    root.mkdir(parents=True, exist_ok=True)
    (root / "zot.png").write_bytes(png(zot_sheet()))
