#!/usr/bin/env python3
"""Checks slot files the save-slot screen wrote, with the format tables of the save files.

  SlotFilesCheck.py default FILE         a sealed slot record holding the defaults of a new slot
  SlotFilesCheck.py same FILE OTHER      two sealed slot records with every field equal
Exit status 0 when everything matches; the first difference is printed.
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tools"))
from kvtools import savefmt  # noqa: E402


def fail(message):
    print(message)
    sys.exit(1)


def read_slot(path):
    data = pathlib.Path(path).read_bytes()
    if len(data) != savefmt.SLOT_SIZE:
        fail("%s: %d bytes, expected %d" % (path, len(data), savefmt.SLOT_SIZE))
    if savefmt.check(data, savefmt.SLOT_SIZE) != "good":
        fail("%s: the check at the end does not match" % path)
    return savefmt.unpack_slot(data)


def compare(path, got, want):
    for name, value in want.items():
        if got[name] != value:
            fail("%s: field %s is %r, expected %r" % (path, name, got[name], value))


def main(argv):
    if len(argv) == 3 and argv[1] == "default":
        compare(argv[2], read_slot(argv[2]), savefmt.default_slot())
    elif len(argv) == 4 and argv[1] == "same":
        compare(argv[2], read_slot(argv[2]), read_slot(argv[3]))
    else:
        fail(__doc__)


if __name__ == "__main__":
    main(sys.argv)
