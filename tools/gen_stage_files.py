"""A placeholder stage file of the sample data, so that the developer's pack test has a stage to print.

sample/data/stage/1_1.dsm   one stage in the stage-file layout (MessagePack arrays read by position): a
                            20 x 12 map with a floor of chip 1 and a player start at column 2, row 9. The
                            stage-play generators replace it with the full set.
"""
import msgpack


def stage_1_1():
    width, height = 20, 12
    chips = [[1 if row >= height - 2 else 0] for row in range(height) for _ in range(width)]
    player_start = [0, 0, 0, 300, 0.0, 0.0, 0, 0, 0, 2, 9, 0, 0.0]
    room = ["", 10, 0, height, 0, chips, 0, "", [player_start], 0, 0, 0, width]
    return [[room], 1, "", "はじまりの道", 0]


def generate(out):
    path = out / "sample" / "data" / "stage" / "1_1.dsm"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(msgpack.packb(stage_1_1(), use_bin_type=False))
