"""The sheet of the save-slot and player-count screens, img/system/save.png (1024 x 1024), legible (it replaces the
plain placeholder of gen_startup_images.py). Transparent where nothing is cut; every part keeps a clear pixel
from its neighbours, which share an edge row with it in places. CSelectSaveManager and CTitleTask cut:

  (0, 0, 405, 576)        the backdrop behind the list, drawn at (69, 0): left clear, so the title shows
  (405, 0, 448, 73)       the heading while a slot is chosen, drawn at (44, 10)
  (997, 0 / 73 / 146, 448, 73)  the headings of copy-from, copy-to and delete: they run past the sheet's edge and
                          the sprite's sampler wraps them onto its left, so only their first 27 columns are
                          theirs: a tab with its word turned on its side. What follows is the top of the backdrop,
                          which the save, player-count and network screens all draw, so nothing of a heading
                          may lie there; and the clear left 15 columns of the parts at x 405
  (405, 74, 322, 106)     a slot's plate, drawn at (107, 112 + 130 i); its world at (109, 26), its play time's
                          digits (853 + 12 d, 0, 12, 19) at (146 / 201 / 242, 68 + i)
  (405, 179 + 28 i, 95, 28)  slot i's name when not chosen, at (117, 105 + 130 i)
  (500, 180 + 32 i, 113, 32) slot i's name when chosen, at (117, 100 + 130 i)
  (583, 403, 178, 32)     an empty slot's world; (405, 243 + 32 w, 178, 32) worlds 1..5; (939, 147 + 32 w, 178, 32)
                          worlds 6..9 (past the edge: their first 85 columns hold the name)
  (405, 435, 491, 58)     the copy and delete buttons, drawn at (106, 498); (405, 493, 491, 58) their words on top
  (727, 200, 244, 63)     the lit button, at (104 / 355, 496)
  (727, 73, 236, 63)      the cursor (a slot; copy from; the player count); (727, 137, 236, 63) delete, copy to
  (0, 576 / 781, 520, 205)  the delete / copy question, drawn at (459, 168); yes and no where the
                          (727, 261, 182, 62) highlight goes: (62 + 191 c, 119) on the panel
  (520, 576 / 691, 444, 115)  the slot deleted / copied, drawn at (498, 212)
  (520, 806, 448, 73)     the player count's heading, at (44, 10)
  (520 / 694, 879 / 921, 174, 42)  one to four players, at (174, 157 + 73 n)
"""
from PIL import ImageDraw

from gen_startup_images import png
from kvtools import paint

WHITE = (255, 255, 255, 255)
INK = (20, 16, 40, 255)
GOLD = (255, 230, 110, 255)
PANEL = (24, 34, 74, 235)
PLATE = (36, 52, 104, 245)
WORLD_NAMES = ("Green Meadow", "Deep Woods", "Sun Dunes", "Frost Field", "Old Keep", "Sky Road", "Echo Caves",
               "Night Town", "Far Shore")
SLOT_COLOUR = ((220, 90, 60), (60, 140, 220), (70, 170, 90))


def heading(im, x, y, words, fill, margin=1):
    paint.plate(im, (x + margin, y + 1, x + 447, y + 72), fill, WHITE, 3, 16)
    paint.text(im, (x + margin + 15, y + 8, x + 432, y + 65), words, 38, WHITE, stroke=2, stroke_fill=INK)


def slot_parts(im):
    d = ImageDraw.Draw(im)
    # The backdrop stays clear: the plates carry their own ground.
    # Left 15 columns clear: the copy-from heading wraps onto them.
    heading(im, 405, 0, "Choose a save slot", (200, 90, 40, 240), margin=16)
    # The headings of copy-from, copy-to and delete: only their first 27 columns are theirs (see above), so each
    # is a tab whose word runs down it, turned on its side. Their other columns show the clear top of the panel.
    for k, (fill, word) in enumerate((((60, 140, 220, 240), "Copy"), ((70, 170, 90, 240), "Copy to"),
                                      ((200, 60, 60, 240), "Delete"))):
        y = 73 * k
        paint.plate(im, (997, y + 1, 1024, y + 72), fill, WHITE, 2, 6)
        side = paint.new(69, 25)
        paint.text(side, (1, 0, 68, 25), word, 20, WHITE, stroke=2, stroke_fill=INK)
        im.alpha_composite(side.rotate(-90, expand=True), (998, y + 2))
    # The slot's plate, its left 15 columns clear (the copy-to heading wraps onto them).
    x, y = 405, 74
    paint.plate(im, (x + 16, y + 9, x + 321, y + 105), PLATE, WHITE, 3, 14)
    paint.text(im, (x + 22, y + 67, x + 86, y + 90), "Time", 20, GOLD)
    for cx in (x + 190, x + 233):
        d.rectangle((cx, y + 73, cx + 3, y + 76), fill=WHITE)
        d.rectangle((cx, y + 81, cx + 3, y + 84), fill=WHITE)
    # The play time's digits.
    for v in range(10):
        paint.text(im, (853 + 12 * v, 0, 853 + 12 * v + 12, 19), str(v), 19, WHITE, proportional=False)
    # The slots' names, plain (left 15 columns clear) and lit.
    for i in range(3):
        y = 179 + 28 * i
        paint.plate(im, (405 + 16, y + 1, 405 + 94, y + 27), (70, 76, 100, 250), (190, 190, 210, 255), 2, 8)
        paint.text(im, (405 + 20, y + 3, 405 + 90, y + 25), "Slot %d" % (i + 1), 18, (220, 220, 230, 255))
        y = 180 + 32 * i
        paint.plate(im, (500 + 16, y + 1, 500 + 112, y + 31), SLOT_COLOUR[i] + (255,), GOLD, 2, 8)
        paint.text(im, (500 + 20, y + 3, 500 + 108, y + 29), "Slot %d" % (i + 1), 22, WHITE, stroke=2,
                   stroke_fill=INK)
    # The worlds.
    paint.text(im, (584, 404, 760, 434), "New game", 24, GOLD, stroke=2, stroke_fill=INK)
    for w in range(1, 6):
        y = 243 + 32 * w
        paint.text(im, (406, y + 1, 582, y + 31), "W%d %s" % (w, WORLD_NAMES[w - 1]), 22, WHITE, stroke=2,
                   stroke_fill=INK)
    for w in range(6, 10):
        y = 147 + 32 * w
        paint.text(im, (940, y + 1, 1023, y + 31), "World %d" % w, 22, WHITE, stroke=2, stroke_fill=INK)
    # The buttons, the lit one, their words.
    for k, fill in enumerate(((60, 140, 220, 240), (200, 60, 60, 240))):
        x = 405 + 250 * k
        paint.plate(im, (x + 2, 437, x + 240, 491), fill, WHITE, 3, 14)
    for k, word in enumerate(("Copy a slot", "Delete a slot")):
        x = 405 + 250 * k
        paint.text(im, (x + 14, 498, x + 228, 546), word, 30, WHITE, stroke=2, stroke_fill=INK)
    d.rounded_rectangle((727 + 1, 200 + 1, 727 + 243, 200 + 60), radius=16, fill=(255, 240, 150, 90), outline=GOLD,
                        width=4)
    # The cursors: a frame with a pointer at its left.
    for k, colour in enumerate((GOLD, (255, 110, 90, 255))):
        y = 73 + 64 * k
        d.rounded_rectangle((727 + 28, y + 3, 727 + 208, y + 60), radius=12, outline=colour, width=4)
        d.polygon([(727 + 2, y + 16), (727 + 26, y + 31), (727 + 2, y + 46)], fill=colour, outline=INK)
    d.rounded_rectangle((727 + 1, 261 + 2, 727 + 180, 261 + 60), radius=14, fill=(255, 240, 150, 80), outline=GOLD,
                        width=4)


def question(im, y, words):
    paint.plate(im, (1, y + 1, 519, y + 204), PANEL, WHITE, 3, 18)
    paint.text(im, (24, y + 20, 496, y + 100), words, 34, WHITE, stroke=2, stroke_fill=INK)
    for c, word in enumerate(("Yes", "No")):
        x = 62 + 191 * c
        paint.plate(im, (x + 8, y + 125, x + 174, y + 175), (60, 70, 120, 240), WHITE, 2, 12)
        paint.text(im, (x + 12, y + 128, x + 170, y + 172), word, 30, WHITE, stroke=2, stroke_fill=INK)


def done(im, y, words):
    paint.plate(im, (521, y + 1, 963, y + 114), PANEL, GOLD, 3, 16)
    paint.text(im, (540, y + 14, 944, y + 64), words, 32, WHITE, stroke=2, stroke_fill=INK)
    paint.text(im, (540, y + 70, 944, y + 102), "OK: back to the slots", 22, GOLD)


def players(im):
    heading(im, 520, 806, "How many players?", (60, 140, 220, 240))
    for n in range(4):
        x = 520 + 174 * (n % 2)
        y = 879 + 42 * (n // 2)
        paint.plate(im, (x + 1, y + 1, x + 173, y + 41), PLATE, WHITE, 2, 10)
        paint.text(im, (x + 8, y + 3, x + 166, y + 39), "1 player" if n == 0 else "%d players" % (n + 1), 28,
                   WHITE, stroke=2, stroke_fill=INK)


def sheet():
    im = paint.new(1024, 1024)
    slot_parts(im)
    question(im, 576, "Delete this slot?")
    question(im, 781, "Copy onto this slot?")
    done(im, 576, "The slot was deleted.")
    done(im, 691, "The slot was copied.")
    players(im)
    return im


def generate(out):
    path = out / "sample" / "data" / "img" / "system" / "save.png"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png(sheet()))
