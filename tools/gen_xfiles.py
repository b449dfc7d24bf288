"""X model files for the model tests and the parser's fuzz corpus.

An independent writer of the format (text, and binary with 32- or 64-bit floats): a cube with two
materials and a matrix-key animation, and a strip of ten vertices skinned to two bones with rotation,
position and scale keys. For the strip it also writes the skinned vertex positions at a few times,
computed here from the file's own data, for the test to compare with what the engine computes.
"""
import math
import struct

# --- a small document model -----------------------------------------------------------------------------
# An object: (type, name, members, children). A member is ('i', v), ('f', v), ('s', text) or an array
# ('a', kind, [element, ...]) whose elements are tuples of scalars of that kind ('i' or 'f').


def obj(type_, name, members, children=()):
    return (type_, name, list(members), list(children))


def ref(name):
    return ("", name, None, None)


def fmt_float(v):
    return ("%.6f" % v)


def text_scalar(kind, v):
    if kind == 'i':
        return str(int(v))
    if kind == 'f':
        return fmt_float(v)
    return '"%s"' % v


def text_object(o, indent=""):
    type_, name, members, children = o
    if members is None:
        return "%s{ %s }\n" % (indent, name)
    out = "%s%s%s {\n" % (indent, type_, (" " + name) if name else "")
    inner = indent + " "
    for m in members:
        if m[0] == 'a':
            kind, elems = m[1], m[2]
            parts = ["".join(text_scalar(kind, x) + ";" for x in e) for e in elems]
            out += inner + ",\n".join(parts) + ";\n"
        else:
            out += inner + text_scalar(m[0], m[1]) + ";\n"
    for c in children:
        out += text_object(c, inner)
    out += indent + "}\n"
    return out


TEMPLATES = """template Vector {
 <3D82AB5E-62DA-11cf-AB39-0020AF71E433>
 FLOAT x;
 FLOAT y;
 FLOAT z;
}

template Frame {
 <3D82AB46-62DA-11cf-AB39-0020AF71E433>
 [...]
}

"""


def text_file(objects):
    return ("xof 0302txt 0032\n" + TEMPLATES + "".join(text_object(o) for o in objects)).encode("ascii")


# Binary tokens.
T_NAME, T_STRING, T_INTEGER, T_GUID, T_INTEGER_LIST, T_FLOAT_LIST = 1, 2, 3, 5, 6, 7
T_OBRACE, T_CBRACE, T_SEMICOLON, T_TEMPLATE, T_DWORD, T_FLOAT = 10, 11, 20, 31, 41, 42


def b_word(v):
    return struct.pack("<H", v)


def b_name(text):
    raw = text.encode("ascii")
    return b_word(T_NAME) + struct.pack("<I", len(raw)) + raw


def binary_object(o, fbits):
    type_, name, members, children = o
    if members is None:
        return b_word(T_OBRACE) + b_name(name) + b_word(T_CBRACE)
    out = b_name(type_) + (b_name(name) if name else b"") + b_word(T_OBRACE)
    # Runs of one kind go into one list token, as a writer packs them.
    flat = []
    for m in members:
        if m[0] == 'a':
            for e in m[2]:
                flat.extend((m[1], x) for x in e)
        else:
            flat.append((m[0], m[1]))
    i = 0
    while i < len(flat):
        kind = flat[i][0]
        if kind == 's':
            raw = flat[i][1].encode("ascii")
            out += b_word(T_STRING) + struct.pack("<I", len(raw)) + raw + struct.pack("<I", T_SEMICOLON)
            i += 1
            continue
        j = i
        while j < len(flat) and flat[j][0] == kind:
            j += 1
        vals = [v for _, v in flat[i:j]]
        if kind == 'i':
            out += b_word(T_INTEGER_LIST) + struct.pack("<I", len(vals)) + struct.pack("<%dI" % len(vals), *vals)
        else:
            code = "d" if fbits == 64 else "f"
            out += b_word(T_FLOAT_LIST) + struct.pack("<I", len(vals)) + struct.pack("<%d%s" % (len(vals), code), *vals)
        i = j
    for c in children:
        out += binary_object(c, fbits)
    return out + b_word(T_CBRACE)


def binary_file(objects, fbits):
    head = b"xof 0302bin 00%d" % fbits
    template = (b_word(T_TEMPLATE) + b_name("Vector") + b_word(T_OBRACE) + b_word(T_GUID) + bytes(16) +
                b_word(T_FLOAT) + b_name("x") + b_word(T_SEMICOLON) + b_word(T_CBRACE))
    return head + template + b"".join(binary_object(o, fbits) for o in objects)


# --- matrices (row vectors, v' = v x M) ------------------------------------------------------------------


def identity():
    return [[1.0 if r == c else 0.0 for c in range(4)] for r in range(4)]


def mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def translation(x, y, z):
    m = identity()
    m[3][0], m[3][1], m[3][2] = x, y, z
    return m


def scaling(x, y, z):
    m = identity()
    m[0][0], m[1][1], m[2][2] = x, y, z
    return m


def flat16(m):
    return tuple(m[r][c] for r in range(4) for c in range(4))


def quat_matrix(x, y, z, w):
    """The row-vector rotation matrix of a unit quaternion (x, y, z, w)."""
    return [[1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0.0],
            [2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0.0],
            [2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0.0],
            [0.0, 0.0, 0.0, 1.0]]


def slerp(a, b, t):
    dot = sum(p * q for p, q in zip(a, b))
    sign = 1.0
    if dot < 0:
        dot, sign = -dot, -1.0
    wa, wb = 1 - t, t
    if dot < 0.9999:
        ang = math.acos(dot)
        wa, wb = math.sin((1 - t) * ang) / math.sin(ang), math.sin(t * ang) / math.sin(ang)
    return tuple(wa * p + sign * wb * q for p, q in zip(a, b))


def linear(keys, t):
    """keys: [(time, value)], held outside the range."""
    if t <= keys[0][0]:
        return keys[0][1]
    for (t0, v0), (t1, v1) in zip(keys, keys[1:]):
        if t <= t1:
            return v0 + (v1 - v0) * (t - t0) / (t1 - t0)
    return keys[-1][1]


def transform(v, m):
    return tuple(v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c] + m[3][c] for c in range(3))


# --- the cube --------------------------------------------------------------------------------------------


def material(name, rgba, power, specular, emis, texture=None):
    kids = [obj("TextureFilename", "", [('s', texture)])] if texture else []
    return obj("Material", name, [('a', 'f', [rgba]), ('f', power), ('a', 'f', [specular]), ('a', 'f', [emis])], kids)


def cube():
    verts = [(-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1), (-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]
    quads = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (2, 3, 7, 6), (1, 2, 6, 5), (0, 4, 7, 3)]
    uvs = [(0, 0), (1, 0), (1, 1), (0, 1), (0, 1), (1, 1), (1, 0), (0, 0)]
    mats = [material("Red", (1.0, 0.2, 0.1, 1.0), 8.0, (1, 1, 1), (0, 0, 0)),
            material("Blue", (0.1, 0.3, 1.0, 1.0), 0.0, (0, 0, 0), (0, 0, 0.2), "C:\\art\\box\\blue.png")]
    colors = [(i, 1.0, 1.0 - 0.1 * i, 1.0, 1.0) for i in range(8)]
    mesh = obj("Mesh", "BoxMesh", [('i', 8), ('a', 'f', verts), ('i', 6), ('a', 'i', [(4,) + q for q in quads])], [
        obj("MeshNormals", "", [('i', 8), ('a', 'f', [tuple(c / math.sqrt(3) for c in v) for v in verts]),
                                ('i', 6), ('a', 'i', [(4,) + q for q in quads])]),
        obj("MeshTextureCoords", "", [('i', 8), ('a', 'f', uvs)]),
        obj("MeshVertexColors", "", [('i', 8), ('a', 'f', colors)]),
        obj("MeshMaterialList", "", [('i', 2), ('i', 6), ('a', 'i', [(0,), (0,), (1,), (1,), (0,), (1,)])], mats),
    ])
    spin = [mul(mul(scaling(1, 1, 1), quat_matrix(0, math.sin(a / 2), 0, math.cos(a / 2))), translation(0, 0, 0))
            for a in (0.0, 0.6, 1.2)]
    keys = [(t, 16) + flat16(m) for t, m in zip((0, 60, 120), spin)]
    anim = obj("AnimationSet", "Spin", [], [
        obj("Animation", "", [], [ref("Box"), obj("AnimationKey", "", [('i', 4), ('i', 3), ('a', 'f', keys)])]),
    ])
    box = obj("Frame", "Box", [], [obj("FrameTransformMatrix", "", [('a', 'f', [flat16(identity())])]), mesh])
    return [box, anim]


# --- the skinned strip -----------------------------------------------------------------------------------

STRIP_X = [0.0, 0.5, 1.0, 1.5, 2.0]
STRIP_VERTS = [(x, y, 0.0) for x in STRIP_X for y in (-0.25, 0.25)]
BONE1_AT = 1.0
ROT_KEYS = [(0, 0.0), (50, math.pi / 4), (100, math.pi / 2)]  # about z
POS_KEYS = [(0, (BONE1_AT, 0.0, 0.0)), (100, (BONE1_AT, 0.5, 0.0))]
TIMES = [0, 25, 50, 75, 100, 130]


def strip_weights():
    w0, w1 = [], []
    for i, (x, _, _) in enumerate(STRIP_VERTS):
        if x < BONE1_AT:
            w0.append((i, 1.0))
        elif x > BONE1_AT:
            w1.append((i, 1.0))
        else:
            w0.append((i, 0.5))
            w1.append((i, 0.5))
    return w0, w1


def file_quat(angle):
    """The key as the file stores it: w, x, y, z."""
    return (math.cos(angle / 2), 0.0, 0.0, math.sin(angle / 2))


def strip():
    w0, w1 = strip_weights()
    quads = [(2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2) for i in range(len(STRIP_X) - 1)]

    def skin(name, weights, offset):
        return obj("SkinWeights", "", [('s', name), ('i', len(weights)), ('a', 'i', [(i,) for i, _ in weights]),
                                       ('a', 'f', [(w,) for _, w in weights]), ('a', 'f', [flat16(offset)])])

    mesh = obj("Mesh", "Strip", [('i', len(STRIP_VERTS)), ('a', 'f', STRIP_VERTS), ('i', len(quads)),
                                 ('a', 'i', [(4,) + q for q in quads])], [
        obj("MeshMaterialList", "", [('i', 1), ('i', 1), ('a', 'i', [(0,)])],
            [material("Skin", (0.9, 0.8, 0.3, 1.0), 0.0, (0, 0, 0), (0, 0, 0))]),
        obj("XSkinMeshHeader", "", [('i', 2), ('i', 4), ('i', 2)]),
        skin("Bone0", w0, identity()),
        skin("Bone1", w1, translation(-BONE1_AT, 0, 0)),
    ])
    bone1 = obj("Frame", "Bone1", [], [obj("FrameTransformMatrix", "", [('a', 'f', [flat16(translation(BONE1_AT, 0, 0))])])])
    bone0 = obj("Frame", "Bone0", [], [obj("FrameTransformMatrix", "", [('a', 'f', [flat16(identity())])]), bone1])
    root = obj("Frame", "Root", [], [obj("FrameTransformMatrix", "", [('a', 'f', [flat16(identity())])]), bone0, mesh])
    rot = [(t, 4) + file_quat(a) for t, a in ROT_KEYS]
    pos = [(t, 3) + p for t, p in POS_KEYS]
    anim = obj("AnimationSet", "Bend", [], [
        obj("Animation", "", [], [ref("Bone1"), obj("AnimationKey", "", [('i', 0), ('i', len(rot)), ('a', 'f', rot)]),
                                  obj("AnimationKey", "", [('i', 2), ('i', len(pos)), ('a', 'f', pos)])]),
        obj("Animation", "", [], [ref("Bone0"), obj("AnimationKey", "", [('i', 1), ('i', 2),
                                                                         ('a', 'f', [(0, 3, 1, 1, 1), (40, 3, 1, 1, 1)])])]),
    ])
    return [root, anim]


def strip_expected():
    """Skinned positions at TIMES (linear key mode)."""
    w0, w1 = strip_weights()
    lines = []
    for t in TIMES:
        # The rotation curve maps a time to a fractional key index; the blend is the slerp of the keys'
        # quaternions, each the conjugate of what the file stores.
        k = linear([(kt, float(i)) for i, (kt, _) in enumerate(ROT_KEYS)], t)
        i = min(int(k), len(ROT_KEYS) - 1)
        table = [(-x, -y, -z, w) for (w, x, y, z) in (file_quat(a) for _, a in ROT_KEYS)]
        table.append(table[-1])
        q = slerp(table[i], table[i + 1], k - i)
        p = tuple(linear([(kt, v[c]) for kt, v in POS_KEYS], t) for c in range(3))
        local1 = quat_matrix(*q)
        local1[3][0], local1[3][1], local1[3][2] = p
        world0 = identity()
        world1 = mul(local1, world0)
        palette = [mul(identity(), world0), mul(translation(-BONE1_AT, 0, 0), world1)]
        weights = [dict(w0), dict(w1)]
        values = []
        for vi, v in enumerate(STRIP_VERTS):
            acc = [0.0, 0.0, 0.0]
            for b in range(2):
                w = weights[b].get(vi, 0.0)
                if w:
                    tv = transform(v, palette[b])
                    acc = [a + w * c for a, c in zip(acc, tv)]
            values.extend(acc)
        lines.append("%d %s" % (t, " ".join("%.6f" % v for v in values)))
    return ("\n".join(lines) + "\n").encode("ascii")


def generate(out):
    fixtures = out / "fixtures" / "xfile"
    fixtures.mkdir(parents=True, exist_ok=True)
    corpus = out / "corpus" / "xfile"
    corpus.mkdir(parents=True, exist_ok=True)
    files = {
        "cube.x": text_file(cube()),
        "cube_bin32.x": binary_file(cube(), 32),
        "cube_bin64.x": binary_file(cube(), 64),
        "strip.x": text_file(strip()),
        "strip_bin32.x": binary_file(strip(), 32),
    }
    for name, data in files.items():
        (fixtures / name).write_bytes(data)
        (corpus / name).write_bytes(data)
    (fixtures / "strip_expected.txt").write_bytes(strip_expected())
    (corpus / "compressed.x").write_bytes(b"xof 0302tzip0032" + bytes(8))
    (corpus / "deep.x").write_bytes(b"xof 0302txt 0032\n" + b"Frame {" * 40 + b"}" * 40)
    (corpus / "short_bin.x").write_bytes(files["cube_bin32.x"][:200])
