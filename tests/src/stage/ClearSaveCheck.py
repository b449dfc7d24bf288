#!/usr/bin/env python3
"""Checks the save files a stage clear wrote, with the format tables of the save files.

  ClearSaveCheck.py GLOBAL SLOT INDEX FIELD=VALUE...

FIELD is global.<name> or slot.<name> of a stage-indexed field; its entry INDEX must equal VALUE, and every
other entry of the field must hold the field's default (0, or 0xFFFF for the best times). Both files must be
sealed records of their exact size. Exit status 0 when everything matches; the first difference is printed.
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tools"))
from kvtools import savefmt  # noqa: E402


def fail(message):
    print(message)
    sys.exit(1)


def read(path, size, unpack):
    data = pathlib.Path(path).read_bytes()
    if len(data) != size:
        fail("%s: %d bytes, expected %d" % (path, len(data), size))
    if savefmt.check(data, size) != "good":
        fail("%s: the check at the end does not match" % path)
    return unpack(data)


def main(argv):
    if len(argv) < 5:
        fail(__doc__)
    records = {
        "global": (read(argv[1], savefmt.GLOBAL_SIZE, savefmt.unpack_global), savefmt.default_global()),
        "slot": (read(argv[2], savefmt.SLOT_SIZE, savefmt.unpack_slot), savefmt.default_slot()),
    }
    index = int(argv[3])
    for item in argv[4:]:
        key, _, value = item.partition("=")
        kind, _, name = key.partition(".")
        got, default = records[kind]
        values, defaults = list(got[name]), list(default[name])
        if values[index] != int(value):
            fail("%s[%d] is %d, expected %s" % (key, index, values[index], value))
        for i, (v, d) in enumerate(zip(values, defaults)):
            if i != index and v != d:
                fail("%s[%d] is %d, expected the default %d" % (key, i, v, d))


if __name__ == "__main__":
    main(sys.argv)
