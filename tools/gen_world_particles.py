"""The bullets' and effects' pictures (they replace the labelled placeholders of gen_startup_images.py, so this
module's name sorts after it). Cells are (x, y, width, height); a strip's frames follow to the right, one width
apart. Shots are drawn pointing right (the game turns them to their heading); everything is centred in its cell
with its glow kept off the cell's edges, since neighbouring cells touch. Colour groups run red, blue, green,
yellow (, violet) in kind order.

img/dot/particle.png (1024 x 1024), alpha-blended, transparent ground: the bullets of kinds 1 to 37
  small orbs     kinds 1-5: 28 x 27 from (161, 201), step 28
  big orbs       kinds 6-9: 49 x 49 from (161, 227), step 49
  rice           kinds 10-13: 50 x 28 from (160, 277), step 50
  big stars      kinds 14-16: 120 x 120 from (80, 320), step 120 (they spin)
  rings          kinds 17-20: 35 x 39 from (329, 71), step 35
  needles        kinds 21-24: 37 x 19 from (415, 52), step -37 (kind 24 is leftmost)
  great orb      kind 25: (5, 57, 69, 65), magenta
  bolt           kind 26: (452, 51, 51, 20)
  players' shots kind 27 (80, 240, 80, 80) the charged orb; 28 (302, 111, 70, 70) the spinning blade; 29 (209, 51,
                 81, 97) the wide crescent. Every kind without a row of its own shows kind 1's cell
  small rice     kinds 30-33: 25 x 14 from (163, 153), step 25
  comets         kinds 34-37: 35 x 18 from (161, 167), step 35
  The bombs (38-41) are cut from the players' sheets, the blasts (42, 43) draw nothing.
img/dot/addeffect.png (1024 x 1024), added to the screen: black and transparent wherever nothing shines
  bullets        kinds 50-52: (394, 815, 106, 106), a white orb (the game tints 51 blue and 52 red)
  effects        by kind: 0, 68 shock ring (500, 815, 200 | 202); 1 glow (864, 128, 160, 160), its shine kept in
                 its free middle; 2 spark (134, 43, 24, 24); 3, 9, 53 burst of rays (0, 110, 128, 128); 7 twinkle
                 strip (0, 512, 250, 50), cut 50 wide 12.5 further on each frame; 8, 29, 60 four-point spark
                 (110, 0, 43, 43); 11 beam (196, 0, 188, 20); 12, 72 ember (110, 43, 24, 24); 13 dot (944, 228,
                 30, 30); 15 cross spark (158, 43, 24, 24); 17 shard (591, 401, 40, 40); 18, 35, 69 ring
                 (128, 130, 132, 132); 20 fading twinkle 6 frames 36 x 36 from (196, 20); 21 bow wave (293, 262,
                 90, 75); 22 ray (409, 250, 65, 12); 23 pillar (954, 258, 60, 149); 24 star (632, 405, 48, 48);
                 26, 56 flash (260, 56, 130, 130); 28, 52 soft bubble (224, 98, 32, 32); 33 rising sparks 4
                 frames 24 x 39 from (0, 727); 34 dash streak (932, 408, 91, 210), upright; 36 confetti 13 frames
                 16 x 15 from (0, 238); 40, 57 lightning spark (0, 471, 33, 33); 41 streak (79, 405, 121, 28);
                 43 blast (597, 61, 130, 130); 45 sparkle (80, 238, 22, 22); 47 sparkle ring (728, 60, 62, 62);
                 48 star ring (789, 60, 72, 72); 49 thin streak (80, 433, 121, 13); 50 catch ring (0, 279,
                 40, 40); 55 and 76-80 debris (100 | 0, 20, 40, 60, 80, 260, 20, 20); 59 drifting bubbles 11
                 frames 80 x 80 from (96, 735); 62, 71 spinning ring (550, 317, 50, 50); 64 dart (516, 175, 36,
                 16); 81 trail (755, 136, 106, 15); 82, 84 aura circle (702, 815, 84, 84)
  boss halo      (785, 815, 128, 128), a double ring with eight sparks, turned behind the floating boss
  others         the secret's glow (389, 92, 92, 92); the spring fuzzball's halo (861, 60, 98, 98); the thrown
                 bottle's ring is kind 18's
  Kind 4's window slides off the sheet's right edge and nothing makes it: not drawn.
img/dot/addeffect_a.png (1024 x 1024), alpha-blended, transparent ground
  flames         kinds 85 (0, 279, 40, 40) orange, 86 (40, 279, 40, 40) blue; the game draws them 2 to 4 times
                 the size
  aim marker     (0, 574, 128, 128), a red sight; the pendulums' glow (128, 574, 124, 124)
img/dot/fire_circle.png (512 x 512), added to the screen
  fire wall      bullet kind 60: 3 frames 180 x 270 from (0, 205). The third frame reaches 28 columns past the
                 sheet, where the texture wraps to the first frame's dark left edge: the flames keep inside
"""
import math
import random

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

from gen_startup_images import png
from kvtools import paint

WHITE = (255, 255, 255)
RED = (235, 60, 60)
BLUE = (70, 120, 255)
GREEN = (60, 200, 90)
YELLOW = (250, 205, 40)
VIOLET = (185, 90, 235)
GROUP = (RED, BLUE, GREEN, YELLOW, VIOLET)
HUXEN = (90, 230, 120)


def _shade(c, k):
    return tuple(max(0, min(255, int(v * k))) for v in c[:3])


def _light(c, k):
    """c moved k of the way to white."""
    return tuple(int(v + (255 - v) * k) for v in c[:3])


def _image(rgba):
    """An RGBA picture from a float array (h, w, 4) in 0..255; fully transparent pixels made black."""
    a = np.clip(rgba, 0, 255).round().astype(np.uint8)
    a[a[:, :, 3] == 0] = 0
    return Image.fromarray(a, "RGBA")


def _grid(w, h, cx, cy, turn=0.0):
    """Pixel centres relative to (cx, cy), turned by `turn` degrees."""
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    x, y = x + 0.5 - cx, y + 0.5 - cy
    if turn:
        a = math.radians(turn)
        x, y = x * math.cos(a) + y * math.sin(a), -x * math.sin(a) + y * math.cos(a)
    return x, y


def _ramp(d, stops):
    """Colour and alpha along the distance d, piecewise linear between (d, (r, g, b, a)) stops."""
    ds = [s[0] for s in stops]
    out = np.zeros(d.shape + (4,))
    for ch in range(4):
        out[:, :, ch] = np.interp(d, ds, [s[1][ch] for s in stops])
    return out


def _over(dst, src):
    """src laid over dst (both float RGBA arrays)."""
    sa = src[:, :, 3:4] / 255.0
    da = dst[:, :, 3:4] / 255.0
    oa = sa + da * (1 - sa)
    rgb = np.where(oa > 0, (src[:, :, :3] * sa + dst[:, :, :3] * da * (1 - sa)) / np.maximum(oa, 1e-6), 0)
    return np.concatenate([rgb, oa * 255], axis=2)


def _add(dst, src):
    """Light added to light, as the screen will: colour weighted by alpha, summed and clipped."""
    light = dst[:, :, :3] * dst[:, :, 3:4] / 255 + src[:, :, :3] * src[:, :, 3:4] / 255
    a = np.clip(np.maximum(dst[:, :, 3:4], src[:, :, 3:4]) + np.minimum(dst[:, :, 3:4], src[:, :, 3:4]) / 2, 0, 255)
    rgb = np.where(a > 0, light * 255 / np.maximum(a, 1e-6), 0)
    return np.concatenate([np.clip(rgb, 0, 255), a], axis=2)


def _star_scale(x, y, points, depth, turn=0.0):
    """How far a star reaches at each pixel's angle, 1 at the tips and 1 - depth between them."""
    t = np.arctan2(y, x) - math.radians(turn - 90)
    wave = (0.5 + 0.5 * np.cos(points * t)) ** 2.2
    return 1 - depth + depth * wave


# Bullets: solid shots with a white core, the kind's colour, a darker rim and a soft glow past it.

def _shot_stops(c, glow=1.4):
    return [(0.0, WHITE + (255,)), (0.28, _light(c, 0.75) + (255,)), (0.55, _light(c, 0.2) + (255,)),
            (0.8, c + (255,)), (0.93, _shade(c, 0.6) + (255,)), (1.0, _shade(c, 0.5) + (235,)),
            (1.08, c + (110,)), (glow, c + (0,))]


def orb(w, h, r, c, glow=1.4):
    x, y = _grid(w, h, w / 2, h / 2)
    return _image(_ramp(np.hypot(x, y) / r, _shot_stops(c, glow)))


def rice(w, h, rx, ry, c, tail=1.0, glow=1.4):
    """An oval shot along x; tail > 1 stretches its back into a comet's."""
    x, y = _grid(w, h, w / 2 + (rx * (tail - 1) / 2), h / 2)
    x = np.where(x < 0, x / tail, x)
    d = np.hypot(x / rx, y / ry)
    return _image(_ramp(d, _shot_stops(c, glow)))


def ring(w, h, r, c, width=0.32):
    x, y = _grid(w, h, w / 2, h / 2)
    d = np.abs(np.hypot(x, y) / r - 1) / width  # 0 on the band's middle
    stops = [(0.0, WHITE + (255,)), (0.35, _light(c, 0.45) + (255,)), (0.7, c + (255,)),
             (0.9, _shade(c, 0.55) + (245,)), (1.0, _shade(c, 0.55) + (200,)), (1.3, c + (90,)), (1.9, c + (0,))]
    out = _ramp(d, stops)
    # A faint fill inside so the ring reads as one shot and not as a hoop.
    inner = np.hypot(x, y) / r
    fill = _ramp(inner, [(0.0, c + (70,)), (0.7, c + (40,)), (0.8, c + (0,)), (9, c + (0,))])
    return _image(_over(fill, out))


def star(w, h, r, c, points=5, depth=0.5, turn=0.0):
    x, y = _grid(w, h, w / 2, h / 2)
    d = np.hypot(x, y) / (r * _star_scale(x, y, points, depth, turn))
    return _image(_ramp(d, _shot_stops(c, 1.3)))


def crescent(w, h, r, c):
    """The wide shot: a crescent bowed toward its heading (right), thick in the middle, with a glow."""
    x, y = _grid(w, h, w / 2 - r * 0.25, h / 2)
    outer = np.hypot(x / 0.75, y) / r
    inner = np.hypot((x + r * 0.45) / 0.8, y / 1.05) / r
    # Inside the outer oval and outside the inner one: d falls to 0 in the band's middle.
    band = np.maximum(outer, 2 - inner)
    d = np.clip((band - 0.72) / 0.28, 0, None) * 0.9
    mid = np.clip(1 - np.abs(outer + inner - 2.05) * 2, 0, 1)
    d = d * (1 - 0.3 * mid)
    stops = [(0.0, WHITE + (255,)), (0.3, _light(c, 0.6) + (255,)), (0.6, c + (255,)), (0.9, _shade(c, 0.6) + (230,)),
             (1.1, c + (110,)), (1.6, c + (0,))]
    return _image(_ramp(d, stops))


def charged_orb(w, h, r, c):
    """The charged shot: an orb in a ring of its own light, with four short sparks around it."""
    x, y = _grid(w, h, w / 2, h / 2)
    dist = np.hypot(x, y)
    halo = _ramp(np.abs(dist / (r * 1.45) - 1) / 0.12, [(0, _light(c, 0.5) + (200,)), (1, c + (110,)), (2.2, c + (0,))])
    t = np.arctan2(y, x)
    sparks = np.exp(-((np.sin(2 * (t - math.pi / 4)) * dist) ** 2) / 3.0) * np.clip(1 - (dist - r) / (r * 0.9), 0, 1)
    spark = np.zeros(x.shape + (4,))
    spark[:, :, :3] = _light(c, 0.6)
    spark[:, :, 3] = 230 * sparks * (dist > r)
    body = _ramp(dist / r, _shot_stops(c, 1.25))
    return _image(_over(_over(halo, spark), body))


def blade(w, h, r, c):
    """The spinning shot: a four-bladed star with a hole in its hub."""
    x, y = _grid(w, h, w / 2, h / 2)
    t = np.arctan2(y, x)
    # Blades swept one way, so the spin reads.
    reach = r * (0.42 + 0.58 * (0.5 + 0.5 * np.cos(4 * t + 0.9 * np.hypot(x, y) / r)) ** 1.6)
    d = np.hypot(x, y) / reach
    out = _ramp(d, _shot_stops(c, 1.3))
    hub = np.hypot(x, y) / (r * 0.16)
    hole = _ramp(hub, [(0, _shade(c, 0.35) + (255,)), (0.8, _shade(c, 0.5) + (255,)), (1.0, _shade(c, 0.5) + (0,)),
                      (9, (0, 0, 0, 0))])
    return _image(_over(out, hole))


def particle_sheet():
    im = paint.new(1024, 1024)

    def put(cell, x, y):
        im.alpha_composite(cell, (x, y))

    for k in range(5):
        put(orb(28, 27, 7.5, GROUP[k]), 161 + 28 * k, 201)
    for k in range(4):
        put(orb(49, 49, 15, GROUP[k]), 161 + 49 * k, 227)
        put(rice(50, 28, 19, 8.5, GROUP[k]), 160 + 50 * k, 277)
        put(ring(35, 39, 11, GROUP[k]), 329 + 35 * k, 71)
        put(rice(37, 19, 14, 5, GROUP[k], glow=1.5), 415 - 37 * k, 52)
        put(rice(25, 14, 8.5, 4, GROUP[k]), 163 + 25 * k, 153)
        put(rice(35, 18, 8, 5.5, GROUP[k], tail=2.0), 161 + 35 * k, 167)
    for k in range(3):
        put(star(120, 120, 42, GROUP[k]), 80 + 120 * k, 320)
    put(orb(69, 65, 22, (230, 70, 200)), 5, 57)
    put(rice(51, 20, 21, 5.5, (120, 200, 255), glow=1.5), 452, 51)
    put(charged_orb(80, 80, 17, HUXEN), 80, 240)
    put(blade(70, 70, 26, HUXEN), 302, 111)
    put(crescent(81, 97, 34, HUXEN), 209, 51)
    return im


# The additive sheets: light on black. Pictures are brightest where they shine and fade to black (alpha 0) at
# their edges; white ones take the tints the game gives them.

def glow(w, h, r, c=WHITE, core=1.0, peak=255, cx=None, cy=None):
    x, y = _grid(w, h, w / 2 if cx is None else cx, h / 2 if cy is None else cy)
    d = np.hypot(x, y) / r
    stops = [(0.0, WHITE + (peak,)), (0.25 * core, _light(c, 0.6) + (int(peak * 0.9),)), (0.55, c + (int(peak * 0.5),)),
             (1.0, c + (0,)), (99, c + (0,))]
    return _ramp(d, stops)


def light_ring(w, h, r, c=WHITE, width=0.12, fill=0.0):
    x, y = _grid(w, h, w / 2, h / 2)
    dist = np.hypot(x, y) / r
    d = np.abs(dist - 1) / width
    out = _ramp(d, [(0, WHITE + (255,)), (0.5, _light(c, 0.4) + (220,)), (1.2, c + (90,)), (2.4, c + (0,)),
                    (99, c + (0,))])
    if fill:
        inner = _ramp(dist, [(0, c + (int(255 * fill),)), (0.9, c + (int(160 * fill),)), (1.0, c + (0,)),
                             (99, c + (0,))])
        out = _add(inner, out)
    return out


def rays(w, h, r, n, c=WHITE, width=2.0, seed=0, turn=0.0):
    """n rays from the middle of random lengths (fixed by seed) up to r, thinning outward."""
    rng = random.Random(seed)
    x, y = _grid(w, h, w / 2, h / 2)
    dist = np.hypot(x, y)
    t = np.arctan2(y, x)
    out = np.zeros(x.shape)
    for k in range(n):
        a = math.radians(turn) + 2 * math.pi * (k + rng.uniform(-0.25, 0.25)) / n
        length = r * rng.uniform(0.6, 1.0)
        along = dist * np.cos(t - a)
        across = np.abs(dist * np.sin(t - a))
        taper = np.clip(1 - along / length, 0, 1)
        ray = np.exp(-(across / (width * (0.3 + taper))) ** 2) * taper * (along > 0)
        out = np.maximum(out, ray)
    rgba = np.zeros(x.shape + (4,))
    rgba[:, :, :3] = _light(c, 0.3)
    rgba[:, :, 3] = 255 * out
    return rgba


def streak(w, h, c=WHITE, head=0.8, thick=None):
    """A line along x, thin at the back (left) and thickest near the head (right), fading at both ends."""
    x, y = _grid(w, h, 0, h / 2)
    u = x / w
    half = (thick or h / 2 - 1) * np.clip(np.where(u < head, u / head, (1 - u) / (1 - head)), 0, 1) ** 0.6
    d = np.abs(y) / np.maximum(half, 1e-3)
    out = _ramp(d, [(0, WHITE + (255,)), (0.45, _light(c, 0.4) + (210,)), (1.0, c + (0,)), (99, c + (0,))])
    out[:, :, 3] *= np.clip(np.minimum(u * 8, (1 - u) * 10), 0, 1)
    return out


def sparkle(w, h, r, c=WHITE, points=4, turn=0.0, core=0.3):
    """A twinkle: a round core with thin spikes."""
    x, y = _grid(w, h, w / 2, h / 2)
    dist = np.hypot(x, y)
    t = np.arctan2(y, x) - math.radians(turn)
    spike = np.abs(np.sin(points / 2 * t))
    arm = np.exp(-(spike * dist / 1.4) ** 2) * np.clip(1 - dist / r, 0, 1)
    body = np.clip(1 - dist / (r * core), 0, 1) ** 1.5
    halo = np.clip(1 - dist / (r * 0.6), 0, 1) ** 3 * 0.5
    v = np.clip(np.maximum(np.maximum(arm, body), halo), 0, 1)
    rgba = np.zeros(x.shape + (4,))
    white = np.clip(v * 1.4 - 0.4, 0, 1)[:, :, None]
    rgba[:, :, :3] = np.array(c) * (1 - white) + 255 * white
    rgba[:, :, 3] = 255 * v
    return rgba


def light_star(w, h, r, c=WHITE, points=5, depth=0.55):
    x, y = _grid(w, h, w / 2, h / 2)
    d = np.hypot(x, y) / (r * _star_scale(x, y, points, depth))
    return _ramp(d, [(0, WHITE + (255,)), (0.5, _light(c, 0.5) + (255,)), (0.9, c + (220,)), (1.0, c + (120,)),
                     (1.35, c + (0,)), (99, c + (0,))])


def shard(w, h, r, c=WHITE):
    """A splinter of light: a thin diamond at a slant."""
    x, y = _grid(w, h, w / 2, h / 2, turn=-35)
    d = np.abs(x) / r + np.abs(y) / (r * 0.32)
    return _ramp(d, [(0, WHITE + (255,)), (0.6, _light(c, 0.4) + (230,)), (1.0, c + (120,)), (1.5, c + (0,)),
                     (99, c + (0,))])


def lightning(w, h, seed, c=(170, 200, 255)):
    """Jagged forks from the middle, blurred into a glow with a white wire on top."""
    rng = random.Random(seed)
    s = 4
    mask = Image.new("L", (w * s, h * s), 0)
    d = ImageDraw.Draw(mask)
    for k in range(4):
        a = 2 * math.pi * (k + rng.uniform(-0.2, 0.2)) / 4 + 0.4
        px, py = w * s / 2, h * s / 2
        pts = [(px, py)]
        for step in range(3):
            reach = (w / 2 - 4) * s / 3
            b = a + rng.uniform(-0.7, 0.7)
            px, py = px + reach * math.cos(b), py + reach * math.sin(b)
            pts.append((px, py))
        d.line(pts, fill=255, width=s * 1, joint="curve")
    wire = np.asarray(mask.resize((w, h), Image.Resampling.BOX), dtype=np.float64) / 255
    halo = np.asarray(mask.filter(ImageFilter.GaussianBlur(3 * s)).resize((w, h), Image.Resampling.BOX),
                      dtype=np.float64) / 255
    v = np.clip(wire * 2.5, 0, 1)
    rgba = np.zeros((h, w, 4))
    rgba[:, :, :3] = np.array(c) * (1 - v[:, :, None]) + 255 * v[:, :, None]
    rgba[:, :, 3] = 255 * np.clip(np.maximum(v, halo * 5), 0, 1)
    return rgba


def flame(w, h, cx, base, height, half, c_in, c_out, phase=0.0):
    """A flame standing on y = base: a teardrop whose tip sways with the phase, hottest at its root."""
    x, y = _grid(w, h, cx, base)
    u = np.clip(-y / height, 0, 1)  # 0 at the root, 1 at the tip
    sway = np.sin(u * 5.5 + phase) * half * 0.35 * u
    width = half * np.sin(math.pi * (0.2 + 0.8 * u)) ** 0.7 * (1 - 0.25 * u)
    # A round foot under the root.
    root = half * math.sin(math.pi * 0.2) ** 0.7
    width = np.where(y > 0, np.sqrt(np.clip(root * root - y * y, 0, None)), width)
    d = np.abs(x - sway) / np.maximum(width, 1e-3)
    hot = _ramp(d, [(0, c_in + (255,)), (0.5, c_out + (235,)), (1.0, _shade(c_out, 0.6) + (0,)), (99, (0, 0, 0, 0))])
    # Yellow-white near the root, deeper colour toward the tip.
    k = np.clip(u * 1.3, 0, 1)[:, :, None]
    hot[:, :, :3] = hot[:, :, :3] * (1 - k * 0.35) + np.array(_shade(c_out, 0.8)) * k * 0.35
    hot[:, :, 3] *= np.clip((1 - u) * 4, 0, 1)
    return hot


def bubbles(w, h, frame, seed=5900):
    """Soft rings drifting up, a frame of a slow rise."""
    rng = random.Random(seed)
    out = np.zeros((h, w, 4))
    for k in range(4):
        bx = 18 + 15 * k + rng.uniform(-3, 3)
        by = (rng.uniform(0, h - 40) - frame * 4) % (h - 40) + 20
        r = rng.uniform(5, 9)
        x, y = _grid(w, h, bx, by)
        dist = np.hypot(x, y) / r
        out = _add(out, _ramp(np.abs(dist - 1) / 0.3, [(0, (220, 240, 255, 200)), (1, (150, 200, 255, 0)),
                                                        (99, (0, 0, 0, 0))]))
        out = _add(out, glow(w, h, r * 0.35, cx=bx - r * 0.35, cy=by - r * 0.35, peak=180))
    return out


def debris(w, h, seed, c=(255, 220, 170)):
    """A chip: a small bright polygon, different for each seed."""
    rng = random.Random(seed)
    s = 4
    mask = Image.new("L", (w * s, h * s), 0)
    pts = []
    for k in range(5):
        a = 2 * math.pi * k / 5 + rng.uniform(-0.4, 0.4)
        r = rng.uniform(3, w / 2 - 3) * s
        pts.append((w * s / 2 + r * math.cos(a), h * s / 2 + r * math.sin(a)))
    ImageDraw.Draw(mask).polygon(pts, fill=255)
    body = np.asarray(mask.resize((w, h), Image.Resampling.BOX), dtype=np.float64) / 255
    rgba = np.zeros((h, w, 4))
    rgba[:, :, :3] = c
    rgba[:, :, 3] = 255 * body
    return rgba


def fade_edges(rgba, margin=1):
    """Nothing lit on the outermost rows and columns: cells touch, and the filter reads a pixel over."""
    out = rgba.copy()
    out[:margin, :, 3] = 0
    out[-margin:, :, 3] = 0
    out[:, :margin, 3] = 0
    out[:, -margin:, 3] = 0
    return out


def effect_sheet():
    im = paint.new(1024, 1024)

    def put(rgba, x, y):
        im.alpha_composite(_image(fade_edges(rgba)), (x, y))

    warm = (255, 210, 140)
    # Confetti first: the ring's cell reaches over the end of its strip, where only its faint outer glow falls.
    for k in range(13):
        x, y = _grid(16, 15, 8, 7.5, turn=k * 28)
        d = np.maximum(np.abs(x) / 5.5, np.abs(y) / 3)
        put(_ramp(d, [(0, (255, 255, 255, 255)), (0.8, (255, 255, 255, 230)), (1.1, (255, 255, 255, 0)),
                      (99, (0, 0, 0, 0))]), 16 * k, 238)
    put(_add(glow(200, 200, 98, (200, 220, 255), peak=60), light_ring(200, 200, 88, (200, 220, 255), 0.06)), 500, 815)
    put(glow(160, 160, 18, cx=80, cy=80), 864, 128)
    put(sparkle(24, 24, 11, warm), 134, 43)
    put(_add(glow(128, 128, 40, warm), rays(128, 128, 62, 12, warm, 2.2, seed=3)), 0, 110)
    strip = np.zeros((50, 250, 4))
    for k in range(10):
        twinkle = sparkle(250, 50, 12 + 5 * (k % 3), (200, 230, 255), 4, 45 * (k % 2))
        strip = _add(strip, np.roll(twinkle, 25 * k + 12 - 125, axis=1))
    put(strip, 0, 512)
    put(_add(sparkle(43, 43, 20, (255, 240, 200), 4), glow(43, 43, 10)), 110, 0)
    put(streak(188, 20, (160, 210, 255), head=0.85, thick=7), 196, 0)
    put(glow(24, 24, 11, (255, 190, 120)), 110, 43)
    put(glow(30, 30, 13, (200, 230, 255)), 944, 228)
    put(sparkle(24, 24, 11, (255, 250, 200), 4, 45, core=0.2), 158, 43)
    put(shard(40, 40, 17, (255, 240, 170)), 591, 401)
    put(light_ring(132, 132, 36, (255, 240, 220), 0.12, fill=0.25), 128, 130)
    for k in range(6):
        put(sparkle(36, 36, 16 - 2.2 * k, (210, 230, 255), 4, 15 * k, core=0.35 - 0.04 * k) * [1, 1, 1, 1 - 0.12 * k],
            196 + 36 * k, 20)
    # A bow wave pushed ahead of the player, bowed toward its heading (right).
    x, y = _grid(90, 75, 30, 37.5)
    bow = np.abs(np.hypot(x / 1.3, y) - 30) / 5 + np.clip(-x, 0, None) / 10
    wave = _ramp(bow, [(0, (255, 255, 255, 250)), (0.6, (210, 230, 255, 180)), (1.6, (150, 190, 255, 0)),
                       (99, (0, 0, 0, 0))])
    put(wave, 293, 262)
    put(streak(65, 12, (255, 230, 200), head=0.8), 409, 250)
    x, y = _grid(60, 149, 30, 74.5)
    pillar = _ramp(np.abs(x) / 14, [(0, (255, 255, 255, 240)), (0.5, (255, 220, 160, 170)), (1, (255, 170, 90, 0)),
                                     (99, (0, 0, 0, 0))])
    pillar[:, :, 3] *= np.clip(1 - np.abs(y) / 74, 0, 1) ** 0.5
    put(pillar, 954, 258)
    put(light_star(48, 48, 20, (255, 230, 120)), 632, 405)
    put(_add(glow(130, 130, 62, (210, 225, 255)), rays(130, 130, 62, 16, (220, 230, 255), 1.6, seed=26)), 260, 56)
    put(glow(32, 32, 15, (210, 235, 255), core=1.6), 224, 98)
    for k in range(4):
        spark = flame(24, 39, 12, 30 - 3 * k, 24 - 4 * k, 6 - k, (255, 255, 230), (255, 200, 90), phase=k)
        put(_add(spark, glow(24, 39, 4, cx=12, cy=14 - 2 * k, peak=200 - 40 * k)), 24 * k, 727)
    # The dash streak stands upright: the game stretches it tall and turns it to the dash.
    x, y = _grid(91, 210, 45.5, 105)
    dash = _ramp(np.abs(x) / (20 * np.clip(1 - np.abs(y) / 104, 0, 1) ** 0.7 + 1e-3),
                 [(0, (255, 255, 255, 240)), (0.5, (200, 225, 255, 160)), (1, (150, 190, 255, 0)), (99, (0, 0, 0, 0))])
    put(dash, 932, 408)
    put(lightning(33, 33, 40), 0, 471)
    put(streak(121, 28, (200, 230, 255), head=0.9, thick=9), 79, 405)
    put(_add(glow(130, 130, 60, (255, 170, 80), core=1.5), rays(130, 130, 60, 10, (255, 200, 120), 3.0, seed=43)),
        597, 61)
    put(sparkle(22, 22, 10, (180, 255, 200)), 80, 238)
    put(_add(light_ring(62, 62, 22, (220, 240, 255), 0.1), sparkle(62, 62, 28, (220, 240, 255), 8, 22.5, 0.1)), 728, 60)
    ring_of_stars = light_ring(72, 72, 25, (255, 240, 190), 0.06)
    for k in range(5):
        a = 2 * math.pi * k / 5
        ring_of_stars = _add(ring_of_stars, np.roll(np.roll(light_star(72, 72, 7, (255, 230, 140)),
                                                            int(round(25 * math.cos(a))), axis=1),
                                                    int(round(25 * math.sin(a))), axis=0))
    put(ring_of_stars, 789, 60)
    put(streak(121, 13, (230, 240, 255), head=0.75, thick=4), 80, 433)
    put(light_ring(40, 40, 14, (255, 230, 180), 0.2, fill=0.3), 0, 279)
    for k, x0 in enumerate((0, 20, 40, 60, 80, 100)):
        put(debris(20, 20, 7600 + k), x0, 260)
    for k in range(11):
        put(bubbles(80, 80, k), 96 + 80 * k, 735)
    put(_add(light_ring(50, 50, 16, (200, 220, 255), 0.16), sparkle(50, 50, 23, (220, 235, 255), 4)), 550, 317)
    put(streak(36, 16, (255, 230, 170), head=0.85, thick=5), 516, 175)
    put(streak(106, 15, (170, 255, 190), head=0.9, thick=5), 755, 136)
    # An aura: a circle of runes, seen flat when the game squashes it onto the ground.
    aura = _add(light_ring(84, 84, 36, (255, 230, 150), 0.06), light_ring(84, 84, 28, (255, 230, 150), 0.05))
    for k in range(8):
        a = 2 * math.pi * k / 8
        aura = _add(aura, np.roll(np.roll(sparkle(84, 84, 5, (255, 240, 180)), int(round(32 * math.cos(a))), axis=1),
                                  int(round(32 * math.sin(a))), axis=0))
    put(aura, 702, 815)
    # The floating boss's halo, turned behind it: a double ring with eight sparks, so that the turn shows.
    halo = _add(light_ring(128, 128, 54, (200, 170, 255), 0.06), light_ring(128, 128, 45, (200, 170, 255), 0.04))
    for k in range(8):
        a = 2 * math.pi * k / 8
        halo = _add(halo, np.roll(np.roll(sparkle(128, 128, 8, (235, 220, 255)), int(round(50 * math.cos(a))), axis=1),
                                  int(round(50 * math.sin(a))), axis=0))
    put(halo, 785, 815)
    put(_add(glow(106, 106, 50, (235, 235, 255), core=1.3), light_ring(106, 106, 30, WHITE, 0.1)), 394, 815)
    put(glow(92, 92, 44, (255, 240, 180)), 389, 92)
    put(_add(light_ring(98, 98, 36, (230, 170, 255), 0.12), glow(98, 98, 46, (210, 150, 255), peak=90)), 861, 60)
    return im


def _opaque_flame(w, h, c_in, c_out, phase):
    """A flame for the alpha-blended sheet: solid in its body, with a dark tip so it reads on bright ground."""
    hot = flame(w, h, w / 2, h - 10, h - 14, w / 2 - 5, c_in, c_out, phase)
    hot[:, :, 3] = np.clip(hot[:, :, 3] * 1.4, 0, 255)
    return hot


def alpha_effect_sheet():
    im = paint.new(1024, 1024)

    def put(rgba, x, y):
        im.alpha_composite(_image(fade_edges(rgba)), (x, y))

    put(_opaque_flame(40, 40, (255, 250, 200), (255, 120, 30), 0.0), 0, 279)
    put(_opaque_flame(40, 40, (230, 250, 255), (60, 130, 255), 1.5), 40, 279)
    # The aim marker: a red sight of two rings and four ticks, thin enough to see what it marks.
    s = 4
    mark = Image.new("RGBA", (128 * s, 128 * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(mark)
    c, dark = (255, 60, 50, 255), (90, 10, 10, 200)
    for r, width in ((54, 5), (34, 4)):
        d.ellipse((64 * s - r * s, 64 * s - r * s, 64 * s + r * s, 64 * s + r * s), outline=dark, width=(width + 2) * s)
        d.ellipse((64 * s - r * s, 64 * s - r * s, 64 * s + r * s, 64 * s + r * s), outline=c, width=width * s)
    for k in range(4):
        a = math.pi / 2 * k
        p0 = (64 * s + 22 * s * math.cos(a), 64 * s + 22 * s * math.sin(a))
        p1 = (64 * s + 62 * s * math.cos(a), 64 * s + 62 * s * math.sin(a))
        d.line((p0, p1), fill=dark, width=8 * s)
        d.line((p0, p1), fill=c, width=5 * s)
    d.ellipse((60 * s, 60 * s, 68 * s, 68 * s), fill=c)
    im.alpha_composite(mark.resize((128, 128), Image.Resampling.LANCZOS), (0, 574))
    put(glow(124, 124, 58, (255, 220, 120), core=1.4, peak=230), 128, 574)
    return im


def fire_sheet():
    im = paint.new(512, 512)
    for k in range(3):
        tongues = np.zeros((270, 180, 4))
        rng = random.Random(6000 + k)
        # A wall of tongues: a tall one in the middle, lower ones at its sides, each flickering on its own.
        for dx, tall, half in ((0, 230, 40), (-26, 160, 26), (26, 175, 26), (-16, 110, 20), (18, 120, 20)):
            core = (255, 250, 200) if dx == 0 else (255, 190, 90)
            tongue = flame(180, 270, 90 + dx + rng.uniform(-4, 4), 240, tall * rng.uniform(0.9, 1.0), half, core,
                           (230, 80, 20), phase=k * 2.1 + dx * 0.1)
            tongue[:, :, 3] *= 0.7  # the tongues add up where they cross
            tongues = _add(tongues, tongue)
        # Dark at the sides: the third frame's last columns wrap to the first frame's first.
        tongues[:, :30, 3] = 0
        tongues[:, 150:, 3] = 0
        frame = _image(fade_edges(tongues))
        im.alpha_composite(frame.crop((0, 0, min(180, 512 - 180 * k), 270)), (180 * k, 205))
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "dot"
    root.mkdir(parents=True, exist_ok=True)
    (root / "particle.png").write_bytes(png(particle_sheet()))
    (root / "addeffect.png").write_bytes(png(effect_sheet()))
    (root / "addeffect_a.png").write_bytes(png(alpha_effect_sheet()))
    (root / "fire_circle.png").write_bytes(png(fire_sheet()))
