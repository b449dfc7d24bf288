#!/usr/bin/env python3
"""Checks the game's save and key-map files against the format tables (struct, configparser),
and writes files for the game to read.

  SaveFilesCheck.py verify-global FILE    sealed pattern_global record
  SaveFilesCheck.py verify-slot FILE      sealed pattern_slot record
  SaveFilesCheck.py verify-keymap FILE    the key map of KEYMAP_EXPECTED, CR LF, fixed line order
  SaveFilesCheck.py write DIR             globalsave.dat (sealed pattern), save00.dat (unsealed
                                          pattern), save01.dat (sealed default), KeyMap.ini
Exit status 0 when everything matches; the first difference is printed.
"""
import configparser
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tools"))
from kvtools import savefmt  # noqa: E402


def keymap_expected():
    """The key map the C++ test writes: every field differs from the defaults somewhere."""
    players = [savefmt.default_keymap_player() for _ in range(4)]
    players[0].update({"KEY_CURSOL": 57, "KEY_PAUSE": 1})
    players[1].update({"PADNO": 3, "KEYBOARD": 0, "OK": 46, "CANCEL": 45, "SPECIAL": 17, "JUMP": 16,
                       "DASH": 2, "CURSOL": 30, "PAUSE": 40})
    players[2].update({"PADNO": 5, "KEYBOARD": 2, "KEY_UP": 17, "KEY_DOWN": 31, "KEY_LEFT": 30,
                       "KEY_RIGHT": 32})
    players[3].update({"PADNO": 15, "KEYBOARD": 0, "PAUSE": 255})
    return 1, players


def fail(message):
    print(message)
    sys.exit(1)


def compare(kind, got, want):
    for name, value in want.items():
        if got[name] != value:
            fail("%s: field %s is %r, expected %r" % (kind, name, got[name], value))


def verify_record(path, size, unpack, pattern, kind):
    data = pathlib.Path(path).read_bytes()
    if len(data) != size:
        fail("%s: %d bytes, expected %d" % (kind, len(data), size))
    if savefmt.check(data, size) != "good":
        fail("%s: the check at the end does not match" % kind)
    compare(kind, unpack(data), pattern)


def verify_keymap(path):
    raw = pathlib.Path(path).read_bytes()
    if not raw.endswith(b"\r\n") or raw.replace(b"\r\n", b"").find(b"\n") >= 0 or b"\r\n\r\n" in raw:
        fail("KeyMap.ini: every line must end with CR LF, without blank lines")
    system_keyboard, players = keymap_expected()
    want = savefmt.keymap_lines(system_keyboard, players)
    lines = raw.decode("ascii").split("\r\n")[:-1]
    if lines != want:
        for i, (a, b) in enumerate(zip(lines, want)):
            if a != b:
                fail("KeyMap.ini line %d: %r, expected %r" % (i + 1, a, b))
        fail("KeyMap.ini: %d lines, expected %d" % (len(lines), len(want)))
    parser = configparser.ConfigParser()
    parser.optionxform = str
    parser.read_string(raw.decode("ascii"))
    if parser.getint("SYSTEM", "KEYBOARD") != system_keyboard:
        fail("KeyMap.ini: SYSTEM/KEYBOARD")
    for n, player in enumerate(players, 1):
        section = parser["PLAYER%d" % n]
        for name, value in player.items():
            if section.getint(name) != value:
                fail("KeyMap.ini: PLAYER%d/%s is %s, expected %d" % (n, name, section.get(name), value))


def write(folder):
    folder = pathlib.Path(folder)
    (folder / "globalsave.dat").write_bytes(savefmt.pack_global(savefmt.pattern_global()))
    (folder / "save00.dat").write_bytes(savefmt.pack_slot(savefmt.pattern_slot(), sealed=False))
    (folder / "save01.dat").write_bytes(savefmt.pack_slot(savefmt.default_slot()))
    system_keyboard, players = keymap_expected()
    text = "\r\n".join(savefmt.keymap_lines(system_keyboard, players)) + "\r\n"
    (folder / "KeyMap.ini").write_bytes(text.encode("ascii"))


def main():
    command, target = sys.argv[1], sys.argv[2]
    if command == "verify-global":
        verify_record(target, savefmt.GLOBAL_SIZE, savefmt.unpack_global, savefmt.pattern_global(), "global")
    elif command == "verify-slot":
        verify_record(target, savefmt.SLOT_SIZE, savefmt.unpack_slot, savefmt.pattern_slot(), "slot")
    elif command == "verify-keymap":
        verify_keymap(target)
    elif command == "write":
        write(target)
    else:
        fail("unknown command " + command)


if __name__ == "__main__":
    main()
