"""The world map of the sample data, its test fixtures and the seeds of its fuzz target.

sample/data/kovelin-stage.map       nine worlds, one MessagePack array of [world, [node, ...]]; each node an
                                    array of integers by position: kind, world, stage, column, row, exit,
                                    alternative exit, players needed, character set, marker, initially
                                    visible. Every world names all 55 cells of its 11 x 5 grid (kind 0 for
                                    nothing). gen_zz_pack.py packs it into data.bin as well.
fixtures/stageselect/*.map          small maps, good and broken, for the reader's tests
corpus/stage_map/*.map              seeds of the fuzz target

Every world has the same shape (columns 0-10 left to right, rows 0-4 top to bottom):

    row 2                 plot(4,2)          stage 3 (6,2) = road = gate to the next world (8,2)
                             |                  |
    row 4   post(0,4) = entry(2,4) = stage 1(4,4) = stage 2(6,4) = plot(8,4)

In world 1 the plot above stage 1 is stage 4, stage 5 lies above it and stage 6 right of that (the test arenas of
the map objects); stages 7 and 8 follow along the top row and stage 9 below the last (the enemies' arenas).
Stage 1 opens every way when cleared; stage 2 opens up (to stage 3), and right through its alternative
goal, and asks for two players with Kettra and Huxen; stage 3 is the world's goal and opens right. World 9
has no gate to the next world. In the worlds of BOSS_WORLDS stage 1 is a boss's arena and the world's goal (it
opens the way up to stage 4, the arena of the boss's alternate version on the plot above it, and right over a
plot to the gate at (8,4)); there is no stage 2 or 3 there. In worlds 2 to 5 the secret rooms (SECRET_ROOMS)
follow stage 4 to the right along row 2 and up the right edge. In the worlds of TOP_ROW_STAGES more arenas
follow stage 4 up and along the top row (laid out as world 1's stages 5 to 8): in world 5 the final fight, its
small form (stage 8) and then its big form (stage 9, whose ending unlocks the extra worlds, with enough secrets
found); in world 9 a second boss's two arenas (stages 5 and 6) and the final fight's alternate versions (stages
7 and 8).
"""
import msgpack

NONE, PLOT, HROAD, VROAD, STAGE, NEXT, PREVIOUS, POST = range(8)
UP, DOWN, LEFT, RIGHT = 1, 2, 3, 4
COLUMNS, ROWS = 11, 5
WORLDS = 9
# World -> its boss; the boss fights in stage 1 (normal version) and stage 4 (alternate version).
BOSS_WORLDS = {2: "Quobble", 3: "Vesk", 4: "Pirlo", 5: "Brix", 6: "Fandor", 7: "Velmit", 8: "Yorra", 9: "Trifelkin"}
# World -> its secret rooms, short stages that each hide a secret (enough of them are needed to open the extra
# worlds): right of stage 4 along row 2, the last one, when there are four, up at the right edge.
SECRET_ROOMS = {2: (2, 3, 5, 6), 3: (2, 3, 5, 6), 4: (2, 3, 5, 6), 5: (2, 3, 5)}
# World -> the arenas on up from stage 4 and along the top row, left to right: (stage, what is fought there).
TOP_ROW_STAGES = {
    5: ((8, "the final boss's small form"), (9, "the final boss's big form")),
    9: ((5, "Mirv"), (6, "Mirv, alternate"), (7, "the final boss's small form, alternate"),
        (8, "the final boss's big form, alternate")),
}


def node(kind, world, stage, column, row, exit_dir=0, alt_dir=0, players=1, characters=0, marker=0, visible=0):
    return [kind, world, stage, column, row, exit_dir, alt_dir, players, characters, marker, visible]


def world_nodes(w):
    placed = {
        (0, 4): node(POST, w, 0, 0, 4),
        (1, 4): node(HROAD, w, 0, 1, 4),
        (2, 4): node(PREVIOUS, w, 0, 2, 4),
        (3, 4): node(HROAD, w, 0, 3, 4),
        (4, 4): node(STAGE, w, 1, 4, 4),
        (4, 3): node(VROAD, w, 0, 4, 3),
        (4, 2): node(PLOT, w, 0, 4, 2),
        (5, 4): node(HROAD, w, 0, 5, 4),
        (6, 4): node(STAGE, w, 2, 6, 4, UP, RIGHT, 2, 0b0101, 1),
        (7, 4): node(HROAD, w, 0, 7, 4),
        (8, 4): node(PLOT, w, 0, 8, 4),
        (6, 3): node(VROAD, w, 0, 6, 3),
        (6, 2): node(STAGE, w, 3, 6, 2, RIGHT, 0, 1, 0, 2),
    }
    if w == 1:
        # The three test arenas of the objects, above stage 1: each opens the way to the next.
        placed[(4, 2)] = node(STAGE, w, 4, 4, 2, UP)
        placed[(4, 1)] = node(VROAD, w, 0, 4, 1)
        placed[(4, 0)] = node(STAGE, w, 5, 4, 0, RIGHT)
        placed[(5, 0)] = node(HROAD, w, 0, 5, 0)
        placed[(6, 0)] = node(STAGE, w, 6, 6, 0, RIGHT)
        # The enemies' arenas, on along the top row and down the right edge.
        placed[(7, 0)] = node(HROAD, w, 0, 7, 0)
        placed[(8, 0)] = node(STAGE, w, 7, 8, 0, RIGHT)
        placed[(9, 0)] = node(HROAD, w, 0, 9, 0)
        placed[(10, 0)] = node(STAGE, w, 8, 10, 0, DOWN)
        placed[(10, 1)] = node(VROAD, w, 0, 10, 1)
        placed[(10, 2)] = node(STAGE, w, 9, 10, 2)
    if w in BOSS_WORLDS:
        # The boss's arena is stage 1, the world's goal: beaten, it opens the way up to stage 4 (the alternate
        # version's arena, on the plot above it) and right, over a plot, to the gate to the next world.
        placed[(4, 4)] = node(STAGE, w, 1, 4, 4, 0, 0, 1, 0, 2)
        placed[(4, 2)] = node(STAGE, w, 4, 4, 2, UP if w in TOP_ROW_STAGES and w not in SECRET_ROOMS else 0)
        placed[(6, 4)] = node(PLOT, w, 0, 6, 4)
        for cell in ((6, 3), (6, 2)):
            del placed[cell]
        if w < WORLDS:
            placed[(8, 4)] = node(NEXT, w, 0, 8, 4)
    if w in TOP_ROW_STAGES:
        placed[(4, 1)] = node(VROAD, w, 0, 4, 1)
        stages = TOP_ROW_STAGES[w]
        for i, (stage, _) in enumerate(stages):
            column = 4 + 2 * i
            last = i == len(stages) - 1
            placed[(column, 0)] = node(STAGE, w, stage, column, 0, 0 if last else RIGHT)
            if not last:
                placed[(column + 1, 0)] = node(HROAD, w, 0, column + 1, 0)
    if w in SECRET_ROOMS:
        rooms = SECRET_ROOMS[w]
        cells = ((6, 2), (8, 2), (10, 2), (10, 0))
        for i, stage in enumerate(rooms):
            column, row = cells[i]
            last = i == len(rooms) - 1
            placed[(column, row)] = node(STAGE, w, stage, column, row, 0 if last else (RIGHT if i < 2 else UP))
            if row == 2:
                placed[(column - 1, 2)] = node(HROAD, w, 0, column - 1, 2)
            else:
                placed[(10, 1)] = node(VROAD, w, 0, 10, 1)
    if w < WORLDS and w not in BOSS_WORLDS:
        placed[(7, 2)] = node(HROAD, w, 0, 7, 2)
        placed[(8, 2)] = node(NEXT, w, 0, 8, 2)
    return [placed.get((c, r), node(NONE, 0, 0, c, r)) for r in range(ROWS) for c in range(COLUMNS)]


def sample_map():
    return [[w, world_nodes(w)] for w in range(1, WORLDS + 1)]


def pack(value):
    return msgpack.packb(value, use_bin_type=False)


def fixtures():
    """name -> bytes of a small map."""
    one = [[1, [node(PREVIOUS, 1, 0, 2, 4), node(HROAD, 1, 0, 3, 4), node(STAGE, 1, 1, 4, 4)]]]
    return {
        "sample.map": pack(sample_map()),
        # Five integers a node: the rest keep their defaults.
        "short_records.map": pack([[2, [[STAGE, 2, 1, 3, 1], [PREVIOUS, 2, 0, 2, 1]]]]),
        # A later record of world 1 replaces the earlier one; extra positions are ignored.
        "repeated_world.map": pack([[1, [node(PLOT, 1, 0, 0, 0)]], [1, [node(POST, 1, 0, 5, 0) + [7, 8]]]]),
        # Values that would index tables: world 12, a node off the grid, kind 9, stage 0, exit 6.
        "bad_values.map": pack([[12, [node(PLOT, 12, 0, 0, 0)]],
                                [3, [node(PLOT, 3, 0, 11, 0), node(PLOT, 3, 0, 0, -1), [9, 3, 0, 1, 1],
                                     node(STAGE, 3, 0, 2, 2), node(STAGE, 3, 1, 3, 3, 6),
                                     node(STAGE, 21, 1, 4, 3), node(PREVIOUS, 3, 0, 1, 4)]]]),
        "one_world.map": pack(one),
        # Broken structure: each refuses the whole file.
        "not_array.map": pack({"1": []}),
        "world_triple.map": pack([[1, [], 0]]),
        "world_name_text.map": pack([["1", []]]),
        "nodes_not_array.map": pack([[1, 5]]),
        "node_float.map": pack([[1, [[PLOT, 1, 0, 2.0, 4]]]]),
        "node_text.map": pack([[1, [[PLOT, 1, 0, "2", 4]]]]),
        "node_too_big.map": pack([[1, [[PLOT, 1, 0, 2 ** 31, 4]]]]),
        "node_nil.map": pack([[1, [None]]]),
        "trailing.map": pack(one) + b"\x00",
        "truncated.map": pack(one)[:-3],
        "huge_claim.map": b"\xdd\xff\xff\xff\xff",  # an array claiming 4 billion elements
        "empty.map": b"",
    }


def _write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def generate(out):
    _write(out / "sample" / "data" / "kovelin-stage.map", pack(sample_map()))
    maps = fixtures()
    for name, data in maps.items():
        _write(out / "fixtures" / "stageselect" / name, data)
    for name in ("sample.map", "short_records.map", "bad_values.map", "node_float.map", "trailing.map",
                 "one_world.map"):
        _write(out / "corpus" / "stage_map" / name, maps[name])
    # Two roads side by side along their axis, between two stages, with the entry beside them.
    _write(out / "corpus" / "stage_map" / "adjacent_roads.map",
           pack([[1, [node(PREVIOUS, 1, 0, 0, 0), node(HROAD, 1, 0, 1, 0), node(HROAD, 1, 0, 2, 0),
                      node(STAGE, 1, 1, 3, 0), node(VROAD, 1, 0, 0, 1), node(VROAD, 1, 0, 0, 2)]]]))
