"""The pause menu's sheet, img/system/submenu.png (1024 x 1024), legible (it replaces the plain placeholder of
gen_startup_images.py). The menu draws four cuts of it:

  (0, 0, 1024, 504)       the backdrop that darkens the stage, drawn at (0, 10)
  (488, 504, 488, 300)    the panel with the four choices, drawn at (240, 130); choice c's row is at
                          screen y 134 + 61 c, indented by 30 c
  (40 k, 804, 40, 39)     the cursor, eleven frames k = 0..10
  (0, 843, 490, 44)       the highlight bar over the current choice, drawn at (235 + 30 c, 134 + 61 c)
"""
from PIL import ImageDraw

from gen_startup_images import png
from kvtools import paint

WHITE = (255, 255, 255, 255)
INK = (20, 16, 40, 255)
GOLD = (255, 230, 110, 255)
CHOICES = ("Resume", "Retry", "Back to the map", "Back to the title")


def sheet():
    im = paint.new(1024, 1024)
    d = ImageDraw.Draw(im)
    d.rectangle((0, 0, 1023, 503), fill=(0, 0, 24, 150))
    x0, y0 = 488, 504
    paint.plate(im, (x0, y0 + 1, x0 + 488, y0 + 300), (26, 36, 80, 235), WHITE, 3, 18)
    for c, word in enumerate(CHOICES):
        left, top = x0 + 64 + 30 * c, y0 + 4 + 61 * c
        width = paint.font(30).getbbox(word, stroke_width=2)[2] + 4
        paint.text(im, (left, top + 2, left + width, top + 42), word, 30, WHITE, stroke=2, stroke_fill=INK, shrink=False)
    paint.text(im, (x0 + 330, y0 + 250, x0 + 470, y0 + 292), "PAUSE", 32, GOLD, stroke=2, stroke_fill=INK)
    for k in range(11):
        x = 40 * k
        dx = (0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0)[k]
        d.polygon([(x + 6 + dx, 808), (x + 32 + dx, 823), (x + 6 + dx, 838)], fill=GOLD, outline=INK)
    d.rounded_rectangle((1, 844, 488, 885), radius=12, fill=(255, 240, 150, 70), outline=GOLD, width=3)
    return im


def generate(out):
    path = out / "sample" / "data" / "img" / "system" / "submenu.png"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png(sheet()))
