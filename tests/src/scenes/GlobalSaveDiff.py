#!/usr/bin/env python3
"""Compares two global save files written by the game, independently of its C++ reader.

  GlobalSaveDiff.py BEFORE AFTER OFFSET FORMAT VALUE

Both files must be sealed global records; AFTER must hold VALUE (struct FORMAT) at OFFSET, and every
byte outside that field and the trailing check must equal BEFORE. Exit status 0 when so; else the
first difference is printed.
"""
import pathlib
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tools"))
from kvtools import savefmt  # noqa: E402


def main(before_path, after_path, offset, fmt, value):
    before = pathlib.Path(before_path).read_bytes()
    after = pathlib.Path(after_path).read_bytes()
    size = savefmt.GLOBAL_SIZE
    for name, data in (("before", before), ("after", after)):
        if len(data) != size or savefmt.check(data, size) != "good":
            print("%s: not a sealed global record" % name)
            return 1
    (got,) = struct.unpack_from(fmt, after, offset)
    if got != value:
        print("field at %d is %r, expected %r" % (offset, got, value))
        return 1
    end = offset + struct.calcsize(fmt)
    check_at = size - savefmt.CHECK_SIZE
    for i in range(check_at):
        if (i < offset or i >= end) and before[i] != after[i]:
            print("byte %d changed outside the field (%d -> %d)" % (i, before[i], after[i]))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5])))
