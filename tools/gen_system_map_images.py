"""The world map's pictures (they replace the plain placeholders of gen_startup_images.py).

img/stageselect/world01-09.png (1024 x 576): each world's ground, drawn whole at (0, 0). The map's cells are
  82 x 70 at (31 + 84 c, 32 + 81 r); scenery stands only in the cells the world leaves empty, and each stage's
  number stands on a post in its cell's lower left corner, where the stage's own picture leaves the ground bare.
img/stageselect/stageselect.png (1024 x 1024), transparent where nothing is cut (IStageSelectStageBase.cpp,
CStageSelectTask.cpp):
  (82 f, 0, 82, 70)       a stage, f = 0 not cleared, 1 cleared, 2 cleared through the second goal, 3 both
  (328, 0, 82, 70)        an empty plot (also world 1's entry)
  (410, 0, 82, 70)        the goal stage's ring; (492, 0, 82, 70) the ring of a stage worth a visit
  (18, 115, 34, 49)       the goal's flag; (52, 115, 34, 49) the other marked stage's flag; both hop at (54, -19)
  (18, 70, 92, 20)        a road across, drawn at (-5, 25); (0, 70, 18, 94) a road down, drawn at (32, -12)
  (456 + 28 k, 71, 27, 27)  character k's badge; (540 + 28 n, 71, 27, 27) the badge of n players (2..4)
  (112, 98, 101, 66)      the walking marker, drawn at (cell - 9, cell - 5)
  (213, 128, 32, 35)      the mark of a found hole, drawn at (25, 10)
  (245, 124, 210, 40)     the banner after a stage, drawn at (800, 456)
  (267 + 47 p, 87, 47, 37)  player p's tag; (455, 99, 240, 65) a player's panel at (16 + 251 p, 510): lives
                          drawn centred near x 96, coins near x 196 (digits (21 d, 353, 21, 30))
  (696, 124, 210, 40)     a network player ready; (598, 255, 150, 40) a place nobody holds
  (85 k, 164, 85, 95)     the gate back to the previous world, frame k of 7; (85 k, 259, 85, 95) the gate on
  (597, 164, 86, 90)      the world-select post (drawn 85 x 102)
  (0, 392, 1024, 120)     the panel along the foot, drawn at (0, 456); the node's line is written at (320, 470)
  (0, 432 + 81 w, 216, 81)  world w's name (1..5); (216, 432 + 81 (w - 5), 216, 81) worlds 6..9; at (94, 437)
  (510, 514, 451, 244)    the notice that the extra worlds are open, drawn at (267, 166)
"""
import math

from PIL import Image, ImageDraw

import gen_stage_select_map as stage_map
from gen_startup_images import png
from gen_system_result_images import portrait
from kvtools import paint, playersheet

WHITE = (255, 255, 255, 255)
INK = (20, 16, 40, 255)
GOLD = (255, 220, 80, 255)
PANEL = (30, 36, 70, 235)

# Per world: ground, its patches, the scenery's kind, the world's name.
WORLDS = {
    1: ((118, 186, 92), (96, 164, 78), "tree", "Green Meadow"),
    2: ((84, 150, 86), (64, 124, 70), "pine", "Deep Woods"),
    3: ((226, 196, 128), (206, 172, 106), "rock", "Sun Dunes"),
    4: ((226, 236, 246), (196, 214, 234), "snowpine", "Frost Field"),
    5: ((132, 104, 100), (110, 84, 82), "spire", "Old Keep"),
    6: ((150, 204, 240), (236, 244, 252), "cloud", "Sky Road"),
    7: ((96, 86, 110), (78, 68, 94), "crystal", "Echo Caves"),
    8: ((64, 76, 128), (50, 60, 108), "lamp", "Night Town"),
    9: ((126, 86, 146), (104, 68, 124), "spire", "Far Shore"),
}


def cell_xy(column, row):
    return 31 + 84 * column, 32 + 81 * row


def shade(c, k):
    return tuple(max(0, min(255, int(v * k))) for v in c[:3]) + (255,)


# --- The worlds' ground -------------------------------------------------------------------------------

def scenery(d, kind, x, y, seed):
    """Something that stands in an empty cell at (x, y) (82 x 70)."""
    jitter = (seed * 37) % 17 - 8
    cx, base = x + 41 + jitter, y + 60
    look = (seed * 2654435761 >> 7) % 5
    if look == 0:
        return
    if look == 1:
        # Flowers in the grass.
        for k in range(5):
            fx, fy = x + 12 + (k * 23 + seed * 7) % 58, y + 14 + (k * 31 + seed * 5) % 44
            d.ellipse((fx - 3, fy - 3, fx + 3, fy + 3), fill=(255, 240, 120, 255) if k % 2 else (255, 150, 170, 255))
        return
    if kind in ("tree", "pine", "snowpine"):
        for dx, s in (((-16, 0.8), (12, 1.0)) if look >= 3 else ((0, 1.1),)):
            tx = cx + dx
            d.rectangle((tx - 3, base - 14, tx + 3, base), fill=(110, 74, 44, 255))
            if kind == "tree":
                r = int(16 * s)
                d.ellipse((tx - r, base - 14 - 2 * r, tx + r, base - 12), fill=(52, 128, 58, 255),
                          outline=(30, 80, 36, 255))
            else:
                h = int(40 * s)
                top = (tx, base - 12 - h)
                leaf = (40, 100, 62, 255) if kind == "pine" else (214, 230, 240, 255)
                d.polygon([top, (tx - 15 * s, base - 10), (tx + 15 * s, base - 10)], fill=leaf,
                          outline=(24, 60, 40, 255))
    elif kind == "rock":
        d.ellipse((cx - 22, base - 20, cx + 10, base), fill=(170, 140, 100, 255), outline=(110, 86, 60, 255))
        d.ellipse((cx + 2, base - 12, cx + 22, base + 2), fill=(186, 156, 112, 255), outline=(110, 86, 60, 255))
        d.rectangle((cx - 30, base - 36, cx - 26, base - 14), fill=(70, 140, 70, 255))
    elif kind == "spire":
        d.polygon([(cx - 14, base), (cx - 4, base - 44), (cx + 6, base)], fill=(80, 64, 70, 255),
                  outline=(40, 30, 36, 255))
        d.polygon([(cx + 2, base), (cx + 12, base - 28), (cx + 22, base)], fill=(96, 78, 84, 255),
                  outline=(40, 30, 36, 255))
    elif kind == "cloud":
        for dx, dy, r in ((-14, -20, 14), (4, -26, 17), (20, -18, 12)):
            d.ellipse((cx + dx - r, base + dy - r, cx + dx + r, base + dy + r), fill=(255, 255, 255, 255))
    elif kind == "crystal":
        for dx, h, c in ((-12, 34, (150, 210, 240)), (4, 46, (190, 150, 240)), (18, 26, (150, 240, 200))):
            x0 = cx + dx
            d.polygon([(x0 - 7, base), (x0, base - h), (x0 + 7, base)], fill=c + (255,), outline=(50, 40, 80, 255))
    elif kind == "lamp":
        d.rectangle((cx - 2, base - 40, cx + 2, base), fill=(40, 40, 60, 255))
        d.ellipse((cx - 9, base - 52, cx + 9, base - 34), fill=(255, 230, 140, 255), outline=(120, 90, 40, 255))
        d.rectangle((cx + 12, base - 26, cx + 34, base), fill=(90, 70, 100, 255), outline=(40, 30, 50, 255))
        d.polygon([(cx + 9, base - 26), (cx + 23, base - 38), (cx + 37, base - 26)], fill=(150, 60, 60, 255))


def number_post(im, x, y, number):
    """The stage's number on a post in its cell's lower left corner (cell at (x, y))."""
    d = ImageDraw.Draw(im)
    d.rectangle((x + 10, y + 63, x + 13, y + 69), fill=(96, 64, 36, 255))
    paint.plate(im, (x + 0, y + 44, x + 23, y + 65), (250, 244, 224, 255), (96, 64, 36, 255), 2, 5)
    paint.text(im, (x + 2, y + 46, x + 21, y + 63), str(number), 18, INK, proportional=False)


def world(w):
    ground, patch, kind, _ = WORLDS[w]
    im = Image.new("RGBA", (1024, 576), ground + (255,))
    d = ImageDraw.Draw(im)
    # Patches of another shade, on a fixed pattern.
    for k in range(26):
        px, py = (k * 397 + 53 * w) % 1024, (k * 211 + 29 * w) % 440
        r = 26 + (k * 13) % 40
        d.ellipse((px - 2 * r, py - r, px + 2 * r, py + r), fill=patch + (255,))
    # A river or cliff edge across the top keeps the map from looking like a bare field.
    d.rectangle((0, 0, 1023, 10), fill=shade(ground, 0.6))
    nodes = stage_map.world_nodes(w)
    used = {(n[3], n[4]) for n in nodes if n[0] != stage_map.NONE}
    for row in range(stage_map.ROWS):
        for column in range(stage_map.COLUMNS):
            if (column, row) not in used:
                scenery(d, kind, *cell_xy(column, row), column * 7 + row * 3 + w)
    for n in nodes:
        if n[0] == stage_map.STAGE:
            number_post(im, *cell_xy(n[3], n[4]), n[2])
    # The frame of the map (the foot is under the panel).
    d.rectangle((0, 0, 1023, 575), outline=shade(ground, 0.5), width=4)
    return im


# --- The sheet of the map's parts ----------------------------------------------------------------------

STAGE_LOOKS = (
    # top, side, emblem colour
    ((230, 96, 70), (160, 58, 44), None),          # not cleared
    ((90, 170, 230), (50, 110, 170), (255, 230, 90)),  # cleared
    ((180, 110, 220), (120, 66, 160), (150, 240, 255)),  # cleared through the second goal
    ((250, 204, 70), (190, 140, 40), (255, 255, 255)),   # both
)


def star(d, cx, cy, r, fill, outline=INK):
    pts = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        rr = r if k % 2 == 0 else r * 0.45
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    d.polygon(pts, fill=fill, outline=outline)


def stage_cell(im, x0, f):
    """A stage: a round platform in the cell's upper right, the lower left corner bare (its number's post)."""
    d = ImageDraw.Draw(im)
    top, side, emblem = STAGE_LOOKS[f]
    d.ellipse((x0 + 22, 12, x0 + 80, 60), fill=side + (255,), outline=INK, width=2)
    d.ellipse((x0 + 22, 4, x0 + 80, 50), fill=top + (255,), outline=INK, width=2)
    d.ellipse((x0 + 31, 11, x0 + 71, 43), outline=shade(top, 1.25), width=3)
    if emblem is None:
        # Not cleared yet: a door into the stage.
        d.rounded_rectangle((x0 + 43, 14, x0 + 59, 40), radius=6, fill=(60, 36, 30, 255), outline=INK)
    else:
        star(d, x0 + 51, 27, 13, emblem + (255,))
        if f == 3:
            star(d, x0 + 36, 20, 6, (255, 255, 255, 255))
            star(d, x0 + 66, 20, 6, (255, 255, 255, 255))


def plot_cell(im, x0):
    d = ImageDraw.Draw(im)
    d.ellipse((x0 + 10, 14, x0 + 72, 58), fill=(176, 140, 96, 255), outline=(120, 90, 60, 255), width=2)
    for k in range(6):
        px = x0 + 22 + (k * 9) % 40
        py = 24 + (k * 7) % 22
        d.ellipse((px, py, px + 4, py + 3), fill=(140, 106, 70, 255))


def ring_cell(im, x0, colour):
    d = ImageDraw.Draw(im)
    d.ellipse((x0 + 17, 0, x0 + 81, 56), outline=INK, width=5)
    d.ellipse((x0 + 18, 1, x0 + 80, 55), outline=colour, width=3)


def flag(im, x0, y0, colour, word):
    d = ImageDraw.Draw(im)
    d.rectangle((x0 + 4, y0 + 4, x0 + 7, y0 + 48), fill=(90, 70, 50, 255), outline=INK)
    d.polygon([(x0 + 8, y0 + 4), (x0 + 33, y0 + 13), (x0 + 8, y0 + 24)], fill=colour, outline=INK)
    paint.text(im, (x0 + 8, y0 + 26, x0 + 34, y0 + 40), word, 11, WHITE, stroke=2, stroke_fill=INK)


def roads(im):
    d = ImageDraw.Draw(im)
    dirt, edge = (206, 172, 118, 255), (140, 106, 66, 255)
    d.rectangle((18, 70, 109, 89), fill=dirt)
    d.line((18, 71, 109, 71), fill=edge, width=2)
    d.line((18, 88, 109, 88), fill=edge, width=2)
    for x in range(24, 108, 14):
        d.rectangle((x, 78, x + 5, 81), fill=edge)
    d.rectangle((0, 70, 17, 163), fill=dirt)
    d.line((1, 70, 1, 163), fill=edge, width=2)
    d.line((16, 70, 16, 163), fill=edge, width=2)
    for y in range(76, 160, 14):
        d.rectangle((7, y, 10, y + 5), fill=edge)


def walker(im):
    """The party on the map: the first character with a shadow and a bouncing arrow above."""
    x0, y0 = 112, 98
    d = ImageDraw.Draw(im)
    d.ellipse((x0 + 34, y0 + 54, x0 + 66, y0 + 63), fill=(0, 0, 0, 90))
    fig = playersheet.cell("kettra", 0, 6)  # a walking frame, facing right
    bbox = fig.getbbox()
    fig = fig.crop(bbox)
    im.alpha_composite(fig, (x0 + 50 - fig.width // 2, y0 + 59 - fig.height))
    ax = x0 + 50
    top = y0 + 59 - fig.height - 2
    if top > y0 + 10:
        d.polygon([(ax - 7, top - 9), (ax + 7, top - 9), (ax, top)], fill=GOLD, outline=INK)


def hole_mark(im):
    d = ImageDraw.Draw(im)
    d.ellipse((213 + 2, 128 + 16, 213 + 29, 128 + 33), fill=(30, 20, 20, 255), outline=(120, 90, 60, 255), width=2)
    d.polygon([(213 + 16, 128 + 1), (213 + 26, 128 + 12), (213 + 20, 128 + 12), (213 + 20, 128 + 20),
               (213 + 12, 128 + 20), (213 + 12, 128 + 12), (213 + 6, 128 + 12)], fill=GOLD, outline=INK)


def digits(im):
    for v in range(10):
        paint.text(im, (21 * v + 1, 354, 21 * v + 20, 382), str(v), 28, WHITE, stroke=2, stroke_fill=INK,
                   proportional=False)


def badges(im):
    d = ImageDraw.Draw(im)
    for k, name in enumerate(playersheet.CHARACTERS):
        face = portrait(name).resize((27, 27), Image.LANCZOS)
        im.alpha_composite(face, (456 + 28 * k, 71))
    for n in (2, 3, 4):
        x = 540 + 28 * n
        d.ellipse((x, 71, x + 26, 97), fill=(240, 240, 250, 255), outline=INK, width=2)
        paint.text(im, (x + 3, 75, x + 24, 94), "%dP" % n, 13, INK, proportional=False)


PLAYER_TAG = ((220, 70, 50), (60, 130, 220), (60, 170, 80), (230, 170, 40))


def player_parts(im):
    d = ImageDraw.Draw(im)
    for p in range(4):
        x = 267 + 47 * p
        paint.plate(im, (x + 1, 88, x + 46, 123), PLAYER_TAG[p] + (255,), WHITE, 2, 8)
        paint.text(im, (x + 4, 90, x + 43, 121), "%dP" % (p + 1), 24, WHITE, stroke=2, stroke_fill=INK)
    # A player's panel: tag at (12, 6), lives after a heart near x 96, coins after a coin near x 196.
    x, y = 455, 99
    paint.plate(im, (x, y, x + 240, y + 65), (24, 30, 60, 225), WHITE, 2, 10)
    hx, hy = x + 64, y + 17
    d.polygon([(hx, hy + 4), (hx + 4, hy), (hx + 8, hy + 3), (hx + 12, hy), (hx + 16, hy + 4), (hx + 8, hy + 14)],
              fill=(240, 80, 100, 255), outline=INK)
    cx, cy = x + 160, y + 44
    d.ellipse((cx - 8, cy - 9, cx + 8, cy + 9), fill=GOLD, outline=INK, width=2)
    d.line((cx, cy - 5, cx, cy + 5), fill=(170, 120, 20, 255), width=2)
    # Network plates.
    paint.plate(im, (696, 124, 906, 164), (40, 150, 70, 240), WHITE, 2, 10)
    paint.text(im, (702, 127, 900, 161), "Ready!", 28, WHITE, stroke=2, stroke_fill=INK)
    paint.plate(im, (598, 255, 748, 295), (70, 70, 90, 200), (200, 200, 210, 255), 2, 10)
    paint.text(im, (604, 258, 742, 292), "Open seat", 22, (230, 230, 240, 255), stroke=2, stroke_fill=INK)


def gate(im, y0, colour, word, arrow_right):
    d = ImageDraw.Draw(im)
    for k in range(7):
        x0 = 85 * k
        d.rounded_rectangle((x0 + 10, y0 + 8, x0 + 74, y0 + 90), radius=30, fill=shade(colour, 0.55), outline=INK,
                            width=2)
        d.rounded_rectangle((x0 + 18, y0 + 16, x0 + 66, y0 + 86), radius=24, fill=(20, 16, 40, 255))
        # A swirl that turns one seventh each frame.
        cx, cy = x0 + 42, y0 + 50
        for arm in range(3):
            a0 = 2 * math.pi * (arm / 3 + k / 7)
            pts = []
            for t in range(12):
                a = a0 + t * 0.35
                r = 3 + t * 1.7
                pts.append((cx + r * math.cos(a), cy + r * math.sin(a) * 1.3))
            d.line(pts, fill=colour + (255,), width=3)
        paint.plate(im, (x0 + 14, y0 + 0, x0 + 71, y0 + 20), colour + (255,), WHITE, 2, 6)
        paint.text(im, (x0 + 17, y0 + 2, x0 + 68, y0 + 18), word, 14, WHITE, stroke=2, stroke_fill=INK)
        ax = x0 + 42
        if arrow_right:
            d.polygon([(ax - 6, y0 + 70), (ax + 8, y0 + 77), (ax - 6, y0 + 84)], fill=WHITE, outline=INK)
        else:
            d.polygon([(ax + 6, y0 + 70), (ax - 8, y0 + 77), (ax + 6, y0 + 84)], fill=WHITE, outline=INK)
    # Row 353 belongs to the digits below: the gates leave it empty.
    d.rectangle((0, 353, 594, 353), fill=(0, 0, 0, 0))


def post(im):
    d = ImageDraw.Draw(im)
    x0, y0 = 597, 164
    d.rectangle((x0 + 39, y0 + 30, x0 + 46, y0 + 88), fill=(110, 74, 44, 255), outline=INK)
    d.ellipse((x0 + 28, y0 + 80, x0 + 58, y0 + 89), fill=(0, 0, 0, 80))
    paint.plate(im, (x0 + 2, y0 + 4, x0 + 84, y0 + 44), (240, 220, 160, 255), (110, 74, 44, 255), 3, 6)
    paint.text(im, (x0 + 6, y0 + 7, x0 + 80, y0 + 41), "Worlds", 20, INK)
    d.polygon([(x0 + 12, y0 + 50), (x0 + 74, y0 + 50), (x0 + 82, y0 + 59), (x0 + 74, y0 + 68), (x0 + 12, y0 + 68)],
              fill=(200, 120, 70, 255), outline=INK)


def panel(im):
    d = ImageDraw.Draw(im)
    d.rectangle((0, 392, 1023, 511), fill=(28, 32, 62, 240))
    d.rectangle((0, 392, 1023, 397), fill=(160, 130, 80, 255))
    d.line((0, 398, 1023, 398), fill=INK, width=1)
    # The line's well, to the right of the world's name.
    d.rounded_rectangle((314, 406, 1010, 446), radius=8, fill=(12, 14, 30, 255), outline=(90, 96, 140, 255), width=2)


def world_titles(im):
    for w in range(1, 10):
        x, y = (0, 432 + 81 * w) if w <= 5 else (216, 432 + 81 * (w - 5))
        ground = WORLDS[w][0]
        paint.plate(im, (x + 2, y + 2, x + 214, y + 79), shade(ground, 0.55), WHITE, 3, 14)
        paint.text(im, (x + 10, y + 6, x + 206, y + 44), "World %d" % w, 32, WHITE, stroke=2, stroke_fill=INK)
        paint.text(im, (x + 10, y + 46, x + 206, y + 74), WORLDS[w][3], 22, GOLD, stroke=2, stroke_fill=INK)


def notice(im):
    x, y = 510, 514
    paint.plate(im, (x, y, x + 451, y + 244), PANEL, GOLD, 4, 18)
    paint.text(im, (x + 20, y + 30, x + 431, y + 100), "New worlds are open!", 40, GOLD, stroke=2, stroke_fill=INK)
    paint.text(im, (x + 20, y + 120, x + 431, y + 160), "Worlds 6 to 9 wait beyond", 26, WHITE)
    paint.text(im, (x + 20, y + 160, x + 431, y + 200), "the world-select post.", 26, WHITE)
    d = ImageDraw.Draw(im)
    for sx in (x + 40, x + 411):
        star(d, sx, y + 216, 12, GOLD)


def sheet():
    im = paint.new(1024, 1024)
    for f in range(4):
        stage_cell(im, 82 * f, f)
    plot_cell(im, 328)
    ring_cell(im, 410, GOLD)
    ring_cell(im, 492, (120, 220, 255, 255))
    flag(im, 18, 115, (230, 60, 50, 255), "GOAL")
    flag(im, 52, 115, (80, 180, 240, 255), "!")
    roads(im)
    walker(im)
    hole_mark(im)
    paint.plate(im, (245, 124, 455, 164), (200, 90, 40, 240), GOLD, 2, 10)
    paint.text(im, (251, 127, 449, 161), "Stage cleared!", 26, WHITE, stroke=2, stroke_fill=INK)
    badges(im)
    player_parts(im)
    gate(im, 164, (80, 140, 230), "Back", False)
    gate(im, 259, (240, 140, 50), "Next", True)
    post(im)
    digits(im)
    panel(im)
    world_titles(im)
    notice(im)
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "stageselect"
    root.mkdir(parents=True, exist_ok=True)
    (root / "stageselect.png").write_bytes(png(sheet()))
    for w in range(1, 10):
        (root / ("world%02d.png" % w)).write_bytes(png(world(w)))
