"""The pictures of the character choice and the world picker over the world map (they replace the plain
placeholders of gen_startup_images.py). Transparent where nothing is cut.

img/system/characterselect.png (1024 x 1024), CStageSelectTask cuts:
  (0, 0, 1024, 423)       the frame, drawn at (0, 13): character c's card around x 175 + 192 c, its players'
                          tags at y 72 and their figures at y 252 on the screen
  (55 p, 423, 55, 67)     player p's tag while choosing; (55 p, 490, 55, 67) once decided
img/system/worldselect.png (1024 x 1024), CWorldSelect cuts:
  (0, 0, 1024, 420)       the backdrop, drawn at (0, 0)
  (155 i + 1, 577, 154, 156)   world i + 1's card (i 0..4); (155 (i - 5) + 1, 733, 154, 156) worlds 6..9
  (3, 420, 154, 156)      a world not yet open
  (619, 734, 154, 156)    the frame over the chosen card; (773, 735, 161, 161) the ring turning round it
"""
import math

from PIL import Image, ImageDraw

from gen_startup_images import png
from gen_system_map_images import WORLDS, world
from gen_system_result_images import portrait
from kvtools import paint, playersheet

WHITE = (255, 255, 255, 255)
INK = (20, 16, 40, 255)
GOLD = (255, 230, 110, 255)
PANEL = (24, 34, 74, 240)
PLAYER_TAG = ((220, 70, 50), (60, 130, 220), (60, 170, 80), (230, 170, 40))


def character_frame(im):
    d = ImageDraw.Draw(im)
    # Screen y is the frame's y + 13.
    paint.plate(im, (140, 0, 1000, 420), PANEL, WHITE, 3, 20)
    paint.text(im, (150, 8, 990, 46), "Choose your character", 32, GOLD, stroke=2, stroke_fill=INK)
    for c, name in enumerate(playersheet.CHARACTERS):
        x = 175 + 192 * c - 6
        main = playersheet.MAIN[name]
        paint.plate(im, (x, 52, x + 166, 356), tuple(v // 3 for v in main) + (250,), tuple(main) + (255,), 3, 14)
        face = portrait(name).resize((96, 96), Image.LANCZOS)
        im.alpha_composite(face, (x + 35, 128))
        # The figures stand on this ledge (screen y 316).
        d.rounded_rectangle((x + 8, 300, x + 158, 310), radius=4, fill=(120, 100, 80, 255), outline=INK)
        paint.text(im, (x + 8, 316, x + 158, 350), name.capitalize(), 28, WHITE, stroke=2, stroke_fill=INK)
    paint.text(im, (150, 368, 990, 410), "Left / right: character   Up / down: colours   OK: ready   Cancel: back",
               22, WHITE)


# Player p's tag stands 33 p to the right in its character's card, so players on one character stand side by side
# only when each tag's ink keeps to the cell's first 33 columns (drawn 54 wide from 55: 32.4 on the screen).
TAG_LANE = 33


def player_tags(im):
    d = ImageDraw.Draw(im)
    for p in range(4):
        for k, y in enumerate((423, 490)):
            x = 55 * p
            fill = PLAYER_TAG[p] + (255,)
            paint.plate(im, (x + 1, y + 2, x + TAG_LANE - 1, y + 30), fill, GOLD if k else WHITE, 3, 7)
            paint.text(im, (x + 4, y + 5, x + TAG_LANE - 4, y + 27), "%dP" % (p + 1), 20, WHITE, stroke=2,
                       stroke_fill=INK)
            d.polygon([(x + 9, y + 31), (x + 23, y + 31), (x + 16, y + 41)], fill=fill, outline=INK)
            if k:
                d.line([(x + 7, y + 50), (x + 13, y + 56), (x + 26, y + 43)], fill=GOLD, width=4)


def world_card(im, x, y, w):
    paint.plate(im, (x, y, x + 154, y + 156), (24, 34, 74, 250), WHITE, 3, 12)
    thumb = world(w).crop((0, 0, 1024, 456)).resize((138, 62), Image.LANCZOS)
    im.alpha_composite(thumb, (x + 8, y + 10))
    ImageDraw.Draw(im).rectangle((x + 7, y + 9, x + 146, y + 72), outline=INK, width=1)
    paint.text(im, (x + 6, y + 78, x + 148, y + 112), "World %d" % w, 28, WHITE, stroke=2, stroke_fill=INK)
    paint.text(im, (x + 6, y + 114, x + 148, y + 144), WORLDS[w][3], 20, GOLD)


def world_sheet():
    im = paint.new(1024, 1024)
    d = ImageDraw.Draw(im)
    # A veil over the map and the picker's heading; the cards sit at y 152 (106 and 236 with the extra worlds).
    d.rectangle((0, 0, 1023, 419), fill=(10, 14, 40, 190))
    paint.plate(im, (262, 20, 762, 90), (200, 90, 40, 245), WHITE, 3, 16)
    paint.text(im, (276, 26, 748, 84), "Where to?", 40, WHITE, stroke=2, stroke_fill=INK)
    paint.text(im, (100, 380, 924, 412), "Left / right: world   OK: go there   Cancel: back", 22, WHITE)
    for i in range(9):
        x, y = (155 * i + 1, 577) if i < 5 else (155 * (i - 5) + 1, 733)
        world_card(im, x, y, i + 1)
    # A world not yet open.
    paint.plate(im, (4, 421, 156, 575), (60, 60, 70, 240), (160, 160, 170, 255), 3, 12)
    cx, cy = 80, 478
    d.rounded_rectangle((cx - 22, cy - 8, cx + 22, cy + 26), radius=4, fill=(200, 200, 210, 255), outline=INK,
                        width=2)
    d.arc((cx - 14, cy - 30, cx + 14, cy + 4), 180, 360, fill=(200, 200, 210, 255), width=6)
    paint.text(im, (10, 520, 150, 560), "Locked", 26, (220, 220, 230, 255), stroke=2, stroke_fill=INK)
    # The frame over the chosen card and the ring of small stars that turns round it.
    d.rounded_rectangle((621, 735, 771, 888), radius=12, outline=GOLD, width=5)
    rx, ry = 773 + 80, 735 + 80
    for k in range(12):
        a = 2 * math.pi * k / 12
        sx, sy = rx + 72 * math.cos(a), ry + 72 * math.sin(a)
        r = 4 if k % 3 else 6
        d.ellipse((sx - r, sy - r, sx + r, sy + r), fill=GOLD, outline=INK)
    return im


def character_sheet():
    im = paint.new(1024, 1024)
    character_frame(im)
    player_tags(im)
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "system"
    root.mkdir(parents=True, exist_ok=True)
    (root / "characterselect.png").write_bytes(png(character_sheet()))
    (root / "worldselect.png").write_bytes(png(world_sheet()))
