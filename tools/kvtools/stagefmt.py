"""Stage sources as text, and the game's stage files built from them.

A source (tools/stages/<world>_<stage>.txt, UTF-8) is a list of lines; '#' starts a comment line:

    title <text>          the stage's title                     (stage record 3)
    subtitle <text>       its second text                       (stage record 2)
    number <n>            the displayed stage number            (stage record 1)
    legend <c> <chip>     character c stands for chip number <chip> in the grids that follow ('.' is 0)
    map <id>              starts a map (room); the lines below describe it until the next "map"
    music <n>             music kind
    background <n>        background kind (0..17)
    time <seconds>        time limit (0: none)
    scroll <angle> <speed>  forced scroll (speed 0: none)
    grid                  the map's rows follow, one character a tile, all of one length, up to "end"
    end
    place <kind> <col> <row> [int1 int2 int3 speed mode float2]
                          a placement: 1..139 enemy, 140..299 object, 300 common start, 301..304 player starts

The stage file is MessagePack, every record an array read by position (strings as old raw bytes, floats
as float64 unless asked otherwise):

    stage     [maps, number, subtitle, title, reserved int]
    map       [reserved text 2, music, background, height, map id, chips, reserved int, reserved text 1,
               placements, scroll angle, scroll speed, time limit, width]
    chip      [chip number]
    placement [int2, reserved int, reserved int, kind, speed, mode, reserved float, reserved float,
               int1, int3, float2, column, row]
"""
import struct

import msgpack


class SourceError(Exception):
    pass


def new_map(map_id):
    return {"id": map_id, "music": 0, "background": 0, "time": 0, "scroll": (0, 0), "rows": [], "places": []}


def parse(text, name="stage"):
    """The stage a source describes, as a dict (title, subtitle, number, maps)."""
    stage = {"title": "", "subtitle": "", "number": 0, "maps": []}
    legend = {".": 0}
    current = None
    grid = None
    for number, raw in enumerate(text.splitlines(), 1):
        where = "%s:%d" % (name, number)
        if grid is not None:
            if raw.strip() == "end":
                current["rows"] = grid
                grid = None
                continue
            row = []
            for ch in raw.rstrip("\n"):
                if ch not in legend:
                    raise SourceError("%s: no legend for %r" % (where, ch))
                row.append(legend[ch])
            if grid and len(row) != len(grid[0]):
                raise SourceError("%s: a row of %d tiles among rows of %d" % (where, len(row), len(grid[0])))
            grid.append(row)
            continue
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        args = rest.split()
        if word in ("title", "subtitle"):
            stage[word] = rest.strip()
        elif word == "number":
            stage["number"] = int(args[0])
        elif word == "legend":
            if len(args) != 2 or len(args[0]) != 1:
                raise SourceError("%s: legend <character> <chip>" % where)
            legend[args[0]] = int(args[1])
        elif word == "map":
            current = new_map(int(args[0]))
            stage["maps"].append(current)
        elif current is None:
            raise SourceError("%s: %r before the first map" % (where, word))
        elif word in ("music", "background", "time"):
            current[word] = int(args[0])
        elif word == "scroll":
            current["scroll"] = (int(args[0]), int(args[1]))
        elif word == "grid":
            grid = []
        elif word == "place":
            if not 3 <= len(args) <= 9:
                raise SourceError("%s: place <kind> <col> <row> [int1 int2 int3 speed mode float2]" % where)
            ints = [int(a) for a in args[:6]] + [0] * (6 - min(len(args), 6))
            floats = [float(a) for a in args[6:8]] + [0.0] * (2 - len(args[6:8]))
            float2 = int(args[8]) if len(args) > 8 else 0
            kind, col, row, int1, int2, int3 = ints
            current["places"].append({"kind": kind, "col": col, "row": row, "int1": int1, "int2": int2,
                                      "int3": int3, "speed": floats[0], "mode": floats[1], "float2": float2})
        else:
            raise SourceError("%s: unknown line %r" % (where, word))
    if grid is not None:
        raise SourceError("%s: a grid without its end" % name)
    for m in stage["maps"]:
        if not m["rows"]:
            raise SourceError("%s: map %d has no grid" % (name, m["id"]))
    return stage


def placement_record(p):
    return [p["int2"], 0, 0, p["kind"], float(p["speed"]), float(p["mode"]), 0.0, 0.0,
            p["int1"], p["int3"], p["float2"], p["col"], p["row"]]


def map_record(m):
    rows = m["rows"]
    chips = [[chip] for row in rows for chip in row]
    angle, speed = m["scroll"]
    return ["", m["music"], m["background"], len(rows), m["id"], chips, 0, "",
            [placement_record(p) for p in m["places"]], angle, speed, m["time"], len(rows[0])]


def stage_record(stage):
    return [[map_record(m) for m in stage["maps"]], stage["number"], stage["subtitle"], stage["title"], 0]


def pack_records(records, single_float=False):
    return msgpack.packb(records, use_bin_type=False, use_single_float=single_float)


def build(stage, single_float=False):
    return pack_records(stage_record(stage), single_float)


def stage_list(keys):
    """stage/stagelist.bin: (world, stage) pairs as little-endian int32."""
    return b"".join(struct.pack("<ii", w, s) for w, s in keys)
