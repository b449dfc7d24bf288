#!/usr/bin/env python3
"""Checks slot files the save-slot screen wrote, with the format tables of the save files.

  SlotFilesCheck.py default FILE         a sealed slot record holding the defaults of a new slot
  SlotFilesCheck.py same FILE OTHER      two sealed slot records with every field equal
  SlotFilesCheck.py cleared SLOT GLOBAL INDEX...
                                         after one clear of each stage INDEX by one player: the slot marks
                                         them cleared with a best solo time and no other stage; the global
                                         record counts one play and one clear of each with the same time
  SlotFilesCheck.py fields FILE NAME=VALUE...
                                         a sealed slot or global record (told by its size) whose fields hold
                                         the values; NAME is a field, or field.INDEX for an array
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


def read_global(path):
    data = pathlib.Path(path).read_bytes()
    if len(data) != savefmt.GLOBAL_SIZE or savefmt.check(data, savefmt.GLOBAL_SIZE) != "good":
        fail("%s: not a sealed global record of %d bytes" % (path, savefmt.GLOBAL_SIZE))
    return savefmt.unpack_global(data)


def check_cleared(slot_path, global_path, stages):
    slot = read_slot(slot_path)
    glob = read_global(global_path)
    for i in range(savefmt.STAGES):
        want = 1 if i in stages else 0
        if slot["cleared"][i] != want:
            fail("%s: cleared[%d] is %d, expected %d" % (slot_path, i, slot["cleared"][i], want))
        if glob["stageClears"][i] != want:
            fail("%s: stageClears[%d] is %d, expected %d" % (global_path, i, glob["stageClears"][i], want))
        if slot["clearedAltGoal"][i] != 0:
            fail("%s: clearedAltGoal[%d] is set" % (slot_path, i))
    for i in stages:
        best = slot["bestTimeSolo"][i]
        if not 0 < best < savefmt.NO_TIME:
            fail("%s: bestTimeSolo[%d] is %d, expected a time" % (slot_path, i, best))
        if glob["bestTimeSolo"][i] != best:
            fail("%s: bestTimeSolo[%d] is %d, the slot's %d" % (global_path, i, glob["bestTimeSolo"][i], best))
        if slot["bestTimeMulti"][i] != savefmt.NO_TIME:
            fail("%s: bestTimeMulti[%d] is %d after a solo clear" % (slot_path, i, slot["bestTimeMulti"][i]))
        if glob["stagePlays"][i] != 1:
            fail("%s: stagePlays[%d] is %d, expected 1" % (global_path, i, glob["stagePlays"][i]))


def check_fields(path, pairs):
    data = pathlib.Path(path).read_bytes()
    if len(data) == savefmt.SLOT_SIZE:
        record = read_slot(path)
    else:
        record = read_global(path)
    for pair in pairs:
        name, _, want = pair.partition("=")
        field, _, index = name.partition(".")
        if field not in record:
            fail("%s: no field %s" % (path, field))
        got = record[field][int(index)] if index else record[field]
        if got != int(want):
            fail("%s: %s is %r, expected %s" % (path, name, got, want))


def main(argv):
    if len(argv) == 3 and argv[1] == "default":
        compare(argv[2], read_slot(argv[2]), savefmt.default_slot())
    elif len(argv) == 4 and argv[1] == "same":
        compare(argv[2], read_slot(argv[2]), read_slot(argv[3]))
    elif len(argv) >= 4 and argv[1] == "fields":
        check_fields(argv[2], argv[3:])
    elif len(argv) >= 5 and argv[1] == "cleared":
        check_cleared(argv[2], argv[3], {int(a) for a in argv[4:]})
    else:
        fail(__doc__)


if __name__ == "__main__":
    main(sys.argv)
