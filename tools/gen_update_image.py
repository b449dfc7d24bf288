"""The sheet of the update offer and the first-boot welcome, img/system/update.png (1024 x 512), as a labelled
placeholder (it replaces the plain one of gen_startup_images.py):

  (0, 0, 451, 244)      the update question, drawn at (267, 166); its yes and no cells lie where the
                        highlight goes: screen (330 + 180 c, 311), so (63 + 180 c, 145) on the panel
  (0, 246, 180, 61)     the highlight over a choice (also the welcome's prompt frame)
  (451, 0, 451, 244)    the first-boot welcome panel
"""
from PIL import Image, ImageDraw

from gen_startup_images import png


def sheet():
    im = Image.new("RGBA", (1024, 512), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    d.rectangle((0, 0, 450, 243), fill=(30, 40, 70, 230), outline=(255, 255, 255))
    d.text((16, 20), "A NEW VERSION IS AVAILABLE.", fill=(255, 255, 160))
    d.text((16, 44), "UPDATE NOW? (the game ends and the updater starts)", fill=(255, 255, 255))
    for c, label in enumerate(("YES", "NO")):
        x = 63 + 180 * c
        d.rectangle((x + 4, 149, x + 175, 201), outline=(160, 160, 200))
        d.text((x + 78, 170), label, fill=(255, 255, 255))
    d.rectangle((0, 246, 179, 306), fill=(255, 255, 120, 60), outline=(255, 255, 120), width=3)
    d.rectangle((451, 0, 901, 243), fill=(30, 70, 40, 230), outline=(255, 255, 255))
    d.text((467, 20), "WELCOME.", fill=(255, 255, 160))
    d.text((467, 44), "PRESS ANY BUTTON TO SET UP YOUR KEYS.", fill=(255, 255, 255))
    return im


def generate(out):
    path = out / "sample" / "data" / "img" / "system" / "update.png"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png(sheet()))
