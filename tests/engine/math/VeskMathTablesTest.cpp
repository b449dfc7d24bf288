// The committed angle tables must be, bit for bit, what their recipe makes (tools/gen_math_tables.py writes
// the recipe's output as fixtures at build time).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/math/VeskMathTables.h"

namespace {

// EXPECT_TRUE only records the failure and lets the function go on, so a missing fixture comes
// back as an empty vector. Callers must assert the size before they index it.
std::vector<unsigned char> ReadFixture(const char* name) {
  const std::string path = std::string(KV_GENERATED_DIR) + "/fixtures/math/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << path;
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The index counts 32-bit words, not bytes, and there is no bounds check. Each byte is widened to
// 32 unsigned bits before its shift, because a byte of 0x80 or more shifted by 24 would not fit a
// signed int. Bytes 00 00 80 3F at word 0 give 0x3F800000 on a host of either byte order.
std::uint32_t LittleEndian32(const std::vector<unsigned char>& bytes, size_t i) {
  return static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
}

TEST(VeskMathTables, SineTableMatchesItsRecipe) {
  const std::vector<unsigned char> bytes = ReadFixture("sin_table.bin");
  ASSERT_EQ(bytes.size(), 4u * VeskMath::kSinTableSize);
  int mismatches = 0;
  for (int i = 0; i < VeskMath::kSinTableSize; ++i) {
    // The short circuit counts each mismatch, but only the first five are printed.
    if (LittleEndian32(bytes, i) != VeskMath::kSinTableBits[i] && ++mismatches <= 5) {
      ADD_FAILURE() << "sine entry " << i << ": committed 0x" << std::hex << VeskMath::kSinTableBits[i]
                    << ", recipe 0x" << LittleEndian32(bytes, i);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(VeskMathTables, ArctangentTableMatchesItsRecipe) {
  const std::vector<unsigned char> bytes = ReadFixture("atan_table.bin");
  ASSERT_EQ(bytes.size(), 4u * VeskMath::kAtanTableSize);
  int mismatches = 0;
  for (int k = 0; k < VeskMath::kAtanTableSize; ++k) {
    const auto recipe = static_cast<std::int32_t>(LittleEndian32(bytes, k));
    if (recipe != VeskMath::kAtanTable[k] && ++mismatches <= 5) {
      ADD_FAILURE() << "arctangent entry " << k << ": committed " << VeskMath::kAtanTable[k] << ", recipe "
                    << recipe;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(VeskMathTables, KnownEntries) {
  float sine;
  // The table holds bit patterns, so memcpy turns an entry into a float without breaking the
  // aliasing rules.
  std::memcpy(&sine, &VeskMath::kSinTableBits[0x4000], sizeof sine);
  EXPECT_EQ(sine, 1.0f);
  std::memcpy(&sine, &VeskMath::kSinTableBits[0x8000], sizeof sine);
  EXPECT_EQ(sine, -8.742278e-08f);  // sin of float(pi), not 0
  EXPECT_EQ(VeskMath::kAtanTable[0], 0);
  EXPECT_EQ(VeskMath::kAtanTable[4096], 4836);  // atan(1/2)
  EXPECT_EQ(VeskMath::kAtanTable[8192], 8191);  // not 8192
  // Equal neighbours are allowed; only a decrease fails.
  for (int k = 1; k < VeskMath::kAtanTableSize; ++k) {
    ASSERT_LE(VeskMath::kAtanTable[k - 1], VeskMath::kAtanTable[k]) << k;
  }
}

}  // namespace
