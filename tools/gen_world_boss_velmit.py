"""The floating boss's sheet (it replaces the labelled placeholder of gen_startup_images.py, so this module's name
sorts after it): a girl in a long robe whose hem trails off into a wisp, drawn on a transparent ground over the
placeholder's cells. Cells are 40 x 65, centre (20, 33), facing right in the left half and left in the right
half (the same figure mirrored):

img/dot/chara/velmit.png (512 x 512)
  floating       6 frames from (0, 0) facing right and from (240, 0) facing left: the hem and the sleeves sway
  hurt           (0, 65) right, (240, 65) left: eyes shut, thrown back
  casting        (40, 65) right, (280, 65) left: the arms spread
Its minions cut the same cells, so one drawing serves both. Everything else keeps the placeholder.
"""
import math

from PIL import Image, ImageDraw

from gen_startup_images import images, placeholder, png
from kvtools import paint

S = 4  # drawn this many times larger, then scaled down: smooth edges, same bytes every run
W, H = 40, 65
INK = (40, 30, 60, 255)
ROBE = (226, 220, 255, 255)
ROBE_DARK = (170, 160, 225, 255)
SASH = (120, 90, 200, 255)
HAIR = (150, 175, 225, 255)
HAIR_DARK = (100, 120, 180, 255)
SKIN = (255, 232, 218, 255)
EYE = (90, 60, 170, 255)
CHEEK = (255, 170, 180, 255)


def _p(x, y):
    return (x * S, y * S)


def _poly(d, pts, fill, outline=INK, width=1):
    d.polygon([_p(x, y) for x, y in pts], fill=fill, outline=outline, width=width * S)


def _ellipse(d, cx, cy, rx, ry, fill, outline=INK, width=1):
    d.ellipse((S * (cx - rx), S * (cy - ry), S * (cx + rx), S * (cy + ry)), fill=fill, outline=outline, width=width * S)


def _line(d, pts, fill=INK, width=1):
    d.line([_p(x, y) for x, y in pts], fill=fill, width=max(1, int(width * S)))


def _robe(d, sway, lean):
    """The robe from the shoulders to a hem that narrows into a curling wisp; `sway` moves the wisp sideways."""
    top = 21 + lean * 0.3
    left = [(14 + lean, top), (10 + lean * 0.5, 36), (9, 46), (13 + sway * 0.4, 52)]
    wisp = [(17 + sway, 57), (20 + sway * 1.6, 62), (15 + sway * 2.0, 63.5), (22 + sway * 1.2, 60.5)]
    right = [(27 + sway * 0.4, 50), (31, 42), (29 + lean * 0.5, 32), (26 + lean, top)]
    _poly(d, left + wisp + right, ROBE)
    # Folds and the sash.
    _line(d, [(16 + lean * 0.6, 30), (15, 42), (17 + sway * 0.5, 52)], ROBE_DARK, 1.2)
    _line(d, [(22 + lean * 0.6, 31), (23, 44), (22 + sway * 0.6, 53)], ROBE_DARK, 1.2)
    _poly(d, [(12 + lean * 0.6, 30), (29 + lean * 0.6, 30), (29 + lean * 0.5, 33), (12 + lean * 0.5, 33)], SASH,
          outline=None)
    _poly(d, [(24 + lean * 0.5, 32), (27 + sway * 0.3, 39), (22 + sway * 0.3, 38)], SASH, outline=None)


def _sleeves(d, pose, swing):
    if pose == "cast":
        # Both arms out wide, palms open.
        _poly(d, [(15, 23), (4, 24), (2, 29), (14, 28)], ROBE)
        _poly(d, [(25, 23), (36, 21), (38, 26), (26, 28)], ROBE)
        _ellipse(d, 2.5, 26.5, 2, 2, SKIN)
        _ellipse(d, 37.5, 23.5, 2, 2, SKIN)
    elif pose == "hurt":
        _poly(d, [(15, 23), (9, 16), (11, 14), (18, 22)], ROBE)
        _poly(d, [(25, 23), (30, 14), (33, 16), (27, 25)], ROBE)
        _ellipse(d, 10, 13.5, 2, 2, SKIN)
        _ellipse(d, 32, 14, 2, 2, SKIN)
    else:
        # Held forward, the wide sleeves hanging and swaying a little.
        _poly(d, [(18, 23), (30, 27 + swing), (33, 32 + swing), (26, 33 + swing), (19, 29)], ROBE)
        _line(d, [(27, 28 + swing), (27.5, 32.5 + swing)], ROBE_DARK, 1)
        _ellipse(d, 32, 29.5 + swing, 2, 1.8, SKIN)


def _head(d, pose, bob):
    cx, cy = (19, 12 + bob) if pose == "hurt" else (21, 12 + bob)
    # Long hair behind the head, falling down the back.
    _poly(d, [(cx - 9, cy - 2), (cx - 11, cy + 10), (cx - 8, cy + 17), (cx - 3, cy + 12), (cx + 2, cy + 4)],
          HAIR_DARK)
    _ellipse(d, cx, cy, 8, 8, SKIN)
    # The fringe and a lock by the cheek.
    _poly(d, [(cx - 8, cy + 1), (cx - 8, cy - 6), (cx - 3, cy - 9), (cx + 4, cy - 9), (cx + 8, cy - 5),
              (cx + 8.5, cy - 1), (cx + 5, cy - 4), (cx + 3, cy - 1), (cx + 1, cy - 4), (cx - 2, cy - 1),
              (cx - 4, cy - 3)], HAIR)
    _poly(d, [(cx - 8, cy - 1), (cx - 9, cy + 7), (cx - 6, cy + 4)], HAIR)
    # A soft cap with a ribbon.
    _poly(d, [(cx - 7, cy - 7), (cx - 1, cy - 13), (cx + 6, cy - 11), (cx + 8, cy - 6), (cx, cy - 8)], ROBE)
    _ellipse(d, cx + 6, cy - 10, 2, 1.5, SASH, outline=None)
    if pose == "hurt":
        _line(d, [(cx - 1, cy + 1), (cx + 1, cy + 2), (cx - 1, cy + 3)], INK, 1)
        _line(d, [(cx + 5, cy + 1), (cx + 3, cy + 2), (cx + 5, cy + 3)], INK, 1)
        _ellipse(d, cx + 2, cy + 6, 1.2, 1.0, (120, 40, 60, 255), outline=None)
    else:
        for ex in (cx + 1, cx + 5):
            _ellipse(d, ex, cy + 2, 1.1, 1.8, EYE, outline=None)
            _ellipse(d, ex + 0.3, cy + 1.2, 0.45, 0.6, (255, 255, 255, 255), outline=None)
        _line(d, [(cx + 2, cy + 6), (cx + 4, cy + 6)], INK, 0.8)
    _ellipse(d, cx + 6.5, cy + 4.5, 1.2, 0.8, CHEEK, outline=None)
    _ellipse(d, cx - 1.5, cy + 4.5, 1.2, 0.8, CHEEK, outline=None)


def figure(pose, frame=0):
    """One 40 x 65 cell facing right."""
    big = paint.new(W * S, H * S)
    d = ImageDraw.Draw(big)
    t = 2 * math.pi * frame / 6
    sway = 2.5 * math.sin(t)
    bob = round(0.8 * math.sin(t + 0.8), 2)
    lean = -2 if pose == "hurt" else 0
    _robe(d, sway, lean)
    _head(d, pose, bob)
    _sleeves(d, pose, round(1.0 * math.sin(t + 1.6), 2))
    return big.resize((W, H), Image.Resampling.LANCZOS)


def _mirror(im):
    return im.transpose(Image.Transpose.FLIP_LEFT_RIGHT)


def sheet():
    """The placeholder with the figure's cells cleared and drawn."""
    name = "dot/chara/velmit.png"
    names = [entry[0] for entry in images()]
    index = names.index(name)
    _, w, h, cell = images()[index]
    im = placeholder(name, w, h, cell, index).convert("RGBA")
    im.paste(paint.new(480, 130), (0, 0))
    cells = [((40 * k, 0), figure("float", k)) for k in range(6)]
    cells += [((0, 65), figure("hurt")), ((40, 65), figure("cast"))]
    for (x, y), right in cells:
        im.alpha_composite(right, (x, y))
        im.alpha_composite(_mirror(right), (240 + x, y))
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "dot" / "chara"
    root.mkdir(parents=True, exist_ok=True)
    (root / "velmit.png").write_bytes(png(sheet()))
