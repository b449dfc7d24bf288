"""The images the game loads at start-up (Main's preload and the shared image cache), as labelled placeholders.

sample/data/img/...   every preloaded and shared image; gen_zz_pack.py packs them into data.bin as well

Each picture is a flat colour with its file name written in, framed, and where the image is a sheet of cells a grid
of framed cells over it. Pictures a player reads are drawn instead (the players' sheets here, through
kvtools/playersheet.py) or painted over these by later modules: the title (gen_title_images.py), the display and
clear screens (gen_system_result_images.py), tiles and backgrounds (gen_tile_images.py), map objects
(gen_world_objects.py), enemies (gen_world_enemies.py), bullets and effects (gen_world_particles.py), the network
screens (gen_system_network_images.py), the save slots and player count (gen_system_save_image.py), the key
configuration (gen_system_keyconfig_image.py), the world map (gen_system_map_images.py), the character choice and
world picker (gen_system_select_images.py) and some menus (their own modules). Only the wipe keeps its placeholder:
the game cuts nothing from it but its solid cells. Sizes cover the source rectangles the
scenes and actors cut from them (textures need not be powers of two: the engine stretches every image over one):

  file (under img/)                 size         why
  dot/chara/<player>[02-04].png     512 x 512    player sheets: 60 animation entries (kvtools/playersheet.py)
  dot/chara/pemlow[02-04].png       1024 x 512   as above; the arm cells sit at (200..544, 384..400)
  dot/mapchip.png                   800 x 800    40 x 40 chips, 20 a row, chip numbers 0 to 399
  dot/mapchip/chip(p)set_*.png      800 x 200    stage chips 0 to 59 (chip 0 at (280, 160))
  dot/object.png                    2048 x 1024  object cells reach x 1560 + frames, y 611 + 122
  dot/frontobj.png                  512 x 512    the goal's front pole (0, 0, 139..279, 357)
  dot/enemy.png                     1024 x 1024  enemy cells
  dot/particle.png                  1024 x 1024  bullet cells (entries to x 452 + frames, y 815 + 30)
  dot/addeffect.png                 1024 x 1024  effect table sources reach (1024, 1017)
  dot/addeffect_a.png               1024 x 1024  aim marker (0, 574, 128, 128); kinds 85, 86 at y 279
  dot/zot_thun.png                  1638 x 717   three bolt frames of 546 x 717 side by side
  dot/fire_circle.png               512 x 512    single effect picture
  dot/chara/<boss>.png              512 x 512    boss sheets (hover rows of 6 to 7 cells of 33 x 53 .. 33 x 63 from
                                                 x 0 and x 198..231, hurt cells below); quobble.png 1024 x 512
                                                 for its pendulums at (851..1023, 320..511)
  dot/chara/zot_big.png             2048 x 2048  the big form's body and parts, to (1790, 1570)
  system/title_bg.png               1024 x 576   whole screen
  system/title_border.png           1024 x 686   (0, 0, 1024, 686), scrolled
  system/title_set.png              2048 x 1024  menu labels and frames to (1989, 984)
  system/title_gizagiza.png         1024 x 738   (0, 0, 1024, 738), scrolled
  system/save.png                   1024 x 1024  slot panels to (968, 921)
  system/network.png                1024 x 1024  panels, items and cursors of the network screens
  system/network_wait.png           2048 x 1792  full-screen pictures of the network screens
  system/update.png                 1024 x 512   panels to (902, 338)
  system/keyconfig.png              1024 x 1024  key-configuration sheet to (1024, 995)
  system/wipe.png                   1024 x 1024  fade cells (32 x 32) and boxes to (532, 532); the cells at
                                                 (0, 0), (32, 32) and (500, 500) are solid
  system/main.png                   1024 x 1024  per-player display and stage sheet
  system/submenu.png                1024 x 1024  pause menu
  system/main_clearresult.png       1024 x 1024  result screens to (840, 791)
  system/talksystem.png             1024 x 1024  talk window (0, 154, 500, 80) and hint bubble to y 566
  system/characterselect.png        1024 x 1024  (0, 0, 1024, 423) and the character cells below
  system/worldselect.png            1024 x 1024  (0, 0, 1024, 420) and thumbnails to y 896
  stageselect/stageselect.png       1024 x 1024  node pictures, digits, world titles to (432, 918)
  stageselect/world01-09.png        1024 x 576   (0, 0, 1024, 576); 07-09 are loaded by the world map only
  bg/*.png                          2048 x 1024  the background table's sizes; w5_2b.png 2048 x 2048

Slot 60 (the shield icon) is made in code and has no file. Loaded together (as Main does) these are about 75
million pixels, most of them the backgrounds, whose 2048 x 1024 the background table fixes.
"""
import io

from PIL import Image, ImageDraw

from kvtools import playersheet

PLAYERS = ("kettra", "orvie", "huxen", "pemlow")
BOSSES = ("quobble", "brix", "fandor", "velmit", "yorra", "zot", "pirlo", "mirv", "vesk")
BACKGROUNDS = ("w1_1b", "w1_2b", "w2_1b", "w2_1f", "W3_1b", "W3_1m", "w4_1b", "w4_1m", "w5_1b", "w5_1m",
               "w5_2b", "sora1", "sora2", "sora3", "tika", "bg_ill01", "bg_ill02")
CHIPSETS = ("chipset_02", "chipset_03", "chippset_4w", "chipset_14", "chipset_17", "chipset_18")


def images():
    """(path under img/, width, height, cell size or 0)."""
    out = []
    for p in PLAYERS:
        for v in ("", "02", "03", "04"):
            out.append(("dot/chara/%s%s.png" % (p, v), 1024 if p == "pemlow" else 512, 512, 64))
    for b in BOSSES:
        out.append(("dot/chara/%s.png" % b, 1024 if b == "quobble" else 512, 512, 64))
    out.append(("dot/chara/zot_big.png", 2048, 2048, 128))
    out += [
        ("dot/mapchip.png", 800, 800, 40),
        ("dot/object.png", 2048, 1024, 40),
        ("dot/frontobj.png", 512, 512, 0),
        ("dot/enemy.png", 1024, 1024, 64),
        ("dot/particle.png", 1024, 1024, 32),
        ("dot/addeffect.png", 1024, 1024, 128),
        ("dot/addeffect_a.png", 1024, 1024, 128),
        ("dot/zot_thun.png", 1638, 717, 0),
        ("dot/fire_circle.png", 512, 512, 0),
        ("system/title_bg.png", 1024, 576, 0),
        ("system/title_border.png", 1024, 686, 0),
        ("system/title_set.png", 2048, 1024, 0),
        ("system/title_gizagiza.png", 1024, 738, 0),
        ("system/save.png", 1024, 1024, 0),
        ("system/network.png", 1024, 1024, 0),
        ("system/network_wait.png", 2048, 1792, 0),
        ("system/update.png", 1024, 512, 0),
        ("system/keyconfig.png", 1024, 1024, 0),
        ("system/wipe.png", 1024, 1024, 32),
        ("system/main.png", 1024, 1024, 0),
        ("system/submenu.png", 1024, 1024, 0),
        ("system/main_clearresult.png", 1024, 1024, 0),
        ("system/talksystem.png", 1024, 1024, 0),
        ("system/characterselect.png", 1024, 1024, 0),
        ("system/worldselect.png", 1024, 1024, 0),
        ("stageselect/stageselect.png", 1024, 1024, 0),
    ]
    # Worlds 7-9 are not preloaded; the world map loads them when it shows those worlds.
    for w in range(1, 10):
        out.append(("stageselect/world%02d.png" % w, 1024, 576, 0))
    for c in CHIPSETS:
        out.append(("dot/mapchip/%s.png" % c, 800, 200, 40))
    for b in BACKGROUNDS:
        out.append(("bg/%s.png" % b, 2048, 2048 if b == "w5_2b" else 1024, 0))
    return out


def colour(index):
    """A muted, opaque colour per image, far enough from its neighbours to tell them apart on screen."""
    return (64 + (index * 73) % 160, 64 + (index * 151) % 160, 64 + (index * 211) % 160)


def placeholder(name, w, h, cell, index):
    # A palette image: flat areas compress to almost nothing, which keeps the sample data small.
    fill = colour(index)
    im = Image.new("RGB", (w, h), fill)
    d = ImageDraw.Draw(im)
    line = tuple(c // 2 for c in fill)
    if cell:
        for x in range(0, w, cell):
            d.line((x, 0, x, h - 1), fill=line)
        for y in range(0, h, cell):
            d.line((0, y, w - 1, y), fill=line)
    d.rectangle((0, 0, w - 1, h - 1), outline=(255, 255, 255), width=2)
    label = "%s  %d x %d" % (name, w, h)
    for y in range(8, h, 256):
        for x in range(8, w, 512):
            d.rectangle((x - 2, y - 2, x + 6 * len(label) + 2, y + 12), fill=(0, 0, 0))
            d.text((x, y), label, fill=(255, 255, 255))
    if name == "system/wipe.png":
        # The fade cells are solid (with a margin for the filter), so a covered screen is one even colour.
        d.rectangle((0, 0, 65, 65), fill=(24, 32, 56))
        # The filter wraps at the texture's edges: the far row and column next to cell (0, 0) match it.
        d.rectangle((w - 3, 0, w - 1, 65), fill=(24, 32, 56))
        d.rectangle((0, h - 3, 65, h - 1), fill=(24, 32, 56))
        d.point((w - 1, h - 1), fill=(24, 32, 56))
        d.rectangle((498, 498, 533, 533), fill=(48, 16, 40))
    return im.quantize(colors=8, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)


def png(im):
    buf = io.BytesIO()
    im.save(buf, "PNG", optimize=False, compress_level=9)
    return buf.getvalue()


def generate(out):
    root = out / "sample" / "data" / "img"
    for index, (name, w, h, cell) in enumerate(images()):
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(png(player_sheet(name) or placeholder(name, w, h, cell, index)))


def player_sheet(name):
    """The drawn sheet when name is one of the player characters' sheets, else None."""
    for character in playersheet.CHARACTERS:
        for variant, suffix in enumerate(("", "02", "03", "04")):
            if name == "dot/chara/%s%s.png" % (character, suffix):
                return playersheet.sheet(character, variant)
    return None
