"""The save-file and key-map formats of the game, written from the format tables with `struct`.

Used by the generators (fuzz seeds) and by the tests, which check the game's own files against
this independent description.
"""
import struct
import zlib

STAGES = 208
NO_TIME = 0xFFFF
GLOBAL_SIZE = 4724
SLOT_SIZE = 2600
CHECK_SIZE = 8
CHECK_TAG = b"KVS1"

# (offset, struct format, field name); arrays are whole formats such as "<208i".
GLOBAL_FIELDS = [
    (0, "<i", "bgmVolume"),
    (4, "<i", "seVolume"),
    (8, "<H", "unusedWord"),
    (10, "<B", "upnpEnabled"),
    (11, "<B", "updateCheck"),
    (12, "<B", "friendlyMode"),
    (13, "<7s", "reserved13"),
    (20, "<i", "totalPlayFrames"),
    (24, "<i", "totalDeaths"),
    (28, "<i", "totalContinues"),
    (32, "<208i", "stagePlays"),
    (864, "<208i", "stageClears"),
    (1696, "<208i", "stageHoleFound"),
    (2528, "<208i", "bestTimeSolo"),
    (3360, "<208i", "bestTimeMulti"),
    (4192, "<524s", "reserved4192"),
]

SLOT_FIELDS = [
    (0, "<208s", "cleared"),
    (208, "<208s", "clearedAltGoal"),
    (416, "<208s", "holeFound"),
    (624, "<i", "mapWorld"),
    (628, "<i", "mapColumn"),
    (632, "<i", "mapRow"),
    (636, "<4i", "lives"),
    (652, "<4i", "coins"),
    (668, "<4i", "deaths"),
    (684, "<4i", "continues"),
    (700, "<i", "playFrames"),
    (704, "<208i", "bestTimeSolo"),
    (1536, "<208i", "bestTimeMulti"),
    (2368, "<i", "totalDeaths"),
    (2372, "<B", "noticeShown"),
    (2373, "<219s", "reserved2373"),
]


def _pack(fields, size, record, sealed):
    buf = bytearray(size)
    for offset, fmt, name in fields:
        value = record[name]
        if isinstance(value, (list, tuple)):
            struct.pack_into(fmt, buf, offset, *value)
        else:
            struct.pack_into(fmt, buf, offset, value)
    if sealed:
        buf[size - CHECK_SIZE:size - 4] = CHECK_TAG
        struct.pack_into("<I", buf, size - 4, zlib.crc32(bytes(buf[:size - 4])))
    return bytes(buf)


def _unpack(fields, data):
    record = {}
    for offset, fmt, name in fields:
        values = struct.unpack_from(fmt, data, offset)
        record[name] = list(values) if len(values) > 1 else values[0]
    return record


def pack_global(record, sealed=True):
    return _pack(GLOBAL_FIELDS, GLOBAL_SIZE, record, sealed)


def pack_slot(record, sealed=True):
    return _pack(SLOT_FIELDS, SLOT_SIZE, record, sealed)


def unpack_global(data):
    return _unpack(GLOBAL_FIELDS, data)


def unpack_slot(data):
    return _unpack(SLOT_FIELDS, data)


def check(data, size):
    """'good' (sealed, CRC matches), 'legacy' (no seal, not all zeros) or 'bad'."""
    if len(data) < size:
        return "bad"
    data = data[:size]
    if data[size - CHECK_SIZE:size - 4] == CHECK_TAG:
        (crc,) = struct.unpack_from("<I", data, size - 4)
        return "good" if crc == zlib.crc32(data[:size - 4]) else "bad"
    return "legacy" if any(data) else "bad"


def default_global():
    return {
        "bgmVolume": 80, "seVolume": 80, "unusedWord": 10800, "upnpEnabled": 1, "updateCheck": 1,
        "friendlyMode": 1, "reserved13": bytes(7), "totalPlayFrames": 0, "totalDeaths": 0,
        "totalContinues": 0, "stagePlays": [0] * STAGES, "stageClears": [0] * STAGES,
        "stageHoleFound": [0] * STAGES, "bestTimeSolo": [NO_TIME] * STAGES,
        "bestTimeMulti": [NO_TIME] * STAGES, "reserved4192": bytes(524),
    }


def default_slot():
    return {
        "cleared": bytes(STAGES), "clearedAltGoal": bytes(STAGES), "holeFound": bytes(STAGES),
        "mapWorld": 0, "mapColumn": 0, "mapRow": 0, "lives": [10] * 4, "coins": [0] * 4,
        "deaths": [0] * 4, "continues": [0] * 4, "playFrames": 0, "bestTimeSolo": [NO_TIME] * STAGES,
        "bestTimeMulti": [NO_TIME] * STAGES, "totalDeaths": 0, "noticeShown": 0,
        "reserved2373": bytes(219),
    }


# Records in which every field has its own value; the C++ tests build the same ones.
def pattern_global():
    return {
        "bgmVolume": 55, "seVolume": 35, "unusedWord": 10800, "upnpEnabled": 0, "updateCheck": 1,
        "friendlyMode": 0, "reserved13": bytes(range(1, 8)), "totalPlayFrames": 123456,
        "totalDeaths": 999999, "totalContinues": 12,
        "stagePlays": [i * 3 + 1 for i in range(STAGES)],
        "stageClears": [i * 5 for i in range(STAGES)],
        "stageHoleFound": [i % 2 for i in range(STAGES)],
        "bestTimeSolo": [1000 + i for i in range(STAGES)],
        "bestTimeMulti": [NO_TIME if i % 3 else 2000 + i for i in range(STAGES)],
        "reserved4192": bytes((i * 7) & 0xFF for i in range(524)),
    }


def pattern_slot():
    return {
        "cleared": bytes(i % 2 for i in range(STAGES)),
        "clearedAltGoal": bytes(1 if i % 3 == 0 else 0 for i in range(STAGES)),
        "holeFound": bytes(1 if i % 5 == 0 else 0 for i in range(STAGES)),
        "mapWorld": 3, "mapColumn": 7, "mapRow": 2, "lives": [10, 9, 0, 999],
        "coins": [1, 22, 0, 99], "deaths": [999999, 0, 5, 6], "continues": [1, 2, 3, 4],
        "playFrames": 215999999, "bestTimeSolo": [500 + i for i in range(STAGES)],
        "bestTimeMulti": [NO_TIME if i % 4 else 700 + i for i in range(STAGES)],
        "totalDeaths": 42, "noticeShown": 1,
        "reserved2373": bytes((i * 11) & 0xFF for i in range(219)),
    }


# KeyMap.ini: the line order of the file and the defaults.
KEYMAP_PAD_KEYS = ["OK", "CANCEL", "SPECIAL", "JUMP", "DASH", "CURSOL", "PAUSE"]
KEYMAP_KEY_KEYS = ["KEY_UP", "KEY_DOWN", "KEY_RIGHT", "KEY_LEFT", "KEY_OK", "KEY_CANCEL", "KEY_SPECIAL",
                   "KEY_JUMP", "KEY_DASH", "KEY_CURSOL", "KEY_PAUSE"]
KEYMAP_DEFAULT_PAD = {"OK": 0, "CANCEL": 1, "SPECIAL": 0, "JUMP": 1, "DASH": 2, "CURSOL": 3, "PAUSE": 6}
KEYMAP_DEFAULT_KEYS = {"KEY_UP": 200, "KEY_DOWN": 208, "KEY_RIGHT": 205, "KEY_LEFT": 203, "KEY_OK": 44,
                       "KEY_CANCEL": 45, "KEY_SPECIAL": 44, "KEY_JUMP": 45, "KEY_DASH": 46, "KEY_CURSOL": 47,
                       "KEY_PAUSE": 30}


def keymap_lines(system_keyboard, players):
    """players: 4 dicts with PADNO, KEYBOARD and every pad and key name."""
    lines = ["[SYSTEM]", "KEYBOARD=%d" % system_keyboard]
    for n, player in enumerate(players, 1):
        lines.append("[PLAYER%d]" % n)
        for name in ["PADNO", "KEYBOARD"] + KEYMAP_PAD_KEYS + KEYMAP_KEY_KEYS:
            lines.append("%s=%d" % (name, player[name]))
    return lines


def default_keymap_player():
    player = {"PADNO": 0, "KEYBOARD": 1}
    player.update(KEYMAP_DEFAULT_PAD)
    player.update(KEYMAP_DEFAULT_KEYS)
    return player
