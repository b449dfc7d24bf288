"""The boss Yorra's sheet (it replaces the labelled placeholder of gen_startup_images.py, so this module's name
sorts after it): a floating sorceress in a hooded violet robe whose hem fades into smoke, a staff with a
glowing eye in her front hand, drawn on a transparent ground over the placeholder's top strip.

img/dot/chara/yorra.png (512 x 512)
  floating   7 frames of 33 x 63 from (0, 0) facing right and 7 from (231, 0) facing left (the mirror image),
             drawn around (16, 31); over the frames the robe sways, the hem ripples and the staff's eye pulses
The rest of the sheet stays the placeholder.
"""
import math

from PIL import Image, ImageDraw

from gen_startup_images import images, placeholder, png
from kvtools import paint

W, H = 33, 63
FRAMES = 7
INK = (26, 18, 36, 255)
ROBE = (104, 62, 160, 255)
ROBE_DARK = (66, 36, 110, 255)
ROBE_LIGHT = (150, 108, 210, 255)
SKIN = (246, 222, 200, 255)
HAIR = (214, 230, 246, 255)
GOLD = (236, 196, 72, 255)
EYE = (255, 96, 140, 255)
WHITE = (255, 255, 255, 255)


def _sway(n):
    """The figure's sideways sway and the hem's phase for frame n."""
    t = 2 * math.pi * n / FRAMES
    return math.sin(t) * 1.2, t


def _hem(cx, y, half, t, depth=4):
    """The robe's lower edge: a rippling line of smoke tongues from right to left."""
    pts = []
    for k in range(9):
        u = k / 8
        x = cx + half - 2 * half * u
        y_k = y + depth * (0.5 + 0.5 * math.sin(t * 1.0 + u * 7.0)) + (2 if k % 2 == 0 else 0)
        pts.append((x, y_k))
    return pts


def frame(n):
    """One frame facing right, 33 x 63 on a transparent ground."""
    im = paint.new(W, H)
    d = ImageDraw.Draw(im)
    dx, t = _sway(n)
    cx = 15 + dx
    # Staff behind the front hand: a shaft with a ring and an eye that pulses.
    sx = cx + 11
    d.line((sx, 14, sx - 1, 54), fill=INK, width=3)
    d.line((sx, 14, sx - 1, 54), fill=GOLD, width=1)
    glow = 3 + (n % 3 == 1)
    d.ellipse((sx - glow - 1, 9 - glow, sx + glow + 1, 9 + glow), fill=INK)
    d.ellipse((sx - glow, 10 - glow, sx + glow, 8 + glow), fill=EYE)
    d.ellipse((sx - 1, 8, sx, 9), fill=WHITE)
    # Robe: a bell from the shoulders down to a rippling, smoky hem.
    body = [(cx - 5, 22), (cx + 6, 22), (cx + 10, 38), (cx + 12, 50)]
    body += _hem(cx, 50, 12, t)
    body += [(cx - 11, 50), (cx - 9, 38)]
    d.polygon(body, fill=ROBE, outline=INK)
    # A fold of shade down the back, a light edge down the front.
    d.polygon([(cx - 4, 24), (cx - 1, 24), (cx - 4, 50), (cx - 9, 50)], fill=ROBE_DARK)
    d.line((cx + 6, 25, cx + 10, 48), fill=ROBE_LIGHT, width=1)
    # Belt and a gold clasp.
    d.line((cx - 8, 33, cx + 9, 33), fill=INK, width=2)
    d.rectangle((cx, 32, cx + 2, 34), fill=GOLD)
    # Front arm reaching to the staff.
    d.line((cx + 3, 24, sx - 1, 30), fill=INK, width=4)
    d.line((cx + 3, 24, sx - 1, 30), fill=ROBE_LIGHT, width=2)
    d.ellipse((sx - 3, 28, sx + 1, 32), fill=SKIN, outline=INK)
    # Head in a pointed hood, hair spilling out of it, the face to the right.
    d.polygon([(cx - 8, 21), (cx - 6, 8), (cx - 2, 1), (cx + 1, 5), (cx + 8, 10), (cx + 8, 22)], fill=ROBE_DARK,
              outline=INK)
    d.ellipse((cx - 3, 9, cx + 6, 20), fill=SKIN, outline=INK)
    d.polygon([(cx - 5, 10), (cx + 1, 8), (cx - 1, 16), (cx - 6, 22)], fill=HAIR)
    d.point((cx + 3, 14), fill=INK)
    d.point((cx + 3, 13), fill=EYE)
    d.line((cx + 3, 17, cx + 4, 17), fill=(190, 90, 100, 255))
    # Wisps of smoke under the hem, drifting with the frame.
    for k in range(3):
        wx = cx - 8 + 8 * k + 2 * math.sin(t + k)
        wy = 57 + 2 * math.cos(t * 1.0 + k * 2.0)
        d.ellipse((wx - 2, wy - 1, wx + 2, wy + 2), fill=ROBE_LIGHT[:3] + (150,))
    return im


def yorra_sheet():
    """The placeholder with the two strips of frames painted over a cleared band."""
    names = [entry[0] for entry in images()]
    index = names.index("dot/chara/yorra.png")
    _, w, h, cell = images()[index]
    im = placeholder("dot/chara/yorra.png", w, h, cell, index).convert("RGBA")
    im.paste(paint.new(2 * FRAMES * W, H), (0, 0))
    for n in range(FRAMES):
        right = frame(n)
        im.alpha_composite(right, (n * W, 0))
        im.alpha_composite(right.transpose(Image.Transpose.FLIP_LEFT_RIGHT), (FRAMES * W + n * W, 0))
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "dot" / "chara"
    root.mkdir(parents=True, exist_ok=True)
    (root / "yorra.png").write_bytes(png(yorra_sheet()))
