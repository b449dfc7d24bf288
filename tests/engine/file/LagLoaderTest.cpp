#include "engine/file/CLagLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/file/VeskFile.h"
#include "tests/engine/file/FileTestUtil.h"

using kvtest::Bytes;

namespace {

const char* const kKindNames[8] = {"kind0", "Kind1", "KIND2", "kind3", "kind4", "KIND5", "kind6", "Kind7"};
const char kCantLoad[] = "Can't Load LAG File";

Bytes Image(CLagLoader& lag) {
  const uint8_t* image = lag.GetImage();
  return image ? Bytes(image, image + lag.GetImageSize()) : Bytes();
}

}  // namespace

// Every pixel kind against the DDS image the reference conversion (tools/kvtools/lag.py) expects:
// 4-bit channels x 17, 16-bit x 255 / 65535, floats clamped (NaN and -inf as 0, inf as 1) and truncated.
TEST(LagLoader, EveryKindConvertsToTheExpectedImage) {
  const Bytes archive = kvtest::ReadBytes(kvtest::Fixture("lag/kinds.lag"));
  for (int kind = 0; kind < 8; ++kind) {
    const std::string lower = [&] {
      std::string s = kKindNames[kind];
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    }();
    SCOPED_TRACE(lower);
    CLagLoader lag;
    ASSERT_EQ(lag.LoadFromMemory(archive.data(), archive.size(), lower.c_str()), nullptr);
    EXPECT_EQ(Image(lag), kvtest::ReadBytes(kvtest::Fixture("lag/kinds/" + lower + ".dds")));
    uint32_t w = 0, h = 0;
    lag.GetSize(&w, &h);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
  }
}

TEST(LagLoader, PackedTwoByTwoBecomesA144ByteImage) {
  const Bytes archive = kvtest::ReadBytes(kvtest::Fixture("lag/kinds.lag"));
  CLagLoader lag;
  ASSERT_EQ(lag.LoadFromMemory(archive.data(), archive.size(), "kind5"), nullptr);  // stored as "KIND5"
  EXPECT_EQ(lag.GetImageSize(), 144u);
  const uint8_t* image = nullptr;
  uint32_t pitch = 0;
  lag.GetData(&image, &pitch);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(pitch, 8u);
  EXPECT_EQ(std::memcmp(image, "DDS ", 4), 0);
  uint32_t flags;
  std::memcpy(&flags, image + 8, 4);
  EXPECT_EQ(flags, 0x1007u);
  lag.Free();
  EXPECT_EQ(lag.GetImage(), nullptr);
}

TEST(LagLoader, Kind0WordOfTopAndBottomBits) {
  CLagLoader lag;
  const uint8_t word[2] = {0x0F, 0xF0};  // 0xF00F little-endian
  uint8_t out[4] = {};
  lag.ConvertPixels(1, 1, 0, word, 1, out);
  EXPECT_EQ(out[0], 255);  // blue
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 255);  // alpha
}

// Conversions between every pair of depths, on values where truncation and scaling show.
TEST(LagLoader, ConvertPixelsBetweenKinds) {
  CLagLoader lag;
  const uint8_t bytes[4] = {255, 128, 1, 0};
  uint8_t k0[2];
  lag.ConvertPixels(1, 1, 1, bytes, 0, k0);  // 8 -> 4 bits: v * 15 / 255
  EXPECT_EQ(k0[0] | k0[1] << 8, 0xF700);
  uint16_t k2[4];
  lag.ConvertPixels(1, 1, 5, bytes, 2, k2);  // 8 -> 16 bits: x 257 (kind 5 converts as 1)
  EXPECT_EQ(k2[0], 65535);
  EXPECT_EQ(k2[1], 128 * 257);
  float k3[4];
  lag.ConvertPixels(1, 1, 1, bytes, 3, k3);  // 8 bits -> float: / 255
  EXPECT_FLOAT_EQ(k3[1], 128.0f / 255.0f);
  const float floats[4] = {NAN, 2.0f, -0.5f, 0.5f};
  lag.ConvertPixels(1, 1, 3, floats, 2, k2);  // float -> 16 bits, clamped
  EXPECT_EQ(k2[0], 0);
  EXPECT_EQ(k2[1], 65535);
  EXPECT_EQ(k2[2], 0);
  EXPECT_EQ(k2[3], 32767);
  const uint16_t wide[4] = {65535, 4369, 4368, 0};
  lag.ConvertPixels(1, 1, 2, wide, 0, k0);  // 16 -> 4 bits: v * 15 / 65535
  EXPECT_EQ(k0[0] | k0[1] << 8, 0xF100);
  const uint8_t word[2] = {0x21, 0x43};  // 0x4321
  lag.ConvertPixels(1, 1, 4, word, 2, k2);  // 4 -> 16 bits: x 4369
  EXPECT_EQ(k2[0], 4 * 4369);
  EXPECT_EQ(k2[3], 1 * 4369);
  lag.ConvertPixels(1, 1, 0, word, 3, k3);  // 4 bits -> float: / 15
  EXPECT_FLOAT_EQ(k3[1], 3.0f / 15.0f);
  // Equal kinds copy bit for bit, NaN included; unknown kinds convert nothing.
  float copy[4] = {};
  lag.ConvertPixels(1, 1, 3, floats, 7, copy);
  EXPECT_TRUE(std::isnan(copy[0]));
  uint8_t untouched[4] = {9, 9, 9, 9};
  lag.ConvertPixels(1, 1, 8, bytes, 1, untouched);
  EXPECT_EQ(untouched[0], 9);
}

TEST(LagLoader, PixelBytesAndLimits) {
  CLagLoader lag;
  EXPECT_EQ(lag.GetPixelBytes(3, 5, 0), 30u);
  EXPECT_EQ(lag.GetPixelBytes(3, 5, 5), 60u);
  EXPECT_EQ(lag.GetPixelBytes(3, 5, 6), 120u);
  EXPECT_EQ(lag.GetPixelBytes(3, 5, 3), 240u);
  EXPECT_EQ(lag.GetPixelBytes(3, 5, 8), 0u);
  EXPECT_EQ(lag.GetPixelBytes(70000, 1, 1), 0u);        // the DDS header keeps 16 bits per side
  EXPECT_EQ(lag.GetPixelBytes(8193, 8192, 1), 0u);      // beyond the pixel limit
  EXPECT_EQ(lag.GetPixelBytes(0xFFFFFFFF, 0xFFFFFFFF, 3), 0u);
  EXPECT_EQ(lag.GetPixelBytes(8192, 8192, 3), 8192u * 8192u * 16u);
  EXPECT_FALSE(lag.IsCompressed(3));
  EXPECT_TRUE(lag.IsCompressed(4));
  EXPECT_TRUE(lag.IsCompressed(7));
  EXPECT_FALSE(lag.IsCompressed(8));
}

// Names of 16 bytes without terminator, case, magic in small letters, and every broken archive: each
// gives the error text promptly (a size that would step backwards ends the scan).
TEST(LagLoader, NamesAndBrokenArchives) {
  struct stCase {
    const char* file;
    const char* entry;
    bool loads;
  } cases[] = {
      {"name16.lag", "sixteen_chars_ab", true},   {"name16.lag", "SIXTEEN_CHARS_AB", true},
      {"name16.lag", "sixteen_chars_abc", false}, {"name16.lag", "sixteen_chars_a", false},
      {"name16.lag", "target", true},             {"lower_magic.lag", "target", true},
      {"skip_wrap.lag", "target", false},         {"skip_past_end.lag", "target", false},
      {"cut_header.lag", "target", false},        {"bad_magic.lag", "target", false},
      {"too_wide.lag", "target", false},          {"too_many.lag", "target", false},
      {"raw_short.lag", "target", false},         {"raw_data_cut.lag", "target", false},
      {"packed_cut.lag", "target", false},        {"packed_size_lie.lag", "target", false},
      {"bad_kind.lag", "target", false},          {"kinds.lag", "missing", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + c.entry);
    const Bytes archive = kvtest::ReadBytes(kvtest::Fixture(std::string("lag/") + c.file));
    ASSERT_FALSE(archive.empty());
    CLagLoader lag;
    const auto start = std::chrono::steady_clock::now();
    const char* error = lag.LoadFromMemory(archive.data(), archive.size(), c.entry);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    if (c.loads) {
      EXPECT_EQ(error, nullptr);
      EXPECT_EQ(lag.GetImageSize(), 144u);
    } else {
      ASSERT_NE(error, nullptr);
      EXPECT_STREQ(error, kCantLoad);
      EXPECT_EQ(lag.GetImage(), nullptr);
    }
  }
}

// Through the file system, loose and inside a PACK archive (read as stored).
TEST(LagLoader, LoadsThroughTheSearchOrder) {
  const Bytes expected = kvtest::ReadBytes(kvtest::Fixture("lag/kinds/kind5.dds"));
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "loose");
    ASSERT_TRUE(VeskFile::Initialize(kvtest::Sample().c_str()));
    VeskFile::SetPackFile(0, packed ? "no-such-folder" : "data", packed ? "data.bin" : "");
    CLagLoader lag;
    EXPECT_EQ(lag.Load("img/lag/sample.lag", "kind5"), nullptr);
    EXPECT_EQ(Image(lag), expected);
    EXPECT_EQ(lag.Load("IMG\\LAG\\SAMPLE.LAG", "KIND0"), nullptr);
    EXPECT_STREQ(lag.Load("img/lag/missing.lag", "kind0"), kCantLoad);

    uint32_t w = 0, h = 0, kind = 99;
    EXPECT_EQ(lag.ReadEntry("img/lag/sample.lag", "kind5", &w, &h, nullptr, &kind), 16u);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(kind, 5u);
    uint8_t pixels[16] = {};
    EXPECT_EQ(lag.ReadEntry("img/lag/sample.lag", "kind5", &w, &h, pixels, &kind), 16u);
    EXPECT_EQ(pixels[4], 0x10);  // the expanded raw bytes of kind 1
    EXPECT_EQ(lag.ReadEntry("img/lag/sample.lag", "nothing", &w, &h, nullptr, &kind), 0u);
    VeskFile::Finalize();
  }
}

TEST(LagLoader, DitherTables) {
  CLagLoader lag;
  EXPECT_EQ(lag.Dither5(255, 0, 0), 248u);
  EXPECT_EQ(lag.Dither5(255, 1, 0), 252u);
  EXPECT_EQ(lag.Dither5(255, 0, 3), 255u);
  EXPECT_EQ(lag.Dither5(0, 5, 6), 5u);  // x and y taken modulo 4: D5[2][1]
  EXPECT_EQ(lag.Dither4(255, 0, 1), 253u);
  EXPECT_EQ(lag.Dither4(255, 3, 0), 251u);
  EXPECT_EQ(lag.Dither4(16, 0, 0), 15u);
}

TEST(LagLoader, CopyToSurfaces) {
  const Bytes archive = kvtest::ReadBytes(kvtest::Fixture("lag/name16.lag"));
  CLagLoader lag;
  ASSERT_EQ(lag.LoadFromMemory(archive.data(), archive.size(), "target"), nullptr);  // 2 x 2 opaque red
  uint32_t argb[4] = {};
  ASSERT_TRUE(lag.CopyToSurface(argb, 8, 21));  // A8R8G8B8
  EXPECT_EQ(argb[3], 0xFFFF0000u);
  uint16_t px[4] = {};
  ASSERT_TRUE(lag.CopyToSurface(px, 4, 23));  // R5G6B5: red 255 dithered at (0,0) -> 248 >> 3
  EXPECT_EQ(px[0], 31u << 11);
  ASSERT_TRUE(lag.CopyToSurface(px, 4, 25));  // A1R5G5B5
  EXPECT_EQ(px[0], 0x8000u | 31u << 10);
  ASSERT_TRUE(lag.CopyToSurface(px, 4, 26));  // A4R4G4B4: (255 * 242 >> 8) + 0 = 241 -> 15
  EXPECT_EQ(px[0], 0xFF00u);
  EXPECT_FALSE(lag.CopyToSurface(px, 4, 50));  // not a 16- or 32-bit RGB format
  // Rectangles must lie inside the image.
  EXPECT_TRUE(lag.CopyRectToSurface(0, 0, 1, 1, 1, 1, argb, 8, 22));
  EXPECT_FALSE(lag.CopyRectToSurface(0, 0, 1, 1, 2, 1, argb, 8, 22));
  EXPECT_FALSE(lag.CopyRectToSurface(0, 0, 0xFFFFFFFF, 0, 2, 1, argb, 8, 22));
}
