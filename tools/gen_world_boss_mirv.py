"""The fairy bosses' sheet, img/dot/chara/mirv.png (512 x 512): gen_startup_images.py's placeholder (this module's
name sorts after it) with a small fairy painted over the cells the game cuts, each on a transparent ground.
Right-facing strips start at x 0, left-facing ones (the same figure mirrored) at x 198:

  hover   6 frames 33 x 53 at y 0, centre (16, 26): wings beating, bobbing gently
  fly     4 frames 40 x 53 at y 53, centre (20, 26): leaning into the flight, wings swept back
  hurt    2 frames 40 x 53 at y 106, centre (20, 33): thrown back, eyes shut tight, stars over her head
"""
import math

from PIL import ImageDraw

from gen_startup_images import images, placeholder, png
from gen_world_enemies import INK, WHITE, _cell, _mirror, _oval, _shade
from kvtools import paint

DRESS = (120, 200, 150)
HAIR = (250, 205, 90)
SKIN = (255, 224, 200)
WING = (200, 240, 255)
RIBBON = (235, 90, 110)
LEFT_X = 198
ROWS = {"hover": (0, 6, 33), "fly": (53, 4, 40), "hurt": (106, 2, 40)}


def _wings(d, cx, cy, spread, sweep):
    """Two wings behind the shoulders at (cx, cy); `spread` 0..1 opens them, `sweep` leans them back."""
    for rx, ry, turn, dy in ((9, 4.5, -40 - sweep, -4), (7, 3.5, 20 - sweep / 2, 3)):
        pts = _oval(cx - 6, cy + dy, rx, ry * spread + 1, turn)
        d.polygon(pts, fill=WING + (180,), outline=(90, 150, 200, 255))
        d.polygon(_oval(cx - 5, cy + dy, rx * 0.5, (ry * spread + 1) * 0.45, turn), fill=(255, 255, 255, 200))


def _head(d, hx, hy, hurt):
    d.ellipse((hx - 8, hy - 8, hx + 8, hy + 8), fill=HAIR + (255,), outline=INK)  # hair behind
    d.ellipse((hx - 6, hy - 5, hx + 7, hy + 8), fill=SKIN + (255,), outline=INK)
    d.chord((hx - 8, hy - 9, hx + 8, hy + 5), 180, 360, fill=HAIR + (255,), outline=INK)
    d.polygon([(hx - 8, hy - 2), (hx - 4, hy - 3), (hx - 7, hy + 9)], fill=HAIR + (255,), outline=INK)  # side lock
    d.polygon([(hx - 7, hy - 8), (hx - 12, hy - 12), (hx - 11, hy - 5)], fill=RIBBON + (255,), outline=INK)
    if hurt:
        for ex in (hx + 1, hx + 5):
            d.line([(ex - 1.5, hy), (ex + 1.5, hy + 3)], fill=INK)
            d.line([(ex + 1.5, hy), (ex - 1.5, hy + 3)], fill=INK)
        d.ellipse((hx + 2, hy + 5, hx + 5, hy + 7), fill=INK)  # an "o" of surprise
    else:
        d.ellipse((hx + 2, hy - 1, hx + 5, hy + 4), fill=INK)
        d.point((hx + 3, hy), fill=WHITE)
        d.ellipse((hx + 4, hy + 4, hx + 7, hy + 6), fill=(255, 150, 160, 200))
        d.arc((hx + 1, hy + 3, hx + 5, hy + 7), 30, 150, fill=INK)


def _body(d, bx, by, lean, legs):
    """Dress from the neck at (bx, by) down 18; `lean` shifts the hem back; `legs` spreads the feet."""
    d.polygon([(bx - 3, by), (bx + 3, by), (bx + 7 - lean, by + 17), (bx - 7 - lean, by + 17)],
              fill=DRESS + (255,), outline=INK)
    d.line([(bx - 6 - lean, by + 16), (bx + 6 - lean, by + 16)], fill=_shade(DRESS, 1.35), width=2)
    d.line([(bx, by + 2), (bx - lean // 2, by + 15)], fill=_shade(DRESS, 0.7))
    for fx in (-2 - legs, 2 + legs):
        d.line([(bx + fx / 2 - lean, by + 18), (bx + fx - lean * 1.4, by + 24)], fill=_shade(SKIN, 0.85), width=2)
        d.ellipse((bx + fx - lean * 1.4 - 2, by + 23, bx + fx - lean * 1.4 + 2, by + 26), fill=RIBBON + (255,),
                  outline=INK)


def hover(frame, w):
    im, d = _cell(w, 53)
    cx = w // 2
    bob = round(1.5 * math.sin(frame * math.pi / 3))
    spread = (1.0, 0.75, 0.4, 0.2, 0.4, 0.75)[frame]
    _wings(d, cx, 26 + bob, spread, 0)
    _body(d, cx, 24 + bob, 0, 1)
    d.line([(cx + 1, 27 + bob), (cx + 7, 31 + bob)], fill=_shade(SKIN, 0.9), width=2)  # an arm held out
    d.ellipse((cx + 6, 29 + bob, cx + 10, 33 + bob), fill=(255, 250, 200, 255), outline=INK)  # a glowing mote
    _head(d, cx, 14 + bob, False)
    return im


def fly(frame, w):
    im, d = _cell(w, 53)
    cx = w // 2 + 2
    spread = (0.9, 0.5, 0.2, 0.5)[frame]
    _wings(d, cx - 2, 26, spread, 25)
    _body(d, cx, 24, 5, 0)
    d.line([(cx + 1, 27), (cx + 9, 25)], fill=_shade(SKIN, 0.9), width=2)  # reaching ahead
    _head(d, cx + 2, 15, False)
    for k in range(3):  # speed lines behind
        y = 20 + 7 * k + frame % 2
        d.line([(2, y), (7 + 2 * (k % 2), y)], fill=(255, 255, 255, 170))
    return im


def hurt(frame, w):
    im, d = _cell(w, 53)
    cx = w // 2 - 1
    _wings(d, cx + 2, 30, 0.3, -20)
    _body(d, cx, 30, -4, 3)
    for ax in (-8, 8):  # arms thrown up
        d.line([(cx, 32), (cx + ax, 25)], fill=_shade(SKIN, 0.9), width=2)
    _head(d, cx - 2, 21, True)
    for k in range(3):  # stars circling over her head, turning a step each frame
        a = 2 * math.pi * k / 3 + frame * math.pi / 3
        sx, sy = cx + 10 * math.cos(a), 7 + 3 * math.sin(a)
        d.polygon(_oval(sx, sy, 2.5, 2.5, 45, 4), fill=(255, 230, 80, 255), outline=INK)
    return im


def mirv_sheet():
    names = [entry[0] for entry in images()]
    index = names.index("dot/chara/mirv.png")
    _, w, h, cell = images()[index]
    im = placeholder("dot/chara/mirv.png", w, h, cell, index).convert("RGBA")
    clear = paint.new(1, 1)
    for pose, draw in (("hover", hover), ("fly", fly), ("hurt", hurt)):
        y, frames, cw = ROWS[pose]
        for n in range(frames):
            right = draw(n, cw)
            for x, picture in ((n * cw, right), (LEFT_X + n * cw, _mirror(right))):
                im.paste(clear.resize(picture.size), (x, y))
                im.alpha_composite(picture, (x, y))
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "dot" / "chara"
    root.mkdir(parents=True, exist_ok=True)
    (root / "mirv.png").write_bytes(png(mirv_sheet()))
