"""The enemies' pictures (they replace the labelled placeholders of gen_startup_images.py, so this module's name
sorts after it), drawn as sprites on a transparent sheet. Cells are (x, y, width, height); a strip's frames
follow to the right, one width apart; a pair is the same figure facing right and facing left:

img/dot/enemy.png (1024 x 1024)
  fuzzballs      rows of 40 x 39 at y 161 (plain), 201 (blown), 241 (green shell), 281 (blue), 321 (black):
                 walking right 4 frames from x 360, left 4 from x 200; centre (20, 20), feet on the cell's
                 bottom. The big ones cut the same frames 40 x 40 and draw them twice the size; the bosses'
                 default table cuts them from y 160
  spring fuzzball (520, 161, 80, 79), centre (40, 40), no facing (its halo is an effect)
  wisps          (200 | 240 | 280, 400, 40, 40), blue, green, violet flame; centre (20, 20)
  rabbits        walking, 3 frames 48 x 48 from x 640, centre (24, 28), feet on the bottom: rows y 48 / 0
                 (plain, right / left), 144 / 96 (yellow), 240 / 192 (blue), 336 / 288 (black), 432 / 384 (red)
  hopping rabbits 40 x 56, centre (20, 28): rising left (832), falling left (872), rising right (912), falling
                 right (952); rows y 0 (plain), 56 (yellow), 112 (blue), 168 (black), 224 (red)
  fairies        48 x 48, 4 wing-beat frames from x 0, centre (24, 24): rows y 304 / 256 (plain, right / left),
                 400 / 352 (blue), 496 / 448 (green), 592 / 544 (black), 688 / 640 (the undead one)
  big fairies    80 x 80, 4 frames, right from x 520, left from x 200, centre (40, 40): rows y 560 (plain),
                 640 (green), 720 (red), 800 (black)
  plombix        (120, 0) looking right, (200, 0) looking left, 80 x 80, drawn from (20, 40): the weight fills
                 x 16..64, y 24..79 of its cell (its box is x 15..65, y 20..80), its thread runs up to the top
img/dot/zot_thun.png (1638 x 717)
  bolt           3 frames 546 x 717 from (0, 0), the bolt down each frame's middle; drawn additively, squeezed
                 to 10 wide as the warning line and at full size as the strike
img/dot/chara/quobble.png (1024 x 512): gen_startup_images.py's placeholder with these painted over it
  quobble        standing, 6 frames 40 x 65 facing right from (0, 0), left from (240, 0); centre (20, 33)
  pendulums      small (953, 320, 71, 56), centre (35, 28); big (851, 376, 172, 136), centre (86, 68). Both lie
                 on their side, the chain to the left: the game turns the small one a quarter less than its
                 orbit, so the chain points at the orbit's middle, and the big one a quarter, so it hangs
The iron balls and the bottle are on img/dot/object.png (gen_world_objects.py).
"""
import math
import random

from PIL import Image, ImageDraw

from gen_startup_images import images, placeholder, png
from kvtools import paint

INK = (30, 24, 20, 255)
WHITE = (255, 255, 255, 255)


def _shade(c, k, a=255):
    return tuple(max(0, min(255, int(v * k))) for v in c[:3]) + (a,)


def _cell(w, h):
    im = paint.new(w, h)
    return im, ImageDraw.Draw(im)


def _mirror(im):
    return im.transpose(Image.Transpose.FLIP_LEFT_RIGHT)


def _oval(cx, cy, rx, ry, turn=0.0, n=20):
    """An ellipse as a polygon, turned by `turn` degrees (clockwise on screen)."""
    a = math.radians(turn)
    ca, sa = math.cos(a), math.sin(a)
    pts = []
    for k in range(n):
        t = 2 * math.pi * k / n
        x, y = rx * math.cos(t), ry * math.sin(t)
        pts.append((cx + x * ca - y * sa, cy + x * sa + y * ca))
    return pts


class Pen:
    """Draws in a figure's own units, scaled about a fixed point, so one figure serves two sizes."""

    def __init__(self, d, s=1.0, base=(0, 0), at=(0, 0)):
        self.d, self.s, self.base, self.at = d, s, base, at

    def p(self, x, y):
        return (self.at[0] + (x - self.base[0]) * self.s, self.at[1] + (y - self.base[1]) * self.s)

    def box(self, x0, y0, x1, y1):
        a, b = self.p(x0, y0), self.p(x1, y1)
        return (a[0], a[1], b[0], b[1])

    def ellipse(self, x0, y0, x1, y1, **kw):
        self.d.ellipse(self.box(x0, y0, x1, y1), **kw)

    def chord(self, x0, y0, x1, y1, a0, a1, **kw):
        self.d.chord(self.box(x0, y0, x1, y1), a0, a1, **kw)

    def arc(self, x0, y0, x1, y1, a0, a1, **kw):
        self.d.arc(self.box(x0, y0, x1, y1), a0, a1, **kw)

    def polygon(self, pts, **kw):
        self.d.polygon([self.p(x, y) for x, y in pts], **kw)

    def line(self, pts, width=1, **kw):
        self.d.line([self.p(x, y) for x, y in pts], width=max(1, round(width * self.s)), **kw)


def _eye(pen, cx, cy, rx, ry, look):
    """An eye with its pupil toward `look` (-1 left, 1 right) and a glint."""
    pen.ellipse(cx - rx, cy - ry, cx + rx, cy + ry, fill=WHITE, outline=INK)
    px = cx + look * rx * 0.35
    pr, pry = rx * 0.55, ry * 0.6
    pen.ellipse(px - pr, cy - pry + 0.5, px + pr, cy + pry + 0.5, fill=INK)
    pen.ellipse(px - pr * 0.2 - 0.5, cy - pry + 0.5, px + pr * 0.2 + 0.5, cy - pry + 1.5, fill=WHITE)


# Fuzzballs: balls of fluff on two stubby feet, eyes on the side they walk to.

FUZZ = {
    "plain": (225, 150, 70),
    "blown": (240, 150, 195),
    "green": (110, 190, 80),
    "blue": (90, 145, 235),
    "black": (62, 58, 74),
}
FUZZ_ROWS = (("plain", 161), ("blown", 201), ("green", 241), ("blue", 281), ("black", 321))


def _fluff(cx, cy, r, bumps, depth, spiky=False):
    pts = []
    n = bumps * 2
    for k in range(n):
        a = -math.pi / 2 + 2 * math.pi * k / n
        rr = r + (depth if k % 2 == 0 else -depth * (1.6 if spiky else 0.5))
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return pts


def fuzz_figure(pen, kind, frame):
    """A fuzzball in a 40 x 39 frame's units, centre (20, 20), facing right."""
    c = FUZZ[kind]
    bob = (0, -1, 0, -1)[frame]
    # One foot steps forward while the other pushes back; the body rises as they pass.
    step = (-2, 0, 2, 0)[frame]
    lift = ((0, 0), (1, 0), (0, 0), (0, 1))[frame]
    foot = _shade(c, 0.55)
    for fx, up in ((14 - step, lift[0]), (26 + step, lift[1])):
        pen.ellipse(fx - 4.5, 33 - up, fx + 4.5, 38 - up, fill=foot, outline=INK)
    black = kind == "black"
    cx, cy = 20, (22 if black else 19) + bob
    r = 12.5 if black else 14.5
    pen.polygon(_fluff(cx, cy, r, 11, 2.5 if black else 1.8, spiky=black), fill=_shade(c, 1.0),
                outline=INK)
    # Softer fluff inside the outline, lighter toward the top-left.
    pen.polygon(_fluff(cx - 1.5, cy - 2, r - 5, 7, 1.0), fill=_shade(c, 1.18))
    pen.arc(cx - r + 3, cy - r + 3, cx + r - 3, cy + r - 3, 200, 250, fill=_shade(c, 1.5, 255), width=2)
    if kind == "green":
        # A hard shell over the back: stomped, the game turns the ball over onto it.
        pen.chord(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, 185, 355, fill=(60, 120, 50, 255), outline=INK)
        pen.line([(cx - 7, cy - 13), (cx - 4, cy - 6), (cx + 4, cy - 6), (cx + 7, cy - 13)], fill=(150, 210, 110, 255))
        pen.line([(cx - 4, cy - 6), (cx - 11, cy - 4)], fill=(150, 210, 110, 255))
        pen.line([(cx + 4, cy - 6), (cx + 11, cy - 4)], fill=(150, 210, 110, 255))
    elif kind == "blown":
        # A tuft blown back by the wind it walks against.
        pen.line([(cx, cy - r), (cx - 5, cy - r - 3)], fill=INK, width=2)
        pen.line([(cx + 3, cy - r), (cx - 1, cy - r - 4)], fill=INK, width=2)
    elif not black:
        pen.line([(cx + 1, cy - r + 1), (cx + 2, cy - r - 3), (cx + 5, cy - r - 3)], fill=INK, width=1)
    ey = cy + (2 if kind == "green" else 0)
    if black:
        # Angry slits and a frown: it cannot be stomped.
        for ex, slant in ((cx + 1, 1), (cx + 8, -1)):
            pen.ellipse(ex - 2, ey - 2, ex + 2, ey + 2, fill=(255, 220, 60, 255), outline=INK)
            pen.line([(ex - 3, ey - 3 - slant), (ex + 3, ey - 3 + slant)], fill=INK)
        pen.arc(cx + 1, ey + 4, cx + 9, ey + 9, 200, 340, fill=INK)
        return
    _eye(pen, cx + 3, ey - 1, 2.5, 3.5, 1)
    _eye(pen, cx + 9.5, ey - 1, 2.5, 3.5, 1)
    pen.arc(cx + 2, ey + 2, cx + 11, ey + 8, 20, 160, fill=INK)
    pen.ellipse(cx - 1, ey + 2, cx + 2, ey + 4, fill=(255, 140, 150, 190))


def fuzzball(kind, frame):
    im, d = _cell(40, 39)
    fuzz_figure(Pen(d), kind, frame)
    return im


def spring_fuzzball():
    """A big fuzzball with springy curls, looking ahead; centre (40, 40)."""
    im, d = _cell(80, 79)
    pen = Pen(d, 2.0, (20, 20), (40, 40))
    c = (185, 120, 225)
    pen.polygon(_fluff(20, 20, 16.5, 12, 1.3), fill=_shade(c, 1.0), outline=INK)
    pen.polygon(_fluff(19, 18, 11.5, 8, 0.8), fill=_shade(c, 1.15))
    pen.arc(6, 6, 34, 34, 200, 250, fill=_shade(c, 1.5), width=1)
    # Coiled curls all round: the spring that flings players away.
    for a in range(0, 360, 60):
        x = 20 + 12.5 * math.cos(math.radians(a + 30))
        y = 20 + 12.5 * math.sin(math.radians(a + 30))
        pen.arc(x - 2.5, y - 2.5, x + 2.5, y + 2.5, 0, 300, fill=_shade(c, 0.6), width=1)
    _eye(pen, 15, 17, 3, 4, 0)
    _eye(pen, 25, 17, 3, 4, 0)
    pen.chord(15, 19, 25, 27, 10, 170, fill=(120, 30, 60, 255), outline=INK)
    pen.ellipse(9, 21, 13, 24, fill=(250, 150, 190, 255))
    pen.ellipse(27, 21, 31, 24, fill=(250, 150, 190, 255))
    return im


# Will-o'-wisps: a flame with a face, its tip flickering up.

WISPS = ((90, 160, 255), (110, 230, 140), (200, 110, 255))


def _flame(cx, base, r, tip, sway, licks=0.0):
    """The outline of a flame: a round bottom of radius r about (cx, base), a point at height tip, and its sides
    rippling by `licks` so it reads as fire."""
    pts = []
    for k in range(13):  # the bottom half, right to left
        a = math.pi * k / 12
        pts.append((cx + r * math.cos(a), base + r * math.sin(a)))
    n = 12
    for k in range(1, n):  # the left side up to the tip
        u = k / n
        ripple = licks * math.sin(u * math.pi * 3) * u
        pts.append((cx - r * (1 - u) ** 0.9 + sway * u * u - ripple, base - (base - tip) * u))
    pts.append((cx + sway, tip))
    for k in range(n - 1, 0, -1):
        u = k / n
        ripple = licks * math.sin(u * math.pi * 3 + 1.5) * u
        pts.append((cx + r * (1 - u) ** 1.2 + sway * u * u + ripple, base - (base - tip) * u))
    return pts


def wisp(colour):
    im, d = _cell(40, 40)
    halo = paint.new(40, 40)
    ImageDraw.Draw(halo).polygon(_flame(20, 25, 14, 0, -5, 2.0), fill=colour + (90,))
    im.alpha_composite(halo)
    d.polygon(_flame(20, 25, 11, 2, -5, 2.5), fill=_shade(colour, 1.0), outline=INK)
    d.polygon(_flame(20, 27, 7, 9, -3, 1.5), fill=tuple(min(255, v + 110) for v in colour) + (255,))
    # Sparks shed from the tip.
    for x, y in ((30, 8), (9, 13), (27, 2)):
        d.rectangle((x, y, x + 1, y + 1), fill=tuple(min(255, v + 80) for v in colour) + (255,))
    pen = Pen(d)
    _eye(pen, 16, 25, 2.5, 3.5, 0)
    _eye(pen, 24, 25, 2.5, 3.5, 0)
    d.arc((17, 27, 23, 32), 20, 160, fill=INK)
    return im


# Rabbits: long ears, a round tail, eyes on the side they walk to.

RABBITS = (
    ((245, 240, 232), (240, 150, 165)),  # plain
    ((250, 210, 60), (250, 160, 90)),  # yellow
    ((95, 150, 235), (190, 210, 255)),  # blue
    ((70, 66, 82), (170, 120, 150)),  # black
    ((225, 70, 60), (255, 170, 150)),  # red
)
WALK_ROWS = ((48, 0), (144, 96), (240, 192), (336, 288), (432, 384))
HOP_ROWS = (0, 56, 112, 168, 224)


def _ear(d, cx, cy, turn, c, inner):
    d.polygon(_oval(cx, cy, 3.6, 9, turn), fill=_shade(c, 1.0), outline=INK)
    d.polygon(_oval(cx, cy + 1, 1.6, 6.5, turn), fill=inner + (255,))


def _rabbit_face(d, hx, hy, c, dark):
    eye = (250, 220, 70, 255) if dark else INK
    d.ellipse((hx + 3, hy - 3, hx + 6, hy + 2), fill=eye, outline=INK if dark else None)
    d.point((hx + 4, hy - 2), fill=WHITE)
    d.ellipse((hx + 8, hy + 1, hx + 10, hy + 3), fill=(230, 110, 130, 255))
    d.ellipse((hx, hy + 3, hx + 3, hy + 5), fill=(255, 160, 170, 200))


def rabbit_walk(colour, frame):
    """Facing right; 48 x 48, centre (24, 28), feet on the bottom row."""
    c, inner = RABBITS[colour]
    dark = colour == 3
    im, d = _cell(48, 48)
    bob = (0, -1, 0)[frame]
    feet = ((13, 0, 31, 0), (17, 1, 27, 0), (15, 0, 29, 1))[frame]  # back x, lift, front x, lift
    # The far foot first, behind the body.
    d.ellipse((feet[0] - 5, 42 - feet[1], feet[0] + 4, 47 - feet[1]), fill=_shade(c, 0.8), outline=INK)
    _ear(d, 21, 9 + bob, -18, c, inner)
    d.ellipse((10, 25 + bob, 33, 45 + bob), fill=_shade(c, 1.0), outline=INK)
    d.ellipse((6, 29 + bob, 14, 37 + bob), fill=WHITE if not dark else (200, 200, 210, 255), outline=INK)
    d.ellipse((19, 12 + bob, 38, 30 + bob), fill=_shade(c, 1.0), outline=INK)
    _ear(d, 28, 7 + bob, 12, c, inner)
    d.arc((13, 28 + bob, 31, 43 + bob), 200, 260, fill=_shade(c, 1.3), width=2)
    _rabbit_face(d, 27, 18 + bob, c, dark)
    d.ellipse((27, 31 + bob, 33, 36 + bob), fill=_shade(c, 0.9), outline=INK)  # the paw
    d.ellipse((feet[2] - 5, 42 - feet[3], feet[2] + 5, 47 - feet[3]), fill=_shade(c, 1.0), outline=INK)
    return im


def rabbit_hop(colour, falling):
    """Facing right; 40 x 56, centre (20, 28): rising stretched out, falling with the feet ahead."""
    c, inner = RABBITS[colour]
    dark = colour == 3
    im, d = _cell(40, 56)
    if not falling:
        # Ears swept back, the hind legs trailing down.
        d.polygon(_oval(11, 47, 3.5, 7.5, 25), fill=_shade(c, 0.85), outline=INK)
        d.ellipse((3, 50, 13, 55), fill=_shade(c, 0.85), outline=INK)
        _ear(d, 10, 8, -58, c, inner)
        d.polygon(_oval(19, 30, 9, 12, 20), fill=_shade(c, 1.0), outline=INK)
        d.ellipse((5, 33, 12, 40), fill=WHITE if not dark else (200, 200, 210, 255), outline=INK)
        d.ellipse((17, 10, 34, 26), fill=_shade(c, 1.0), outline=INK)
        _ear(d, 14, 6, -42, c, inner)
        _rabbit_face(d, 24, 16, c, dark)
        d.polygon(_oval(29, 29, 2.5, 4.5, -40), fill=_shade(c, 0.9), outline=INK)
    else:
        # Ears up, feet forward for the landing.
        d.ellipse((9, 44, 21, 50), fill=_shade(c, 0.85), outline=INK)
        _ear(d, 18, 9, -14, c, inner)
        d.ellipse((8, 24, 30, 46), fill=_shade(c, 1.0), outline=INK)
        d.ellipse((4, 30, 12, 38), fill=WHITE if not dark else (200, 200, 210, 255), outline=INK)
        d.ellipse((17, 14, 35, 31), fill=_shade(c, 1.0), outline=INK)
        _ear(d, 26, 8, 16, c, inner)
        _rabbit_face(d, 25, 21, c, dark)
        d.ellipse((17, 44, 31, 50), fill=_shade(c, 1.0), outline=INK)
        d.polygon(_oval(30, 37, 2.5, 4.5, 20), fill=_shade(c, 0.9), outline=INK)
    return im


# Fairies: a small figure in a coloured dress on beating wings.

FAIRIES = (  # dress, hair, skin
    ((240, 120, 165), (250, 210, 90), (255, 222, 195)),  # plain
    ((70, 130, 230), (185, 225, 255), (255, 222, 195)),  # blue
    ((70, 170, 90), (250, 170, 70), (255, 222, 195)),  # green
    ((70, 55, 95), (40, 32, 56), (240, 215, 200)),  # black
    ((125, 110, 135), (150, 160, 140), (170, 200, 160)),  # undead
)
FAIRY_ROWS = ((304, 256), (400, 352), (496, 448), (592, 544), (688, 640))
BIG_FAIRIES = (  # dress, hair, skin, rows y
    ((250, 150, 195), (255, 225, 110), (255, 222, 195)),
    ((60, 180, 110), (255, 200, 90), (255, 222, 195)),
    ((225, 55, 60), (255, 235, 200), (255, 222, 195)),
    ((55, 45, 80), (225, 225, 240), (240, 215, 200)),
)
BIG_FAIRY_ROWS = (560, 640, 720, 800)
WING = (215, 240, 255)


def fairy_figure(pen, frame, dress, hair, skin, undead=False, crown=False):
    """In a 48 x 48 frame's units, centre (24, 24), facing right."""
    # Open, half, shut, half: the wings beat once in 4 frames.
    spread = (1.0, 0.6, 0.25, 0.6)[frame]
    lift = (-2, 0, 2, 0)[frame]
    for cx, cy, rx, ry, turn in ((12, 13 + lift, 10, 5.5, -35), (14, 27 - lift / 2, 7.5, 4, 25)):
        pts = _oval(cx, cy, rx, ry * spread + 1, turn)
        pen.polygon(pts, fill=WING + (190,), outline=(90, 140, 190, 255))
        pen.polygon(_oval(cx + 1, cy, rx * 0.55, (ry * spread + 1) * 0.5, turn), fill=(255, 255, 255, 200))
    pen.ellipse(15, 4, 33, 22, fill=_shade(hair, 1.0), outline=INK)  # hair behind the head
    pen.polygon([(21, 21), (29, 21), (35, 38), (15, 38)], fill=_shade(dress, 1.0), outline=INK)
    pen.line([(16, 37), (34, 37)], fill=_shade(dress, 1.4), width=2)
    pen.line([(25, 22), (25, 36)], fill=_shade(dress, 0.75))
    if undead:
        # Stitches across the dress.
        pen.line([(19, 30), (29, 28)], fill=INK)
        for x in (21, 24, 27):
            pen.line([(x, 27.5), (x + 1, 31)], fill=INK)
    for x0, x1 in ((22, 21), (28, 29)):
        pen.line([(x0, 38), (x1, 42)], fill=_shade(skin, 0.85), width=2)
        pen.ellipse(x1 - 2, 41, x1 + 2, 44, fill=_shade(dress, 0.6), outline=INK)
    pen.line([(25, 25), (32, 29)], fill=_shade(skin, 0.9), width=2)  # the arm reaching forward
    pen.ellipse(31, 27, 35, 31, fill=(255, 250, 200, 255), outline=INK)  # a glowing mote in her hand
    pen.ellipse(17, 7, 33, 22, fill=_shade(skin, 1.0), outline=INK)
    pen.chord(16, 4, 34, 19, 180, 360, fill=_shade(hair, 1.0), outline=INK)
    pen.polygon([(16, 12), (19, 11), (17, 20)], fill=_shade(hair, 1.0), outline=INK)  # a lock at the back
    if undead:
        pen.line([(26, 13), (30, 17)], fill=INK)
        pen.line([(30, 13), (26, 17)], fill=INK)
        pen.line([(23, 19), (29, 19)], fill=INK)
    else:
        pen.ellipse(27, 12, 30, 17, fill=INK)
        pen.ellipse(27.5, 12.5, 28.5, 13.5, fill=WHITE)
        pen.ellipse(29, 17.5, 32, 19.5, fill=(255, 150, 160, 220))
        pen.arc(27, 17, 31, 21, 30, 150, fill=INK)
    if crown:
        pen.polygon([(20, 6), (21, 1), (23, 4), (25, 0), (27, 4), (29, 1), (30, 6)], fill=(250, 215, 60, 255),
                    outline=INK)
        pen.ellipse(24, 3.5, 26, 5.5, fill=_shade(dress, 1.1))


def fairy(kind, frame):
    dress, hair, skin = FAIRIES[kind]
    im, d = _cell(48, 48)
    fairy_figure(Pen(d), frame, dress, hair, skin, undead=kind == 4)
    return im


def big_fairy(kind, frame):
    dress, hair, skin = BIG_FAIRIES[kind]
    im, d = _cell(80, 80)
    fairy_figure(Pen(d, 80 / 48, (24, 24), (40, 40)), frame, dress, hair, skin, crown=True)
    return im


# Plombix: a lead weight with teeth that drops on its thread from the ceiling.

LEAD = (105, 115, 140)


def plombix(look):
    im, d = _cell(80, 80)
    # The thread it climbs back up by.
    d.line((40, 0, 40, 22), fill=(235, 235, 245, 255), width=1)
    d.line((39, 0, 39, 22), fill=(150, 150, 165, 160), width=1)
    d.ellipse((35, 17, 45, 27), outline=INK, width=3)
    d.ellipse((36, 18, 44, 26), outline=(200, 200, 210, 255), width=1)
    body = [(26, 24), (54, 24), (60, 34), (64, 70), (16, 70), (20, 34)]
    d.polygon(body, fill=_shade(LEAD, 1.0), outline=INK)
    d.line([(27, 26), (21, 35), (18, 66)], fill=_shade(LEAD, 1.4), width=2)
    d.line([(58, 36), (61, 66)], fill=_shade(LEAD, 0.7), width=2)
    for x, y in ((25, 30), (55, 30), (21, 64), (59, 64)):
        d.ellipse((x - 1, y - 1, x + 1, y + 1), fill=_shade(LEAD, 0.5))
    # Teeth along the bottom: what lands on a player hurts.
    for k in range(8):
        x = 16 + 6 * k
        d.polygon([(x, 70), (x + 6, 70), (x + 3, 79)], fill=(215, 215, 225, 255), outline=INK)
    pen = Pen(d)
    dx = 3 * look
    for ex in (33 + dx, 47 + dx):
        _eye(pen, ex, 46, 4.5, 5, look)
    d.line((27 + dx, 38, 37 + dx, 42), fill=INK, width=3)  # frowning brows
    d.line((43 + dx, 42, 53 + dx, 38), fill=INK, width=3)
    d.rectangle((32 + dx, 56, 48 + dx, 62), fill=(40, 30, 40, 255), outline=INK)
    for x in range(34, 48, 4):
        d.line((x + dx, 57, x + dx, 61), fill=(230, 230, 235, 255))
    return im


def enemy_sheet():
    im = paint.new(1024, 1024)

    def put(cell, x, y):
        im.alpha_composite(cell, (x, y))

    for kind, y in FUZZ_ROWS:
        for k in range(4):
            right = fuzzball(kind, k)
            put(right, 360 + 40 * k, y)
            put(_mirror(right), 200 + 40 * k, y)
    put(spring_fuzzball(), 520, 161)
    for k, colour in enumerate(WISPS):
        put(wisp(colour), 200 + 40 * k, 400)
    for colour, (right_y, left_y) in enumerate(WALK_ROWS):
        for k in range(3):
            right = rabbit_walk(colour, k)
            put(right, 640 + 48 * k, right_y)
            put(_mirror(right), 640 + 48 * k, left_y)
    for colour, y in enumerate(HOP_ROWS):
        rising, falling = rabbit_hop(colour, False), rabbit_hop(colour, True)
        put(rising, 912, y)
        put(falling, 952, y)
        put(_mirror(rising), 832, y)
        put(_mirror(falling), 872, y)
    for kind, (right_y, left_y) in enumerate(FAIRY_ROWS):
        for k in range(4):
            right = fairy(kind, k)
            put(right, 48 * k, right_y)
            put(_mirror(right), 48 * k, left_y)
    for kind, y in enumerate(BIG_FAIRY_ROWS):
        for k in range(4):
            right = big_fairy(kind, k)
            put(right, 520 + 80 * k, y)
            put(_mirror(right), 200 + 80 * k, y)
    put(plombix(1), 120, 0)
    put(plombix(-1), 200, 0)
    return im


# The bolt sheet.

BOLT_W, BOLT_H = 546, 717


def bolt(frame):
    """A jagged bolt down the middle over a soft column of light; black costs nothing when added."""
    im = Image.new("RGBA", (BOLT_W, BOLT_H), (0, 0, 0, 0))
    mid = BOLT_W // 2
    glow = Image.new("RGBA", (BOLT_W, 1), (0, 0, 0, 0))
    for x in range(BOLT_W):
        t = (x - mid) / 120
        glow.putpixel((x, 0), (120, 150, 255, int(110 * math.exp(-t * t))))  # 0 at the frame's edges
    im.alpha_composite(glow.resize((BOLT_W, BOLT_H)))
    rng = random.Random(8000 + frame)  # fixed: the same frames every run
    pts, x = [], mid
    for y in range(0, BOLT_H + 24, 24):
        pts.append((x, min(y, BOLT_H - 1)))
        x = max(mid - 60, min(mid + 60, x + rng.randint(-26, 26)))
    branches = []
    for k in range(3):
        i = rng.randint(3, len(pts) - 8)
        bx, by = pts[i]
        side = rng.choice((-1, 1))
        bp = [(bx, by)]
        for _ in range(rng.randint(3, 6)):
            bx += side * rng.randint(10, 30)
            by += rng.randint(14, 30)
            bp.append((bx, by))
        branches.append(bp)
    for width, colour in ((64, (90, 120, 255, 80)), (36, (150, 190, 255, 190)), (14, (250, 250, 255, 255))):
        layer = paint.new(BOLT_W, BOLT_H)
        ld = ImageDraw.Draw(layer)
        ld.line(pts, fill=colour, width=width, joint="curve")
        for bp in branches:
            ld.line(bp, fill=colour, width=max(2, width // 2), joint="curve")
        im.alpha_composite(layer)
    return im


def bolt_sheet():
    im = paint.new(BOLT_W * 3, BOLT_H)
    for k in range(3):
        im.alpha_composite(bolt(k), (BOLT_W * k, 0))
    return im


# The boss's pendulums, on its own sheet.

BRASS = (225, 175, 60)


def _chain(d, x, y0, y1, size):
    for y in range(y0, y1, size * 2):
        d.ellipse((x - size // 2, y, x + size // 2, y + size * 2 + 1), outline=INK, width=3)
        d.ellipse((x - size // 2 + 1, y + 1, x + size // 2 - 1, y + size * 2), outline=(200, 200, 210, 255))


def _bob(d, x0, y0, x1, y1, face):
    d.ellipse((x0, y0, x1, y1), fill=_shade(BRASS, 1.0), outline=INK, width=2)
    w, h = x1 - x0, y1 - y0
    d.ellipse((x0 + w * 0.12, y0 + h * 0.12, x1 - w * 0.12, y1 - h * 0.12), outline=_shade(BRASS, 0.7), width=2)
    d.arc((x0 + 4, y0 + 4, x1 - 4, y1 - 4), 200, 250, fill=(255, 245, 190, 255), width=3)
    if face:
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        r = min(w, h) / 10
        for ex in (cx - 2.2 * r, cx + 2.2 * r):
            d.ellipse((ex - r, cy - 1.8 * r, ex + r, cy + 0.2 * r), fill=INK)
        d.arc((cx - 2 * r, cy, cx + 2 * r, cy + 2.5 * r), 20, 160, fill=INK, width=2)


def small_pendulum():
    """Drawn hanging (56 x 71, chain up) and laid on its side."""
    up, d = _cell(56, 71)
    _chain(d, 28, 0, 10, 4)
    d.rectangle((24, 7, 32, 13), fill=_shade(BRASS, 0.7), outline=INK)
    _bob(d, 3, 11, 52, 60, True)
    return up.rotate(90, expand=True)


def big_pendulum():
    """Drawn hanging (136 x 172, chain up, its spike reaching down) and laid on its side."""
    up, d = _cell(136, 172)
    _chain(d, 68, 0, 30, 8)
    d.rectangle((58, 26, 78, 38), fill=_shade(BRASS, 0.7), outline=INK, width=2)
    # The spike below the weight; the weight's lower rim is where the game's box lies, 38 below the centre.
    d.polygon([(46, 116), (90, 116), (68, 168)], fill=(200, 200, 215, 255), outline=INK)
    d.line([(60, 118), (68, 162)], fill=WHITE, width=2)
    _bob(d, 6, 26, 129, 124, True)
    return up.rotate(90, expand=True)


# Quobble: a floating clock-witch in a pointed hat, a little pendulum swinging from her hand.

QUOBBLE_FRAMES = 6
QUOBBLE_W, QUOBBLE_H = 40, 65
ROBE = (110, 70, 165)
HAT = (70, 50, 120)
HAIR = (160, 215, 220)
SKIN = (255, 225, 205)
GOLD = (240, 195, 70)


def quobble(frame):
    """One standing frame, facing right, in a 40 x 65 cell with the centre at (20, 33); drawn at four times
    the size and scaled down. She bobs and her pendulum swings once in the six frames."""
    k = 4
    big, d = _cell(QUOBBLE_W * k, QUOBBLE_H * k)
    t = 2 * math.pi * frame / QUOBBLE_FRAMES
    bob = -1.2 * (1 - math.cos(t))
    pen = Pen(d, k, (0, -bob), (0, 0))
    sway = 2.0 * math.sin(t)
    # The misty tail she floats on, under the robe.
    pen.polygon([(10, 48), (30, 48), (25 + sway * 0.5, 56), (20 + sway, 63), (16 + sway * 0.5, 55)],
                fill=(190, 170, 235, 200))
    pen.polygon([(13, 48), (27, 48), (22 + sway * 0.6, 56), (19 + sway, 60), (16, 54)], fill=(235, 225, 255, 220))
    # Hair falling behind, the back arm, the robe with its gold hem and collar.
    pen.ellipse(9, 12, 29, 35, fill=_shade(HAIR, 0.9), outline=INK)
    pen.line([(15, 33), (11, 41)], fill=_shade(ROBE, 0.7), width=3)
    pen.ellipse(9, 39.5, 13, 43.5, fill=SKIN + (255,), outline=INK)
    pen.polygon([(14, 29), (26, 29), (32, 50), (8, 50)], fill=_shade(ROBE, 1.0), outline=INK)
    pen.polygon([(8.6, 47.5), (31.4, 47.5), (32, 50), (8, 50)], fill=_shade(GOLD, 1.0))
    pen.line([(20, 31), (21, 47)], fill=_shade(ROBE, 0.75), width=1)
    pen.line([(11, 46), (14, 33)], fill=_shade(ROBE, 1.35), width=1)
    pen.polygon([(15, 28.5), (25, 28.5), (20, 33)], fill=_shade(GOLD, 1.0), outline=INK)
    # Head, bangs and face, looking right.
    pen.ellipse(12, 13, 30, 30, fill=SKIN + (255,), outline=INK)
    pen.chord(11, 11, 31, 26, 180, 360, fill=_shade(HAIR, 1.0), outline=INK)
    pen.polygon([(12, 18), (16, 18), (13, 27)], fill=_shade(HAIR, 1.0), outline=INK)
    _eye(pen, 23, 21.5, 2.0, 2.7, 1)
    _eye(pen, 28, 21.5, 1.7, 2.6, 1)
    pen.ellipse(27, 25, 30, 27, fill=(255, 150, 160, 200))
    pen.arc(23, 24, 27, 28, 30, 150, fill=INK, width=1)
    # The hat: a wide brim, a cone bent back and a gold band with a buckle.
    pen.polygon([(13, 17), (28, 17), (23, 7), (12, 2.5), (17, 9)], fill=_shade(HAT, 1.0), outline=INK)
    pen.polygon([(13.5, 15), (27.5, 15), (28, 17), (13, 17)], fill=_shade(GOLD, 1.0))
    pen.ellipse(6, 15, 34, 20, fill=_shade(HAT, 1.15), outline=INK)
    pen.ellipse(18.5, 14, 22.5, 17.5, fill=_shade(GOLD, 0.8), outline=INK)
    pen.ellipse(11, 1.5, 14, 4.5, fill=_shade(GOLD, 1.0), outline=INK)
    # The front arm held out, the pendulum on its thread swinging under the hand.
    pen.line([(23, 33), (31, 37)], fill=_shade(ROBE, 0.9), width=3)
    pen.ellipse(30, 35, 34, 39, fill=SKIN + (255,), outline=INK)
    a = math.radians(28 * math.sin(t))
    bx, by = 32 + 8 * math.sin(a), 38 + 8 * math.cos(a)
    pen.line([(32, 38), (bx, by)], fill=(200, 200, 210, 255), width=1)
    pen.ellipse(bx - 2.6, by - 2.6, bx + 2.6, by + 2.6, fill=_shade(BRASS, 1.0), outline=INK)
    pen.ellipse(bx - 1.4, by - 1.6, bx - 0.2, by - 0.4, fill=(255, 245, 190, 255))
    return big.resize((QUOBBLE_W, QUOBBLE_H), Image.Resampling.BOX)


def quobble_sheet():
    """The placeholder of gen_startup_images.py with the boss and its pendulums painted over it: standing, six
    frames of 40 x 65 facing right from (0, 0), facing left from (240, 0)."""
    names = [entry[0] for entry in images()]
    index = names.index("dot/chara/quobble.png")
    _, w, h, cell = images()[index]
    im = placeholder("dot/chara/quobble.png", w, h, cell, index).convert("RGBA")
    clear = paint.new(1, 1)
    pictures = [((953, 320), small_pendulum()), ((851, 376), big_pendulum())]
    for n in range(QUOBBLE_FRAMES):
        right = quobble(n)
        pictures += [((QUOBBLE_W * n, 0), right), ((240 + QUOBBLE_W * n, 0), _mirror(right))]
    for (x, y), picture in pictures:
        im.paste(clear.resize(picture.size), (x, y))
        im.alpha_composite(picture, (x, y))
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "dot"
    root.mkdir(parents=True, exist_ok=True)
    (root / "enemy.png").write_bytes(png(enemy_sheet()))
    (root / "zot_thun.png").write_bytes(png(bolt_sheet()))
    (root / "chara").mkdir(parents=True, exist_ok=True)
    (root / "chara" / "quobble.png").write_bytes(png(quobble_sheet()))
