"""The sheet of the update offer and the first-boot welcome, img/system/update.png (1024 x 512), legible (it
replaces the plain placeholder of gen_startup_images.py):

  (0, 0, 451, 244)      the update question, drawn at (267, 166); its yes and no cells lie where the
                        highlight goes: screen (330 + 180 c, 311), so (63 + 180 c, 145) on the panel
  (0, 246, 180, 61)     the highlight over a choice (also the welcome's prompt frame)
  (451, 0, 451, 244)    the first-boot welcome panel; the prompt frame sits at (153, 172) on it
"""
from PIL import ImageDraw

from gen_startup_images import png
from kvtools import paint

WHITE = (255, 255, 255, 255)
INK = (20, 16, 40, 255)
GOLD = (255, 230, 110, 255)


def sheet():
    im = paint.new(1024, 512)
    d = ImageDraw.Draw(im)
    paint.plate(im, (0, 0, 451, 244), (26, 36, 80, 240), WHITE, 3, 18)
    paint.text(im, (20, 14, 431, 62), "A new version is out!", 36, GOLD, stroke=2, stroke_fill=INK)
    paint.text(im, (20, 70, 431, 100), "Update now? The game closes and", 22, WHITE)
    paint.text(im, (20, 100, 431, 130), "the updater takes over.", 22, WHITE)
    for c, word in enumerate(("Yes", "No")):
        x = 63 + 180 * c
        paint.plate(im, (x + 10, 152, x + 170, 200), (60, 72, 130, 250), (190, 200, 230, 255), 2, 12)
        paint.text(im, (x + 14, 155, x + 166, 197), word, 30, WHITE, stroke=2, stroke_fill=INK)
    d.rounded_rectangle((1, 247, 178, 305), radius=14, fill=(255, 240, 150, 70), outline=GOLD, width=4)
    x = 451
    paint.plate(im, (x, 0, x + 451, 244), (28, 76, 52, 240), WHITE, 3, 18)
    paint.text(im, (x + 20, 14, x + 431, 62), "Welcome!", 40, GOLD, stroke=2, stroke_fill=INK)
    paint.text(im, (x + 20, 72, x + 431, 102), "First, set up the keys", 24, WHITE)
    paint.text(im, (x + 20, 104, x + 431, 134), "of each player.", 24, WHITE)
    paint.text(im, (x + 160, 182, x + 326, 224), "Press a key", 26, WHITE, stroke=2, stroke_fill=INK)
    return im


def generate(out):
    path = out / "sample" / "data" / "img" / "system" / "update.png"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png(sheet()))
