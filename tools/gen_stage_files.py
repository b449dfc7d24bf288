"""Stage files of the sample data, their fixtures and fuzz seeds, built from the text sources in tools/stages/
(the format is described in kvtools/stagefmt.py).

sample/data/stage/<w>_<s>.dsm   one per source tools/stages/<w>_<s>.txt (gen_zz_pack packs them into data.bin)
sample/data/stage/stagelist.bin every sample stage, in world and stage order
fixtures/stage/fields.dsm       every member a value of its own, to see where each element lands
fixtures/stage/fields32.dsm     the same with float32 floats
fixtures/stage/short.dsm        records shorter than the format lists (members left at their defaults)
fixtures/stage/long.dsm         records longer than the format lists, and chips past width x height
fixtures/stage/bad/*.dsm        files the reader must refuse, one fault each
fixtures/stage/bench/large.dsm  400 x 60 tiles and 2,000 placements, for the decode benchmark
corpus/stage_file/, corpus/stage_list/   fuzz seeds
"""
import pathlib
import struct

from kvtools import stagefmt

SOURCES = pathlib.Path(__file__).resolve().parent / "stages"


def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def stage_key(path):
    world, stage = path.stem.split("_")
    return int(world), int(stage)


def sample(out):
    sources = sorted(SOURCES.glob("*.txt"), key=stage_key)
    folder = out / "sample" / "data" / "stage"
    built = {}
    for src in sources:
        data = stagefmt.build(stagefmt.parse(src.read_text(encoding="utf-8"), src.name))
        write(folder / (src.stem + ".dsm"), data)
        built[src.stem] = data
    write(folder / "stagelist.bin", stagefmt.stage_list(stage_key(s) for s in sources))
    return built


# --- fixtures ------------------------------------------------------------------------------------

def fields_placement():
    return [1000, 1001, 1002, 1003, 4.5, 5.5, 6.5, 7.5, 1008, 1009, 1010, 1011, 1012]


def fields_stage():
    # 3 x 2 tiles: chips 1..6; the second map is a copy with other numbers and negative values.
    first = ["reserved two", 101, 102, 2, 104, [[1], [2], [3], [4], [5], [6]], 106, "reserved one",
             [fields_placement(), [2000, 0, 0, 300, -1.25, -2.75, 0.0, 0.0, -1, -2, -3, 0, 9]],
             109, 110, 111, 3]
    second = ["", 201, 17, 1, 7, [[0], [-5]], -206, "", [], -209, 0, 0, 2]
    return [[first, second], 301, "二つ目の文", "フィールドの面", 304]


def short_stage():
    # The map keeps its size (elements up to 12); its chips and placement are cut short, the stage record
    # ends after its maps.
    room = ["", 7, 1, 1, 3, [[], [9]], 0, "", [[1, 2, 3, 150]], 0, 0, 0, 2]
    return [[room]]


def long_stage():
    # Every record carries elements past its end; the chip list has four more than 2 x 2, some of a type
    # the reader would refuse inside the grid.
    room = ["", 1, 2, 2, 5, [[1, 99], [2, "x"], [3], [4], [5], ["not a chip"], None, [7.5]], 0, "",
            [fields_placement() + [14, "fifteen", None]], 0, 0, 0, 2, "extra", [1, 2]]
    return [[room], 4, "", "長い", 0, "extra", {"k": 1}]


def good_room(**changes):
    room = ["", 1, 0, 2, 0, [[1]] * 6, 0, "", [[0, 0, 0, 300, 0.0, 0.0, 0.0, 0.0, 0, 0, 0, 1, 1]], 0, 0, 0, 3]
    index = {"music": 1, "height": 3, "chips": 5, "text": 7, "places": 8, "width": 12}
    for k, v in changes.items():
        room[index[k]] = v
    return room


def good_stage(room=None, **changes):
    stage = [[room if room is not None else good_room()], 1, "", "良い", 0]
    index = {"maps": 0, "number": 1, "title": 3}
    for k, v in changes.items():
        stage[index[k]] = v
    return stage


def placement(**changes):
    p = [0, 0, 0, 300, 0.0, 0.0, 0.0, 0.0, 0, 0, 0, 1, 1]
    index = {"int2": 0, "kind": 3, "speed": 4, "mode": 5, "float2": 10}
    for k, v in changes.items():
        p[index[k]] = v
    return p


def bad_files():
    """name -> bytes; each breaks one rule (the test lists what the reader must say about each)."""
    pack = stagefmt.pack_records
    good = pack(good_stage())
    deep = b"\x91" * 20 + b"\x00"
    bad = {
        # types
        "int_for_float": pack(good_stage(good_room(places=[placement(speed=1)]))),
        "float_for_int": pack(good_stage(good_room(music=1.0))),
        "nil_for_int": pack(good_stage(good_room(music=None))),
        "bool_for_int": pack(good_stage(number=True)),
        "string_for_int": pack(good_stage(good_room(places=[placement(kind="300")]))),
        "int_for_string": pack(good_stage(title=5)),
        "float_for_float2": pack(good_stage(good_room(places=[placement(float2=2.0)]))),
        "int_too_big": pack(good_stage(good_room(places=[placement(kind=2 ** 31)]))),
        "int_too_small": pack(good_stage(good_room(places=[placement(int2=-2 ** 31 - 1)]))),
        "nan_speed": pack(good_stage(good_room(places=[placement(speed=float("nan"))]))),
        "huge_mode": pack(good_stage(good_room(places=[placement(mode=1e300)]))),
        "root_not_array": pack({"maps": []}),
        "maps_not_array": pack(good_stage(maps=5)),
        "map_not_array": pack(good_stage(maps=[7])),
        "chips_not_array": pack(good_stage(good_room(chips="chips"))),
        "chip_not_array": pack(good_stage(good_room(chips=[[1]] * 5 + [1]))),
        "chip_float": pack(good_stage(good_room(chips=[[1]] * 5 + [[1.0]]))),
        "placement_not_array": pack(good_stage(good_room(places=[300]))),
        # the grid
        "width_zero": pack(good_stage(good_room(width=0))),
        "height_zero": pack(good_stage(good_room(height=0))),
        "width_negative": pack(good_stage(good_room(width=-3))),
        "map_too_short": pack(good_stage(good_room()[:5])),
        "short_grid": pack(good_stage(good_room(chips=[[1]] * 5))),
        "grid_overflow": pack(good_stage(good_room(width=2 ** 31 - 1, height=2 ** 31 - 1))),
        "too_many_placements": pack(good_stage(good_room(places=[[]] * 100001))),
        # the bytes
        "empty": b"",
        "truncated": good[: len(good) // 2],
        "garbage": b"\xc1" + good,
        "trailing": good + b"\x00",
        "huge_array": b"\xdd\xff\xff\xff\xff\x00",
        # Seven nested arrays that each claim 999,999 elements: 24 MB apiece if the claims were believed.
        "huge_claims": (b"\xdd" + struct.pack(">I", 999999)) * 7,
        "deep": deep,
        "long_title": pack(good_stage(title="あ" * 30000)),
    }
    return bad


def bench_stage():
    width, height = 400, 60
    rows = [[(x * 7 + y * 3) % 60 if y > 40 or (x + y) % 11 == 0 else 0 for x in range(width)]
            for y in range(height)]
    places = [{"kind": 1 + i % 299, "col": i % width, "row": i % height, "int1": i, "int2": -i, "int3": i % 7,
               "speed": 0.5 * (i % 9), "mode": float(i % 4), "float2": i % 13} for i in range(2000)]
    room = {"id": 0, "music": 10, "background": 3, "time": 0, "scroll": (0, 0), "rows": rows, "places": places}
    return stagefmt.build({"title": "大きな面", "subtitle": "", "number": 9, "maps": [room]})


def fixtures(out):
    d = out / "fixtures" / "stage"
    pack = stagefmt.pack_records
    write(d / "fields.dsm", pack(fields_stage()))
    write(d / "fields32.dsm", pack(fields_stage(), single_float=True))
    write(d / "short.dsm", pack(short_stage()))
    write(d / "long.dsm", pack(long_stage()))
    bad = bad_files()
    for name, data in bad.items():
        write(d / "bad" / (name + ".dsm"), data)
    write(d / "bench" / "large.dsm", bench_stage())
    return d, bad


def corpus(out, built, d, bad):
    seeds = out / "corpus" / "stage_file"
    for name, data in built.items():
        write(seeds / (name + ".dsm"), data)
    for name in ("fields", "fields32", "short", "long"):
        write(seeds / (name + ".dsm"), (d / (name + ".dsm")).read_bytes())
    for name in ("int_for_float", "width_zero", "short_grid", "truncated", "huge_claims", "deep"):
        write(seeds / ("bad_" + name + ".dsm"), bad[name])
    lists = out / "corpus" / "stage_list"
    write(lists / "sample.bin", stagefmt.stage_list([(1, 1), (1, 2), (1, 3)]))
    write(lists / "duplicates.bin", stagefmt.stage_list([(1, 1), (1, 1), (2, 3)]))
    write(lists / "out_of_range.bin", stagefmt.stage_list([(0, 1), (21, 1), (20, 8), (1, 0), (-1, -1)]))
    write(lists / "partial.bin", stagefmt.stage_list([(1, 1)]) + b"\x02\x00\x00")


def generate(out):
    built = sample(out)
    d, bad = fixtures(out)
    corpus(out, built, d, bad)
