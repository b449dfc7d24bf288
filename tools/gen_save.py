"""Seeds of the save-file and INI fuzz targets."""
import pathlib

from kvtools import savefmt


def _write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def generate(out: pathlib.Path):
    seeds = out / "corpus" / "savedata"
    g_default = savefmt.pack_global(savefmt.default_global())
    g_pattern = savefmt.pack_global(savefmt.pattern_global())
    s_default = savefmt.pack_slot(savefmt.default_slot())
    s_pattern = savefmt.pack_slot(savefmt.pattern_slot())
    _write(seeds / "global_default.dat", g_default)
    _write(seeds / "global_pattern.dat", g_pattern)
    _write(seeds / "global_legacy.dat", savefmt.pack_global(savefmt.default_global(), sealed=False))
    _write(seeds / "global_short.dat", g_default[:-1])
    _write(seeds / "global_long.dat", g_pattern + b"tail")
    _write(seeds / "global_zeroed.dat", bytes(savefmt.GLOBAL_SIZE))
    _write(seeds / "slot_default.dat", s_default)
    _write(seeds / "slot_pattern.dat", s_pattern)
    _write(seeds / "slot_legacy.dat", savefmt.pack_slot(savefmt.pattern_slot(), sealed=False))
    _write(seeds / "slot_torn.dat", s_pattern[:2048] + bytes(savefmt.SLOT_SIZE - 2048))

    ini = out / "corpus" / "ini"
    players = [savefmt.default_keymap_player() for _ in range(4)]
    players[1].update({"PADNO": 1, "KEYBOARD": 0, "OK": 46, "PAUSE": 9})
    players[3].update({"PADNO": -1, "KEY_CURSOL": 57})
    _write(ini / "keymap.ini", ("\r\n".join(savefmt.keymap_lines(0, players)) + "\r\n").encode())
    _write(ini / "keymap_lf.ini", ("\n".join(savefmt.keymap_lines(1, players))).encode())
    _write(ini / "netsetting.ini", "[Setting]\r\nPort=10000\r\nUserName=デフォルト\r\n".encode("utf-8"))
    _write(ini / "odd.ini", b"\xef\xbb\xbf; c\n [ A ] x\nk = \"v\" \nk=2\n=\nbare\n[a]\nN=-12ab\n"
                            b"[\n]\nN=4294967296\r\r\n")
