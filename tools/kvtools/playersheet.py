"""The player characters' sprite sheets: one cell per action state (60 entries), drawn as a simple figure so the
four characters, their four colour variants, the facing side and the state can be told apart on a screenshot.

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
# Main colour of each character; the variants shift the accent.
MAIN = {
    "kettra": (220, 80, 60),
    "orvie": (70, 150, 230),
    "huxen": (150, 80, 200),
    "pemlow": (90, 190, 90),
}
ACCENT = ((250, 250, 250), (250, 220, 60), (40, 40, 40), (250, 130, 200))


def _state_colour(main, entry):
    if 22 <= entry <= 45:  # specials: brighter
        return tuple(min(255, c + 50) for c in main)
    if 46 <= entry <= 49:  # hurt, dead
        return (240, 40, 40)
    if 50 <= entry <= 51:  # bubble
        return (150, 220, 250)
    return main


def _cell(d, character, variant, entry):
    x0 = (entry % COLUMNS) * CELL_W
    y0 = (entry // COLUMNS) * CELL_H
    px, py = x0 + PIVOT_X, y0 + PIVOT_Y
    left, up, right, down = BODY[character]
    if 2 <= entry <= 5:  # crouch and rise: the smaller body
        up = -6 if character != "orvie" else -8
    main = _state_colour(MAIN[character], entry)
    accent = ACCENT[variant]
    d.rectangle((px + left, py + up + 8, px + right - 1, py + down - 1), fill=main + (255,), outline=(0, 0, 0, 255))
    d.ellipse((px - 8, py + up, px + 7, py + up + 13), fill=main + (255,), outline=(0, 0, 0, 255))
    facing = -1 if entry % 2 else 1
    d.rectangle((px + 3 * facing - 1, py + up + 4, px + 3 * facing + 1, py + up + 6), fill=(0, 0, 0, 255))
    d.rectangle((px - 9, py + up + 16, px + 8, py + up + 19), fill=accent + (255,))
    d.polygon([(px + 10 * facing, py + up + 24), (px + 17 * facing, py + up + 28), (px + 10 * facing, py + up + 32)],
              fill=accent + (255,))
    d.text((px - 8, py + down - 14), "%02d" % entry, fill=(255, 255, 255, 255))


def sheet(character, variant):
    """The sheet of a character (name) and colour variant 0..3 as an RGBA image."""
    w = 1024 if character == "pemlow" else 512
    im = Image.new("RGBA", (w, 512), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    for entry in range(ENTRIES):
        _cell(d, character, variant, entry)
    if character == "pemlow":
        accent = ACCENT[variant] + (255,)
        for x in (200, 212, 520, 532):
            d.ellipse((x, 384, x + 11, 396), fill=MAIN[character] + (255,), outline=accent)
        d.rectangle((200, 398, 202, 400), fill=accent)
    return im
