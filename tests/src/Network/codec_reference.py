#!/ usr / bin / python3
"""Prints the reference bytes of the network bodies: for each case its name, its msgpack bytes (old raw form:
use_bin_type=False) and the raw deflate stream of them (level 9, window bits 15, memory level 8), in hex.
The C++ codec test builds the same values and compares."""
import zlib

import msgpack

SYNC = [10, True, 20, True, 0xFFFFFFFF, False, False]
NODE_INFO = [3, b"203.0.113.5", b"2001:db8::1", 40000, 40001, b"192.168.1.2", 10800, 1,
             b"0f8fad5b-d9cb-469f-a165-70867728950e", "\u30ab\u30ca".encode("utf-8"), 1]
CASES = [
    ("sync_node", SYNC),
    ("frame_packet", [300, [[1, b"\x10\x20"]], b"\x01\x02\x03\x04\x05\x06\x07\xf8"]),
    ("join_request", [0x0123456789ABCDEF, 0, 0xDEADBEEF, b"player", NODE_INFO, 0xC0FFEE01, bytes(range(32)),
                      0xFEEDFACECAFEBEEF, 0x8000000000000001]),
    ("welcome", [1234, [[2, -1, True, False, True, b"198.51.100.7", 65535, True, False, 1, b"guest", b"k" * 32,
                         0xFEDCBA9876543210],
                        [3, -40000, False, True, False, b"", 0, False, True, 0, b"x" * 40, b"", 0]], b"host"]),
    ("join_answer", [1, b"\xfe" * 32, 0xFEDCBA9876543210]),
    ("node_key", [5, bytes(range(32, 64)), 0x0123456789ABCDEF]),
    ("join_cookie", [0xFEEDFACECAFEBEEF, 0xFFFFFFFFFFFFFFFF]),
    ("join_wait", [3, 300, 0xFEEDFACECAFEBEEF, 0x0123456789ABCDEF]),
    ("join_goodbye", [0xFEEDFACECAFEBEEF, bytes(range(32))]),
    ("node_list", [100, 3, {1: SYNC, 2: [0, False, 7, True, 128, True, True]}]),
    ("announcement_32", [3, b"y" * 32]),
    ("frame_list", [3, 1, 2, [[1, [[1, b"ab"], [-4, b""]], b""], [2, [], b"t" * 8]]]),
    ("force_close", [2, 0, 1, [[5, [[-5, b"\x92\x03\x07"], [-128, b"z" * 300]], b""]], 6]),
    ("lag_report", [70000, 0xFFFFFFFF]),
    ("stream_missing", [7, [0, 300, 65535, 127, 128]]),
    ("report", [4, [[1, True, 12], [2, False, 0x10000]]]),
    ("node_added", [9, SYNC, 4]),
    ("node_slot_table", [{1: 0, 2: 1, 9: 4}, 0xDEADBEEF]),
]

for name, value in CASES:
    plain = msgpack.packb(value, use_bin_type=False)
    z = zlib.compressobj(9, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
    packed = z.compress(plain) + z.flush()
    print(name, plain.hex(), packed.hex())
