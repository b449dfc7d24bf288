"""The title screen's pictures (they replace the plain placeholders of gen_startup_images.py), with the menu's
words on its plates. CTitleTask cuts them:

img/system/title_bg.png (1024 x 576)      the whole screen: sky, hills and ground
img/system/title_border.png (1024 x 686)  scrolled down the screen: a column of dots at each side, period 49
img/system/title_gizagiza.png (1024 x 738) scrolled up the screen: zigzag edges left and right, period 41
img/system/title_set.png (2048 x 1024), transparent where nothing is cut:
  (0, 0, 551, 576)        the panel behind the menu, drawn at (0, 0)
  (551, 0, 935, 576)      the four characters, drawn at (89, 0) (at (304, 0) behind the save slots)
  (1486, 0, 503, 713)     sparkles, drawn at (265, -23)
  (0, 674, 320, 310)      the game's name, drawn at (692, -7)
  (663, 674, 182, 80)     the sample-data note, drawn at (802, 499)
  (173 i, 576, 173, 36)   entry i's small plate; (179 i, 612, 179, 62) its large plate when chosen
  (358, 674, 305, 106)    the frame round the chosen plate, drawn at (35, 187); the plate sits at (67, 21) in it
Entries in the menu's order: Local, Network, Options, Keys, Quit.
"""
from PIL import Image, ImageDraw

from gen_startup_images import png
from kvtools import paint, playersheet

ENTRIES = ("Local", "Network", "Options", "Keys", "Quit")
ENTRY_COLOUR = ((220, 80, 50), (50, 130, 220), (60, 160, 80), (150, 90, 200), (120, 120, 130))
WHITE = (255, 255, 255, 255)
INK = (20, 16, 40, 255)


def background():
    im = Image.new("RGBA", (1024, 576), (120, 190, 240, 255))
    d = ImageDraw.Draw(im)
    # Bands rather than a smooth gradient: flat areas keep the file small.
    for k, c in enumerate(((90, 160, 230), (105, 175, 235), (120, 190, 240), (140, 205, 245), (165, 220, 248))):
        d.rectangle((0, 60 * k, 1023, 60 * k + 59), fill=c + (255,))
    for cx, cy, r in ((760, 90, 26), (830, 80, 34), (900, 95, 24), (180, 60, 22), (230, 52, 30)):
        d.ellipse((cx - r * 2, cy - r, cx + r * 2, cy + r), fill=(250, 252, 255, 255))
    d.ellipse((-200, 330, 520, 760), fill=(110, 180, 90, 255))
    d.ellipse((380, 360, 1240, 820), fill=(90, 165, 80, 255))
    d.rectangle((0, 500, 1023, 575), fill=(150, 110, 70, 255))
    d.rectangle((0, 494, 1023, 503), fill=(80, 170, 60, 255))
    for x in range(0, 1024, 40):
        d.line((x, 504, x, 575), fill=(120, 85, 55, 255))
    return im


def border():
    im = paint.new(1024, 686)
    d = ImageDraw.Draw(im)
    for y in range(0, 686, 49):
        for x in (6, 1004):
            d.ellipse((x, y + 16, x + 14, y + 30), fill=(255, 255, 255, 150))
    return im


def zigzag():
    im = paint.new(1024, 738)
    d = ImageDraw.Draw(im)
    for y in range(0, 738, 41):
        d.polygon([(0, y), (14, y + 20), (0, y + 41)], fill=(255, 220, 80, 230))
        d.polygon([(1023, y), (1009, y + 20), (1023, y + 41)], fill=(255, 220, 80, 230))
    return im


def title_set():
    im = paint.new(2048, 1024)
    d = ImageDraw.Draw(im)
    # The panel behind the menu.
    d.rounded_rectangle((20, 56, 372, 412), radius=24, fill=(20, 30, 70, 150), outline=(255, 255, 255, 200), width=3)
    # The four characters, facing the menu.
    for k, name in enumerate(playersheet.CHARACTERS):
        fig = playersheet.cell(name, 0, 1, scale=3)
        x = 551 + 420 + 116 * k
        y = 500 - (playersheet.PIVOT_Y + playersheet.BODY[name][3]) * 3 + 8 * (k % 2)
        im.alpha_composite(fig, (x, y))
    # Sparkles.
    for x, y, r in ((40, 120, 10), (420, 90, 7), (300, 260, 6), (470, 420, 9), (120, 600, 8)):
        x += 1486
        d.polygon([(x, y - r), (x + r // 3, y - r // 3), (x + r, y), (x + r // 3, y + r // 3), (x, y + r),
                   (x - r // 3, y + r // 3), (x - r, y), (x - r // 3, y - r // 3)], fill=(255, 255, 210, 230))
    # The game's name.
    paint.plate(im, (10, 704, 310, 880), (255, 250, 235, 235), INK, 4, 24)
    paint.text(im, (22, 716, 298, 820), "KOVELIN", 64, (220, 70, 50, 255), stroke=3, stroke_fill=INK)
    paint.text(im, (22, 820, 298, 868), "side-scrolling co-op action", 20, (40, 60, 120, 255))
    # The note on the sample data.
    paint.plate(im, (665, 698, 843, 752), (20, 30, 70, 200), WHITE, 2, 8)
    paint.text(im, (669, 702, 839, 748), "Sample data", 22, WHITE)
    # The entries' plates: small in the carousel, large when chosen.
    for i, word in enumerate(ENTRIES):
        colour = ENTRY_COLOUR[i]
        x = 173 * i
        paint.plate(im, (x + 1, 577, x + 172, 611), colour + (235,), WHITE, 2, 8)
        paint.text(im, (x + 6, 579, x + 167, 609), word, 24, WHITE, stroke=2, stroke_fill=INK)
        x = 179 * i
        bright = tuple(min(255, v + 40) for v in colour)
        paint.plate(im, (x + 1, 613, x + 178, 673), bright + (255,), (255, 240, 120, 255), 4, 12)
        paint.text(im, (x + 8, 617, x + 171, 669), word, 38, WHITE, stroke=3, stroke_fill=INK)
    # The frame round the chosen plate, with a pointer at its left.
    d.rounded_rectangle((358 + 60, 674 + 14, 358 + 253, 674 + 90), radius=14, outline=(255, 240, 120, 255), width=4)
    d.polygon([(358 + 18, 674 + 32), (358 + 52, 674 + 53), (358 + 18, 674 + 74)], fill=(255, 240, 120, 255),
              outline=INK)
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "system"
    root.mkdir(parents=True, exist_ok=True)
    (root / "title_bg.png").write_bytes(png(background()))
    (root / "title_border.png").write_bytes(png(border()))
    (root / "title_gizagiza.png").write_bytes(png(zigzag()))
    (root / "title_set.png").write_bytes(png(title_set()))
