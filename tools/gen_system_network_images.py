"""The network entry screens' pictures (they replace the plain placeholders of gen_startup_images.py). The
positions are the ones CNetWorkEntryTask cuts and draws:

img/system/network.png (1024 x 1024), transparent where nothing is cut:
  (0, 0, 240, 58) host item, (240, 0, 240, 58) join item, (480, 0, 244, 62) the menu cursor frame
  (0, 64, 442, 207) the information panel (the dialog writes name, mode and port at x 235)
  (442, 64, 404, 96) port open, (442, 160, 404, 96) port closed
  (0, 272, 879, 54) a room row, (0, 326, 879, 54) a room this copy cannot join, (0, 380, 879, 54) the row cursor
  (880, 272, 32, 32) the lock of a room with a password, (880, 304, 26, 26) the marker of the focused box
  (0, 434, 244, 62) the host form's button, (244, 434, 244, 62) the same lit
  (464 (m % 2), 520 + 124 (m / 2), 460, 120) message panel m, in MESSAGES' order
img/system/network_wait.png (2048 x 1792): full-screen pictures (1024 x 576), mostly transparent so the moving
backdrop shows: checking (0, 0), connecting (1024, 0), menu (0, 576), room list (1024, 576), room form (0, 1152).
"""
from PIL import Image, ImageDraw

from gen_startup_images import png
from kvtools import paint

WHITE = (255, 255, 255, 255)
INK = (20, 16, 40, 255)
PANEL = (20, 30, 70, 210)
GOLD = (255, 240, 120, 255)

MESSAGES = (
    "The network check failed",
    "A newer version is out",
    "Password of the room",
    "Wrong password",
    "The lobby did not answer",
    "That room cannot be made",
    "Connected: waiting for the host",
)


def parts():
    im = paint.new(1024, 1024)
    d = ImageDraw.Draw(im)
    for k, word in enumerate(("Host a room", "Join a room")):
        x = 240 * k
        paint.plate(im, (x + 2, 2, x + 238, 56), (50 + 170 * k, 130, 220 - 170 * k, 235), WHITE, 3, 12)
        paint.text(im, (x + 10, 6, x + 230, 52), word, 30, WHITE, stroke=2, stroke_fill=INK)
    d.rounded_rectangle((480, 0, 723, 61), radius=14, outline=GOLD, width=4)
    paint.plate(im, (0, 64, 442, 271), PANEL, WHITE, 3, 16)
    for k, word in enumerate(("Name", "Mode", "Port")):
        paint.text(im, (20, 90 + 44 * k, 200, 124 + 44 * k), word, 24, GOLD)
    for k, (word, fill) in enumerate((("UDP port open", (40, 150, 70, 235)), ("UDP port closed", (170, 60, 50, 235)))):
        y = 64 + 96 * k
        paint.plate(im, (444, y + 2, 844, y + 94), fill, WHITE, 3, 14)
        paint.text(im, (460, y + 10, 830, y + 86), word, 34, WHITE, stroke=2, stroke_fill=INK)
    for k, fill in enumerate(((30, 60, 120, 220), (90, 90, 100, 200))):
        y = 272 + 54 * k
        paint.plate(im, (0, y + 2, 879, y + 52), fill, WHITE, 2, 10)
    d.rounded_rectangle((0, 380, 878, 433), radius=12, outline=GOLD, width=4)
    d.rounded_rectangle((884, 284, 907, 303), radius=3, fill=GOLD, outline=INK, width=2)
    d.arc((888, 272, 904, 292), 180, 360, fill=GOLD, width=4)
    d.polygon([(880, 304), (905, 317), (880, 329)], fill=GOLD, outline=INK)
    for k in range(2):
        x = 244 * k
        fill = (230, 120, 40, 255) if k else (180, 90, 30, 240)
        paint.plate(im, (x + 2, 436, x + 242, 494), fill, GOLD if k else WHITE, 3, 14)
        paint.text(im, (x + 10, 440, x + 234, 490), "Open the room", 30, WHITE, stroke=2, stroke_fill=INK)
    for m, words in enumerate(MESSAGES):
        x, y = 464 * (m % 2), 520 + 124 * (m // 2)
        paint.plate(im, (x, y, x + 460, y + 120), PANEL, WHITE, 3, 16)
        top = (x + 16, y + 8, x + 444, y + 52) if m == 2 else (x + 16, y + 20, x + 444, y + 100)
        paint.text(im, top, words, 32, WHITE, stroke=2, stroke_fill=INK)
    return im


def pictures():
    im = paint.new(2048, 1792)
    d = ImageDraw.Draw(im)
    for x, y, words in ((0, 0, "Checking the network..."), (1024, 0, "Connecting to the host...")):
        paint.plate(im, (x + 262, y + 228, x + 762, y + 348), PANEL, WHITE, 3, 18)
        paint.text(im, (x + 280, y + 240, x + 744, y + 336), words, 38, WHITE, stroke=2, stroke_fill=INK)
    # The menu: a heading over the items.
    paint.plate(im, (120, 576 + 40, 420, 576 + 110), PANEL, WHITE, 3, 14)
    paint.text(im, (130, 576 + 46, 410, 576 + 104), "Network play", 36, WHITE, stroke=2, stroke_fill=INK)
    # The room list: its heading and column names above the rows.
    x, y = 1024, 576
    paint.plate(im, (x + 75, y + 60, x + 954, y + 134), PANEL, WHITE, 3, 14)
    for left, right, words in ((100, 150, "#"), (159, 407, "Room"), (420, 830, "Comment"), (845, 950, "Mode")):
        paint.text(im, (x + left, y + 70, x + right, y + 124), words, 26, GOLD)
    paint.text(im, (x + 75, y + 500, x + 954, y + 540), "Left / right: pages   OK: join   Cancel: back", 22, WHITE,
               stroke=2, stroke_fill=INK)
    # The room form: the boxes' labels and their frames.
    y = 1152
    paint.plate(im, (60, y + 110, 960, y + 500), PANEL, WHITE, 3, 18)
    for top, width, words in ((184, 560, "Room name (12)"), (294, 560, "Comment (20)"), (406, 223, "Password (8)")):
        paint.text(im, (110, y + top - 40, 560, y + top - 6), words, 26, GOLD, shrink=True)
        d.rectangle((108, y + top - 2, 110 + width + 1, y + top + 27), outline=WHITE, width=2)
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "system"
    root.mkdir(parents=True, exist_ok=True)
    (root / "network.png").write_bytes(png(parts()))
    (root / "network_wait.png").write_bytes(png(pictures()))
