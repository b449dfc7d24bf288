"""The pause menu's sheet, img/system/submenu.png (1024 x 1024), legible (it replaces the plain placeholder of
gen_startup_images.py). The menu draws four cuts of it:

  (0, 0, 1024, 504)       the backdrop that darkens the stage, drawn at (0, 10)
  (488, 504, 488, 300)    the panel with the four choices, drawn at (240, 130); choice c's row is at
                          screen y 134 + 61 c, indented by 30 c
  (40 k, 804, 40, 39)     the cursor, eleven frames k = 0..10
  (0, 843, 490, 44)       the highlight bar over the current choice
"""
from PIL import Image, ImageDraw

from gen_startup_images import png

CHOICES = ("RESUME", "RETRY", "TO THE STAGE SELECT", "TO THE TITLE")


def sheet():
    im = Image.new("RGBA", (1024, 1024), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    d.rectangle((0, 0, 1023, 503), fill=(0, 0, 24, 150))
    d.rectangle((488, 504, 975, 803), fill=(30, 40, 80, 235), outline=(255, 255, 255), width=2)
    d.text((488 + 340, 504 + 276), "PAUSE", fill=(255, 255, 160))
    for c, label in enumerate(CHOICES):
        d.text((488 + 60 + 30 * c, 504 + 18 + 61 * c), label, fill=(255, 255, 255))
    for k in range(11):
        x = 40 * k
        shade = 140 + 10 * k
        d.polygon([(x + 8, 808), (x + 32, 823), (x + 8, 838)], fill=(255, shade, 60, 255))
    d.rectangle((0, 843, 489, 886), fill=(255, 255, 120, 70), outline=(255, 255, 120), width=2)
    return im


def generate(out):
    path = out / "sample" / "data" / "img" / "system" / "submenu.png"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png(sheet()))
