#!/usr/bin/python3
"""The 16-bit-angle sine table and the arctangent table, made by their recipe.

The engine carries these tables as committed constant data (engine/math/VeskMathTables.cpp) so that every
machine in a lock-step game reads the same bits. This module remakes them:

  generate(out)              writes out/fixtures/math/sin_table.bin (65,536 little-endian float32) and
                             out/fixtures/math/atan_table.bin (8,193 little-endian int32); a test compares them
                             with the committed data bit for bit.
  gen_math_tables.py --emit-cpp FILE
                             writes the committed C++ data file.

Only the standard library is used: Python floats are IEEE doubles and struct's '<f' rounds a double to the
nearest float32, which is exactly the rounding the recipe asks for.
"""
import argparse
import math
import pathlib
import struct

SIN_COUNT = 0x10000
ATAN_COUNT = 8193  # k = 0 .. 8192, for tangents k / 8192


def to_f32(x):
    """Rounds a double to the nearest float32 and returns it as a double."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def sin_table():
    """Entry i: sin of (i * float32(2 pi / 65536)) rounded to float32, taken in double, rounded to float32."""
    step = to_f32(2.0 * math.pi / SIN_COUNT)
    return [to_f32(math.sin(to_f32(i * step))) for i in range(SIN_COUNT)]


def atan_table():
    """Entry k: trunc(float32(atan(k / 8192)) * float32(32768 / pi)), the product taken in double."""
    scale = to_f32(32768.0 / math.pi)
    return [math.trunc(to_f32(math.atan(k / 8192.0)) * scale) for k in range(ATAN_COUNT)]


def check(sines, atans):
    assert sines[0x4000] == 1.0
    assert to_f32(sines[0x8000]) == to_f32(-8.742278e-08)
    assert atans[0] == 0 and atans[8192] == 8191


def generate(out):
    sines, atans = sin_table(), atan_table()
    check(sines, atans)
    folder = pathlib.Path(out) / "fixtures" / "math"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "sin_table.bin").write_bytes(struct.pack("<%df" % len(sines), *sines))
    (folder / "atan_table.bin").write_bytes(struct.pack("<%di" % len(atans), *atans))


def _rows(values, per_line, fmt):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + " ".join(fmt(v) + "," for v in values[i:i + per_line]))
    return "\n".join(lines)


def emit_cpp(path):
    sines, atans = sin_table(), atan_table()
    check(sines, atans)
    text = (
        "// Made by tools/gen_math_tables.py --emit-cpp; do not edit. Lock-step play needs these exact bits on\n"
        "// every machine, so they are constant data rather than computed at start-up.\n"
        '#include "engine/math/VeskMathTables.h"\n'
        "\n"
        "namespace VeskMath {\n"
        "\n"
        "// Sine of i * 2pi / 65536 as float32 bit patterns.\n"
        "alignas(64) const std::uint32_t kSinTableBits[kSinTableSize] = {\n"
        + _rows([f32_bits(v) for v in sines], 8, lambda v: "0x%08X" % v) + "\n"
        "};\n"
        "\n"
        "// The 16-bit angle whose tangent is k / 8192.\n"
        "alignas(64) const std::int32_t kAtanTable[kAtanTableSize] = {\n"
        + _rows(atans, 12, str) + "\n"
        "};\n"
        "\n"
        "}  // namespace VeskMath\n"
    )
    pathlib.Path(path).write_text(text, encoding="ascii")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--emit-cpp", metavar="FILE", help="write the committed C++ data file")
    ap.add_argument("--out", metavar="DIR", help="write the fixtures below DIR, as generate() does")
    args = ap.parse_args()
    if not args.emit_cpp and not args.out:
        ap.error("give --emit-cpp FILE and/or --out DIR")
    if args.emit_cpp:
        emit_cpp(args.emit_cpp)
    if args.out:
        generate(args.out)


if __name__ == "__main__":
    main()
