"""The boss Fandor's sprite sheet (it replaces the labelled placeholder of gen_startup_images.py, so this
module's name sorts after it). The boss and its minions cut the same cells; the minions draw them a little
transparent. Cells are 40 x 65 with the figure's centre at (20, 33), its feet on the cell's bottom; a strip's
frames follow to the right, one width apart; the figure faces right in the strips from x 0 and left in those
from x 240:

img/dot/chara/fandor.png (512 x 512)
  standing   6 frames at y 0 (breathing)
  walking    6 frames at y 195
  running    6 frames at y 260 (leaning forward, the coat's tails flying)
  shooting   2 frames at y 325 (the arm out, a flash at the hand on the second)
  jumping    2 frames of 55 x 65 at y 390 (knees drawn up, arms raised; the figure stays centred on x 20, the
             left-facing one trails speed lines in the spare width)
"""
import math

from PIL import Image, ImageDraw

from gen_startup_images import images, placeholder, png
from kvtools import paint

INK = (28, 20, 30, 255)
SKIN = (245, 208, 172, 255)
HAIR = (226, 226, 236, 255)
COAT = (128, 34, 52, 255)
COAT_DARK = (88, 20, 36, 255)
TRIM = (232, 186, 60, 255)
TROUSERS = (44, 40, 64, 255)
BOOTS = (60, 38, 26, 255)
EYE = (40, 120, 200, 255)
FLASH = (255, 240, 150, 255)

CELL_W, CELL_H = 40, 65
LEFT_X = 240
# name: (row y, frames, cell width)
STRIPS = {
    "stand": (0, 6, 40),
    "walk": (195, 6, 40),
    "run": (260, 6, 40),
    "shoot": (325, 2, 40),
    "jump": (390, 2, 55),
}


def _leg(d, hip, foot, width=5):
    """A leg from the hip to the foot, the boot at the foot."""
    d.line([hip, foot], fill=INK, width=width + 2)
    d.line([hip, foot], fill=TROUSERS, width=width)
    fx, fy = foot
    d.rounded_rectangle((fx - 3, fy - 4, fx + 6, fy), radius=2, fill=BOOTS, outline=INK)


def _arm(d, shoulder, hand, width=4):
    d.line([shoulder, hand], fill=INK, width=width + 2)
    d.line([shoulder, hand], fill=COAT_DARK, width=width)
    hx, hy = hand
    d.ellipse((hx - 2, hy - 2, hx + 2, hy + 2), fill=SKIN, outline=INK)


def figure(pose, n):
    """One frame facing right, 40 x 65, the centre at (20, 33) and the feet at y 64."""
    im = paint.new(CELL_W, CELL_H)
    d = ImageDraw.Draw(im)
    bob = 0
    lean = 0
    legs = ((16, 44), (14, 63), (24, 44), (26, 63))
    arms = ((15, 24), (12, 40), (25, 24), (28, 40))
    tails = 0
    if pose == "stand":
        bob = 1 if n in (2, 3, 4) else 0
    elif pose in ("walk", "run"):
        stride = (7 if pose == "walk" else 10) * math.sin(2 * math.pi * n / 6)
        lean = 0 if pose == "walk" else 3
        bob = int(abs(stride) // 5)
        legs = ((18, 44), (20 + stride, 63), (22, 44), (20 - stride, 63))
        arms = ((16 + lean, 24), (16 + lean - stride, 38), (24 + lean, 24), (24 + lean + stride, 38))
        tails = 3 if pose == "run" else 1
    elif pose == "shoot":
        legs = ((16, 44), (11, 63), (24, 44), (29, 63))
        arms = ((15, 24), (12, 40), (25, 24), (38, 25))
    elif pose == "jump":
        bob = -2
        legs = ((16, 44), (11, 54), (24, 44), (30, 50))
        arms = ((15, 24), (8, 12), (25, 24), (33, 13))
        tails = 4
    # Legs behind the coat.
    _leg(d, (legs[0][0], legs[0][1] + bob), (legs[1][0], min(63, legs[1][1] + bob // 2)))
    _leg(d, (legs[2][0], legs[2][1] + bob), (legs[3][0], min(63, legs[3][1] + bob // 2)))
    # The back arm, then the coat with its flying tails and the gold trim.
    _arm(d, (arms[0][0], arms[0][1] + bob), (arms[1][0], arms[1][1] + bob))
    top = 20 + bob
    coat = [(13 + lean, top), (27 + lean, top), (29, 47 + bob), (23, 49 + bob), (11 - tails, 48 + bob - tails)]
    d.polygon(coat, fill=COAT, outline=INK)
    d.line([(20 + lean, top + 1), (21, 47 + bob)], fill=TRIM, width=2)
    d.line([(13, 38 + bob), (28, 38 + bob)], fill=INK, width=3)
    d.line([(13, 38 + bob), (28, 38 + bob)], fill=TRIM, width=1)
    # Head: white swept-back hair, the face and one eye toward the right.
    hx, hy = 21 + lean, 11 + bob
    d.ellipse((hx - 8, hy - 8, hx + 8, hy + 8), fill=SKIN, outline=INK)
    d.polygon([(hx - 9, hy - 2), (hx - 6, hy - 9), (hx + 4, hy - 10), (hx + 8, hy - 5), (hx - 1, hy - 4),
               (hx - 4, hy + 4), (hx - 11, hy + 6)], fill=HAIR, outline=INK)
    d.rectangle((hx + 3, hy - 1, hx + 5, hy + 2), fill=EYE)
    d.line([(hx + 2, hy + 5), (hx + 5, hy + 5)], fill=INK)
    # The front arm over the coat; the shooting hand holds a short wand.
    _arm(d, (arms[2][0], arms[2][1] + bob), (arms[3][0], arms[3][1] + bob))
    if pose == "shoot":
        wx, wy = arms[3][0], arms[3][1] + bob
        d.line([(wx - 2, wy), (39, wy)], fill=TRIM, width=2)
        if n == 1:
            d.ellipse((33, wy - 5, 39, wy + 5), fill=FLASH, outline=(250, 160, 40, 255))
    return im


def _mirror_about(im, pivot_x, width):
    """The figure turned to face left about x = pivot_x, in a cell `width` wide."""
    turned = im.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
    cell = paint.new(width, CELL_H)
    cell.alpha_composite(turned, (pivot_x - (im.width - pivot_x), 0))
    return cell


def _cell(pose, n, width, left):
    fig = figure(pose, n)
    if left:
        return _mirror_about(fig, 20, width)
    cell = paint.new(width, CELL_H)
    cell.alpha_composite(fig, (0, 0))
    return cell


def sheet():
    names = [entry[0] for entry in images()]
    index = names.index("dot/chara/fandor.png")
    _, w, h, cell = images()[index]
    im = placeholder("dot/chara/fandor.png", w, h, cell, index).convert("RGBA")
    clear = paint.new(1, 1)
    for pose, (y, frames, width) in STRIPS.items():
        for left in (False, True):
            x0 = LEFT_X if left else 0
            im.paste(clear.resize((frames * width, CELL_H)), (x0, y))
            for n in range(frames):
                picture = _cell(pose, n, width, left)
                if left and pose == "jump":
                    # Turned about the centre, the speed lines trail on the right, in the cell's spare width.
                    d = ImageDraw.Draw(picture)
                    for k, ly in enumerate((20, 32, 44)):
                        d.line([(40 + 2 * k, ly), (53, ly)], fill=(255, 255, 255, 160))
                im.alpha_composite(picture, (x0 + n * width, y))
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "dot" / "chara"
    root.mkdir(parents=True, exist_ok=True)
    (root / "fandor.png").write_bytes(png(sheet()))
