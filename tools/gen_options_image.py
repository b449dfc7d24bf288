"""The options screen's sheet, img/system/config.png (1024 x 1024), legible. Transparent where nothing is cut;
parts that share an edge row keep a clear pixel between them. CConfigManager cuts:

  (0, 0, 1024, 553)        the frame, drawn at (0, 13), with the eight rows' names and the switches' words
  (550 + 27 d, 554, 27, 35) digit d
  (342, 554, 36, 38)       left arrow; (514, 554) right arrow; y 592 their lit forms
  (342 + 40 f, 630, 40, 30) pointer frame f of 11
  (342, 665, 320, 34)      row bar
  (342, 734, 120, 37)      switch marker
  (342, 771, 259, 53)      edit-box frame
"""
from PIL import ImageDraw

from gen_startup_images import png
from kvtools import paint

WHITE = (255, 255, 255, 255)
INK = (20, 16, 40, 255)
GOLD = (255, 230, 110, 255)
PANEL = (24, 34, 74, 235)

ROWS = ("Music volume", "Sound volume", "Play mode", "Port", "UPnP", "Update check", "Player name", "Done")
# Screen y of each row's bar: 40 a row, one more gap after the two volumes.
ROW_Y = [125 + 40 * r + (40 if r >= 2 else 0) for r in range(len(ROWS))]
# The switch rows: (screen y, left word, right word); the marker goes at x 358 or 513.
SWITCHES = ((246, "Friendly", "Battle"), (324, "On", "Off"), (362, "On", "Off"))


def frame(im):
    d = ImageDraw.Draw(im)
    # Screen y is the frame's y + 13.
    paint.plate(im, (20, 12, 380, 72), (200, 90, 40, 240), WHITE, 3, 16)
    paint.text(im, (34, 18, 366, 66), "Options", 36, WHITE, stroke=2, stroke_fill=INK)
    paint.plate(im, (10, 92, 700, 478), PANEL, WHITE, 3, 18)
    for r, name in enumerate(ROWS):
        y = ROW_Y[r] - 13
        paint.text(im, (56, y + 2, 200, y + 32), name, 22, GOLD if r < len(ROWS) - 1 else WHITE, shrink=True)
    for y, left, right in SWITCHES:
        y -= 13
        for x, word in ((358, left), (513, right)):
            paint.text(im, (x + 4, y + 3, x + 116, y + 34), word, 24, WHITE, stroke=2, stroke_fill=INK)
    # The hint's band.
    d.rectangle((0, 507, 1023, 552), fill=(10, 12, 30, 220))
    d.line((0, 507, 1023, 507), fill=GOLD, width=2)


def parts(im):
    d = ImageDraw.Draw(im)
    for v in range(10):
        x = 550 + 27 * v
        paint.text(im, (x + 1, 555, x + 26, 588), str(v), 32, WHITE, stroke=2, stroke_fill=INK, proportional=False)
    for y, fill in ((554, (70, 90, 170, 255)), (592, (255, 220, 80, 255))):
        for x, right in ((342, False), (514, True)):
            paint.plate(im, (x + 1, y + 1, x + 35, y + 37), fill, WHITE, 2, 8)
            tip, back = (x + 26, x + 11) if right else (x + 10, x + 25)
            d.polygon([(back, y + 9), (tip, y + 19), (back, y + 29)], fill=WHITE if y == 554 else INK)
    for f in range(11):
        x = 342 + 40 * f
        dx = (0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0)[f]
        d.polygon([(x + 6 + dx, 633), (x + 30 + dx, 645), (x + 6 + dx, 657)], fill=GOLD, outline=INK)
    d.rounded_rectangle((343, 666, 660, 697), radius=10, fill=(255, 240, 150, 60), outline=GOLD, width=3)
    d.rounded_rectangle((343, 735, 460, 769), radius=12, fill=(70, 170, 90, 90), outline=GOLD, width=3)
    d.rounded_rectangle((343, 773, 599, 822), radius=8, outline=GOLD, width=4)


def sheet():
    im = paint.new(1024, 1024)
    frame(im)
    parts(im)
    return im


def generate(out):
    path = out / "sample" / "data" / "img" / "system" / "config.png"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png(sheet()))
