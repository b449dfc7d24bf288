"""The talk scenes' sample characters: their description files and portraits, one folder each under
sample/data/talk/chara/<name>/ (regChara's folder "talk/chara/<name>"), and the description files again as seeds of
the chara_settings fuzz target (corpus/chara_settings/).

setting.xml (the four players kettra, orvie, huxen, pemlow and the bosses zot and mirv): per graphic a body
<N>_template.png of 320 x 400 (a bust with a blank face, centre x 160) and a face sheet <N>_face.png of 128 x 128
cells framed by 1-pixel borders, 3 cells a row, placed on the body at (96, 96). Faces in order: neutral, smiling,
angry, surprised, sad. kettra has a second graphic, kettra_point (pointing; smiling and surprised: faces 5 and 6).
The bosses' files start with a UTF-8 byte-order mark, the players' do not.

old_setting.xml (the boss velmit, who has no setting.xml): one sheet velmit.png of whole busts, cells 240 x 300,
3 a row, the same five faces.
"""
from io import BytesIO

from PIL import Image, ImageDraw

from kvtools import playersheet

S = 4  # drawn this many times larger, then scaled down: smooth edges, same bytes every run
BODY_W, BODY_H = 320, 400
FACE_X, FACE_Y, FACE_W, FACE_H = 96, 96, 128, 128
SIDE = 3
CENTER_X = 160
OLD_W, OLD_H = 240, 300
EXPRESSIONS = ("neutral", "smiling", "angry", "surprised", "sad")
INK = playersheet.INK
BORDER = (90, 90, 100, 255)


def _c(rgb, a=255):
    return tuple(rgb[:3]) + (a,)


def _dark(rgb, k=0.7):
    return tuple(int(v * k) for v in rgb[:3]) + (255,)


# Per character: clothes, accent, hair, skin, eyes, hair style, extra (cap, cape, hood, wings, ribbon, circlet).
CHARAS = {
    "kettra": dict(clothes=playersheet.MAIN["kettra"], accent=(250, 250, 250), hair=playersheet.HAIR["kettra"],
                   skin=playersheet.SKIN, eyes=(70, 110, 40), style="ponytail", extra="cap"),
    "orvie": dict(clothes=playersheet.MAIN["orvie"], accent=(250, 215, 50), hair=(30, 30, 40),
                  skin=playersheet.SKIN, eyes=(40, 60, 120), style="short", extra="goggles"),
    "huxen": dict(clothes=playersheet.MAIN["huxen"], accent=(250, 215, 50), hair=playersheet.HAIR["huxen"],
                  skin=playersheet.SKIN, eyes=(150, 40, 60), style="spiky", extra="cape"),
    "pemlow": dict(clothes=playersheet.MAIN["pemlow"], accent=(250, 250, 250), hair=playersheet.HAIR["pemlow"],
                   skin=playersheet.SKIN, eyes=(60, 120, 60), style="braids", extra="none"),
    "zot": dict(clothes=(58, 30, 92), accent=(170, 30, 60), hair=(36, 18, 60), skin=(214, 206, 226),
                eyes=(255, 226, 60), style="hood", extra="horns"),
    "mirv": dict(clothes=(120, 200, 150), accent=(235, 90, 110), hair=(250, 205, 90), skin=(255, 224, 200),
                 eyes=(60, 140, 200), style="long", extra="wings"),
    "velmit": dict(clothes=(226, 220, 255), accent=(120, 90, 200), hair=(150, 175, 225), skin=(250, 230, 220),
                   eyes=(110, 80, 190), style="long", extra="circlet"),
}
# Description files: character -> (file name, list of (graphic name, expressions, pose)).
NEW_FORMAT = {
    "kettra": [("kettra", EXPRESSIONS, "plain"), ("kettra_point", ("smiling", "surprised"), "point")],
    "orvie": [("orvie", EXPRESSIONS, "plain")],
    "huxen": [("huxen", EXPRESSIONS, "plain")],
    "pemlow": [("pemlow", EXPRESSIONS, "plain")],
    "zot": [("zot", EXPRESSIONS, "plain")],
    "mirv": [("mirv", EXPRESSIONS, "plain")],
}
OLD_FORMAT = {"velmit": [("velmit", EXPRESSIONS)]}
WITH_BOM = {"zot", "mirv", "velmit"}

HEAD = (160, 150, 80, 92)  # centre x, centre y, half width, half height (body pixels)


def png(im):
    buf = BytesIO()
    im.save(buf, "PNG", optimize=False, compress_level=9)
    return buf.getvalue()


def _box(cx, cy, rx, ry):
    return [S * (cx - rx), S * (cy - ry), S * (cx + rx), S * (cy + ry)]


def _pts(points):
    return [(S * x, S * y) for x, y in points]


def body(name, pose):
    """The bust without a face: back hair and extras, shoulders, neck, head, front hair."""
    c = CHARAS[name]
    im = Image.new("RGBA", (BODY_W * S, BODY_H * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    hx, hy, hrx, hry = HEAD
    w = 3 * S
    clothes, accent, hair, skin = _c(c["clothes"]), _c(c["accent"]), _c(c["hair"]), _c(c["skin"])
    if c["extra"] == "wings":
        for side in (-1, 1):
            d.polygon(_pts([(160 + side * 60, 280), (160 + side * 158, 170), (160 + side * 150, 300),
                            (160 + side * 90, 330)]), fill=(200, 240, 255, 190), outline=(90, 150, 200, 255))
    if c["extra"] == "cape":
        d.polygon(_pts([(70, 270), (250, 270), (300, 399), (20, 399)]), fill=_dark(c["clothes"], 0.55), outline=INK)
    if c["style"] in ("long", "braids", "hood"):
        d.rounded_rectangle(_box(hx, hy + 90, hrx + 14, 140), radius=50 * S,
                            fill=hair if c["style"] != "hood" else _dark(c["clothes"], 0.6), outline=INK, width=w)
    if c["style"] == "ponytail":
        d.ellipse(_box(hx + 86, hy + 20, 26, 70), fill=hair, outline=INK, width=w)
    # Shoulders and chest.
    d.rounded_rectangle(_box(160, 345, 130, 95), radius=60 * S, fill=clothes, outline=INK, width=w)
    d.polygon(_pts([(120, 262), (200, 262), (160, 320)]), fill=accent, outline=INK)
    d.rectangle(_box(160, 248, 24, 26), fill=skin, outline=INK, width=w)
    if pose == "point":
        # An arm raised to the right, the finger pointing up.
        d.polygon(_pts([(240, 330), (290, 250), (310, 262), (268, 345)]), fill=clothes, outline=INK)
        d.ellipse(_box(300, 240, 16, 18), fill=skin, outline=INK, width=w)
        d.rounded_rectangle(_box(304, 212, 5, 16), radius=4 * S, fill=skin, outline=INK, width=2 * S)
    # Head.
    if c["extra"] == "horns":
        for side in (-1, 1):
            d.polygon(_pts([(hx + side * 50, hy - 70), (hx + side * 95, hy - 150), (hx + side * 72, hy - 60)]),
                      fill=(236, 220, 170, 255), outline=INK)
    d.ellipse(_box(hx - hrx + 4, hy + 4, 12, 18), fill=skin, outline=INK, width=w)  # ears
    d.ellipse(_box(hx + hrx - 4, hy + 4, 12, 18), fill=skin, outline=INK, width=w)
    d.ellipse(_box(hx, hy, hrx, hry), fill=skin, outline=INK, width=w)
    top = hy - hry
    if c["style"] == "hood":
        d.chord(_box(hx, hy - 10, hrx + 16, hry + 6), 180, 360, fill=_c(c["clothes"]), outline=INK, width=w)
        d.rectangle(_box(hx, hy - 26, hrx + 14, 10), fill=_c(c["clothes"]))
    else:
        d.chord(_box(hx, hy - 40, hrx + 6, hry - 10), 180, 360, fill=hair, outline=INK, width=w)
        # The fringe: a few locks over the forehead, covering the cap of hair's lower edge.
        for x0 in range(hx - 66, hx + 60, 33):
            d.polygon(_pts([(x0, hy - 46), (x0 + 33, hy - 46), (x0 + 16, hy - 22)]), fill=hair)
        if c["style"] == "spiky":
            for x0 in range(hx - 80, hx + 80, 32):
                d.polygon(_pts([(x0, top + 30), (x0 + 16, top - 22), (x0 + 32, top + 30)]), fill=hair, outline=INK)
        if c["style"] == "braids":
            for side in (-1, 1):
                for k in range(4):
                    d.ellipse(_box(hx + side * (hrx + 8), hy + 30 + 28 * k, 14, 16), fill=hair, outline=INK, width=w)
    if c["extra"] == "cap":
        d.chord(_box(hx, top + 28, hrx + 4, 44), 180, 360, fill=clothes, outline=INK, width=w)
        d.rounded_rectangle(_box(hx - 40, top + 30, 60, 9), radius=8 * S, fill=_dark(c["clothes"]), outline=INK)
    if c["extra"] == "goggles":
        d.rectangle(_box(hx, top + 36, hrx + 2, 8), fill=(80, 60, 40, 255))
        for side in (-1, 1):
            d.ellipse(_box(hx + side * 30, top + 36, 22, 16), fill=(160, 220, 240, 255), outline=INK, width=w)
    if c["extra"] == "circlet":
        d.arc(_box(hx, hy - 10, hrx - 2, 60), 195, 345, fill=(240, 200, 80, 255), width=5 * S)
        d.ellipse(_box(hx, hy - 68, 8, 8), fill=accent, outline=INK)
    if c["extra"] == "wings":
        d.polygon(_pts([(hx - 70, top + 20), (hx - 100, top - 8), (hx - 92, top + 40)]), fill=accent, outline=INK)
    return im


def _eye(d, x, y, c, kind):
    """One eye centred at (x, y) in cell pixels."""
    iris = _c(c["eyes"])
    if kind == "closed":
        d.arc(_box(x, y + 6, 16, 12), 200, 340, fill=INK, width=4 * S)
        return
    if kind == "down":
        d.chord(_box(x, y, 13, 15), 0, 180, fill=(255, 255, 255, 255), outline=INK, width=3 * S)
        d.ellipse(_box(x, y + 6, 7, 7), fill=iris)
        d.line(_pts([(x - 14, y), (x + 14, y)]), fill=INK, width=4 * S)
        return
    ry = {"wide": 19, "narrow": 10}.get(kind, 15)
    d.ellipse(_box(x, y, 13, ry), fill=(255, 255, 255, 255), outline=INK, width=3 * S)
    pupil = 5 if kind == "wide" else 9
    d.ellipse(_box(x, y + 2, pupil, min(pupil + 2, ry - 2)), fill=iris)
    if c["extra"] == "horns":  # glowing eyes
        d.ellipse(_box(x, y + 2, pupil - 2, pupil - 2), fill=(255, 255, 200, 255))
    d.ellipse(_box(x + 3, y - 4, 3, 3), fill=(255, 255, 255, 255))


def face(name, body_im, expression):
    """One face cell: the body's pixels under the cell, with eyes, brows and mouth of the expression."""
    c = CHARAS[name]
    box = (FACE_X * S, FACE_Y * S, (FACE_X + FACE_W) * S, (FACE_Y + FACE_H) * S)
    cell = body_im.crop(box)
    d = ImageDraw.Draw(cell)
    hx, hy = HEAD[0] - FACE_X, HEAD[1] - FACE_Y  # the head's centre in the cell
    ex, ey = 30, hy + 8
    brow = {"neutral": (0, 0), "smiling": (-3, -3), "angry": (10, -6), "surprised": (-10, -10), "sad": (-8, 8)}
    inner, outer = brow[expression]
    for side in (-1, 1):
        x = hx + side * ex
        # Inner end towards the nose: down for anger, up for sadness.
        d.line(_pts([(x - side * 16, ey - 22 + outer * 0.3 + inner * 0.5),
                     (x + side * 16, ey - 22 + outer * 0.3 - inner * 0.5)]),
               fill=_dark(c["hair"], 0.5), width=5 * S)
        kind = {"smiling": "closed", "angry": "narrow", "surprised": "wide", "sad": "down"}.get(expression, "open")
        _eye(d, x, ey, c, kind)
    my = hy + 56
    if expression == "neutral":
        d.line(_pts([(hx - 12, my), (hx + 12, my)]), fill=INK, width=3 * S)
    elif expression == "smiling":
        d.chord(_box(hx, my - 8, 18, 16), 0, 180, fill=(190, 60, 70, 255), outline=INK, width=3 * S)
        for side in (-1, 1):
            d.ellipse(_box(hx + side * 46, ey + 22, 10, 5), fill=(250, 150, 150, 160))
    elif expression == "angry":
        d.arc(_box(hx, my + 10, 18, 10), 200, 340, fill=INK, width=4 * S)
        d.line(_pts([(hx - 50, ey - 40), (hx - 42, ey - 34)]), fill=(200, 40, 40, 255), width=3 * S)
    elif expression == "surprised":
        d.ellipse(_box(hx, my + 2, 9, 12), fill=(120, 40, 50, 255), outline=INK, width=3 * S)
    else:  # sad
        d.arc(_box(hx, my + 12, 14, 9), 200, 340, fill=INK, width=3 * S)
        d.ellipse(_box(hx - ex + 4, ey + 24, 4, 7), fill=(120, 190, 255, 230))
    return cell


def face_sheet(cells):
    cols = SIDE
    rows = (len(cells) + cols - 1) // cols
    sheet = Image.new("RGBA", ((FACE_W + 1) * cols + 1, (FACE_H + 1) * rows + 1), (0, 0, 0, 0))
    d = ImageDraw.Draw(sheet)
    for c in range(cols + 1):
        d.line([((FACE_W + 1) * c, 0), ((FACE_W + 1) * c, sheet.height - 1)], fill=BORDER)
    for r in range(rows + 1):
        d.line([(0, (FACE_H + 1) * r), (sheet.width - 1, (FACE_H + 1) * r)], fill=BORDER)
    for k, cell in enumerate(cells):
        sheet.paste(cell, ((FACE_W + 1) * (k % cols) + 1, (FACE_H + 1) * (k // cols) + 1))
    return sheet


def _small(im, w, h):
    return im.resize((w, h), Image.LANCZOS)


def _xml(images, bom):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<talk>"]
    for fields in images:
        lines.append("\t<image>")
        lines += ["\t\t<%s>%s</%s>" % (k, v, k) for k, v in fields]
        lines.append("\t</image>")
    lines.append("</talk>")
    text = ("\r\n".join(lines) + "\r\n").encode("utf-8")
    return (b"\xef\xbb\xbf" if bom else b"") + text


def _common(name, w, h, count):
    return [("name", name), ("ext", "png"), ("width", w), ("height", h), ("center_x", w // 2),
            ("side_face_num", SIDE), ("face_num", count)]


def generate(out):
    root = out / "sample" / "data" / "talk" / "chara"
    corpus = out / "corpus" / "chara_settings"
    corpus.mkdir(parents=True, exist_ok=True)
    for chara, graphics in NEW_FORMAT.items():
        folder = root / chara
        folder.mkdir(parents=True, exist_ok=True)
        images = []
        for name, expressions, pose in graphics:
            big = body(chara, pose)
            cells = [_small(face(chara, big, e), FACE_W, FACE_H) for e in expressions]
            (folder / (name + "_template.png")).write_bytes(png(_small(big, BODY_W, BODY_H)))
            (folder / (name + "_face.png")).write_bytes(png(face_sheet(cells)))
            images.append(_common(name, BODY_W, BODY_H, len(expressions)) +
                          [("face_x", FACE_X), ("face_y", FACE_Y), ("face_width", FACE_W), ("face_height", FACE_H)])
        data = _xml(images, chara in WITH_BOM)
        (folder / "setting.xml").write_bytes(data)
        (corpus / (chara + "_setting.xml")).write_bytes(data)
    for chara, graphics in OLD_FORMAT.items():
        folder = root / chara
        folder.mkdir(parents=True, exist_ok=True)
        images = []
        for name, expressions in graphics:
            big = body(chara, "plain")
            rows = (len(expressions) + SIDE - 1) // SIDE
            sheet = Image.new("RGBA", (OLD_W * SIDE, OLD_H * rows), (0, 0, 0, 0))
            for k, e in enumerate(expressions):
                whole = big.copy()
                whole.paste(face(chara, big, e), (FACE_X * S, FACE_Y * S))
                sheet.paste(_small(whole, OLD_W, OLD_H), (OLD_W * (k % SIDE), OLD_H * (k // SIDE)))
            (folder / (name + ".png")).write_bytes(png(sheet))
            images.append(_common(name, OLD_W, OLD_H, len(expressions)))
        data = _xml(images, chara in WITH_BOM)
        (folder / "old_setting.xml").write_bytes(data)
        (corpus / (chara + "_old_setting.xml")).write_bytes(data)
