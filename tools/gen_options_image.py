"""The options screen's sheet, img/system/config.png (1024 x 1024), as a labelled placeholder: every
rectangle the screen cuts from it is a framed cell that names itself, so a screenshot shows which element
is where.

  (0, 0, 1024, 553)        the frame, drawn at (0, 13), with the eight row captions
  (550 + 27 d, 554, 27, 35) digit d
  (342, 554, 36, 38)       left arrow; (514, 554) right arrow; y 592 their lit forms
  (342 + 40 f, 630, 40, 30) pointer frame f of 11
  (342, 665, 320, 34)      row bar
  (342, 734, 120, 37)      switch marker
  (342, 771, 259, 53)      edit-box frame
"""
from PIL import Image, ImageDraw

from gen_startup_images import png

ROWS = ("BGM VOLUME", "SE VOLUME", "PLAY MODE", "PORT", "UPNP", "UPDATE CHECK", "PLAYER NAME", "END")
# Screen y of each row's bar: 40 a row, one more gap after the two volumes.
ROW_Y = [125 + 40 * r + (40 if r >= 2 else 0) for r in range(len(ROWS))]
# The switch rows: (screen y, left label, right label).
SWITCHES = ((246, "FRIENDLY", "BATTLE"), (324, "ON", "OFF"), (362, "ON", "OFF"))


def cell(d, x, y, w, h, fill, label="", text=(255, 255, 255)):
    d.rectangle((x, y, x + w - 1, y + h - 1), fill=fill, outline=(255, 255, 255))
    if label:
        d.text((x + 3, y + max(1, (h - 11) // 2)), label, fill=text)


def sheet():
    im = Image.new("RGBA", (1024, 1024), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    # The frame: a translucent panel, captions left, the switch labels at their marker positions.
    d.rectangle((0, 0, 1023, 552), fill=(30, 40, 70, 200), outline=(255, 255, 255))
    d.text((8, 4), "config.png frame (0, 0, 1024, 553)", fill=(255, 255, 255))
    for r, name in enumerate(ROWS):
        d.text((80, ROW_Y[r] - 13 + 10), name, fill=(255, 255, 160))
    for y, left, right in SWITCHES:
        d.text((372, y - 13 + 12), left, fill=(200, 255, 200))
        d.text((527, y - 13 + 12), right, fill=(255, 200, 200))
    for d_ in range(10):
        cell(d, 550 + 27 * d_, 554, 27, 35, (20, 20, 20, 255), str(d_))
    cell(d, 342, 554, 36, 38, (60, 60, 120, 255), "<")
    cell(d, 514, 554, 36, 38, (60, 60, 120, 255), ">")
    cell(d, 342, 592, 36, 38, (240, 200, 40, 255), "<", (0, 0, 0))
    cell(d, 514, 592, 36, 38, (240, 200, 40, 255), ">", (0, 0, 0))
    for f in range(11):
        cell(d, 342 + 40 * f, 630, 40, 30, (200, 60 + 15 * f, 60, 255), "p%d" % f)
    cell(d, 342, 665, 320, 34, (90, 140, 200, 110), "row bar")
    cell(d, 342, 734, 120, 37, (60, 200, 90, 130), "switch")
    cell(d, 342, 771, 259, 53, (200, 120, 40, 90), "edit frame")
    return im


def generate(out):
    path = out / "sample" / "data" / "img" / "system" / "config.png"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png(sheet()))
