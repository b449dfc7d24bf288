"""Drawing helpers shared by the generators of the pictures a player reads: words and digits in the Debian CJK
font, centred in the rectangles the game cuts, with an outline that keeps them legible over any backdrop."""
from PIL import Image, ImageDraw, ImageFilter, ImageFont

_FONTS = {
    # Proportional for words, fixed for digits so every digit cell holds a glyph of the same width.
    True: ("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"),
    False: ("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"),
}
_cache = {}


def font(size, proportional=True):
    key = (size, proportional)
    if key not in _cache:
        for path in _FONTS[proportional]:
            try:
                _cache[key] = ImageFont.truetype(path, size)
                break
            except OSError:
                continue
        else:
            raise RuntimeError("no CJK font found (install fonts-ipafont-gothic)")
    return _cache[key]


def fit(text, box, size, proportional=True, stroke=0):
    """The largest size up to `size` at which text fits inside box (x0, y0, x1, y1), x1 and y1 exclusive."""
    w, h = box[2] - box[0], box[3] - box[1]
    while size > 6:
        left, top, right, bottom = font(size, proportional).getbbox(text, stroke_width=stroke)
        if right - left <= w and bottom - top <= h:
            break
        size -= 1
    return size


def text(im, box, s, size, fill, stroke=0, stroke_fill=(0, 0, 0, 255), proportional=True, shrink=True, bold=0):
    """s centred on its ink in box (x0, y0, x1, y1), x1 and y1 exclusive; shrunk to fit unless told not to.
    bold thickens the strokes by that many pixels; stroke rings the ink with stroke_fill."""
    if shrink:
        size = fit(s, box, size, proportional, stroke + bold)
    f = font(size, proportional)
    left, top, right, bottom = f.getbbox(s, stroke_width=bold)
    x = (box[0] + box[2] - (right - left)) // 2 - left
    y = (box[1] + box[3] - (bottom - top)) // 2 - top
    if not bold:
        ImageDraw.Draw(im).text((x, y), s, font=f, fill=fill, stroke_width=stroke, stroke_fill=stroke_fill)
        return
    mask = Image.new("L", im.size, 0)
    ImageDraw.Draw(mask).text((x, y), s, font=f, fill=255, stroke_width=bold, stroke_fill=255)
    if stroke:
        ring = mask.filter(ImageFilter.MaxFilter(2 * stroke + 1))
        im.paste(Image.new("RGBA", im.size, stroke_fill), (0, 0), ring)
    im.paste(Image.new("RGBA", im.size, fill), (0, 0), mask)


def plate(im, box, fill, outline, width=2, radius=6):
    """A rounded plate over box (x0, y0, x1, y1), x1 and y1 exclusive."""
    ImageDraw.Draw(im).rounded_rectangle((box[0], box[1], box[2] - 1, box[3] - 1), radius=radius, fill=fill,
                                         outline=outline, width=width)


def digit_row(im, x0, y0, cell_w, cell_h, size, fill, stroke=1, stroke_fill=(0, 0, 0, 255), cells=None, margin=0,
              bold=0):
    """Digits 0..9 each centred in its cell of a row; cells[d] gives cell d's left edge when the row is not
    evenly spaced. margin keeps the ink that far from the cell's left and right edges (neighbours overlap)."""
    for d in range(10):
        x = cells[d] if cells else x0 + cell_w * d
        text(im, (x + margin, y0, x + cell_w - margin, y0 + cell_h), str(d), size, fill, stroke, stroke_fill,
             proportional=False, bold=bold)


def new(w, h):
    return Image.new("RGBA", (w, h), (0, 0, 0, 0))
