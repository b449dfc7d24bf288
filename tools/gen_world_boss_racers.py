"""The two racing bosses' sheets (they replace the labelled placeholders of gen_startup_images.py, so this
module's name sorts after it): small fairies drawn over the strips their animation tables cut, which are
cleared to a transparent ground first; the rest of each sheet stays the placeholder.

img/dot/chara/vesk.png and pirlo.png (512 x 512), frames 33 x 53 with the figure's centre at (16, 26):
  y 0    running (Vesk) or flying up (Pirlo) facing right, 6 frames from x 0; waiting facing left, 6 frames
         from x 198 (the tables' spare pair cuts the first 4 of each, Pirlo's left one from x 200)
  y 106  hurt, 2 frames of 40 x 53: facing right from x 0, facing left from x 198 (Pirlo: 200); centre
         (20, 26), Pirlo's (20, 33)
Each figure is drawn four times the size and scaled down, so its edges are soft.
"""
import math

from PIL import Image

from gen_startup_images import images, placeholder, png
from gen_world_enemies import INK, WHITE, Pen, _cell, _eye, _mirror, _oval, _shade
from kvtools import paint

SCALE = 4
SKIN = (255, 224, 198)
RACERS = {
    # hair, clothes, trim, wing, hurt cells' left x
    "vesk": ((235, 105, 45), (60, 150, 225), (250, 250, 255), (200, 235, 255), 198),
    "pirlo": ((110, 205, 160), (250, 210, 80), (255, 250, 225), (225, 200, 255), 200),
}


def _wings(pen, cx, cy, spread, colour, big):
    """Two pairs of see-through wings behind the back; spread 0 (shut) to 1 (open)."""
    rx, ry = (11, 6) if big else (8, 4)
    for dy, turn, k in ((-4, -40, 1.0), (4, 30, 0.75)):
        pts = _oval(cx - rx * 0.6, cy + dy * k, rx * k, ry * k * (0.3 + 0.7 * spread) + 0.8, turn)
        pen.polygon(pts, fill=colour + (170,), outline=_shade(colour, 0.55))
        pen.polygon(_oval(cx - rx * 0.5, cy + dy * k, rx * k * 0.5, ry * k * 0.3 + 0.4, turn), fill=(255, 255, 255, 190))


def _hair_back(pen, who, cx, cy, hair, tilt=0.0):
    """The hair behind the body: Vesk's ponytail streaming back, Pirlo's two long tails."""
    if who == "vesk":
        pen.polygon([(cx - 5, cy - 4), (cx - 14, cy - 6 + tilt), (cx - 12, cy - 1 + tilt), (cx - 15, cy + 2 + tilt),
                     (cx - 5, cy + 1)], fill=_shade(hair, 1.0), outline=INK)
        return
    for dx in (-6, -3):
        pen.polygon([(cx + dx, cy), (cx + dx - 3, cy + 14), (cx + dx + 1, cy + 13), (cx + dx + 2, cy + 1)],
                    fill=_shade(hair, 0.95), outline=INK)


def _head(pen, who, cx, cy, hair, face):
    """A round head with its hair and a face looking right; face is 'happy', 'calm' or 'hurt'."""
    pen.ellipse(cx - 7, cy - 7, cx + 7, cy + 7, fill=SKIN + (255,), outline=INK)
    pen.chord(cx - 7.5, cy - 8.5, cx + 7.5, cy + 5, 180, 360, fill=_shade(hair, 1.0), outline=INK)
    pen.polygon([(cx + 1, cy - 3), (cx + 4, cy - 1), (cx + 6, cy - 4)], fill=_shade(hair, 1.0))
    if who == "vesk":
        pen.line([(cx - 7, cy - 3.5), (cx + 7, cy - 3.5)], fill=(230, 40, 50, 255), width=1.5)
    else:
        pen.ellipse(cx - 2, cy - 10, cx + 2, cy - 6, fill=(255, 130, 170, 255), outline=INK)  # a flower
    if face == "hurt":
        for ex in (cx + 1, cx + 4.5):
            pen.line([(ex - 1.2, cy - 0.5), (ex + 1.2, cy + 2)], fill=INK, width=0.8)
            pen.line([(ex + 1.2, cy - 0.5), (ex - 1.2, cy + 2)], fill=INK, width=0.8)
        pen.ellipse(cx + 1.5, cy + 3.5, cx + 4, cy + 5.5, fill=(120, 30, 50, 255))
        return
    _eye(pen, cx + 2, cy + 0.5, 1.3, 2.0, 1)
    _eye(pen, cx + 5, cy + 0.5, 1.1, 2.0, 1)
    pen.ellipse(cx + 4.5, cy + 3, cx + 6.5, cy + 4.2, fill=(255, 150, 160, 200))
    if face == "happy":
        pen.chord(cx + 1, cy + 2.5, cx + 5, cy + 5.5, 0, 180, fill=(150, 40, 60, 255), outline=INK)
    else:
        pen.arc(cx + 1.5, cy + 2.5, cx + 4.5, cy + 4.5, 20, 160, fill=INK, width=2)


def _limb(pen, a, b, colour, width, end=None, end_colour=None):
    pen.line([a, b], fill=INK, width=width + 1.2)
    pen.line([a, b], fill=colour[:3] + (255,), width=width)
    if end:
        r = end
        pen.ellipse(b[0] - r, b[1] - r * 0.8, b[0] + r, b[1] + r * 0.8, fill=end_colour[:3] + (255,), outline=INK)


def _at(x, y, angle, length):
    """The point `length` from (x, y) at `angle` degrees from straight down, positive toward the front."""
    a = math.radians(angle)
    return (x + length * math.sin(a), y + length * math.cos(a))


def runner(pen, who, frame):
    """Vesk running right: leaning in, legs and arms swinging through 6 frames."""
    hair, clothes, trim, wing, _ = RACERS[who]
    phase = 2 * math.pi * frame / 6
    swing = 45 * math.sin(phase)
    bob = -1.2 * abs(math.cos(phase))
    hip = (15, 35 + bob)
    _wings(pen, 12, 22 + bob, 0.5 + 0.5 * math.sin(phase * 2), wing, False)
    _limb(pen, hip, _at(*hip, -swing, 9), _shade(SKIN, 0.85), 2.4, 2.2, (230, 40, 50))
    _limb(pen, (16, 25 + bob), _at(16, 25 + bob, swing * 1.2, 7), _shade(SKIN, 0.85), 2)
    _hair_back(pen, who, 18, 13 + bob, hair, math.sin(phase))
    pen.polygon([(13, 21 + bob), (21, 21 + bob), (20, 36 + bob), (11, 36 + bob)], fill=_shade(clothes, 1.0),
                outline=INK)
    pen.line([(11, 33 + bob), (20, 33 + bob)], fill=trim + (255,), width=1.5)
    _limb(pen, hip, _at(*hip, swing, 9), SKIN, 2.4, 2.2, (230, 40, 50))
    _limb(pen, (17, 24 + bob), _at(17, 24 + bob, -swing * 1.2, 7), SKIN, 2, 1.4, SKIN)
    _head(pen, who, 18, 13 + bob, hair, "happy")
    # Dust kicked up behind on the strides.
    if frame in (0, 3):
        pen.ellipse(2, 43, 7, 46, fill=(230, 220, 200, 170))


def flier(pen, who, frame):
    """Pirlo flying straight up: arms stretched over her head, legs trailing, wings beating in 6 frames."""
    hair, clothes, trim, wing, _ = RACERS[who]
    phase = 2 * math.pi * frame / 6
    spread = 0.5 + 0.5 * math.cos(phase)
    rise = -1.5 * math.sin(phase)
    _wings(pen, 13, 27 + rise, spread, wing, True)
    _hair_back(pen, who, 17, 16 + rise, hair)
    for dx in (-2, 2):
        _limb(pen, (16 + dx, 38 + rise), (16 + dx * 0.6, 48 + rise), _shade(SKIN, 0.9), 2.2, 1.8, (200, 90, 60))
    pen.polygon([(13, 23 + rise), (20, 23 + rise), (23, 39 + rise), (10, 39 + rise)], fill=_shade(clothes, 1.0),
                outline=INK)
    pen.line([(10.5, 38 + rise), (22.5, 38 + rise)], fill=trim + (255,), width=1.5)
    # Speed streaks below her.
    for x, y in ((8, 45), (24, 43), (11, 50)):
        pen.line([(x, y + rise), (x, y + 4 + rise)], fill=(255, 255, 255, 200), width=0.8)
    for side in (-1, 1):
        _limb(pen, (16 + side * 3, 24 + rise), (16 + side * 8, 4 + rise), SKIN, 1.8, 1.5, SKIN)
    _head(pen, who, 17, 16 + rise, hair, "happy")


def waiter(pen, who, frame):
    """Waiting, facing right (the sheet turns it): standing or hovering with a slow bob and fluttering wings."""
    hair, clothes, trim, wing, _ = RACERS[who]
    phase = 2 * math.pi * frame / 6
    bob = 1.0 * math.sin(phase)
    big = who == "pirlo"
    _wings(pen, 13, 25 + bob, 0.5 + 0.5 * math.sin(phase * 2), wing, big)
    _hair_back(pen, who, 17, 14 + bob, hair)
    if big:
        for dx, kick in ((-2, 4 * math.sin(phase)), (2, -4 * math.sin(phase))):
            _limb(pen, (16 + dx, 36 + bob), _at(16 + dx, 36 + bob, kick, 10), SKIN, 2.2, 1.8, (200, 90, 60))
    else:
        for dx in (-2.5, 2.5):
            _limb(pen, (16 + dx, 36), (16 + dx * 1.2, 47), SKIN, 2.4, 2.2, (230, 40, 50))
    pen.polygon([(13, 22 + bob), (20, 22 + bob), (22, 37 + bob), (10, 37 + bob)], fill=_shade(clothes, 1.0),
                outline=INK)
    pen.line([(10.5, 35 + bob), (21.5, 35 + bob)], fill=trim + (255,), width=1.5)
    # Hands on her hips, impatient.
    for side in (-1, 1):
        elbow = (16 + side * 7, 28 + bob)
        _limb(pen, (16 + side * 3, 24 + bob), elbow, SKIN, 1.8)
        _limb(pen, elbow, (16 + side * 3.5, 32 + bob), SKIN, 1.8, 1.3, SKIN)
    _head(pen, who, 17, 14 + bob, hair, "calm")


def hurt(pen, who, frame):
    """Knocked about, in a 40 x 53 frame, facing right: tilted back, dizzy, with stars about her head."""
    hair, clothes, trim, wing, _ = RACERS[who]
    shake = (-1.5, 1.5)[frame]
    low = 7 if who == "pirlo" else 0  # Pirlo's frame is held 7 higher: the figure sits lower in it
    cx = 20 + shake
    _wings(pen, cx - 3, 26 + low, 0.2 + 0.6 * frame, wing, who == "pirlo")
    _hair_back(pen, who, cx, 14 + low, hair)
    for dx, ang in ((-3, 25), (3, -20)):
        _limb(pen, (cx + dx * 0.6, 36 + low), _at(cx + dx * 0.6, 36 + low, ang, 9), SKIN, 2.2, 2,
              (230, 40, 50) if who == "vesk" else (200, 90, 60))
    pen.polygon([(cx - 4, 22 + low), (cx + 3, 22 + low), (cx + 6, 37 + low), (cx - 7, 37 + low)],
                fill=_shade(clothes, 1.0), outline=INK)
    for side in (-1, 1):
        _limb(pen, (cx + side * 3, 24 + low), (cx + side * 11, 17 + low - 3 * frame), SKIN, 1.8, 1.4, SKIN)
    _head(pen, who, cx, 14 + low, hair, "hurt")
    for k in range(3):
        a = math.radians(120 * k + 60 * frame)
        sx, sy = cx + 9 * math.cos(a), 6 + low + 3 * math.sin(a)
        pen.polygon([(sx, sy - 2), (sx + 0.7, sy - 0.6), (sx + 2, sy), (sx + 0.7, sy + 0.6), (sx, sy + 2),
                     (sx - 0.7, sy + 0.6), (sx - 2, sy), (sx - 0.7, sy - 0.6)], fill=(255, 230, 80, 255), outline=INK)


def cell(draw, who, frame, w=33, h=53):
    """One frame drawn SCALE times the size and scaled down."""
    big, d = _cell(w * SCALE, h * SCALE)
    draw(Pen(d, SCALE), who, frame)
    return big.resize((w, h), Image.Resampling.LANCZOS)


def sheet(who):
    name = "dot/chara/%s.png" % who
    names = [entry[0] for entry in images()]
    index = names.index(name)
    _, w, h, grid = images()[index]
    im = placeholder(name, w, h, grid, index).convert("RGBA")
    clear = paint.new(400, 53)
    im.paste(clear, (0, 0))
    im.paste(clear, (0, 106))
    moving = runner if who == "vesk" else flier
    for k in range(6):
        im.alpha_composite(cell(moving, who, k), (33 * k, 0))
        im.alpha_composite(_mirror(cell(waiter, who, k)), (198 + 33 * k, 0))
    left = RACERS[who][4]
    for k in range(2):
        picture = cell(hurt, who, k, 40)
        im.alpha_composite(picture, (40 * k, 106))
        im.alpha_composite(_mirror(picture), (left + 40 * k, 106))
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "dot" / "chara"
    root.mkdir(parents=True, exist_ok=True)
    for who in RACERS:
        (root / ("%s.png" % who)).write_bytes(png(sheet(who)))
