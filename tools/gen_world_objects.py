"""The map objects' pictures (they replace the labelled placeholders of gen_startup_images.py, so this module's
name sorts after it), drawn as sprites on a transparent sheet. Cells are (x, y, width, height); a strip's
frames follow to the right, one width apart:

img/dot/object.png (2048 x 1024)
  springs        blocks (40, 80), (160, 80), (280, 80) 40 x 40, arrow up (the game turns them);
                 firing coil 3 frames 40 x 40 from (280, 200)
  floors         conveyor left 4 frames 40 x 40 from (120, 440), right 4 from (280, 440); crumbling block
                 (600, 280), cracked (640, 280), breaking 3 frames from (680, 280); floor (200, 480), fill
                 (240, 480), 4 variants from (280, 480); revealed block (280, 360); solid block (840, 280)
  stream         2 rows of 9 frames 40 x 80 from (960, 40) and (960, 120), anchor (20, 60), no direction
  ladder         10 frames 40 x 40 from (440, 320), tiles vertically
  items          coin (1370, 19, 20, 20); big coin (1400, 0), power orb (1440, 0), full-power gem (1480, 0),
                 extra life (1520, 0), 40 x 40
  checkpoint     8 frames 44 x 122 from x 1359, rows y 117 (untaken), 364, 241, 486, 611 (players 0..3);
                 the pole's foot at (21, 103)
  goal poles     (1320, 0) and (1320, 280), 28 x 256, anchor (14, 236)
  lifts          ends and middle, 40 x 40 from x 0: plain y 280, falling y 240, shuttle y 200, returning y 320;
                 cloud (1040, 280, 280, 80), standing surface near y 24
  hazards        spike block (640, 0, 40, 40), deadly (640, 41, 40, 39); spiked balls (440|480|520, 279, 40, 39);
                 spike strip (120, 680, 360, 40)
  markers        stop post (400, 200, 40, 40); hole (880, 120, 80, 80)
  colour groups  blocks (240 + 40 n, 40), switches (240 + 40 n, 0), n = 0 to 5, 40 x 40: per colour (red circle,
                 blue square, yellow triangle) off then on; a block off is a faint dashed ghost, a switch in
                 mode 0 has its cap raised, in mode 1 sunk with the panel lit
  door           (0, 0, 80, 80), upright (the game turns it); gate (960, 200), its spiked lower end (960, 240)
  spawners       item box full (1360, 40), used (1400, 40); house 4 frames 60 x 59 from (440, 361), closed to
                 open, anchor (30, 40)
  key            (80, 0, 40, 40), bit up (the game turns it)
  map-move door  closed (960, 760, 86, 120), opening 5 frames from (1040, 760); foot at the cell's bottom. The
                 closed cell reaches 6 columns into the first opening frame: both leave x 80..85 of a cell empty
  secret         crescent (1560, 0, 52, 58)
  signs          (320 + 64 r, 120, 64, 51), arrow down, left, right, up for r = 0 to 3
  push switches  up / pressed pairs of four colours: 39 x 39 at (641, 201), (681, 201); 40 x 39 at (720, 201)
                 to (840, 201); 39 x 40 at (880, 200), (920, 200); pressed, only the bottom 10 rows show
  time switches  idle / running: (1001, 201), (1058, 201) 56 x 61 (teal, blocks 147); (1114, 201), (1171, 201)
                 56 x 62 (purple, blocks 149); timed blocks (160, 200) for 147, (200, 200) for 149
  hint marker    5 frames 40 x 39 from (160, 321), a bobbing bubble
  bottle         (130, 730, 20, 30), a player's thrown flask, centre (10, 15)
img/dot/frontobj.png (512 x 512)
  goal arches    (0, 0) and (140, 0), 139 x 357, open inside so the players show through
img/system/talksystem.png (1024 x 1024): gen_startup_images.py's placeholder with these painted over it
  hint window    (0, 154, 500, 80), translucent, with a frame where the face goes
  faces          (65 c, 235, 65, 65) for the characters c = 0 to 3, their heads drawn by kvtools/playersheet.py
"""
import math

from PIL import ImageDraw

from gen_startup_images import images, placeholder, png
from kvtools import paint, playersheet

INK = (30, 24, 20, 255)
WHITE = (255, 255, 255, 255)
PLAYER_COLOURS = ((240, 140, 40), (60, 120, 230), (60, 180, 80), (150, 80, 200))
GREY = (150, 150, 160)


def _shade(c, k, a=255):
    return tuple(max(0, min(255, int(v * k))) for v in c[:3]) + (a,)


def _cell(w, h):
    im = paint.new(w, h)
    return im, ImageDraw.Draw(im)


def _bevel_block(d, w, h, c, y0=0):
    d.rectangle((0, y0, w - 1, h - 1), fill=_shade(c, 1.0), outline=INK)
    d.line((1, y0 + 1, w - 2, y0 + 1), fill=_shade(c, 1.35), width=2)
    d.line((1, y0 + 1, 1, h - 2), fill=_shade(c, 1.2))
    d.line((1, h - 2, w - 2, h - 2), fill=_shade(c, 0.65), width=2)
    d.line((w - 2, y0 + 1, w - 2, h - 2), fill=_shade(c, 0.75))


# Springs.

def spring_block(c):
    im, d = _cell(40, 40)
    _bevel_block(d, 40, 40, c, 12)
    # The spring's pad sits on the top face, which is the side that launches.
    for k in range(3):
        y = 10 - 3 * k
        d.line((8, y, 32, y - 1), fill=(200, 200, 210, 255), width=2)
    d.rounded_rectangle((5, 1, 34, 5), radius=2, fill=(230, 230, 235, 255), outline=INK)
    d.polygon([(20, 15), (29, 25), (24, 25), (24, 35), (16, 35), (16, 25), (11, 25)], fill=WHITE, outline=INK)
    return im


def spring_coil(frame):
    im, d = _cell(40, 40)
    top = (22, 30, 4)[frame]  # rest, squeezed, thrown out
    d.rounded_rectangle((4, 35, 35, 39), radius=2, fill=(110, 110, 120, 255), outline=INK)
    turns = 4
    step = (35 - (top + 4)) / turns
    pts = []
    for k in range(turns * 2 + 1):
        pts.append((8 if k % 2 == 0 else 31, top + 4 + step * k / 2))
    d.line(pts, fill=INK, width=4)
    d.line(pts, fill=(210, 210, 220, 255), width=2)
    d.rounded_rectangle((6, top, 33, top + 4), radius=2, fill=(220, 60, 50, 255), outline=INK)
    if frame == 2:
        for x in (3, 36):
            d.line((x, top + 2, x, top + 10), fill=(255, 255, 255, 180))
    return im


# Floors and blocks.

def conveyor(frame, right):
    im, d = _cell(40, 40)
    d.rectangle((0, 0, 39, 39), fill=(70, 72, 80, 255))
    d.rectangle((0, 0, 39, 11), fill=(40, 40, 46, 255))
    d.line((0, 0, 39, 0), fill=INK)
    d.line((0, 11, 39, 11), fill=INK)
    # Chevrons 20 apart move 5 a frame: four frames make one period and the tiles' ends meet.
    shift = 5 * frame if right else -5 * frame
    for base in range(-40, 60, 20):
        x = base + shift
        if right:
            pts = [(x, 2), (x + 5, 2), (x + 10, 6), (x + 5, 10), (x, 10), (x + 5, 6)]
        else:
            pts = [(x + 10, 2), (x + 5, 2), (x, 6), (x + 5, 10), (x + 10, 10), (x + 5, 6)]
        d.polygon(pts, fill=(250, 200, 60, 255))
    for cx in (10, 30):
        d.ellipse((cx - 7, 18, cx + 7, 32), fill=(150, 155, 165, 255), outline=INK)
        a = (-1 if right else 1) * frame * math.pi / 4
        dx, dy = 6 * math.cos(a), 6 * math.sin(a)
        d.line((cx - dx, 25 + dy, cx + dx, 25 - dy), fill=INK, width=2)
        d.line((cx + dy, 25 + dx, cx - dy, 25 - dx), fill=INK, width=2)
        d.ellipse((cx - 2, 23, cx + 2, 27), fill=(220, 220, 230, 255))
    d.rectangle((0, 36, 39, 39), fill=(50, 50, 56, 255))
    return im


SAND = (200, 160, 100)
CRUMBS = ((2, 2, 19, 19), (20, 2, 37, 19), (2, 20, 19, 37), (20, 20, 37, 37))


def crumble_intact(cracked):
    im, d = _cell(40, 40)
    _bevel_block(d, 40, 40, SAND)
    d.line((3, 13, 36, 13), fill=_shade(SAND, 0.75))
    d.line((3, 26, 36, 26), fill=_shade(SAND, 0.75))
    d.line((14, 3, 14, 12), fill=_shade(SAND, 0.75))
    d.line((26, 14, 26, 25), fill=_shade(SAND, 0.75))
    d.line((12, 27, 12, 36), fill=_shade(SAND, 0.75))
    if cracked:
        d.line([(20, 1), (18, 9), (23, 16), (17, 24), (21, 31), (19, 38)], fill=INK, width=2)
        d.line([(18, 9), (8, 14), (3, 12)], fill=INK)
        d.line([(23, 16), (31, 20), (37, 18)], fill=INK)
        d.line([(17, 24), (9, 30)], fill=INK)
    return im


def crumble_break(frame):
    im, d = _cell(40, 40)
    spread, drop, shrink = ((2, 3, 0), (6, 10, 3), (10, 22, 6))[frame]
    for k, (x0, y0, x1, y1) in enumerate(CRUMBS):
        if frame == 2 and k in (0, 3):
            continue  # most of the block is already gone
        sx = -spread if x0 < 20 else spread
        sy = drop + (k % 2) * frame * 2
        box = (x0 + sx + shrink // 2, y0 + sy + shrink // 2, x1 + sx - shrink // 2, y1 + sy - shrink // 2)
        if box[3] > 39:
            box = (box[0], box[1], box[2], 39)
        if box[3] - box[1] < 3:
            continue
        d.rectangle(box, fill=_shade(SAND, 1.0 - 0.08 * frame), outline=INK)
        d.line((box[0] + 1, box[1] + 1, box[2] - 1, box[1] + 1), fill=_shade(SAND, 1.3))
    for k in range(frame * 3):
        x = 6 + k * 11 % 30
        y = 12 + k * 7 % 20 + frame * 5
        if y < 38:
            d.rectangle((x, y, x + 2, y + 2), fill=_shade(SAND, 0.8))
    return im


STONE = (160, 150, 140)


def floor_block(top, variant):
    im, d = _cell(40, 40)
    d.rectangle((0, 0, 39, 39), fill=_shade(STONE, 0.9))
    if top:
        d.rectangle((0, 0, 39, 7), fill=_shade(STONE, 1.2))
        d.line((0, 0, 39, 0), fill=_shade(STONE, 1.45))
        d.line((0, 8, 39, 8), fill=_shade(STONE, 0.6))
    for px, py in ((7 + 3 * variant, 15), (26 - 2 * variant, 22), (14, 31 - variant), (31, 33)):
        d.ellipse((px, py, px + 4, py + 2), fill=_shade(STONE, 0.7))
    d.line((20 + 4 * (variant % 2), 10 if top else 0, 20 + 4 * (variant % 2), 39), fill=_shade(STONE, 0.75))
    return im


def revealed_block():
    im, d = _cell(40, 40)
    c = (150, 110, 70)
    _bevel_block(d, 40, 40, c)
    d.rectangle((5, 5, 34, 34), outline=_shade(c, 0.7))
    for px, py in ((3, 3), (34, 3), (3, 34), (34, 34)):
        d.rectangle((px, py, px + 2, py + 2), fill=_shade(c, 0.5))
    return im


def solid_block():
    im, d = _cell(40, 40)
    c = (120, 130, 150)
    _bevel_block(d, 40, 40, c)
    d.rectangle((6, 6, 33, 33), fill=_shade(c, 1.1), outline=_shade(c, 0.7))
    d.line((7, 7, 32, 7), fill=_shade(c, 1.4))
    return im


# The stream: a column with no head or tail, its streaks travelling along it.

def stream(frame, c, glow):
    im, d = _cell(40, 80)
    # Square ends: frames stand end to end when the stream is longer than one.
    d.rectangle((2, 0, 37, 79), fill=c + (90,))
    d.rectangle((6, 0, 33, 79), fill=_shade(c, 1.15, 120))
    for lane, (x, phase, length) in enumerate(((9, 0, 14), (19, 27, 20), (29, 53, 12))):
        for rep in (-80, 0, 80):
            y = (phase + frame * 80 // 9) % 80 + rep
            amp = 2 if lane != 1 else 1
            pts = [(x + amp * math.sin((y + t) * 0.4), y + t) for t in range(0, length + 1, 2)]
            d.line(pts, fill=glow + (200,), width=2)
    for k in range(3):
        y = (k * 29 + 11 + frame * 80 // 9 * 2) % 80
        x = (6, 30, 17)[k]
        d.ellipse((x, y, x + 3, y + 3), outline=glow + (230,))
    return im


def ladder(frame):
    im, d = _cell(40, 40)
    wood = (170, 110, 50)
    for x in (6, 30):
        d.rectangle((x, 0, x + 4, 39), fill=_shade(wood, 1.0))
        d.line((x, 0, x, 39), fill=INK)
        d.line((x + 4, 0, x + 4, 39), fill=INK)
        d.line((x + 1, 0, x + 1, 39), fill=_shade(wood, 1.3))
    for y in (8, 28):
        d.rectangle((11, y, 29, y + 3), fill=_shade(wood, 1.1), outline=INK)
    # A glint running down the rails: ten frames cover the 40 rows, so the column shimmers as one.
    y = frame * 4
    for x in (7, 31):
        d.line((x, y, x + 2, y), fill=(255, 240, 200, 255))
        d.line((x, (y + 1) % 40, x + 2, (y + 1) % 40), fill=(255, 220, 160, 255))
    return im


# Items.

def coin(size):
    im, d = _cell(size, size)
    s = size - 1
    d.ellipse((0, 0, s, s), fill=(240, 190, 40, 255), outline=INK)
    m = size // 6
    d.ellipse((m, m, s - m, s - m), outline=(255, 230, 120, 255), width=max(1, size // 20))
    cx = size // 2
    d.rectangle((cx - max(1, size // 14), size // 4, cx + max(1, size // 14) - (size < 30), s - size // 4),
                fill=(190, 130, 20, 255))
    d.arc((2, 2, s - 2, s - 2), 200, 250, fill=WHITE, width=max(1, size // 20))
    return im


def power_orb():
    im, d = _cell(40, 40)
    for r, a in ((19, 60), (16, 110)):
        d.ellipse((20 - r, 20 - r, 19 + r, 19 + r), fill=(120, 240, 200, a))
    d.ellipse((6, 6, 33, 33), fill=(40, 180, 140, 255), outline=INK)
    d.ellipse((10, 9, 24, 20), fill=(140, 240, 210, 255))
    d.polygon([(20, 10), (28, 19), (23, 19), (23, 28), (17, 28), (17, 19), (12, 19)], fill=WHITE, outline=INK)
    return im


def star_gem():
    im, d = _cell(40, 40)
    pts = []
    for k in range(10):
        r = 18 if k % 2 == 0 else 8
        a = -math.pi / 2 + k * math.pi / 5
        pts.append((19.5 + r * math.cos(a), 21 + r * math.sin(a)))
    d.polygon(pts, fill=(250, 210, 50, 255), outline=INK)
    inner = [(19.5 + (p[0] - 19.5) * 0.5, 21 + (p[1] - 21) * 0.5) for p in pts]
    d.polygon(inner, fill=(255, 245, 170, 255))
    for k in range(0, 10, 2):
        d.line((19.5, 21, pts[k][0], pts[k][1]), fill=(220, 150, 30, 255))
    d.ellipse((15, 15, 19, 19), fill=WHITE)
    return im


def extra_life():
    im, d = _cell(40, 40)
    red = (230, 60, 80, 255)
    d.ellipse((3, 5, 21, 23), fill=red, outline=INK)
    d.ellipse((18, 5, 36, 23), fill=red, outline=INK)
    d.polygon([(4, 17), (20, 37), (35, 17)], fill=red, outline=INK)
    d.rectangle((6, 14, 33, 18), fill=red)
    d.ellipse((7, 8, 13, 13), fill=(255, 180, 190, 255))
    paint.text(im, (7, 12, 33, 27), "1UP", 12, WHITE, stroke=1, stroke_fill=INK, proportional=False)
    return im


# Checkpoint and goal.

FLAG_FOOT = 103


def flag(frame, c):
    im, d = _cell(44, 122)
    # A stake below the foot holds it in the ground; a collar marks the foot.
    d.rectangle((19, FLAG_FOOT, 23, 121), fill=(90, 80, 70, 255), outline=INK)
    d.rectangle((19, 6, 23, FLAG_FOOT), fill=(200, 200, 210, 255), outline=INK)
    d.line((20, 7, 20, FLAG_FOOT - 1), fill=WHITE)
    d.rounded_rectangle((14, FLAG_FOOT - 4, 28, FLAG_FOOT + 2), radius=2, fill=(110, 100, 90, 255), outline=INK)
    d.ellipse((17, 0, 25, 8), fill=(250, 210, 60, 255), outline=INK)
    phase = frame * math.pi / 4
    top, bottom = [], []
    for x in range(24, 43, 2):
        t = (x - 24) / 18
        wave = 4 * t * math.sin(phase - t * 3.2)
        top.append((x, 11 + wave))
        bottom.append((x, 44 + wave - 5 * t))
    d.polygon(top + bottom[::-1], fill=c + (255,), outline=INK)
    light = [(x, y + 3) for x, y in top[:-1]] + [(x, y - 3) for x, y in bottom[-2::-1]]
    d.line(light[:len(top) - 1], fill=_shade(c, 1.3), width=2)
    mid = top[len(top) // 2]
    d.ellipse((mid[0] - 4, mid[1] + 11, mid[0] + 4, mid[1] + 19), fill=WHITE, outline=_shade(c, 0.7))
    return im


GOAL_FOOT = 236


def goal_pole(c):
    im, d = _cell(28, 256)
    d.rectangle((11, 14, 16, GOAL_FOOT - 14), fill=(225, 225, 235, 255), outline=INK)
    d.line((12, 15, 12, GOAL_FOOT - 15), fill=WHITE)
    for y in range(30, GOAL_FOOT - 20, 24):
        d.line((12, y, 15, y + 6), fill=c + (255,), width=2)
    d.ellipse((6, 0, 21, 15), fill=c + (255,), outline=INK)
    d.ellipse((9, 3, 13, 7), fill=WHITE)
    # Plinth above the ground, footing below it.
    d.rectangle((2, GOAL_FOOT - 14, 25, GOAL_FOOT), fill=_shade(c, 0.8), outline=INK)
    d.line((3, GOAL_FOOT - 13, 24, GOAL_FOOT - 13), fill=_shade(c, 1.2))
    d.rectangle((5, GOAL_FOOT, 22, 255), fill=(100, 90, 80, 255), outline=INK)
    return im


def goal_arch(c, word):
    im, d = _cell(139, 357)
    for x0 in (0, 121):
        d.rectangle((x0, 20, x0 + 17, 356), fill=_shade(c, 0.85), outline=INK, width=2)
        d.line((x0 + 4, 44, x0 + 4, 354), fill=_shade(c, 1.25), width=2)
        for y in range(60, 357, 48):
            d.line((x0 + 2, y, x0 + 15, y), fill=_shade(c, 0.6), width=2)
        d.rectangle((x0 - 0, 336, x0 + 17, 356), fill=_shade(c, 0.6), outline=INK, width=2)
    d.rounded_rectangle((0, 0, 138, 44), radius=8, fill=_shade(c, 1.0), outline=INK, width=2)
    d.rounded_rectangle((6, 6, 132, 38), radius=6, fill=(255, 250, 230, 255), outline=_shade(c, 0.6), width=2)
    paint.text(im, (10, 8, 129, 37), word, 26, _shade(c, 0.7), stroke=1, stroke_fill=WHITE, bold=1)
    for k in range(4):  # bunting under the banner, open below it
        x = 22 + k * 25
        d.polygon([(x, 45), (x + 18, 45), (x + 9, 60)], fill=WHITE if k % 2 else _shade(c, 1.3), outline=INK)
    return im


# Lifts: left end, middle, right end, meeting at the pieces' edges.

LIFTS = {200: (70, 170, 90), 240: (220, 90, 60), 280: (150, 120, 80), 320: (90, 120, 210)}


def lift_piece(c, part):
    im, d = _cell(40, 40)
    x0 = 2 if part == 0 else -20
    x1 = 37 if part == 2 else 59
    d.rounded_rectangle((x0, 1, x1, 18), radius=8, fill=_shade(c, 1.0), outline=INK, width=1)
    d.rounded_rectangle((x0 + 2, 3, x1 - 2, 7), radius=2, fill=_shade(c, 1.35))
    d.rectangle((max(x0 + 3, 0), 14, min(x1 - 3, 39), 16), fill=_shade(c, 0.7))
    # Bolts every 20 pixels, so adjacent pieces continue the row.
    for bx in (10, 30):
        if (part == 0 and bx < 8) or (part == 2 and bx > 32):
            continue
        d.ellipse((bx - 2, 9, bx + 2, 13), fill=_shade(c, 0.55))
    # A keel under the middle of each piece.
    d.polygon([(12, 19), (28, 19), (24, 25), (16, 25)], fill=_shade(c, 0.6), outline=INK)
    return im


def cloud():
    im, d = _cell(280, 80)
    white, shade = (250, 252, 255, 255), (200, 215, 235, 255)
    for cx, cy, rx, ry in ((30, 46, 28, 22), (250, 46, 28, 22), (80, 56, 36, 20), (140, 60, 40, 18),
                           (200, 56, 36, 20)):
        d.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), fill=shade, outline=(150, 170, 200, 255))
    d.rounded_rectangle((8, 22, 271, 56), radius=14, fill=white)
    for cx, cy, rx, ry in ((30, 44, 24, 18), (250, 44, 24, 18), (80, 50, 32, 16), (140, 54, 36, 14),
                           (200, 50, 32, 16)):
        d.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), fill=white)
    # Low humps over the flat top; the standing surface stays at about y 24.
    for cx in (50, 110, 170, 230):
        d.ellipse((cx - 22, 18, cx + 22, 30), fill=white)
    d.line((20, 22, 260, 22), fill=(255, 255, 255, 255))
    for cx in (60, 140, 220):
        d.arc((cx - 20, 34, cx + 20, 54), 20, 160, fill=(200, 215, 235, 255), width=2)
    return im


# Hazards.

def spikes(d, x0, x1, base, tip, width, c, edge):
    for x in range(x0, x1, width):
        d.polygon([(x, base), (x + width / 2 - 0.5, tip), (x + width - 1, base)], fill=c, outline=INK)
        d.line((x + width / 2 - 0.5, tip + 2, x + 2, base - 1), fill=edge)


def spike_block(deadly):
    h = 39 if deadly else 40
    im, d = _cell(40, h)
    if deadly:
        _bevel_block(d, 40, h, (110, 30, 40), 20)
        spikes(d, 0, 40, 20, 0, 8, (200, 40, 50, 255), (255, 140, 140, 255))
    else:
        _bevel_block(d, 40, h, (120, 120, 130), 20)
        spikes(d, 0, 40, 20, 4, 10, (200, 200, 210, 255), WHITE)
    return im


def spiked_ball(c):
    im, d = _cell(40, 39)
    cx, cy = 19.5, 19
    for k in range(8):
        a = k * math.pi / 4
        tip = (cx + 18.5 * math.cos(a), cy + 18.5 * math.sin(a))
        side = (math.cos(a + math.pi / 2) * 4, math.sin(a + math.pi / 2) * 4)
        base = (cx + 9 * math.cos(a), cy + 9 * math.sin(a))
        d.polygon([(base[0] + side[0], base[1] + side[1]), tip, (base[0] - side[0], base[1] - side[1])],
                  fill=(210, 210, 220, 255), outline=INK)
    d.ellipse((cx - 11, cy - 11, cx + 11, cy + 11), fill=c + (255,), outline=INK)
    d.ellipse((cx - 7, cy - 8, cx - 1, cy - 3), fill=_shade(c, 1.4))
    return im


def spike_strip():
    im, d = _cell(360, 40)
    d.rectangle((0, 32, 359, 39), fill=(110, 110, 120, 255), outline=INK)
    d.line((1, 33, 358, 33), fill=(170, 170, 180, 255))
    spikes(d, 0, 360, 32, 12, 10, (200, 200, 210, 255), WHITE)
    return im


# Markers.

def stop_post():
    im, d = _cell(40, 40)
    d.rectangle((18, 8, 21, 39), fill=(200, 200, 210, 120))
    d.rounded_rectangle((10, 2, 29, 14), radius=3, fill=(230, 80, 60, 120), outline=(255, 255, 255, 140))
    d.line((14, 8, 25, 8), fill=(255, 255, 255, 160), width=2)
    d.rectangle((13, 36, 26, 39), fill=(120, 120, 130, 120))
    return im


def hole():
    im, d = _cell(80, 80)
    rim = [(6, 30), (16, 14), (30, 18), (40, 6), (52, 16), (68, 12), (74, 30), (72, 52), (62, 70), (44, 74),
           (30, 66), (14, 72), (8, 54)]
    d.polygon(rim, fill=(60, 45, 35, 255), outline=INK)
    inner = [((x - 40) * 0.78 + 40, (y - 40) * 0.78 + 42) for x, y in rim]
    d.polygon(inner, fill=(30, 22, 18, 255))
    core = [((x - 40) * 0.5 + 40, (y - 40) * 0.5 + 44) for x, y in rim]
    d.polygon(core, fill=(8, 6, 6, 255))
    # Cracks running out from the rim.
    for pts in (((6, 30), (0, 26)), ((40, 6), (42, 0)), ((74, 30), (79, 28)), ((62, 70), (68, 79)),
                ((14, 72), (8, 79))):
        d.line(pts, fill=INK, width=2)
    d.line(rim[:4], fill=(110, 90, 70, 255), width=2)
    return im


# Colour blocks and their switches: one colour and one emblem per group, so the groups tell apart by shape too.

GROUPS = (((225, 65, 65), "circle"), ((70, 120, 235), "square"), ((240, 195, 40), "triangle"))


def emblem(d, kind, cx, cy, r, fill, outline):
    if kind == "circle":
        d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=fill, outline=outline)
    elif kind == "square":
        d.rectangle((cx - r + 1, cy - r + 1, cx + r - 1, cy + r - 1), fill=fill, outline=outline)
    else:
        d.polygon([(cx, cy - r), (cx + r, cy + r - 1), (cx - r, cy + r - 1)], fill=fill, outline=outline)


def colour_block(c, kind, on):
    im, d = _cell(40, 40)
    if on:
        _bevel_block(d, 40, 40, c)
        d.rectangle((5, 5, 34, 34), outline=_shade(c, 0.7))
        emblem(d, kind, 20, 20, 8, _shade(c, 1.4), INK)
        return im
    # Off: a faint ghost of the block, a dashed outline and a hollow emblem; it can be walked through.
    d.rectangle((0, 0, 39, 39), fill=c + (40,))
    for k in range(0, 40, 8):
        for seg in ((k, 0, k + 4, 0), (k, 39, k + 4, 39), (0, k, 0, k + 4), (39, k, 39, k + 4)):
            d.line(seg, fill=c + (230,), width=2)
    emblem(d, kind, 20, 20, 8, None, c + (200,))
    return im


def colour_switch(c, kind, down):
    im, d = _cell(40, 40)
    # A pedestal filling the tile (the switch is solid and stood on) with a cap on top.
    metal = (110, 112, 125)
    d.rectangle((2, 9, 37, 39), fill=_shade(metal, 1.0), outline=INK)
    d.line((3, 10, 36, 10), fill=_shade(metal, 1.4))
    d.line((3, 38, 36, 38), fill=_shade(metal, 0.6))
    d.rectangle((8, 16, 31, 34), fill=_shade(metal, 0.55), outline=INK)
    if down:
        # Pressed: the cap sunk into the pedestal and the panel lit in the colour.
        d.rectangle((9, 17, 30, 33), fill=_shade(c, 1.25))
        emblem(d, kind, 20, 25, 6, WHITE, INK)
        d.rounded_rectangle((5, 5, 34, 9), radius=2, fill=_shade(c, 0.8), outline=INK)
        d.line((7, 6, 32, 6), fill=_shade(c, 1.1))
    else:
        # Raised: a tall cap with a highlight, the panel dark with a hollow emblem.
        emblem(d, kind, 20, 25, 6, None, _shade(c, 1.2))
        d.rectangle((9, 4, 30, 9), fill=_shade(c, 0.7), outline=INK)
        d.rounded_rectangle((6, 0, 33, 6), radius=3, fill=_shade(c, 1.1), outline=INK)
        d.line((9, 1, 28, 1), fill=_shade(c, 1.5), width=2)
    return im


# Doors and gates.

WOOD = (150, 95, 50)


def planks(d, x0, y0, x1, y1, c, n):
    d.rectangle((x0, y0, x1, y1), fill=_shade(c, 1.0), outline=INK)
    w = (x1 - x0) / n
    for k in range(1, n):
        x = round(x0 + k * w)
        d.line((x, y0 + 1, x, y1 - 1), fill=_shade(c, 0.65))
        d.line((x + 1, y0 + 1, x + 1, y1 - 1), fill=_shade(c, 1.2))


def door_block():
    im, d = _cell(80, 80)
    stone = (140, 135, 130)
    _bevel_block(d, 80, 80, stone)
    for y in (20, 40, 60):
        d.line((2, y, 9, y), fill=_shade(stone, 0.7))
        d.line((70, y, 77, y), fill=_shade(stone, 0.7))
    # An arched wooden door inside the frame.
    d.rectangle((10, 26, 69, 77), fill=_shade(WOOD, 1.0))
    d.pieslice((10, 6, 69, 46), 180, 360, fill=_shade(WOOD, 1.0))
    for k in range(1, 4):
        x = 10 + 15 * k
        d.line((x, 8 if k == 2 else 11, x, 77), fill=_shade(WOOD, 0.65))
    d.arc((10, 6, 69, 46), 180, 360, fill=INK, width=2)
    d.line((10, 26, 10, 77), fill=INK, width=2)
    d.line((69, 26, 69, 77), fill=INK, width=2)
    for y in (34, 62):
        d.rectangle((11, y, 68, y + 4), fill=(70, 70, 80, 255), outline=INK)
        for x in (16, 40, 63):
            d.ellipse((x - 1, y + 1, x + 1, y + 3), fill=(190, 190, 200, 255))
    d.ellipse((55, 46, 61, 52), fill=(230, 190, 60, 255), outline=INK)
    d.rectangle((9, 76, 70, 79), fill=_shade(stone, 0.6), outline=INK)
    return im


def gate(end):
    im, d = _cell(40, 40)
    iron = (95, 100, 115)
    d.rectangle((0, 0, 39, 39), fill=(40, 42, 50, 200))
    for x in (4, 14, 24, 34):
        d.rectangle((x - 2, 0, x + 2, 39 if not end else 31), fill=_shade(iron, 1.0), outline=INK)
        d.line((x - 1, 0, x - 1, 39 if not end else 31), fill=_shade(iron, 1.45))
        if end:
            d.polygon([(x - 3, 31), (x + 3, 31), (x, 39)], fill=_shade(iron, 1.2), outline=INK)
    for y in (6, 24):
        d.rectangle((0, y, 39, y + 4), fill=_shade(iron, 0.8), outline=INK)
        for x in (4, 14, 24, 34):
            d.point((x, y + 2), fill=(200, 200, 210, 255))
    return im


# Spawners.

def item_box(used):
    im, d = _cell(40, 40)
    c = (150, 110, 70) if used else (240, 175, 40)
    _bevel_block(d, 40, 40, c)
    for px, py in ((3, 3), (34, 3), (3, 34), (34, 34)):
        d.rectangle((px, py, px + 2, py + 2), fill=_shade(c, 0.5))
    if used:
        d.rectangle((7, 7, 32, 32), outline=_shade(c, 0.7))
        d.line((12, 20, 27, 20), fill=_shade(c, 0.65), width=2)
    else:
        paint.text(im, (5, 3, 35, 37), "?", 30, WHITE, stroke=2, stroke_fill=_shade(c, 0.45), bold=1)
    return im


HOUSE_WALL = (205, 170, 120)
THATCH = (170, 120, 50)


def house(frame):
    """Frame 0 closed, 3 open; the door swings in between. The anchor (30, 40) lies inside the hut."""
    im, d = _cell(60, 59)
    d.rectangle((8, 28, 51, 57), fill=_shade(HOUSE_WALL, 1.0), outline=INK)
    d.line((9, 29, 9, 56), fill=_shade(HOUSE_WALL, 1.2))
    for y in (36, 45):
        d.line((9, y, 50, y), fill=_shade(HOUSE_WALL, 0.85))
    d.rectangle((4, 56, 55, 58), fill=(110, 90, 70, 255), outline=INK)
    d.polygon([(30, 2), (57, 31), (2, 31)], fill=_shade(THATCH, 1.0), outline=INK)
    for k in range(4):
        y = 10 + 6 * k
        half = (y - 2) * 27 // 29
        d.line((30 - half + 2, y, 30 + half - 2, y), fill=_shade(THATCH, 0.75))
    d.line((30, 3, 4, 30), fill=_shade(THATCH, 1.3))
    d.rectangle((14, 36, 20, 42), fill=(60, 80, 120, 255), outline=INK)  # window
    # Doorway, dark inside, and the door opening toward the viewer's right.
    d.rectangle((26, 38, 40, 56), fill=(25, 20, 18, 255), outline=INK)
    width = (14, 10, 5, 0)[frame]
    if width:
        planks(d, 26, 38, 26 + width, 56, WOOD, max(1, width // 5))
        d.point((26 + width - 2, 47), fill=(230, 190, 60, 255))
    if frame:
        d.polygon([(40, 38), (40 + frame * 2, 36), (40 + frame * 2, 58), (40, 56)], fill=_shade(WOOD, 0.8),
                  outline=INK)
    if frame == 3:
        for x in (30, 35):  # a glint of eyes in the dark
            d.rectangle((x, 44, x + 1, 46), fill=(255, 230, 120, 255))
    return im


# Keys, map-move doors, secrets and signs.

def key_marker():
    """Upright (the game turns it): the bow below, the bit at the top."""
    im, d = _cell(40, 40)
    gold, dark = (245, 200, 50, 255), (190, 135, 20, 255)
    d.rectangle((17, 4, 22, 27), fill=gold, outline=INK)
    d.rectangle((22, 6, 29, 9), fill=gold, outline=INK)
    d.rectangle((22, 13, 27, 16), fill=gold, outline=INK)
    d.ellipse((10, 22, 29, 38), fill=gold, outline=INK, width=1)
    d.ellipse((16, 27, 23, 33), fill=(0, 0, 0, 0), outline=dark)
    d.line((18, 5, 18, 22), fill=(255, 240, 170, 255))
    d.arc((12, 24, 27, 36), 160, 250, fill=(255, 240, 170, 255), width=2)
    return im


MAP_DOOR_X = (2, 79)  # the picture keeps out of the last columns, which the opening row's first frame shares


def map_door(opening):
    """opening None: closed; 0 to 4: swinging open. The foot sits on the cell's bottom, three tiles high."""
    im, d = _cell(86, 120)
    x0, x1 = MAP_DOOR_X
    stone = (150, 140, 130)
    d.rectangle((x0, 30, x1, 119), fill=_shade(stone, 1.0), outline=INK)
    d.pieslice((x0, 2, x1, 80), 180, 360, fill=_shade(stone, 1.0), outline=INK)
    d.line((x0 + 1, 41, x0 + 1, 118), fill=_shade(stone, 0.75))
    d.line((x1 - 1, 41, x1 - 1, 118), fill=_shade(stone, 0.75))
    for k in range(7):  # voussoirs round the arch
        a = math.pi + k * math.pi / 6
        d.line((40.5 + 38 * math.cos(a), 41 + 38 * math.sin(a), 40.5 + 28 * math.cos(a), 41 + 28 * math.sin(a)),
               fill=_shade(stone, 0.7))
    for y in (60, 86, 112):
        d.line((x0 + 1, y, x0 + 10, y), fill=_shade(stone, 0.7))
        d.line((x1 - 10, y, x1 - 1, y), fill=_shade(stone, 0.7))
    # The opening.
    ix0, ix1, top = 13, 68, 13
    d.rectangle((ix0, 41, ix1, 116), fill=(20, 16, 26, 255))
    d.pieslice((ix0, top, ix1, 69), 180, 360, fill=(20, 16, 26, 255))
    if opening is not None:
        # Warm light from the room beyond, growing as the door opens.
        t = (opening + 1) / 6
        glow = tuple(round(a + (b - a) * t) for a, b in zip((20, 16, 26), (255, 210, 120))) + (255,)
        d.rectangle((ix0 + 6, 50, ix1 - 6, 116), fill=glow)
    frac = 0.0 if opening is None else (opening + 1) / 5
    w = round((ix1 - ix0) * (1 - frac))
    if w > 2:
        leaf = paint.new(86, 120)
        ld = ImageDraw.Draw(leaf)
        ld.rectangle((ix0, 41, ix0 + w, 116), fill=_shade(WOOD, 1.0 - 0.3 * frac))
        if opening is None:
            ld.pieslice((ix0, top, ix1, 69), 180, 360, fill=_shade(WOOD, 1.0))
        for k in range(1, 4):
            x = ix0 + round(w * k / 4)
            ld.line((x, 16 if opening is None else 41, x, 116), fill=_shade(WOOD, 0.6 - 0.2 * frac))
        for y in (56, 98):
            ld.rectangle((ix0, y, ix0 + w, y + 4), fill=(70, 70, 80, 255), outline=INK)
        ld.ellipse((ix0 + w - 9, 76, ix0 + w - 3, 82), fill=(230, 190, 60, 255), outline=INK)
        ld.line((ix0 + w, 41, ix0 + w, 116), fill=INK)
        im.alpha_composite(leaf)
    d.arc((ix0, top, ix1, 69), 180, 360, fill=INK, width=2)
    d.line((ix0, 41, ix0, 116), fill=INK, width=2)
    d.line((ix1, 41, ix1, 116), fill=INK, width=2)
    d.rectangle((x0 + 4, 115, x1 - 4, 119), fill=_shade(stone, 0.7), outline=INK)  # the step
    return im


def secret_moon():
    im, d = _cell(52, 58)
    for r, a in ((25, 60), (21, 100), (17, 140)):
        d.ellipse((26 - r, 29 - r, 25 + r, 28 + r), fill=(255, 225, 110, a))
    moon = paint.new(52, 58)
    md = ImageDraw.Draw(moon)
    md.ellipse((9, 12, 42, 45), fill=(250, 215, 60, 255), outline=INK)
    md.ellipse((12, 15, 37, 41), fill=(255, 240, 150, 255))
    md.ellipse((22, 9, 48, 36), fill=(0, 0, 0, 0))  # bite out a crescent
    md.arc((22, 9, 48, 36), 90, 225, fill=INK)
    im.alpha_composite(moon)
    for sx, sy, r in ((38, 14, 4), (42, 40, 3), (30, 48, 2)):
        d.polygon([(sx, sy - r), (sx + 1, sy - 1), (sx + r, sy), (sx + 1, sy + 1), (sx, sy + r), (sx - 1, sy + 1),
                   (sx - r, sy), (sx - 1, sy - 1)], fill=WHITE)
    return im


def arrow(d, direction, cx, cy, r, fill):
    """A block arrow pointing 8 up, 2 down, 4 left or 6 right."""
    shape = [(0, -r), (r, 0), (r // 2, 0), (r // 2, r), (-r // 2, r), (-r // 2, 0), (-r, 0)]
    turn = {8: (1, 0, 0, 1), 2: (1, 0, 0, -1), 6: (0, -1, 1, 0), 4: (0, 1, -1, 0)}[direction]
    a, b, c_, e = turn
    d.polygon([(cx + a * x + b * y, cy + c_ * x + e * y) for x, y in shape], fill=fill, outline=INK)


def signpost(direction):
    im, d = _cell(64, 51)
    d.rectangle((28, 26, 35, 50), fill=_shade(WOOD, 0.85), outline=INK)
    d.line((29, 27, 29, 49), fill=_shade(WOOD, 1.2))
    board = (205, 150, 85)
    d.rounded_rectangle((4, 2, 59, 31), radius=3, fill=_shade(board, 1.0), outline=INK, width=2)
    for y in (10, 17, 24):
        d.line((7, y, 56, y), fill=_shade(board, 0.85))
    for x in (8, 55):
        d.ellipse((x - 1, 15, x + 1, 17), fill=_shade(board, 0.45))
    arrow(d, direction, 32, 16, 11, (250, 245, 230, 255))
    return im


# Timed and push switches.

PUSH = ((240, 140, 40), (60, 190, 220), (210, 80, 190), (130, 200, 60))


def push_switch(c, pressed, w, h):
    """Up: a mushroom button standing the full tile; pressed: only the squashed bottom 10 rows are left."""
    im, d = _cell(w, h)
    b = h - 1
    d.rounded_rectangle((1, b - 6, w - 2, b), radius=2, fill=(110, 112, 125, 255), outline=INK)
    d.line((3, b - 5, w - 4, b - 5), fill=(170, 172, 185, 255))
    if pressed:
        d.rounded_rectangle((5, b - 9, w - 6, b - 5), radius=2, fill=_shade(c, 0.75), outline=INK)
        d.line((8, b - 8, w - 9, b - 8), fill=_shade(c, 1.0))
    else:
        d.rectangle((14, b - 18, w - 15, b - 6), fill=(190, 190, 200, 255), outline=INK)
        d.chord((3, 0, w - 4, b - 8), 180, 360, fill=_shade(c, 1.0), outline=INK)
        d.rectangle((3, (b - 8) // 2, w - 4, b - 17), fill=_shade(c, 0.8), outline=INK)
        d.arc((7, 3, w - 8, b - 14), 200, 260, fill=_shade(c, 1.5), width=3)
    return im


TIMED = {147: (40, 180, 170), 149: (150, 90, 210)}


def clock(d, cx, cy, r, c, running):
    d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(250, 250, 240, 255) if running else (190, 190, 185, 255),
              outline=INK, width=2)
    if running:
        d.pieslice((cx - r + 2, cy - r + 2, cx + r - 2, cy + r - 2), 270, 30, fill=c + (255,))
    for k in range(4):
        a = k * math.pi / 2
        d.point((cx + (r - 3) * math.cos(a), cy + (r - 3) * math.sin(a)), fill=INK)
    d.line((cx, cy, cx, cy - r + 3), fill=INK, width=2)
    if running:
        d.line((cx, cy, cx + (r - 3) * 0.87, cy + (r - 3) * 0.5), fill=INK, width=2)


def time_switch(c, running, h):
    """A pedestal with a clock face and a button on top; centre (28, 42)."""
    im, d = _cell(56, h)
    b = h - 1
    d.rectangle((6, b - 4, 49, b), fill=(90, 92, 105, 255), outline=INK)
    d.rectangle((11, 30, 44, b - 4), fill=_shade(c, 0.8), outline=INK)
    d.line((12, 31, 12, b - 5), fill=_shade(c, 1.2))
    clock(d, 28, 43, 11, c, running)
    if running:
        d.rounded_rectangle((15, 26, 40, 30), radius=2, fill=_shade(c, 0.7), outline=INK)
        for x0, y0, x1, y1 in ((28, 21, 28, 14), (18, 22, 13, 17), (38, 22, 43, 17)):
            d.line((x0, y0, x1, y1), fill=(255, 240, 120, 255), width=2)
    else:
        d.rectangle((18, 22, 37, 30), fill=(170, 172, 185, 255), outline=INK)
        d.chord((13, 10, 42, 30), 180, 360, fill=_shade(c, 1.15), outline=INK)
        d.arc((17, 13, 38, 28), 200, 260, fill=_shade(c, 1.6), width=2)
    return im


def timed_block(c):
    im, d = _cell(40, 40)
    _bevel_block(d, 40, 40, c)
    d.rectangle((5, 5, 34, 34), outline=_shade(c, 0.65))
    clock(d, 20, 20, 10, c, False)
    return im


def hint_marker(frame):
    """A bobbing speech bubble with an exclamation mark; five frames loop."""
    im, d = _cell(40, 39)
    dy = round(2 * math.sin(frame * 2 * math.pi / 5))
    d.rounded_rectangle((5, 3 - dy, 34, 28 - dy), radius=8, fill=WHITE, outline=INK, width=2)
    d.polygon([(14, 27 - dy), (22, 27 - dy), (13, 35 - dy)], fill=WHITE, outline=INK)
    d.line((15, 26 - dy, 21, 26 - dy), fill=WHITE, width=2)
    d.rectangle((18, 7 - dy, 21, 18 - dy), fill=(240, 120, 30, 255), outline=INK)
    d.rectangle((18, 20 - dy, 21, 23 - dy), fill=(240, 120, 30, 255), outline=INK)
    return im


def bottle():
    """A round flask with a cork, its fuse of liquid glowing."""
    im, d = _cell(20, 30)
    d.rectangle((7, 0, 12, 5), fill=(170, 120, 70, 255), outline=INK)
    d.rectangle((7, 5, 12, 11), fill=(200, 225, 235, 255), outline=INK)
    d.ellipse((1, 10, 18, 28), fill=(200, 225, 235, 255), outline=INK)
    d.chord((3, 12, 16, 26), 0, 180, fill=(240, 90, 60, 255))
    d.line((4, 19, 15, 19), fill=(255, 170, 90, 255))
    d.arc((3, 12, 16, 26), 200, 250, fill=WHITE, width=2)
    return im


# The hint's window and faces on the talk sheet.

TALK_WINDOW = (0, 154, 500, 80)
FACE_Y, FACE = 235, 65


def talk_window():
    im, d = _cell(500, 80)
    d.rounded_rectangle((0, 0, 499, 79), radius=12, fill=(20, 28, 60, 215), outline=WHITE, width=2)
    d.rounded_rectangle((4, 4, 495, 75), radius=9, outline=(130, 160, 230, 255))
    # The face's frame: the face is drawn 5 right and 8 down of the window's corner.
    d.rounded_rectangle((3, 6, 72, 75), radius=6, fill=(50, 60, 100, 255), outline=(200, 210, 240, 255))
    return im


def face(character):
    big = paint.new(200, 300)
    playersheet.figure(ImageDraw.Draw(big), character, 0, 0, 100, 200, scale=3)
    left, up, right, down = playersheet.BODY[character]
    hat = {"kettra": 7, "orvie": 4, "huxen": 9, "pemlow": 2}[character]
    head_top = 200 + (up + hat) * 3
    im, d = _cell(FACE, FACE)
    d.rounded_rectangle((0, 0, FACE - 1, FACE - 1), radius=8,
                        fill=tuple((v + 255 * 2) // 3 for v in playersheet.MAIN[character]) + (255,),
                        outline=INK, width=2)
    head = big.crop((100 - 32, head_top - 12, 100 + 33, head_top + 53))
    mask = paint.new(FACE, FACE)
    ImageDraw.Draw(mask).rounded_rectangle((2, 2, FACE - 3, FACE - 3), radius=6, fill=WHITE)
    clipped = paint.new(FACE, FACE)
    clipped.paste(head, (0, 0), mask.getchannel("A"))
    im.alpha_composite(clipped)
    return im


def talk_sheet():
    """The placeholder of gen_startup_images.py with the hint's window and faces painted over it."""
    names = [entry[0] for entry in images()]
    index = names.index("system/talksystem.png")
    _, w, h, cell = images()[index]
    im = placeholder("system/talksystem.png", w, h, cell, index).convert("RGBA")
    clear = paint.new(1, 1)
    for x, y, cw, ch in [TALK_WINDOW] + [(FACE * k, FACE_Y, FACE, FACE) for k in range(4)]:
        im.paste(clear.resize((cw, ch)), (x, y))
    im.alpha_composite(talk_window(), TALK_WINDOW[:2])
    for k, character in enumerate(playersheet.CHARACTERS):
        im.alpha_composite(face(character), (FACE * k, FACE_Y))
    return im


def object_sheet():
    im = paint.new(2048, 1024)

    def put(cell, x, y):
        im.alpha_composite(cell, (x, y))

    for x, c in ((40, (220, 70, 60)), (160, (60, 120, 220)), (280, (70, 170, 80))):
        put(spring_block(c), x, 80)
    for k in range(3):
        put(spring_coil(k), 280 + 40 * k, 200)
    for k in range(4):
        put(conveyor(k, False), 120 + 40 * k, 440)
        put(conveyor(k, True), 280 + 40 * k, 440)
    put(crumble_intact(False), 600, 280)
    put(crumble_intact(True), 640, 280)
    for k in range(3):
        put(crumble_break(k), 680 + 40 * k, 280)
    put(floor_block(True, 0), 200, 480)
    put(floor_block(False, 0), 240, 480)
    for k in range(4):
        put(floor_block(k % 2 == 0, k + 1), 280 + 40 * k, 480)
    put(revealed_block(), 280, 360)
    put(solid_block(), 840, 280)
    for k in range(9):
        put(stream(k, (60, 140, 230), (210, 240, 255)), 960 + 40 * k, 40)
        put(stream(k, (150, 220, 190), (250, 255, 250)), 960 + 40 * k, 120)
    for k in range(10):
        put(ladder(k), 440 + 40 * k, 320)
    put(coin(20), 1370, 19)
    put(coin(40), 1400, 0)
    put(power_orb(), 1440, 0)
    put(star_gem(), 1480, 0)
    put(extra_life(), 1520, 0)
    for y, c in ((117, GREY), (364, PLAYER_COLOURS[0]), (241, PLAYER_COLOURS[1]), (486, PLAYER_COLOURS[2]),
                 (611, PLAYER_COLOURS[3])):
        for k in range(8):
            put(flag(k, c), 1359 + 44 * k, y)
    put(goal_pole((230, 60, 60)), 1320, 0)
    put(goal_pole((60, 110, 230)), 1320, 280)
    for y, c in LIFTS.items():
        for part in range(3):
            put(lift_piece(c, part), 40 * part, y)
    put(cloud(), 1040, 280)
    put(spike_block(False), 640, 0)
    put(spike_block(True), 640, 41)
    for x, c in ((440, (140, 140, 150)), (480, (240, 140, 40)), (520, (220, 40, 40))):
        put(spiked_ball(c), x, 279)
    put(spike_strip(), 120, 680)
    put(stop_post(), 400, 200)
    put(hole(), 880, 120)
    for g, (c, kind) in enumerate(GROUPS):
        for on in (0, 1):
            put(colour_block(c, kind, on), 240 + 40 * (2 * g + on), 40)
            put(colour_switch(c, kind, on), 240 + 40 * (2 * g + on), 0)
    put(door_block(), 0, 0)
    put(gate(False), 960, 200)
    put(gate(True), 960, 240)
    put(item_box(False), 1360, 40)
    put(item_box(True), 1400, 40)
    for k in range(4):
        put(house(k), 440 + 60 * k, 361)
    put(key_marker(), 80, 0)
    # The opening row first: the closed door's cell reaches 6 columns into its first frame, where both are empty.
    for k in range(5):
        put(map_door(k), 1040 + 86 * k, 760)
    put(map_door(None), 960, 760)
    put(secret_moon(), 1560, 0)
    for r, direction in enumerate((2, 4, 6, 8)):
        put(signpost(direction), 320 + 64 * r, 120)
    for row, (x, y, w, h) in enumerate(((641, 201, 39, 39), (681, 201, 39, 39), (720, 201, 40, 39),
                                         (760, 201, 40, 39), (800, 201, 40, 39), (840, 201, 40, 39),
                                         (880, 200, 39, 40), (920, 200, 39, 40))):
        put(push_switch(PUSH[row // 2], row % 2, w, h), x, y)
    for x, block, h, running in ((1001, 147, 61, 0), (1058, 147, 61, 1), (1114, 149, 62, 0), (1171, 149, 62, 1)):
        put(time_switch(TIMED[block], running, h), x, 201)
    put(timed_block(TIMED[147]), 160, 200)
    put(timed_block(TIMED[149]), 200, 200)
    for k in range(5):
        put(hint_marker(k), 160 + 40 * k, 321)
    put(bottle(), 130, 730)
    return im


def front_sheet():
    im = paint.new(512, 512)
    im.alpha_composite(goal_arch((230, 60, 60), "GOAL"), (0, 0))
    im.alpha_composite(goal_arch((60, 110, 230), "GOAL"), (140, 0))
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "dot"
    root.mkdir(parents=True, exist_ok=True)
    (root / "object.png").write_bytes(png(object_sheet()))
    (root / "frontobj.png").write_bytes(png(front_sheet()))
    system = out / "sample" / "data" / "img" / "system"
    system.mkdir(parents=True, exist_ok=True)
    (system / "talksystem.png").write_bytes(png(talk_sheet()))
