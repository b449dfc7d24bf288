"""The player characters' sprite sheets: one cell per action state (60 entries), each a small figure of its
own (a head, a body, a face on the side it faces), so the four characters, their four colour variants, the
facing side and the pose can be told apart on a screenshot.

Layout (the players' animation table in src/stage/players/PlayerCharacterData.cpp reads the same numbers):
  entry e (0..59) is one frame of CELL_W x CELL_H at ((e % COLUMNS) * CELL_W, (e // COLUMNS) * CELL_H),
  pivot (PIVOT_X, PIVOT_Y); even entries face right, odd ones left.
Pemlow's sheets are 1024 wide and also hold her arm's cells: hands of 12 x 13 at (200, 384), (212, 384),
(520, 384), (532, 384) and a 3 x 3 chain piece at (200, 398).
"""
from PIL import Image, ImageDraw

CELL_W = 40
CELL_H = 64
COLUMNS = 12
ENTRIES = 60
PIVOT_X = 20
PIVOT_Y = 31

CHARACTERS = ("kettra", "orvie", "huxen", "pemlow")
# Body rectangle (left, up, right, down) around the pivot, as each character's Setup has it.
BODY = {
    "kettra": (-10, -25, 10, 33),
    "orvie": (-10, -28, 10, 30),
    "huxen": (-10, -30, 10, 33),
    "pemlow": (-10, -30, 10, 32),
}
# Main colour of each character (clothes); the variants change the accent (scarf, belt, trim).
MAIN = {
    "kettra": (220, 70, 50),
    "orvie": (60, 130, 220),
    "huxen": (130, 70, 190),
    "pemlow": (60, 170, 80),
}
ACCENT = ((250, 250, 250), (250, 215, 50), (45, 45, 45), (250, 130, 200))
SKIN = (250, 215, 175)
HAIR = {"kettra": (120, 60, 30), "orvie": (0, 0, 0), "huxen": (230, 230, 240), "pemlow": (240, 170, 40)}
INK = (20, 16, 24, 255)

# Poses by action (entry // 2): see ePlayerAction in src/stage/CActPlayer.h.
STAND, CROUCH, WALK, DASH, JUMP, FALL, DIVE, SPECIAL, HURT, DEAD, BUBBLE, HELD = range(12)
_POSE = ([STAND, CROUCH, CROUCH, WALK, DASH, JUMP, FALL, JUMP, JUMP, DIVE, DIVE] + [SPECIAL] * 12
         + [HURT, DEAD, BUBBLE, HELD, STAND, WALK, FALL])


def _rgba(c, a=255):
    return tuple(c[:3]) + (a,)


def _tint(c, entry):
    pose = _POSE[entry // 2]
    if pose == SPECIAL:
        return tuple(min(255, v + 45) for v in c)
    if pose == HURT:
        return tuple((v + 240) // 2 if i == 0 else v // 2 for i, v in enumerate(c))
    if pose == DEAD:
        g = sum(c) // 3
        return (g, g, g)
    return c


def figure(d, character, variant, entry, px, py, scale=1):
    """Draws the figure of `entry` with its pivot at (px, py); scale enlarges it by whole pixels."""
    s = scale
    pose = _POSE[entry // 2]
    f = -1 if entry % 2 else 1  # the side the figure faces
    left, up, right, down = BODY[character]
    if pose == CROUCH:
        up = -6 if character != "orvie" else -8
    top, bottom = py + up * s, py + down * s
    main = _tint(MAIN[character], entry)
    accent = ACCENT[variant]
    skin = _tint(SKIN, entry)
    hair = _tint(HAIR[character], entry)

    def X(dx):
        return px + dx * s

    def box(x0, y0, x1, y1):  # in figure units around px, absolute y
        return (min(X(x0), X(x1)), y0, max(X(x0), X(x1)), y1)

    hat = {"kettra": 7, "orvie": 4, "huxen": 9, "pemlow": 2}[character] * s
    if pose == CROUCH:
        hat = min(hat, 3 * s)
    head_d = 14 * s
    head_top = top + hat
    head_bottom = head_top + head_d
    leg = (6 if pose == CROUCH else 11) * s
    hip = bottom - leg
    lean = {DASH: 3, DIVE: 5}.get(pose, 0) * f
    hx = lean  # head centre offset (units)

    if pose == BUBBLE:
        d.ellipse((px - 19 * s, top - 2 * s, px + 18 * s, bottom), fill=(170, 225, 255, 110),
                  outline=(255, 255, 255, 230), width=max(1, s))

    # Cape (huxen) or hair (kettra, pemlow) behind the body.
    if character == "huxen":
        d.polygon([(X(-6 * f + lean), head_bottom), (X(-13 * f), bottom - 2 * s), (X(-2 * f), bottom - 4 * s)],
                  fill=_rgba(accent), outline=INK)
    if character in ("kettra", "pemlow"):
        d.rectangle(box(hx - 7 * f, head_top + 4 * s, hx - 2 * f, head_bottom + (4 if character == "kettra" else 1) * s),
                    fill=_rgba(hair), outline=INK)

    # Legs.
    if pose in (WALK, DASH):
        d.polygon([(X(-2 * f), hip), (X(3 * f), hip), (X(-5 * f), bottom), (X(-9 * f), bottom)], fill=_rgba(main),
                  outline=INK)
        d.polygon([(X(-1 * f), hip), (X(4 * f), hip), (X(10 * f), bottom), (X(5 * f), bottom)], fill=_rgba(main),
                  outline=INK)
        legs = []
    elif pose in (JUMP,):
        legs = [(-6, -1, hip + leg * 2 // 3), (1, 6, hip + leg // 2)]
    elif pose in (DIVE,):
        legs = [(-9, -4, hip + leg // 2), (-5, 0, hip + leg * 2 // 3)]
        legs = [(a * f, b * f, y) for a, b, y in legs]
    else:
        legs = [(-6, -1, bottom), (1, 6, bottom)]
    for a, b, y in legs:
        d.rectangle(box(a, hip - 1, b, y - 1), fill=_rgba(main), outline=INK)
        d.rectangle(box(a, y - 3 * s, b + (2 if f > 0 else -2), y - 1), fill=(60, 40, 30, 255))  # shoes

    # Body: each character's own cut.
    neck = head_bottom - 1 * s
    if character == "kettra":  # a tunic flaring out
        d.polygon([(X(-6 + lean), neck), (X(6 + lean), neck), (X(9), hip + 2 * s), (X(-9), hip + 2 * s)],
                  fill=_rgba(main), outline=INK)
        d.rectangle(box(-6 + lean, neck, 6 + lean, neck + 3 * s), fill=_rgba(accent), outline=INK)  # scarf
        d.polygon([(X(-5 * f + lean), neck + 2 * s), (X(-11 * f + lean), neck + 8 * s), (X(-7 * f + lean), neck + 3 * s)],
                  fill=_rgba(accent), outline=INK)
    elif character == "orvie":  # square armour with a belt
        d.rectangle(box(-9 + lean, neck, 9 + lean, hip), fill=_rgba(main), outline=INK)
        d.rectangle(box(-9 + lean, hip - 4 * s, 9 + lean, hip - 2 * s), fill=_rgba(accent), outline=INK)
        d.rectangle(box(-3 + lean, neck + 3 * s, 3 + lean, neck + 7 * s), fill=(220, 230, 240, 255), outline=INK)
    elif character == "huxen":  # a long coat with a row of buttons
        d.polygon([(X(-6 + lean), neck), (X(6 + lean), neck), (X(8), hip + 4 * s), (X(-8), hip + 4 * s)],
                  fill=_rgba(main), outline=INK)
        for k in range(3):
            y = neck + (4 + 5 * k) * s
            if y < hip:
                d.rectangle(box(lean + f, y, lean + 2 * f, y + s), fill=_rgba(accent))
    else:  # pemlow: a dress with a wide skirt
        d.rectangle(box(-5 + lean, neck, 5 + lean, neck + 8 * s), fill=_rgba(main), outline=INK)
        d.polygon([(X(-5 + lean), neck + 7 * s), (X(5 + lean), neck + 7 * s), (X(10), hip + 3 * s), (X(-10), hip + 3 * s)],
                  fill=_rgba(main), outline=INK)
        d.rectangle(box(-10, hip + 1 * s, 10, hip + 3 * s), fill=_rgba(accent))

    # The arm on the facing side.
    sh = neck + 3 * s
    if pose in (SPECIAL, DASH, DIVE):
        d.rectangle(box(lean + 2 * f, sh, lean + 15 * f, sh + 3 * s), fill=_rgba(main), outline=INK)
        d.rectangle(box(lean + 14 * f, sh - s, lean + 17 * f, sh + 4 * s), fill=_rgba(skin), outline=INK)
        if pose == SPECIAL:
            cx, cy = X(lean + 17 * f), sh + s
            r = 4 * s
            d.polygon([(cx, cy - r), (cx + r // 2, cy - r // 2), (cx + r, cy), (cx + r // 2, cy + r // 2), (cx, cy + r),
                       (cx - r // 2, cy + r // 2), (cx - r, cy), (cx - r // 2, cy - r // 2)],
                      fill=_rgba(accent), outline=INK)
    elif pose in (JUMP, FALL, HURT, HELD):
        d.rectangle(box(lean + 3 * f, sh - 10 * s, lean + 6 * f, sh + 2 * s), fill=_rgba(main), outline=INK)
        d.rectangle(box(lean + 3 * f, sh - 13 * s, lean + 6 * f, sh - 10 * s), fill=_rgba(skin), outline=INK)
    elif pose != CROUCH:
        d.rectangle(box(lean + 3 * f, sh, lean + 7 * f, sh + 12 * s), fill=_rgba(main), outline=INK)
        d.rectangle(box(lean + 3 * f, sh + 12 * s, lean + 7 * f, sh + 15 * s), fill=_rgba(skin), outline=INK)

    # Head and face: the eye and nose sit on the facing side.
    cx = X(hx)
    if character == "orvie":  # a helmet with a visor
        d.rounded_rectangle((cx - 7 * s, head_top, cx + 7 * s, head_bottom), radius=3 * s, fill=(170, 185, 205, 255),
                            outline=INK)
        d.rectangle((min(cx + f * s, cx + 7 * f * s), head_top + 5 * s, max(cx + f * s, cx + 7 * f * s), head_top + 9 * s),
                    fill=_rgba(skin), outline=INK)
    else:
        d.ellipse((cx - 7 * s, head_top, cx + 7 * s, head_bottom), fill=_rgba(skin), outline=INK)
        # hair: a cap over the top and down the back of the head
        d.chord((cx - 7 * s, head_top, cx + 7 * s, head_bottom), 190, 350, fill=_rgba(hair), outline=INK)
        back = (cx - 7 * f * s, cx - 3 * f * s)
        d.rectangle((min(back), head_top + 3 * s, max(back), head_bottom - 3 * s), fill=_rgba(hair))
    ey = head_top + 6 * s
    ex = cx + 3 * f * s
    if pose in (HURT, DEAD):
        d.line((ex - s, ey - s, ex + s, ey + s), fill=INK, width=max(1, s))
        d.line((ex - s, ey + s, ex + s, ey - s), fill=INK, width=max(1, s))
    else:
        d.rectangle((min(ex, ex + f * s), ey - s, max(ex, ex + f * s), ey + s), fill=INK)
    if character != "orvie":
        d.rectangle((min(cx + 7 * f * s, cx + 8 * f * s), ey + 2 * s, max(cx + 7 * f * s, cx + 8 * f * s), ey + 3 * s),
                    fill=_rgba(skin))
        d.line((cx + 2 * f * s, ey + 5 * s, cx + 5 * f * s, ey + 5 * s), fill=INK, width=max(1, s))

    # Headgear.
    if character == "kettra":  # a pointed cap whose tip falls back
        d.polygon([(cx - 7 * s, head_top + 4 * s), (cx + 7 * s, head_top + 4 * s), (cx - 9 * f * s, head_top - hat + s)],
                  fill=_rgba(main), outline=INK)
        d.ellipse((cx - 9 * f * s - 2 * s, head_top - hat, cx - 9 * f * s + 2 * s, head_top - hat + 4 * s),
                  fill=_rgba(accent), outline=INK)
    elif character == "orvie":  # a plume
        d.ellipse((cx - 3 * s - 2 * f * s, head_top - hat, cx + 3 * s - 2 * f * s, head_top + 2 * s), fill=_rgba(accent),
                  outline=INK)
    elif character == "huxen":  # a tall hat with a band
        d.rectangle((cx - 8 * s, head_top + s, cx + 8 * s, head_top + 3 * s), fill=_rgba(main), outline=INK)
        d.rectangle((cx - 5 * s, head_top - hat + s, cx + 5 * s, head_top + 2 * s), fill=_rgba(main), outline=INK)
        d.rectangle((cx - 5 * s, head_top - 2 * s, cx + 5 * s, head_top), fill=_rgba(accent))
    else:  # pemlow: two buns
        for side in (-1, 1):
            bx = cx + side * 7 * s
            d.ellipse((bx - 3 * s, head_top - hat, bx + 3 * s, head_top - hat + 6 * s), fill=_rgba(hair), outline=INK)
        d.rectangle((cx - 5 * s, head_top, cx + 5 * s, head_top + 2 * s), fill=_rgba(accent))


def cell(character, variant, entry, scale=1):
    """One cell drawn alone, scale times its size (for the title and the display's portraits)."""
    im = Image.new("RGBA", (CELL_W * scale, CELL_H * scale), (0, 0, 0, 0))
    figure(ImageDraw.Draw(im), character, variant, entry, PIVOT_X * scale, PIVOT_Y * scale, scale)
    return im


def sheet(character, variant):
    """The sheet of a character (name) and colour variant 0..3 as an RGBA image."""
    w = 1024 if character == "pemlow" else 512
    im = Image.new("RGBA", (w, 512), (0, 0, 0, 0))
    for entry in range(ENTRIES):
        # Each cell is drawn alone and pasted, so no part of a figure can spill into its neighbours.
        x0 = (entry % COLUMNS) * CELL_W
        y0 = (entry // COLUMNS) * CELL_H
        im.alpha_composite(cell(character, variant, entry), (x0, y0))
    if character == "pemlow":
        d = ImageDraw.Draw(im)
        accent = ACCENT[variant] + (255,)
        for x in (200, 212, 520, 532):
            d.rounded_rectangle((x, 384, x + 11, 396), radius=4, fill=SKIN + (255,), outline=INK)
            d.rectangle((x + 2, 393, x + 9, 396), fill=accent, outline=INK)
        d.rectangle((200, 398, 202, 400), fill=accent)
    return im
