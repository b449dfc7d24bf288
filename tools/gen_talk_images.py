"""The talk scenes' window pictures and backgrounds (the portraits are gen_talk_charas.py's). The game's talk
draw layer cuts them (paths under sample/data/):

talk/talksystem.png (1024 x 256), transparent where nothing is cut:
  (0, 0, 186, 38)      the speaker's name plate, drawn at (centre x - 93, 406)
  (0, 38, 751, 115)    the message window, drawn at (135, 451); text starts at (160, 480)
talk/select_frame.png (512 x 44)   a choice's frame, drawn at (144, choice y - 22), tinted when not chosen
talk/speaker.png (30 x 30)         the backlog's voice mark, after a speaker's name
talk/bg/bg_w1.png (1024 x 576)     a meadow at the forest's edge
talk/bg/ed01.png .. ed03.png       the endings: sunset over the hills, a starry night, morning with the four
                                   players' silhouettes on a hilltop

The sheet is a power of two wide and high so the engine need not stretch it: the window's thin frame stays sharp.
Window parts are white-framed dark glass, so light text reads on them over any background.
"""
import math
import random

from PIL import Image, ImageDraw, ImageFilter

from gen_startup_images import png
from kvtools import paint, playersheet

W, H = 1024, 576
GLASS = (14, 22, 54)
FRAME = (236, 242, 255)
ACCENT = (255, 200, 90)


def _vgradient(w, h, stops):
    """An RGB picture whose rows run through stops [(y fraction, (r, g, b)), ...] top to bottom."""
    col = Image.new("RGB", (1, h))
    px = col.load()
    for y in range(h):
        t = y / max(1, h - 1)
        for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
            if t0 <= t <= t1:
                u = (t - t0) / (t1 - t0) if t1 > t0 else 0
                px[0, y] = tuple(round(a + (b - a) * u) for a, b in zip(c0, c1))
                break
    return col.resize((w, h), Image.Resampling.NEAREST)


def _glass(w, h, radius, top, bottom, alpha):
    """A rounded pane of w x h: a vertical gradient top..bottom at alpha inside a rounded mask."""
    im = _vgradient(w, h, ((0, top), (1, bottom))).convert("RGBA")
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, w - 1, h - 1), radius=radius, fill=alpha)
    im.putalpha(mask)
    return im


def message_window():
    w, h = 751, 115
    im = _glass(w, h, 16, (40, 52, 100), GLASS, 215)
    d = ImageDraw.Draw(im)
    d.rounded_rectangle((0, 0, w - 1, h - 1), radius=16, outline=FRAME + (235,), width=3)
    d.rounded_rectangle((6, 6, w - 7, h - 7), radius=11, outline=FRAME + (70,), width=1)
    # A soft sheen along the top edge, kept clear of where the text runs (from x 25, y 29 in the window).
    d.line((24, 9, w - 25, 9), fill=(255, 255, 255, 60), width=2)
    # Small diamonds in the corners set the frame off from the portraits standing behind it.
    for x, y in ((14, h // 2), (w - 15, h // 2)):
        d.polygon([(x, y - 5), (x + 4, y), (x, y + 5), (x - 4, y)], fill=ACCENT + (230,))
    return im


def name_plate():
    w, h = 186, 38
    im = _glass(w, h, 10, (62, 84, 150), (24, 34, 80), 225)
    d = ImageDraw.Draw(im)
    d.rounded_rectangle((0, 0, w - 1, h - 1), radius=10, outline=FRAME + (240,), width=2)
    d.line((12, h - 6, w - 13, h - 6), fill=ACCENT + (200,), width=2)
    return im


def talk_sheet():
    im = paint.new(1024, 256)
    im.alpha_composite(name_plate(), (0, 0))
    im.alpha_composite(message_window(), (0, 38))
    return im


def select_frame():
    w, h = 512, 44
    im = _glass(w, h, 14, (54, 72, 130), (18, 26, 64), 200)
    d = ImageDraw.Draw(im)
    d.rounded_rectangle((0, 0, w - 1, h - 1), radius=14, outline=FRAME + (235,), width=2)
    d.line((16, 5, w - 17, 5), fill=(255, 255, 255, 55), width=2)
    for x in (18, w - 19):
        d.polygon([(x, h // 2 - 5), (x + 5, h // 2), (x, h // 2 + 5), (x - 5, h // 2)], fill=ACCENT + (230,))
    return im


def speaker_icon():
    # Drawn four times larger and shrunk, so the small arcs come out smooth.
    s = 4
    big = paint.new(30 * s, 30 * s)
    d = ImageDraw.Draw(big)
    ink = (20, 24, 48, 255)
    body = [(3, 11), (8, 11), (15, 4), (15, 26), (8, 19), (3, 19)]
    d.polygon([(x * s, y * s) for x, y in body], fill=(255, 255, 255, 255), outline=ink, width=s)
    for r in (5, 9):
        for width, colour in ((s * 3, ink), (s * 2 - 2, ACCENT + (255,))):
            d.arc(((17 - r) * s, (15 - r) * s, (17 + r) * s, (15 + r) * s), -50, 50, fill=colour, width=width)
    return big.resize((30, 30), Image.Resampling.LANCZOS)


def _hills(d, base, amp, period, phase, colour, w=W, h=H):
    """A rolling ridge around height base, filled to the bottom."""
    pts = [(0, h)]
    for x in range(0, w + 16, 16):
        y = base - amp * (0.6 * math.sin(x / period + phase) + 0.4 * math.sin(x / (period * 0.43) + phase * 2.1))
        pts.append((x, round(y)))
    pts.append((w, h))
    d.polygon(pts, fill=colour)


def _cloud(d, cx, cy, r, fill):
    for dx, dy, k in ((-1.4, 0.25, 0.7), (-0.6, -0.2, 1.0), (0.5, -0.35, 1.1), (1.4, 0.15, 0.75)):
        rr = r * k
        d.ellipse((cx + dx * r - rr, cy + dy * r - rr, cx + dx * r + rr, cy + dy * r + rr), fill=fill)
    d.rounded_rectangle((cx - 2.1 * r, cy, cx + 2.1 * r, cy + 0.8 * r), radius=r * 0.4, fill=fill)


def _tree(d, x, ground, size, leaf, dark, bark=(110, 74, 46)):
    """A round-topped tree size high standing at (x, ground)."""
    trunk = max(3, size // 10)
    d.rectangle((x - trunk, ground - size // 2, x + trunk, ground), fill=bark)
    for dx, dy, k in ((-0.28, 0.62, 0.30), (0.28, 0.62, 0.30), (0, 0.75, 0.34)):
        r = size * k
        cx, cy = x + dx * size, ground - dy * size
        d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=dark)
    for dx, dy, k in ((-0.26, 0.66, 0.24), (0.24, 0.66, 0.22), (-0.02, 0.8, 0.27)):
        r = size * k
        cx, cy = x + dx * size - r * 0.15, ground - dy * size - r * 0.15
        d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=leaf)


def meadow():
    im = _vgradient(W, H, ((0, (88, 160, 232)), (0.55, (170, 218, 248)), (1, (200, 232, 250))))
    d = ImageDraw.Draw(im)
    d.ellipse((820, 40, 900, 120), fill=(255, 250, 215))
    for cx, cy, r in ((170, 90, 30), (560, 60, 24), (700, 150, 20)):
        _cloud(d, cx, cy, r, (250, 252, 255))
    _hills(d, 300, 30, 140, 0.5, (150, 196, 150))
    # The forest's edge: a row of trees on the far hill, then a nearer hill.
    for k, x in enumerate(range(-20, W + 60, 46)):
        _tree(d, x, 350 + (k * 37) % 19, 110 + (k * 23) % 40, (78, 146, 76), (48, 108, 58), (84, 64, 48))
    _hills(d, 380, 22, 190, 2.0, (112, 186, 86))
    _hills(d, 450, 14, 230, 4.0, (92, 170, 72))
    for x, size in ((70, 260), (965, 300)):
        _tree(d, x, 480, size, (64, 156, 70), (38, 104, 50))
    rng = random.Random(17)
    for _ in range(140):
        x, y = rng.randrange(W), rng.randrange(460, H)
        c = rng.choice(((255, 255, 255), (255, 220, 80), (255, 150, 190), (190, 160, 255)))
        d.ellipse((x - 3, y - 3, x + 3, y + 3), fill=c)
        d.point((x, y), fill=(255, 200, 60))
    return im


def sunset():
    im = _vgradient(W, H, ((0, (60, 46, 120)), (0.35, (200, 90, 120)), (0.62, (255, 170, 80)),
                           (1, (255, 214, 130))))
    d = ImageDraw.Draw(im)
    d.ellipse((430, 250, 594, 414), fill=(255, 236, 170))
    for cx, cy, r in ((220, 130, 20), (800, 100, 24)):
        _cloud(d, cx, cy, r, (240, 140, 140))
    _hills(d, 350, 34, 150, 1.0, (160, 80, 110))
    _hills(d, 410, 26, 210, 3.0, (110, 54, 96))
    _hills(d, 470, 18, 260, 5.0, (62, 32, 70))
    # A flight of birds heading home.
    for k, (x, y) in enumerate(((640, 170), (668, 184), (700, 160), (724, 176))):
        s = 9 - k % 2 * 2
        d.line((x - s, y - 4, x, y, x + s, y - 4), fill=(70, 36, 70), width=2)
    return im


def night():
    im = _vgradient(W, H, ((0, (6, 10, 36)), (0.6, (26, 40, 96)), (1, (60, 70, 130))))
    d = ImageDraw.Draw(im)
    rng = random.Random(23)
    for _ in range(220):
        x, y = rng.randrange(W), rng.randrange(0, 420)
        b = rng.randrange(150, 256)
        if rng.random() < 0.12:
            r = 3
            d.polygon([(x, y - r), (x + 1, y - 1), (x + r, y), (x + 1, y + 1), (x, y + r), (x - 1, y + 1),
                       (x - r, y), (x - 1, y - 1)], fill=(b, b, 255))
        else:
            d.point((x, y), fill=(b, b, min(255, b + 30)))
    # A crescent moon: a disc with the sky's colour bitten out of it.
    d.ellipse((770, 60, 850, 140), fill=(255, 246, 200))
    d.ellipse((790, 50, 870, 130), fill=(10, 16, 48))
    # A shooting star.
    for k in range(18):
        c = 255 - k * 12
        d.line((300 + k * 9, 80 + k * 4, 309 + k * 9, 84 + k * 4), fill=(c, c, 255), width=2)
    _hills(d, 430, 30, 170, 1.5, (24, 30, 60))
    _hills(d, 490, 20, 240, 4.2, (12, 16, 36))
    return im


def morning():
    im = _vgradient(W, H, ((0, (120, 180, 240)), (0.5, (250, 214, 200)), (0.72, (255, 236, 180)),
                           (1, (255, 246, 210)))).convert("RGBA")
    sun = (720, 400)
    rays = paint.new(W, H)
    d = ImageDraw.Draw(rays)
    for k in range(14):
        a = math.radians(-178 + k * 13)
        d.line((sun, (sun[0] + 1200 * math.cos(a), sun[1] + 1200 * math.sin(a))), fill=(255, 248, 220, 70), width=14)
    im.alpha_composite(rays)
    d = ImageDraw.Draw(im)
    d.ellipse((sun[0] - 60, sun[1] - 60, sun[0] + 60, sun[1] + 60), fill=(255, 250, 222, 255))
    for cx, cy, r in ((160, 140, 22), (880, 110, 26)):
        _cloud(d, cx, cy, r, (255, 240, 235, 255))
    _hills(d, 420, 20, 200, 0.8, (150, 170, 140, 255))
    # The hilltop the four stand on, dark against the light.
    shade = (40, 44, 64)
    cx, cy, a, b = 380, 650, 360, 230
    d.ellipse((cx - a, cy - b, cx + a, cy + b), fill=shade)
    _hills(d, 530, 10, 260, 2.5, shade + (255,))
    scale = 2
    for k, name in enumerate(playersheet.CHARACTERS):
        fig = playersheet.cell(name, 0, 0, scale=scale)
        feet_x = 300 + 46 * k
        feet_y = cy - b * math.sqrt(1 - ((feet_x - cx) / a) ** 2) + 3
        x = feet_x - playersheet.PIVOT_X * scale
        y = round(feet_y) - (playersheet.PIVOT_Y + playersheet.BODY[name][3]) * scale
        # Widened by a pixel so the figures' small see-through gaps close up.
        mask = fig.getchannel("A").filter(ImageFilter.MaxFilter(3))
        im.paste(Image.new("RGBA", fig.size, shade + (255,)), (x, y), mask)
    return im.convert("RGB")


def generate(out):
    talk = out / "sample" / "data" / "talk"
    (talk / "bg").mkdir(parents=True, exist_ok=True)
    (talk / "talksystem.png").write_bytes(png(talk_sheet()))
    (talk / "select_frame.png").write_bytes(png(select_frame()))
    (talk / "speaker.png").write_bytes(png(speaker_icon()))
    for name, draw in (("bg_w1", meadow), ("ed01", sunset), ("ed02", night), ("ed03", morning)):
        (talk / "bg" / (name + ".png")).write_bytes(png(draw()))
