#pragma once
// The angle tables as committed constant data (VeskMathTables.cpp, made by tools/gen_math_tables.py).
// Read them through VeskMath::Sin, Cos and Atan2; they are exposed for the test that remakes them.
#include <cstdint>

namespace VeskMath {

constexpr int kSinTableSize = 0x10000;  // one entry per 16-bit angle
constexpr int kAtanTableSize = 8193;    // tangents k / 8192 for k = 0 .. 8192

// Float32 bit patterns of sin(i * 2pi / 65536); kept as bits so the data says exactly what is meant.
extern const std::uint32_t kSinTableBits[kSinTableSize];
// The 16-bit angle whose tangent is k / 8192 (entry 8192 holds 8191).
extern const std::int32_t kAtanTable[kAtanTableSize];

}  // namespace VeskMath
