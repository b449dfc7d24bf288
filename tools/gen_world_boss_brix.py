"""Brix's sprite sheet (it replaces the labelled placeholder of gen_startup_images.py, so this module's name sorts
after it): a small runner in a green cap, a red scarf, a yellow tunic and brown boots, drawn on transparent cells.

img/dot/chara/brix.png (512 x 512): frames 40 x 53, centre (20, 33), feet on the cell's bottom; each strip faces
right from x 0 and left (mirrored) from x 240, one frame a cell:
  y 0     standing       6 frames (breathing, a blink in the fourth)
  y 53    running        6 frames (a stride cycle)
  y 106   running away   3 frames (leaning forward, looking back, a bead of sweat)
The rest of the sheet stays the placeholder.
"""
import math

from PIL import Image, ImageDraw

from gen_startup_images import images, placeholder, png
from kvtools import paint

W, H = 40, 53
K = 4  # drawn at four times the size, then reduced: smooth edges
INK = (34, 26, 22, 255)
SKIN = (250, 214, 178, 255)
SKIN_SHADE = (222, 178, 140, 255)
CAP = (62, 150, 72, 255)
CAP_DARK = (38, 104, 48, 255)
HAIR = (214, 120, 44, 255)
SCARF = (214, 48, 52, 255)
TUNIC = (244, 196, 58, 255)
TUNIC_DARK = (196, 146, 30, 255)
BELT = (112, 70, 40, 255)
LEG = (80, 72, 110, 255)
BOOT = (120, 72, 38, 255)
WHITE = (255, 255, 255, 255)
SWEAT = (150, 205, 255, 255)
ROWS = (("stand", 0, 6), ("run", 53, 6), ("flee", 106, 3))


def _limb(d, a, b, width, fill):
    """A stroke from a to b (in drawing units), outlined, rounded at b; a lies under the body."""
    d.line([a, b], fill=INK, width=width + 2 * K)
    d.line([a, b], fill=fill, width=width)
    for r, f in ((width / 2 + K, INK), (width / 2, fill)):
        d.ellipse((b[0] - r, b[1] - r, b[0] + r, b[1] + r), fill=f)


def _leg(d, hip, angle, knee_bend):
    """A leg swung by `angle` degrees (0 straight down, positive forward), its boot at the end."""
    a = math.radians(angle)
    knee = (hip[0] + math.sin(a) * 7.5 * K, hip[1] + math.cos(a) * 7.5 * K)
    b = math.radians(angle - knee_bend)
    foot = (knee[0] + math.sin(b) * 7.5 * K, knee[1] + math.cos(b) * 7.5 * K)
    _limb(d, hip, knee, 5 * K, LEG)
    _limb(d, knee, foot, 5 * K, LEG)
    fx, fy = foot
    d.rounded_rectangle((fx - 3 * K, fy - 3 * K, fx + 6 * K, fy + 2 * K), radius=2 * K, fill=BOOT, outline=INK, width=K)


def _arm(d, shoulder, angle, fill=SKIN):
    a = math.radians(angle)
    hand = (shoulder[0] + math.sin(a) * 10 * K, shoulder[1] + math.cos(a) * 10 * K)
    _limb(d, shoulder, hand, 4 * K, fill)


def figure(pose, n):
    """One frame facing right, drawn at K times the cell size."""
    im = paint.new(W * K, H * K)
    d = ImageDraw.Draw(im)
    s = lambda *v: tuple(c * K for c in v)  # noqa: E731 (cell units to drawing units)
    lean, bob, look, blink, sweat = 0.0, 0.0, 1, False, False
    if pose == "stand":
        bob = (0, 0, 1, 1, 1, 0)[n]
        blink = n == 3
        legs, arms = ((-4, 0), (4, 0)), (-8, 8)
    elif pose == "run":
        swing = 38 * math.sin(2 * math.pi * n / 6)
        bob = (0, -1, -2, 0, -1, -2)[n]
        lean = 4
        legs, arms = ((swing, 40 if swing < 0 else 10), (-swing, 40 if swing > 0 else 10)), (-swing, swing)
    else:
        swing = 50 * math.sin(2 * math.pi * n / 3)
        bob = (-2, 0, -1)[n]
        lean, look, sweat = 7, -1, True
        legs, arms = ((swing, 45), (-swing, 45)), (150 + 20 * (n - 1), 200 - 20 * (n - 1))
    ox = lean * K  # the upper body leans forward (right)
    oy = bob * K
    hip = (20 * K, 36 * K + oy)
    # The back leg and arm first, then body, then the front ones.
    _leg(d, (hip[0] - 2 * K, hip[1]), legs[1][0], legs[1][1])
    _arm(d, (20 * K + ox - 3 * K, 28 * K + oy), arms[1], SKIN_SHADE)
    # Tunic with a belt, the scarf's tail flying behind.
    tail = 6 + (2 if pose != "stand" else 0) + (n % 2)
    d.polygon([s(17 + lean, 24), s(17 + lean - tail, 25 + (n % 2)), s(17 + lean - tail + 1, 28), s(18 + lean, 27)],
              fill=SCARF, outline=INK)
    body = [s(14 + lean, 25), s(26 + lean, 25), s(29, 39), s(11, 39)]
    body = [(x, y + oy) for x, y in body]
    d.polygon(body, fill=TUNIC, outline=INK, width=K)
    d.line([s(20 + lean / 2, 27), s(20, 38)], fill=TUNIC_DARK, width=K)
    d.rectangle((12 * K + lean * K / 2, 33 * K + oy, 28 * K + lean * K / 2, 35 * K + oy), fill=BELT)
    _leg(d, (hip[0] + 2 * K, hip[1]), legs[0][0], legs[0][1])
    _arm(d, (20 * K + ox + 3 * K, 28 * K + oy), arms[0])
    # Head: hair under a cap, a face with its eye (or a closed line) toward `look`.
    hx, hy = 20 * K + ox, 15 * K + oy
    d.ellipse((hx - 10 * K, hy - 10 * K, hx + 10 * K, hy + 10 * K), fill=HAIR, outline=INK, width=K)
    d.ellipse((hx - 8 * K + look * 2 * K, hy - 6 * K, hx + 8 * K + look * 2 * K, hy + 9 * K), fill=SKIN,
              outline=INK, width=K)
    d.chord((hx - 11 * K, hy - 13 * K, hx + 11 * K, hy + 5 * K), 180, 360, fill=CAP, outline=INK, width=K)
    d.rectangle((hx - 11 * K, hy - 5 * K, hx + 11 * K, hy - 3 * K), fill=CAP_DARK)
    peak = hx + look * 9 * K
    d.polygon([(peak, hy - 5 * K), (peak + look * 7 * K, hy - 3 * K), (peak, hy - 2 * K)], fill=CAP_DARK, outline=INK)
    ex, ey = hx + look * 5 * K, hy + 1 * K
    if blink:
        d.line([(ex - 2 * K, ey), (ex + 2 * K, ey)], fill=INK, width=K)
    else:
        d.ellipse((ex - 2 * K, ey - 3 * K, ex + 2 * K, ey + 3 * K), fill=WHITE, outline=INK, width=K)
        d.ellipse((ex + look * K - K, ey - 2 * K, ex + look * K + K, ey + 2 * K), fill=INK)
    mouth_x = hx + look * 4 * K
    if pose == "flee":
        d.ellipse((mouth_x - 2 * K, hy + 5 * K, mouth_x + 2 * K, hy + 8 * K), fill=INK)
    else:
        d.arc((mouth_x - 3 * K, hy + 3 * K, mouth_x + 2 * K, hy + 7 * K), 20, 160, fill=INK, width=K)
    d.ellipse((hx + look * 8 * K - 2 * K, hy + 3 * K, hx + look * 8 * K + 1 * K, hy + 5 * K), fill=(240, 150, 150, 255))
    if sweat:
        x, y = hx - 11 * K, hy - 8 * K + n * K
        d.polygon([(x, y - 3 * K), (x - 2 * K, y + K), (x + 2 * K, y + K)], fill=SWEAT)
        d.ellipse((x - 2 * K, y - K, x + 2 * K, y + 3 * K), fill=SWEAT)
    return im.resize((W, H), Image.Resampling.LANCZOS)


def brix_sheet():
    """The placeholder of gen_startup_images.py with the figures painted over it."""
    names = [entry[0] for entry in images()]
    index = names.index("dot/chara/brix.png")
    _, w, h, cell = images()[index]
    im = placeholder("dot/chara/brix.png", w, h, cell, index).convert("RGBA")
    clear = paint.new(W, H)
    for pose, y, count in ROWS:
        for n in range(count):
            right = figure(pose, n)
            for x, picture in ((n * W, right), (240 + n * W, right.transpose(Image.Transpose.FLIP_LEFT_RIGHT))):
                im.paste(clear, (x, y))
                im.alpha_composite(picture, (x, y))
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "dot" / "chara"
    root.mkdir(parents=True, exist_ok=True)
    (root / "brix.png").write_bytes(png(brix_sheet()))
