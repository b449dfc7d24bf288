"""The final boss's big form, img/dot/chara/zot_big.png (2048 x 2048, transparent where nothing is cut; the
texture is a power of two, so no resampling): a huge dark body with a horned crown, and the three parts drawn
over it. Each picture keeps 2 px clear inside its rectangle, since neighbouring rectangles share edge columns.

  body            (0, 0, 1790, 773)       sockets for B (neck, top right), C (cavity, left) and A (shoulder)
  part B closed   (690, 1195, 460, 366)   a horned head, its eye (at (158, 140)) shut under armoured lids
  part B open     (1150, 1195, 458, 368)  the lids drawn back from a burning eye
  part C closed   (423, 773, 304, 366)    a chest maw, its two jaws clenched
  part C open     (0, 773, 424, 356)      the jaws spread, a glowing core at (208, 208)
  part A rest     (728, 773, 406, 358)    a clawed arm folded low, shoulder at (290, 94)
  part A raised   (1133, 773, 352, 424)   the arm raised, claws up, shoulder at (86, 342)
  part A striking (0, 1136, 692, 434)     the arm swept down-left, shoulder at (612, 90)
The shoulder lands on the body's socket at about (764, 440) in every pose.
"""
import math
import random

from PIL import Image, ImageChops, ImageDraw

from gen_startup_images import png
from gen_world_enemies import _oval, _shade
from kvtools import paint

SIZE = 2048
INK = (14, 8, 20, 255)
HIDE = (46, 32, 62)
HIDE_LIGHT = (92, 70, 118)
HIDE_DARK = (22, 14, 32)
BONE = (214, 200, 176)
VEIN = (190, 36, 60)
FLESH = (110, 20, 40)
CORE = ((150, 20, 40), (230, 70, 40), (255, 150, 50), (255, 220, 120), (255, 250, 225))
RECTS = {
    "body": (0, 0, 1790, 773),
    "b_closed": (690, 1195, 460, 366), "b_open": (1150, 1195, 458, 368),
    "c_closed": (423, 773, 304, 366), "c_open": (0, 773, 424, 356),
    "a_rest": (728, 773, 406, 358), "a_raised": (1133, 773, 352, 424), "a_strike": (0, 1136, 692, 434),
}
# The body's top edge, left to right; parts B and A cover the neck (x 1167..1627) and the shoulder.
CONTOUR = [(24, 772), (40, 610), (86, 480), (168, 384), (262, 300), (318, 196), (400, 150), (468, 100),
           (520, 36), (562, 112), (620, 18), (672, 102), (732, 6), (792, 96), (852, 28), (892, 110), (962, 92),
           (1040, 124), (1112, 84), (1180, 52), (1310, 34), (1460, 26), (1600, 58), (1684, 150), (1730, 300),
           (1764, 480), (1782, 772)]
CROWN = [(520, 36), (620, 18), (732, 6), (852, 28)]  # spike tips


def _glow(d, cx, cy, rx, ry, steps=CORE, alpha=255):
    """Concentric ovals from the outer colour in to a white-hot centre."""
    n = len(steps)
    for k, c in enumerate(steps):
        f = 1 - k / n
        d.ellipse((cx - rx * f, cy - ry * f, cx + rx * f, cy + ry * f), fill=c + (alpha,))


def _capsule(d, p, q, rp, rq, fill, outline=INK):
    """A limb segment from p (radius rp) to q (radius rq), rounded at both ends."""
    a = math.atan2(q[1] - p[1], q[0] - p[0])
    nx, ny = -math.sin(a), math.cos(a)
    d.polygon([(p[0] + nx * rp, p[1] + ny * rp), (q[0] + nx * rq, q[1] + ny * rq),
               (q[0] - nx * rq, q[1] - ny * rq), (p[0] - nx * rp, p[1] - ny * rp)], fill=fill, outline=outline)
    for (x, y), r in ((p, rp), (q, rq)):
        d.ellipse((x - r, y - r, x + r, y + r), fill=fill, outline=outline)
    # A bony ridge along the top of the segment
    d.line([(p[0] + nx * rp * 0.45, p[1] + ny * rp * 0.45), (q[0] + nx * rq * 0.45, q[1] + ny * rq * 0.45)],
           fill=_shade(fill, 1.5), width=max(3, int(rq * 0.25)))


def _claw(d, base, angle, length, width, bend):
    """A curved talon from base, pointing at `angle` degrees, bent by `bend` degrees at its tip."""
    a, b = math.radians(angle), math.radians(angle + bend)
    nx, ny = -math.sin(a), math.cos(a)
    mid = (base[0] + math.cos(a) * length * 0.55, base[1] + math.sin(a) * length * 0.55)
    tip = (mid[0] + math.cos(b) * length * 0.45, mid[1] + math.sin(b) * length * 0.45)
    pts = [(base[0] + nx * width, base[1] + ny * width), (mid[0] + nx * width * 0.6, mid[1] + ny * width * 0.6),
           tip, (mid[0] - nx * width * 0.5, mid[1] - ny * width * 0.5), (base[0] - nx * width, base[1] - ny * width)]
    d.polygon(pts, fill=BONE + (255,), outline=INK)
    d.line([pts[0], pts[1], tip], fill=_shade(BONE, 1.15), width=2)


def limb(w, h, shoulder, elbow, wrist, claws, streaks=False):
    """Part A in one pose: shoulder, elbow and wrist points, and claws as (angle, length, bend)."""
    im = paint.new(w, h)
    d = ImageDraw.Draw(im)
    if streaks:  # the swing's wake: the claws came over from above
        for k in range(4):
            r = 470 + 28 * k
            d.arc((shoulder[0] - r, shoulder[1] - r, shoulder[0] + r, shoulder[1] + r), 152 + 2 * k, 186 - 5 * k,
                  fill=(255, 230, 240, 130 - 25 * k), width=8 - k)
    arm = HIDE_LIGHT + (255,)
    _capsule(d, elbow, wrist, 52, 40, _shade(arm, 0.9))
    _capsule(d, shoulder, elbow, 62, 52, arm)
    for t in (0.3, 0.55, 0.8):  # armour bands across the forearm
        x, y = elbow[0] + (wrist[0] - elbow[0]) * t, elbow[1] + (wrist[1] - elbow[1]) * t
        d.ellipse((x - 13, y - 13, x + 13, y + 13), fill=_shade(BONE, 0.8), outline=INK)
    for angle, length, bend in claws:
        a = math.radians(angle)
        _claw(d, (wrist[0] + math.cos(a) * 26, wrist[1] + math.sin(a) * 26), angle, length, 19, bend)
    d.ellipse((wrist[0] - 48, wrist[1] - 44, wrist[0] + 48, wrist[1] + 44), fill=_shade(arm, 0.8), outline=INK,
              width=3)
    d.ellipse((shoulder[0] - 68, shoulder[1] - 68, shoulder[0] + 68, shoulder[1] + 68), fill=_shade(arm, 0.75),
              outline=INK, width=4)
    _glow(d, shoulder[0], shoulder[1], 24, 24, CORE[:3])  # a vein knot in the shoulder
    for k in range(3):  # spikes on the shoulder plate
        a = math.radians(-150 + 40 * k)
        sx, sy = shoulder[0] + math.cos(a) * 58, shoulder[1] + math.sin(a) * 58
        _claw(d, (sx, sy), -150 + 40 * k, 24, 11, 0)
    return im


def part_b(w, h, open_):
    im = paint.new(w, h)
    d = ImageDraw.Draw(im)
    ex, ey = 158, 140
    for base, tip, back in (((250, 44), (404, 6), (320, 82)), ((330, 96), (448, 46), (400, 142))):  # horns
        d.polygon([base, tip, back], fill=BONE + (255,), outline=INK)
        d.line([base, tip], fill=_shade(BONE, 1.15), width=3)
    head = [(26, 160), (44, 76), (116, 26), (214, 12), (306, 38), (384, 110), (440, 200), (430, 290),
            (392, 352), (250, 362), (120, 350), (48, 300), (24, 230)]
    d.polygon(head, fill=HIDE + (255,), outline=INK)
    for k in range(4):  # plates over the skull
        y = 250 + 26 * k
        d.arc((120 - 20 * k, y - 200, 460 - 10 * k, y + 60), 200, 330, fill=HIDE_LIGHT + (255,), width=4)
    d.polygon(_oval(ex, ey, 118, 98, 0, 32), fill=HIDE_DARK + (255,), outline=INK)  # the socket's brow ring
    d.polygon(_oval(ex, ey, 106, 86, 0, 32), fill=FLESH + (255,), outline=INK)
    if open_:
        d.ellipse((ex - 96, ey - 76, ex + 96, ey + 76), fill=(250, 226, 196, 255), outline=INK, width=3)
        rng = random.Random(7)
        for _ in range(10):  # blood vessels on the white
            a = rng.uniform(0, 2 * math.pi)
            r0, r1 = rng.uniform(58, 66), rng.uniform(80, 92)
            d.line([(ex + math.cos(a) * r0, ey + math.sin(a) * r0 * 0.8),
                    (ex + math.cos(a + 0.15) * r1, ey + math.sin(a + 0.15) * r1 * 0.8)], fill=VEIN + (255,), width=2)
        _glow(d, ex, ey, 64, 64)
        d.ellipse((ex - 7, ey - 44, ex + 7, ey + 44), fill=(255, 255, 240, 255))  # a white-hot slit
        d.ellipse((ex - 30, ey - 36, ex - 14, ey - 20), fill=(255, 255, 255, 230))
        for y0, y1 in ((ey - 104, ey - 70), (ey + 70, ey + 100)):  # the lids, drawn back
            d.chord((ex - 112, y0, ex + 112, y1 + 40 if y0 < ey else y1), 180 if y0 < ey else 0,
                    360 if y0 < ey else 180, fill=HIDE_LIGHT + (255,), outline=INK)
    else:
        d.chord((ex - 104, ey - 86, ex + 104, ey + 40), 180, 360, fill=HIDE_LIGHT + (255,), outline=INK, width=3)
        d.chord((ex - 104, ey - 40, ex + 104, ey + 84), 0, 180, fill=_shade(HIDE_LIGHT, 0.85), outline=INK, width=3)
        for k in range(1, 4):  # the lids' scales
            d.arc((ex - 104 + 16 * k, ey - 86 + 20 * k, ex + 104 - 16 * k, ey + 40), 190, 350, fill=INK, width=2)
        d.line([(ex - 100, ey), (ex + 100, ey)], fill=(255, 110, 60, 200), width=3)  # light through the seam
    return im


def part_c(w, h, open_):
    im = paint.new(w, h)
    d = ImageDraw.Draw(im)
    if open_:
        cx, cy = 208, 208
        d.polygon(_oval(cx, cy + 4, 150, 136, 0, 36), fill=FLESH + (255,), outline=INK)
        d.polygon(_oval(cx, cy, 112, 102, 0, 36), fill=(60, 6, 20, 255), outline=INK)
        _glow(d, cx, cy, 92, 92)
        for side in (-1, 1):  # the two jaws, swung out
            x0 = cx + side * 140
            jaw = [(x0 - side * 20, 40), (x0 + side * 48, 70), (x0 + side * 56, 210), (x0 + side * 40, 330),
                   (x0 - side * 30, 300), (x0 - side * 4, 200)]
            d.polygon(jaw, fill=HIDE_LIGHT + (255,), outline=INK)
            for k in range(5):  # fangs pointing at the core
                y = 80 + 50 * k
                d.polygon([(x0 - side * 8, y - 14), (x0 - side * 50, y + 4), (x0 - side * 8, y + 16)],
                          fill=BONE + (255,), outline=INK)
    else:
        cx, cy = 152, 180
        d.polygon(_oval(cx, cy, 146, 176, 0, 40), fill=HIDE_DARK + (255,), outline=INK)
        for side in (-1, 1):  # the jaws, clenched along a seam
            jaw = [(cx, 10), (cx + side * 110, 40), (cx + side * 140, 180), (cx + side * 104, 320), (cx, 354)]
            d.polygon(jaw, fill=HIDE_LIGHT + (255,) if side < 0 else _shade(HIDE_LIGHT, 0.85), outline=INK)
            for k in range(4):
                y = 70 + 70 * k
                d.arc((cx + side * 20 - 90, y - 30, cx + side * 20 + 90, y + 30), 0 if side > 0 else 90,
                      90 if side > 0 else 180, fill=_shade(HIDE_LIGHT, 1.3), width=3)
        d.line([(cx, 20), (cx, 344)], fill=(255, 110, 60, 210), width=3)
        for k in range(6):  # interlocked fangs along the seam
            y = 60 + 46 * k
            side = 1 if k % 2 else -1
            d.polygon([(cx + side * 26, y - 12), (cx - side * 14, y + 2), (cx + side * 26, y + 14)],
                      fill=BONE + (255,), outline=INK)
    return im


def body():
    w, h = RECTS["body"][2:]
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).polygon(CONTOUR, fill=255)
    shade = Image.linear_gradient("L").resize((w, h))  # 0 at the top, 255 at the bottom
    im = Image.merge("RGBA", [shade.point(lambda v, a=a, b=b: int(a + (b - a) * v / 255)) for a, b in
                              zip(HIDE_LIGHT, HIDE_DARK)] + [mask])
    detail = paint.new(w, h)
    dd = ImageDraw.Draw(detail)
    for k in range(1, 7):  # armour ridges following the top edge down the body
        dd.line([(x, y + 80 * k) for x, y in CONTOUR[1:-1]], fill=_shade(HIDE_LIGHT, 1.1 - 0.1 * k), width=6)
        dd.line([(x, y + 80 * k + 6) for x, y in CONTOUR[1:-1]], fill=INK, width=3)
    rng = random.Random(44)
    for _ in range(26):  # glowing cracks
        x, y = rng.uniform(60, w - 60), rng.uniform(260, h)
        pts = [(x, y)]
        for _ in range(5):
            x, y = x + rng.uniform(-40, 40), y + rng.uniform(-50, -10)
            pts.append((x, y))
        dd.line(pts, fill=VEIN + (170,), width=7)
        dd.line(pts, fill=(255, 140, 90, 220), width=2)
    detail.putalpha(ImageChops.multiply(detail.getchannel("A"), mask))  # kept inside the figure
    im.alpha_composite(detail)
    d = ImageDraw.Draw(im)
    d.line(CONTOUR[1:-1], fill=INK, width=5)
    d.line([(x, y + 8) for x, y in CONTOUR[2:-2]], fill=_shade(HIDE_LIGHT, 1.5), width=3)  # rim light
    for tx, ty in CROWN:  # bone tips on the crown's spikes
        d.polygon([(tx - 22, ty + 60), (tx, ty + 2), (tx + 22, ty + 60)], fill=BONE + (255,), outline=INK)
    # Sockets: part B's neck, part C's cavity, part A's shoulder
    d.polygon(_oval(1400, 170, 256, 150, 0, 40), fill=HIDE + (255,), outline=INK)
    for k in range(4):
        d.arc((1170 + 12 * k, 100 + 36 * k, 1630 - 12 * k, 310 + 10 * k), 200, 340, fill=HIDE_LIGHT + (255,), width=5)
    d.polygon(_oval(522, 350, 214, 224, 0, 40), fill=HIDE + (255,), outline=INK)
    d.polygon(_oval(522, 354, 190, 200, 0, 40), fill=HIDE_DARK + (255,), outline=INK)
    _glow(d, 522, 360, 120, 130, ((40, 4, 16), (70, 8, 24), (100, 14, 30)))
    d.ellipse((764 - 90, 440 - 90, 764 + 90, 440 + 90), fill=HIDE_DARK + (255,), outline=INK, width=4)
    _glow(d, 764, 440, 50, 50, ((60, 8, 20), (110, 20, 36)))
    return im


def pictures():
    return {
        "body": body(),
        "b_closed": part_b(460, 366, False), "b_open": part_b(458, 368, True),
        "c_closed": part_c(304, 366, False), "c_open": part_c(424, 356, True),
        "a_rest": limb(406, 358, (290, 94), (336, 236), (150, 272), ((146, 110, 30), (166, 124, 22), (186, 116, 16))),
        "a_raised": limb(352, 424, (86, 342), (196, 236), (232, 134), ((-140, 80, 24), (-98, 90, 14), (-56, 80, 8))),
        "a_strike": limb(692, 434, (612, 90), (452, 200), (250, 300), ((118, 110, -14), (140, 126, -20),
                                                                        (162, 118, -26)), streaks=True),
    }


def zot_big_sheet():
    im = paint.new(SIZE, SIZE)
    for name, picture in pictures().items():
        x, y, w, h = RECTS[name]
        if name != "body":  # the body runs to its bottom edge, below the arena's floor
            edge = Image.new("L", (w, h), 0)
            ImageDraw.Draw(edge).rectangle((2, 2, w - 3, h - 3), fill=255)
            picture.putalpha(Image.composite(picture.getchannel("A"), edge, edge))
        im.alpha_composite(picture, (x, y))
    return im


def generate(out):
    root = out / "sample" / "data" / "img" / "dot" / "chara"
    root.mkdir(parents=True, exist_ok=True)
    (root / "zot_big.png").write_bytes(png(zot_big_sheet()))
