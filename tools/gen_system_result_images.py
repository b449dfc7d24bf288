"""The pictures of the stage-clear screens, drawn over the plain placeholders of gen_startup_images.py:

img/system/main.png (1024 x 1024): the per-player display keeps the placeholder above y 251; below it
  (0, 251, 488, 261)     the stage-clear banner
  (490, 251, 488, 261)   the banner of a clear through the second goal
  (488, 512, 260, 140)   the second-goal panel
img/system/main_clearresult.png (1024 x 1024), transparent where nothing is cut:
  (0, 0, 1024, 392)      the battle result panel (opened from the centre)
  (0, 393, 195, 137)     a player's frame
  (195 + 68 p, 393, 68, 38)   the labels 1P .. 4P
  (t[d], 432, 17, 24)    small digits 0..9, t = 195, 213, 230, 247, 264, 281, 298, 315, 332, 349
  (u[d], 456, 25, 32)    large digits, u = 196 + 25 d; (446, 456) plus, (469, 456) minus
  (495 + 117 r, 393, 117, 109)  rank badges 1ST .. 4TH
  (365, 501, 475, 95)    the table's header
  (0, 636, 268, 155)     the all-players full-power bonus; (268, 636, 268, 155) the solo one
"""
from PIL import Image, ImageDraw

from gen_startup_images import images, placeholder, png

SMALL_DIGITS = (195, 213, 230, 247, 264, 281, 298, 315, 332, 349)
LARGE_DIGITS = tuple(196 + 25 * d for d in range(10))


def big_text(im, box, text, scale, fill):
    """Text of the default bitmap font, scaled up by whole pixels and centred in box (x0, y0, x1, y1)."""
    probe = ImageDraw.Draw(Image.new("L", (1, 1)))
    left, top, right, bottom = probe.textbbox((0, 0), text)
    w, h = right - left, bottom - top
    mask = Image.new("L", (w + 2, h + 2), 0)
    ImageDraw.Draw(mask).text((1 - left, 1 - top), text, fill=255)
    mask = mask.resize(((w + 2) * scale, (h + 2) * scale), Image.NEAREST)
    x = (box[0] + box[2] - mask.width) // 2
    y = (box[1] + box[3] - mask.height) // 2
    im.paste(Image.new("RGBA", mask.size, fill), (x, y), mask)


def panel(d, box, fill, outline, width=3):
    d.rectangle(box, fill=fill, outline=outline, width=width)


def main_sheet():
    names = [n for n, _, _, _ in images()]
    index = names.index("system/main.png")
    _, w, h, cell = images()[index]
    im = placeholder("system/main.png", w, h, cell, index).convert("RGBA")
    d = ImageDraw.Draw(im)
    d.rectangle((0, 251, 1023, 511), fill=(0, 0, 0, 0))
    d.rectangle((488, 512, 1023, 651), fill=(0, 0, 0, 0))
    for x, fill, label in ((0, (200, 60, 40, 235), "STAGE CLEAR!"), (490, (60, 70, 190, 235), "STAGE CLEAR!")):
        panel(d, (x + 4, 255, x + 483, 507), fill, (255, 230, 120, 255), 6)
        big_text(im, (x, 280, x + 488, 440), label, 5, (255, 255, 255, 255))
    big_text(im, (490, 430, 978, 500), "SECOND GOAL", 3, (255, 230, 120, 255))
    panel(d, (490, 514, 745, 649), (40, 120, 70, 235), (255, 255, 255, 255), 4)
    big_text(im, (488, 520, 748, 585), "SECOND", 4, (255, 255, 255, 255))
    big_text(im, (488, 580, 748, 645), "GOAL", 4, (255, 255, 255, 255))
    return im


def result_sheet():
    im = Image.new("RGBA", (1024, 1024), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    panel(d, (0, 0, 1023, 391), (20, 30, 60, 215), (255, 255, 255, 255), 4)
    for y in range(120, 380, 40):
        d.line((40, y, 983, y), fill=(60, 80, 130, 215))
    panel(d, (0, 393, 194, 529), (40, 50, 90, 255), (200, 210, 255, 255), 3)
    for p in range(4):
        x = 195 + 68 * p
        panel(d, (x, 393, x + 67, 430), (230, 200, 60, 255), (90, 60, 0, 255), 2)
        big_text(im, (x, 393, x + 68, 431), "%dP" % (p + 1), 2, (60, 30, 0, 255))
    for digit, x in enumerate(SMALL_DIGITS):
        big_text(im, (x, 432, x + 17, 456), str(digit), 2, (255, 255, 255, 255))
    for digit, x in enumerate(LARGE_DIGITS):
        big_text(im, (x, 456, x + 25, 488), str(digit), 3, (255, 240, 120, 255))
    big_text(im, (446, 456, 469, 488), "+", 3, (120, 255, 120, 255))
    big_text(im, (469, 456, 494, 488), "-", 3, (255, 120, 120, 255))
    badge = ((230, 190, 40), (190, 190, 200), (200, 120, 60), (90, 100, 120))
    for r, label in enumerate(("1ST", "2ND", "3RD", "4TH")):
        x = 495 + 117 * r
        d.ellipse((x + 6, 396, x + 110, 498), fill=badge[r] + (255,), outline=(255, 255, 255, 255), width=3)
        big_text(im, (x, 393, x + 117, 502), label, 3, (30, 20, 10, 255))
    panel(d, (366, 503, 839, 595), (150, 40, 60, 235), (255, 255, 255, 255), 3)
    big_text(im, (365, 501, 840, 596), "BATTLE RESULT", 4, (255, 255, 255, 255))
    for x, label in ((0, "ALL FULL POWER"), (268, "FULL POWER")):
        panel(d, (x + 2, 638, x + 265, 788), (40, 110, 60, 235), (255, 255, 160, 255), 4)
        big_text(im, (x, 650, x + 268, 710), label, 2 if x == 0 else 3, (255, 255, 160, 255))
        big_text(im, (x, 715, x + 268, 780), "1UP!" if x else "3UP!", 4, (255, 255, 255, 255))
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "system"
    root.mkdir(parents=True, exist_ok=True)
    (root / "main.png").write_bytes(png(main_sheet()))
    (root / "main_clearresult.png").write_bytes(png(result_sheet()))
