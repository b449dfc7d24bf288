"""The key configuration's sheet, img/system/keyconfig.png (1024 x 1024), legible (it replaces the plain
placeholder of gen_startup_images.py). Transparent where nothing is cut. CKeyConfigManager cuts:

  (0, 0, 1024, 550)       the frame, drawn at (0, 13): the title, the ground of the players' rows (left) and of
                          the buttons' list (right; the game writes each button's key at x 600), and the band
                          along the foot where the game writes its help line at (10, 530)
  (0, 600, 240, 240)      the rows' names, drawn at (45, 110): players 1 to 4 at 42 r, the end row at 209
  (390, 562, 120, 433)    the buttons' names, drawn at (435, 55): button i at 40 + 36 i
  (522 + 40 f, 562, 40, 30)  the pointer, eleven frames f
  (520, 596, 320, 34)     the bar over the chosen row or button
"""
from PIL import ImageDraw

from gen_startup_images import png
from kvtools import paint

WHITE = (255, 255, 255, 255)
INK = (20, 16, 40, 255)
GOLD = (255, 230, 110, 255)
PANEL = (24, 34, 74, 240)

BUTTONS = ("Up", "Down", "Left", "Right", "OK", "Cancel", "Dash", "Jump", "Special", "Talk", "Pause")
ROWS = ((0, "Player 1"), (42, "Player 2"), (84, "Player 3"), (126, "Player 4"), (209, "Done"))


def frame(im):
    d = ImageDraw.Draw(im)
    # Screen y is the frame's y + 13.
    paint.plate(im, (20, 14, 380, 76), (200, 90, 40, 240), WHITE, 3, 16)
    paint.text(im, (34, 20, 366, 70), "Key configuration", 34, WHITE, stroke=2, stroke_fill=INK)
    paint.plate(im, (20, 84, 380, 354), PANEL, WHITE, 3, 18)
    paint.plate(im, (420, 30, 960, 490), PANEL, WHITE, 3, 18)
    # The list's heading: which device the keys are read from is written by the game at (600, 55).
    d.line((440, 78, 940, 78), fill=(255, 255, 255, 120), width=2)
    paint.text(im, (440, 40, 556, 74), "Button", 24, GOLD)
    stripes = paint.new(1024, 550)
    for i in range(1, len(BUTTONS), 2):
        y = 82 + 36 * i
        ImageDraw.Draw(stripes).rectangle((432, y, 948, y + 33), fill=(255, 255, 255, 22))
    im.alpha_composite(stripes, (0, 0))
    # The help line's band.
    d.rectangle((0, 507, 1023, 549), fill=(10, 12, 30, 220))
    d.line((0, 507, 1023, 507), fill=GOLD, width=2)


def parts(im):
    d = ImageDraw.Draw(im)
    for y, word in ROWS:
        top = 600 + y
        paint.text(im, (40, top + 2, 236, top + 32), word, 26, WHITE, stroke=2, stroke_fill=INK)
    for i, word in enumerate(BUTTONS):
        top = 562 + 40 + 36 * i
        paint.text(im, (394, top + 2, 506, min(top + 32, 994)), word, 24, WHITE, stroke=2, stroke_fill=INK)
    for f in range(11):
        x = 522 + 40 * f
        # The pointer bobs right and back over its eleven frames.
        dx = (0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0)[f]
        d.polygon([(x + 6 + dx, 566), (x + 32 + dx, 577), (x + 6 + dx, 588)], fill=GOLD, outline=INK)
    d.rounded_rectangle((521, 597, 838, 628), radius=10, fill=(255, 240, 150, 70), outline=GOLD, width=3)


def sheet():
    im = paint.new(1024, 1024)
    frame(im)
    parts(im)
    return im


def generate(out):
    path = out / "sample" / "data" / "img" / "system" / "keyconfig.png"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png(sheet()))
