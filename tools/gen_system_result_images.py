"""The pictures of the stage-clear screens, drawn over the plain placeholders of gen_startup_images.py:

img/system/main.png (1024 x 1024), transparent where nothing is cut: the per-player display (CIndiBase) above
y 251,
  (67 c, 0, 67, 67)      character c's portrait          (0 / 26 / 52, 67, 26, 27)  power 3 / 2 / 1 icons
  (78, 67, 93, 27)       the plate over the gauge at power 1 and below
  (104 c, 95, 104, 14)   character c's gauge frame        (0 / 100 / 200, 109, 100, 10)  full / plain / low bar
  (17 d, 119 + 20 c, 17, 20)  digit d in character c's colour, drawn 14 apart; (170, 119 + 20 c) the lives icon
  (272, 119, 17, 20)     the coin icon                    (145 + 40 p, 199, 40, 52)  player p's marker
  (536, 0 / 40, 203, 40) the time plate at 100 s and over / under 100 s; its digits sit from x 100
  (739 + 22 d, 0 / 28, 22, 28)  time digit d in the two styles; (958, 0 / 28, 22, 28) the seconds' point
  (416, 95 / 109, 400 / 500, 14)  the two countdown bars
  (742, 59, 32, 32)      a white square, stretched over the screen for the final boss's flashes
and below it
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
import math

from PIL import Image, ImageDraw

from gen_startup_images import png
from kvtools import paint, playersheet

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


def portrait(character, variant=0):
    """A character's head and shoulders on a round badge, 67 x 67."""
    im = paint.new(67, 67)
    d = ImageDraw.Draw(im)
    main = playersheet.MAIN[character]
    d.ellipse((1, 1, 65, 65), fill=tuple(c // 3 for c in main) + (235,), outline=(255, 255, 255, 255), width=3)
    fig = playersheet.cell(character, variant, 0, scale=2)
    up = playersheet.BODY[character][1]
    top = (playersheet.PIVOT_Y + up) * 2 - 2
    head = fig.crop((8, top, 72, top + 60))
    mask = Image.new("L", (67, 67), 0)
    ImageDraw.Draw(mask).ellipse((4, 4, 62, 62), fill=255)
    layer = paint.new(67, 67)
    layer.alpha_composite(head, (2, 6))
    im.paste(layer, (0, 0), Image.composite(layer.getchannel("A"), Image.new("L", (67, 67), 0), mask))
    return im


def star(d, cx, cy, r, fill, outline=(40, 30, 10, 255)):
    pts = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        rr = r if k % 2 == 0 else r * 0.45
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    d.polygon(pts, fill=fill, outline=outline)


def display(im):
    """The per-player display's cells (the table in the docstring)."""
    d = ImageDraw.Draw(im)
    white, ink = (255, 255, 255, 255), (0, 0, 0, 255)
    for c, name in enumerate(playersheet.CHARACTERS):
        im.alpha_composite(portrait(name), (67 * c, 0))
    for k, fill in enumerate(((255, 215, 40, 255), (210, 215, 230, 255), (215, 130, 60, 255))):
        star(d, 26 * k + 13, 67 + 13, 12, fill)
    # Only the top 22 rows: the cell's foot lies over the coins' digits on screen.
    paint.plate(im, (78, 67, 171, 89), (40, 40, 50, 220), (200, 200, 210, 255), 2, 5)
    paint.text(im, (82, 69, 167, 87), "LOW POWER", 14, (255, 200, 120, 255))
    for c, name in enumerate(playersheet.CHARACTERS):
        main = playersheet.MAIN[name]
        d.rectangle((104 * c, 95, 104 * c + 103, 108), fill=(20, 20, 30, 230), outline=main + (255,), width=2)
    for k, (fill, hi) in enumerate((((255, 200, 30), (255, 245, 160)), ((60, 200, 230), (190, 245, 255)),
                                    ((230, 50, 40), (255, 160, 140)))):
        d.rectangle((100 * k, 109, 100 * k + 99, 118), fill=fill + (255,))
        d.rectangle((100 * k, 110, 100 * k + 99, 111), fill=hi + (255,))
    for c, name in enumerate(playersheet.CHARACTERS):
        row = 119 + 20 * c
        tint = tuple((v + 3 * 255) // 4 for v in playersheet.MAIN[name]) + (255,)
        # 14 apart on screen: the ink keeps 1 pixel off each side of its 17-wide cell.
        paint.digit_row(im, 0, row, 17, 20, 18, tint if c else white, stroke=1, margin=1, bold=1)
        # The lives icon sits left in its cell: the first digit is drawn over its right part.
        d.polygon([(171, row + 7), (174, row + 4), (177, row + 7), (180, row + 4), (183, row + 7), (177, row + 15)],
                  fill=(240, 60, 80, 255), outline=ink)
    d.ellipse((273, 121, 287, 137), fill=(255, 205, 40, 255), outline=(120, 80, 0, 255), width=2)
    d.line((280, 125, 280, 133), fill=(160, 110, 0, 255), width=2)
    for p in range(4):
        x = 145 + 40 * p
        main = playersheet.MAIN[playersheet.CHARACTERS[p]]
        paint.plate(im, (x + 2, 199, x + 38, 229), main + (255,), white, 2, 8)
        paint.text(im, (x + 4, 201, x + 36, 227), "%dP" % (p + 1), 20, white, stroke=2)
        d.polygon([(x + 12, 228), (x + 28, 228), (x + 20, 248)], fill=main + (255,), outline=white)
    for y, fill in ((0, (20, 30, 70, 220)), (40, (110, 20, 30, 225))):
        paint.plate(im, (536, y, 739, y + 40), fill, white, 2, 10)
        paint.text(im, (542, y + 4, 634, y + 36), "TIME", 24, (255, 240, 150, 255), stroke=2)
    for y, fill in ((0, white), (28, (255, 150, 130, 255))):
        # Digit 9's cell shares its last two columns with the point's cell: both keep them empty.
        paint.digit_row(im, 739, y, 22, 28, 28, fill, stroke=1, margin=2, bold=1)
        d.rectangle((967, y + 19, 971, y + 23), fill=fill, outline=ink)
    for y, w, fill in ((95, 400, (250, 150, 40)), (109, 500, (80, 170, 250))):
        d.rectangle((416, y, 416 + w - 1, y + 13), fill=fill + (255,), outline=ink)
        for x in range(416 + 6, 416 + w - 4, 12):
            d.line((x, y + 11, x + 6, y + 2), fill=tuple(min(255, v + 60) for v in fill) + (255,), width=2)


def main_sheet():
    im = paint.new(1024, 1024)
    display(im)
    d = ImageDraw.Draw(im)
    # 2 px wider than the cut on every side: stretched over the screen, its edges filter against white too.
    d.rectangle((740, 57, 775, 92), fill=(255, 255, 255, 255))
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
