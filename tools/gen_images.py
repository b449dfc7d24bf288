"""Image decoder fixtures: every PNG, TGA and DDS variant the engine reads, with the pixels an
independent reader (PIL, or the values the file was written from) expects, and broken files.

fixtures/image/<name>.<ext>        the file
fixtures/image/<name>.expect       u32 width, u32 height, then RGBA bytes row by row
fixtures/image/broken/<name>.<ext> files every reader must refuse without crashing
corpus/{png,tga,dds}/...           seeds of the fuzz targets
"""
import io
import pathlib
import struct
import zlib

from PIL import Image


def _pattern(w, h, alpha=True):
    px = []
    for y in range(h):
        for x in range(w):
            r = (x * 255) // max(1, w - 1)
            g = (y * 255) // max(1, h - 1)
            b = ((x + y) * 37) & 0xFF
            a = ((x * 7 + y * 13) & 0xFF) if alpha else 255
            px.append((r, g, b, a))
    return px


def _write_expect(path, w, h, rgba):
    with open(path, "wb") as f:
        f.write(struct.pack("<II", w, h))
        f.write(bytes(c for p in rgba for c in p))


def _expect_from_pil(data):
    im = Image.open(io.BytesIO(data))
    im.load()
    rgba = im.convert("RGBA")
    return rgba.size[0], rgba.size[1], list(rgba.getdata())


def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def _png(w, h, depth, colour, rows, interlace=False, extra=b""):
    """A PNG written by hand, so 16-bit and interlaced variants exist (PIL writes neither).
    rows(x0, dx, y) -> bytes of one (sub)row's samples for pixels x0, x0+dx, ... of row y."""
    raw = b""
    if not interlace:
        for y in range(h):
            raw += b"\0" + rows(0, 1, y, w)
    else:
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
        for x0, y0, dx, dy in passes:
            cols = len(range(x0, w, dx))
            if cols == 0:
                continue
            for y in range(y0, h, dy):
                raw += b"\0" + rows(x0, dx, y, cols)
    ihdr = struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, 1 if interlace else 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr) + extra + _chunk(b"IDAT", zlib.compress(raw, 9))
            + _chunk(b"IEND", b""))


def _scale16(v):
    return (v * 255 + 32767) // 65535


def _png_fixtures(out, corpus):
    w, h = 13, 7
    src = _pattern(w, h)

    def save(name, im, **kw):
        buf = io.BytesIO()
        im.save(buf, "PNG", **kw)
        data = buf.getvalue()
        (out / f"{name}.png").write_bytes(data)
        _write_expect(out / f"{name}.expect", *_expect_from_pil(data))
        return data

    rgba = Image.new("RGBA", (w, h))
    rgba.putdata(src)
    seeds = [save("png_rgba", rgba), save("png_rgb", rgba.convert("RGB")), save("png_grey", rgba.convert("L")),
             save("png_grey_alpha", rgba.convert("LA")), save("png_palette", rgba.convert("RGB").quantize(16))]
    pal = rgba.convert("RGB").quantize(8)
    seeds.append(save("png_palette_trns", pal, transparency=bytes([0, 128, 255, 255, 64, 255, 255, 0])))
    grey = rgba.convert("L")
    seeds.append(save("png_grey_trns", grey, transparency=int(grey.getpixel((3, 2)))))
    seeds.append(save("png_1bit", rgba.convert("1")))

    # 16-bit samples with arbitrary low bytes: the decoder must scale (round), not truncate.
    vals = [[(x * 5003 + y * 7919 + 12345) % 65536 for x in range(w)] for y in range(h)]
    alph = [[(x * 3001 + y * 911) % 65536 for x in range(w)] for y in range(h)]

    def rows16(x0, dx, y, n):
        b = b""
        for i in range(n):
            x = x0 + i * dx
            v = vals[y][x]
            b += struct.pack(">HHHH", v, (v * 3) % 65536, (v * 7) % 65536, alph[y][x])
        return b

    data = _png(w, h, 16, 6, rows16)
    (out / "png_rgba16.png").write_bytes(data)
    exp = [(_scale16(vals[y][x]), _scale16((vals[y][x] * 3) % 65536), _scale16((vals[y][x] * 7) % 65536),
            _scale16(alph[y][x])) for y in range(h) for x in range(w)]
    _write_expect(out / "png_rgba16.expect", w, h, exp)
    seeds.append(data)

    def rowsg16(x0, dx, y, n):
        return b"".join(struct.pack(">H", vals[y][x0 + i * dx]) for i in range(n))

    data = _png(w, h, 16, 0, rowsg16)
    (out / "png_grey16.png").write_bytes(data)
    _write_expect(out / "png_grey16.expect", w, h,
                  [(_scale16(vals[y][x]),) * 3 + (255,) for y in range(h) for x in range(w)])

    def rows8(x0, dx, y, n):
        return b"".join(bytes(src[y * w + x0 + i * dx]) for i in range(n))

    data = _png(w, h, 8, 6, rows8, interlace=True)
    (out / "png_interlaced.png").write_bytes(data)
    _write_expect(out / "png_interlaced.expect", *_expect_from_pil(data))
    seeds.append(data)

    broken = out / "broken"
    good = seeds[0]
    (broken / "png_truncated.png").write_bytes(good[: len(good) // 2])
    bad_crc = bytearray(good)
    bad_crc[40] ^= 0xFF
    (broken / "png_bad_idat.png").write_bytes(bytes(bad_crc))
    huge = _png(1, 1, 8, 6, lambda x0, dx, y, n: b"\0\0\0\0")
    huge = huge[:16] + struct.pack(">II", 100000, 100000) + huge[24:]
    (broken / "png_huge.png").write_bytes(huge)
    for i, s in enumerate(seeds):
        (corpus / "png" / f"seed{i}.png").write_bytes(s)


def _tga(type_, w, h, bits, desc, pixels, cmap=None, cmap_bits=0, cmap_first=0, ident=b""):
    hdr = struct.pack("<BBBHHBHHHHBB", len(ident), 1 if cmap is not None else 0, type_, cmap_first,
                      len(cmap) if cmap is not None else 0, cmap_bits, 0, 0, w, h, bits, desc)
    return hdr + ident + (b"".join(cmap) if cmap is not None else b"") + pixels


def _rle(pixels_bytes, bpp):
    """Run-length packets: runs of equal pixels, raw packets otherwise."""
    px = [pixels_bytes[i:i + bpp] for i in range(0, len(pixels_bytes), bpp)]
    out, i = b"", 0
    while i < len(px):
        j = i
        while j + 1 < len(px) and px[j + 1] == px[i] and j - i < 127:
            j += 1
        if j > i:
            out += bytes([0x80 | (j - i)]) + px[i]
            i = j + 1
        else:
            k = i
            while k + 1 < len(px) and px[k + 1] != px[k] and k - i < 127:
                k += 1
            out += bytes([k - i]) + b"".join(px[i:k + 1])
            i = k + 1
    return out


def _tga_fixtures(out, corpus):
    w, h = 9, 5
    src = _pattern(w, h)
    # some repeated pixels so RLE has runs
    for x in range(4):
        src[x] = src[0]
    seeds = []

    def emit(name, data, expect=None):
        (out / f"{name}.tga").write_bytes(data)
        if expect is None:
            expect = _expect_from_pil(data)
        _write_expect(out / f"{name}.expect", *expect)
        seeds.append(data)

    def rows(order_top_down, right_to_left):
        ys = range(h) if order_top_down else range(h - 1, -1, -1)
        xs = list(range(w - 1, -1, -1)) if right_to_left else list(range(w))
        return [(x, y) for y in ys for x in xs]

    for rle in (False, True):
        t = 8 if rle else 0
        sfx = "_rle" if rle else ""
        for top in (False, True):
            for rtl in (False, True):
                order = rows(top, rtl)
                desc = 0x08 | (0x20 if top else 0) | (0x10 if rtl else 0)
                b32 = b"".join(bytes((src[y * w + x][2], src[y * w + x][1], src[y * w + x][0], src[y * w + x][3]))
                               for x, y in order)
                emit(f"tga32{sfx}_{'top' if top else 'bottom'}{'_rtl' if rtl else ''}",
                     _tga(2 + t, w, h, 32, desc, _rle(b32, 4) if rle else b32))
        order = rows(False, False)
        b24 = b"".join(bytes((src[y * w + x][2], src[y * w + x][1], src[y * w + x][0])) for x, y in order)
        emit(f"tga24{sfx}", _tga(2 + t, w, h, 24, 0, _rle(b24, 3) if rle else b24))
        g8 = bytes(src[y * w + x][0] for x, y in order)
        emit(f"tga_grey8{sfx}", _tga(3 + t, w, h, 8, 0, _rle(g8, 1) if rle else g8))
        v16 = [((src[y * w + x][3] > 127) << 15) | ((src[y * w + x][0] >> 3) << 10) | ((src[y * w + x][1] >> 3) << 5)
               | (src[y * w + x][2] >> 3) for x, y in order]
        b16 = b"".join(struct.pack("<H", v) for v in v16)
        data = _tga(2 + t, w, h, 16, 1, _rle(b16, 2) if rle else b16)
        pw, ph, pil = _expect_from_pil(data)  # PIL reads the colour; the alpha bit is ours to honour
        alpha = {}
        for (x, y), v in zip(order, v16):
            alpha[(x, y)] = 255 if v & 0x8000 else 0
        emit(f"tga16{sfx}", data,
             (pw, ph, [pil[y * w + x][:3] + (alpha[(x, y)],) for y in range(h) for x in range(w)]))
        b15 = b"".join(struct.pack("<H", v & 0x7FFF) for v in v16)
        data = _tga(2 + t, w, h, 15, 0, _rle(b15, 2) if rle else b15)
        # PIL does not read 15-bit files; the expectation comes from the stored 5-bit values.
        emit(f"tga15{sfx}", data,
             (w, h, [(((v >> 10) & 31) * 255 // 31, ((v >> 5) & 31) * 255 // 31, (v & 31) * 255 // 31, 255)
                     for v in (v16[order.index((x, y))] for y in range(h) for x in range(w))]))
        # colour-mapped, 24-bit map entries
        palette = [bytes((i * 20 % 256, i * 50 % 256, i * 90 % 256)) for i in range(12)]
        idx = bytes((x + y) % 12 for x, y in order)
        emit(f"tga_cmap{sfx}", _tga(1 + t, w, h, 8, 0, _rle(idx, 1) if rle else idx, cmap=palette, cmap_bits=24))

    # 32-bit with no alpha bits declared: the alpha bytes are padding, every pixel is opaque.
    order = rows(True, False)
    b32 = b"".join(bytes((src[y * w + x][2], src[y * w + x][1], src[y * w + x][0], 7)) for x, y in order)
    emit("tga32_noalpha", _tga(2, w, h, 32, 0x20, b32),
         (w, h, [src[y * w + x][:3] + (255,) for y in range(h) for x in range(w)]))
    # image id field present
    emit("tga24_id", _tga(2, w, h, 24, 0, b24, ident=b"hello"))

    broken = out / "broken"
    good = seeds[0]
    (broken / "tga_truncated.tga").write_bytes(good[:30])
    (broken / "tga_rle_overrun.tga").write_bytes(_tga(10, 2, 2, 24, 0, bytes([0xFF, 1, 2, 3])))
    (broken / "tga_rle_short.tga").write_bytes(_tga(10, 4, 4, 24, 0, bytes([0x83, 1, 2, 3])))
    (broken / "tga_bad_index.tga").write_bytes(_tga(1, 2, 1, 8, 0, bytes([0, 40]), cmap=[b"\1\2\3"], cmap_bits=24))
    (broken / "tga_bad_type.tga").write_bytes(_tga(5, 2, 1, 24, 0, b"\0" * 6))
    (broken / "tga_map_truncated.tga").write_bytes(_tga(1, 2, 1, 8, 0, b"", cmap=[b"\1\2\3"] * 3, cmap_bits=24)[:22])
    (broken / "tga_zero_size.tga").write_bytes(_tga(2, 0, 5, 24, 0, b""))
    for i, s in enumerate(seeds):
        (corpus / "tga" / f"seed{i}.tga").write_bytes(s)


def _dds(w, h, bits, flags, masks, pixels):
    pf = struct.pack("<IIIIIIII", 32, flags, 0, bits, *masks)
    hdr = struct.pack("<IIIIIII", 124, 0x100F, h, w, w * bits // 8, 0, 1) + b"\0" * 44 + pf
    hdr += struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    return b"DDS " + hdr + pixels


def _dds_fixtures(out, corpus):
    w, h = 6, 4
    src = _pattern(w, h)
    seeds = []
    argb = b"".join(struct.pack("<I", (a << 24) | (r << 16) | (g << 8) | b) for r, g, b, a in src)
    data = _dds(w, h, 32, 0x41, (0xFF0000, 0xFF00, 0xFF, 0xFF000000), argb)
    (out / "dds_a8r8g8b8.dds").write_bytes(data)
    _write_expect(out / "dds_a8r8g8b8.expect", *_expect_from_pil(data))
    seeds.append(data)
    data = _dds(w, h, 32, 0x40, (0xFF0000, 0xFF00, 0xFF, 0), argb)
    (out / "dds_x8r8g8b8.dds").write_bytes(data)
    _write_expect(out / "dds_x8r8g8b8.expect", w, h, [p[:3] + (255,) for p in src])
    seeds.append(data)
    broken = out / "broken"
    (broken / "dds_truncated.dds").write_bytes(seeds[0][:200])
    (broken / "dds_dxt1.dds").write_bytes(_dds(4, 4, 0, 0x4, (0, 0, 0, 0), b"\0" * 8))
    (broken / "dds_huge.dds").write_bytes(_dds(1, 1, 32, 0x41, (0xFF0000, 0xFF00, 0xFF, 0xFF000000), b"\0" * 4)
                                          .replace(struct.pack("<II", 1, 1), struct.pack("<II", 70000, 70000), 1))
    for i, s in enumerate(seeds):
        (corpus / "dds" / f"seed{i}.dds").write_bytes(s)


def generate(out):
    fx = out / "fixtures" / "image"
    corpus = out / "corpus"
    for d in (fx, fx / "broken", corpus / "png", corpus / "tga", corpus / "dds"):
        d.mkdir(parents=True, exist_ok=True)
    _png_fixtures(fx, corpus)
    _tga_fixtures(fx, corpus)
    _dds_fixtures(fx, corpus)
