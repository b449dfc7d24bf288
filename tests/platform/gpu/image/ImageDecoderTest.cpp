#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/gpu/image/ImageDecoder.h"
#include "tests/TestSeed.h"

namespace fs = std::filesystem;
using namespace gpuimage;

namespace {

const fs::path kDir = fs::path(KV_GENERATED_DIR) / "fixtures" / "image";

std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PutBig32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

void PngChunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  PutBig32(out, uint32_t(data.size()));
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  PutBig32(out, uint32_t(crc32(0, out->data() + start, uInt(out->size() - start))));
}

// An 8-bit RGBA PNG that declares width x height; its IDAT holds `rows` rows of zero pixels (each with
// its filter byte), so a header can claim more than the data carries.
std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, uint32_t rows) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBig32(&ihdr, width);
  PutBig32(&ihdr, height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  PngChunk(&png, "IHDR", ihdr);
  const std::vector<uint8_t> raw(size_t(rows) * (size_t(width) * 4 + 1), 0);
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  EXPECT_EQ(compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9), Z_OK);
  packed.resize(packedSize);
  PngChunk(&png, "IDAT", packed);
  PngChunk(&png, "IEND", {});
  return png;
}

uint32_t Argb(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// Every fixture decodes to the pixels its .expect file holds (written by PIL, or from the values the
// file was made from where PIL does not read the variant).
TEST(ImageDecoder, FixturesMatchTheIndependentReader) {
  int checked = 0;
  for (const auto& e : fs::directory_iterator(kDir)) {
    if (e.path().extension() != ".expect") continue;
    fs::path file;
    for (const char* ext : {".png", ".tga", ".dds"})
      if (fs::exists(fs::path(e.path()).replace_extension(ext))) file = fs::path(e.path()).replace_extension(ext);
    ASSERT_FALSE(file.empty()) << e.path();
    SCOPED_TRACE(file.filename().string());
    const auto data = ReadFile(file);
    const auto expect = ReadFile(e.path());
    ASSERT_GE(expect.size(), 8u);
    const uint32_t w = expect[0] | expect[1] << 8 | expect[2] << 16 | uint32_t(expect[3]) << 24;
    const uint32_t h = expect[4] | expect[5] << 8 | expect[6] << 16 | uint32_t(expect[7]) << 24;

    stImageInfo info;
    std::string error;
    ASSERT_TRUE(ReadImageInfo(data.data(), data.size(), &info, &error)) << error;
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    stImage image;
    ASSERT_TRUE(DecodeImage(data.data(), data.size(), &image, &error)) << error;
    ASSERT_EQ(image.argb.size(), size_t(w) * h);
    for (size_t i = 0; i < image.argb.size(); ++i) {
      const uint8_t* p = &expect[8 + i * 4];
      ASSERT_EQ(image.argb[i], Argb(p[0], p[1], p[2], p[3])) << "pixel " << i % w << "," << i / w;
    }
    ++checked;
  }
  EXPECT_GE(checked, 30);
}

TEST(ImageDecoder, BrokenFilesFailCleanly) {
  int checked = 0;
  for (const auto& e : fs::directory_iterator(kDir / "broken")) {
    SCOPED_TRACE(e.path().filename().string());
    const auto data = ReadFile(e.path());
    stImage image;
    std::string error;
    EXPECT_FALSE(DecodeImage(data.data(), data.size(), &image, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(image.argb.empty());
    ++checked;
  }
  EXPECT_GE(checked, 10);
  std::string error;
  stImage image;
  EXPECT_FALSE(DecodeImage(nullptr, 0, &image, &error));
}

// A PNG or TGA texture is checked at load and decoded when first drawn: for a TGA the check refuses
// exactly what decoding refuses, with the same reason.
TEST(ImageDecoder, TgaCheckRefusesWhatDecodingRefuses) {
  int good = 0, bad = 0;
  for (const fs::path& dir : {kDir, kDir / "broken"}) {
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() != ".tga") continue;
      SCOPED_TRACE(e.path().filename().string());
      const auto data = ReadFile(e.path());
      ASSERT_TRUE(IsDeferrableImage(data.data(), data.size()));
      stImage image;
      std::string decodeError, checkError;
      const bool decodes = DecodeImage(data.data(), data.size(), &image, &decodeError);
      EXPECT_EQ(CheckDeferredImage(data.data(), data.size(), &checkError), decodes);
      EXPECT_EQ(checkError, decodeError);
      ++(decodes ? good : bad);
    }
  }
  EXPECT_GE(good, 5);
  EXPECT_GE(bad, 5);
  const uint8_t dds[] = {'D', 'D', 'S', ' ', 124, 0, 0, 0};
  EXPECT_FALSE(IsDeferrableImage(dds, sizeof dds)) << "LAG entries' DDS images are decoded at once";
}

// Sizes are checked before pixel memory is taken: sides up to the largest texture the device makes, and
// no more rows than the file's bytes can inflate to. A failure carries libpng's own reason.
TEST(ImageDecoder, PngSizesAreCappedBeforeAllocatingAndFailuresSayWhy) {
  const struct {
    const char* name;
    std::vector<uint8_t> data;
    const char* error;  // empty: decodes
  } rows[] = {
      {"a few bytes declaring 16384 x 16384", MakePng(16384, 16384, 1), "exceeds user limit"},
      {"a few bytes declaring 4096 x 4096", MakePng(4096, 4096, 1), "cannot hold a 4096 x 4096 image"},
      {"one column too wide", MakePng(kMaxImageSide + 1, 1, 1), "width exceeds user limit"},
      {"one row too tall", MakePng(1, kMaxImageSide + 1, kMaxImageSide + 1), "height exceeds user limit"},
      {"as wide as the largest texture", MakePng(kMaxImageSide, 2, 2), ""},
      {"rows missing from a full-size header", MakePng(64, 64, 8), "Not enough image data"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    stImage image;
    std::string error;
    const bool ok = DecodeImage(r.data.data(), r.data.size(), &image, &error);
    if (std::string(r.error).empty()) {
      ASSERT_TRUE(ok) << error;
      EXPECT_EQ(image.argb.size(), size_t(image.info.width) * image.info.height);
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(r.error), std::string::npos) << error;
    EXPECT_EQ(error.find("out of memory"), std::string::npos) << error;
  }
  // The broken fixtures say what broke, never "out of memory".
  for (const char* name : {"png_truncated.png", "png_bad_idat.png", "png_huge.png"}) {
    const auto data = ReadFile(kDir / "broken" / name);
    stImage image;
    std::string error;
    EXPECT_FALSE(DecodeImage(data.data(), data.size(), &image, &error));
    EXPECT_EQ(error.find("out of memory"), std::string::npos) << name << ": " << error;
  }
}

TEST(ImageDecoder, ColourKeyMakesTransparentBlack) {
  stImage image;
  image.argb = {0xFFFF00FF, 0xFF00FF00, 0xFFFF00FF};
  ApplyColourKey(&image, 0xFFFF00FF);
  EXPECT_EQ(image.argb, (PixelBuffer{0, 0xFF00FF00, 0}));
  ApplyColourKey(&image, 0);  // no key: nothing changes, black stays black
  EXPECT_EQ(image.argb, (PixelBuffer{0, 0xFF00FF00, 0}));
}

TEST(Resample, EqualSizesCopy) {
  const PixelBuffer src = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ResampleArea(src.data(), 3, 2, 3, 2), src);
  // Nothing to average from: every destination pixel is transparent black.
  EXPECT_EQ(ResampleArea(src.data(), 0, 2, 2, 2), (PixelBuffer{0, 0, 0, 0}));
}

TEST(Resample, AveragesByCoverage) {
  // 3 -> 2: each destination pixel covers 1.5 source pixels: (2a + b) / 3 and (b + 2c) / 3.
  const std::vector<uint32_t> src = {0xFF000000, 0xFF000030, 0xFF000090};
  const auto out = ResampleArea(src.data(), 3, 1, 2, 1);
  EXPECT_EQ(out[0], 0xFF000010u);
  EXPECT_EQ(out[1], 0xFF000070u);
  // 2x2 -> 1x1: the plain mean of every channel, rounded.
  const std::vector<uint32_t> quad = {0x00000000, 0x01010101, 0x02020202, 0xFFFFFFFF};
  EXPECT_EQ(ResampleArea(quad.data(), 2, 2, 1, 1)[0], 0x41414141u);
}

// Against the area rule written in two dimensions at once: each destination pixel is the rounded mean of
// the source pixels it covers, weighted by the overlap area. Shrinking and growing, by whole and odd
// factors, each side on its own.
TEST(Resample, MatchesTheAreaRuleInTwoDimensions) {
  const CTestSeed seed;
  std::mt19937 random(seed.Value());
  const struct {
    uint32_t sw, sh, dw, dh;
  } cases[] = {{7, 5, 16, 8}, {16, 8, 7, 5}, {9, 23, 4, 4}, {3, 3, 32, 64}, {33, 17, 32, 32}, {5, 40, 8, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" +
                 std::to_string(c.dh));
    std::vector<uint32_t> src(size_t(c.sw) * c.sh);
    for (uint32_t& p : src) p = uint32_t(random());
    const PixelBuffer out = ResampleArea(src.data(), c.sw, c.sh, c.dw, c.dh);
    ASSERT_EQ(out.size(), size_t(c.dw) * c.dh);
    auto overlap = [](uint64_t i, uint64_t d, uint64_t x, uint64_t s) {  // of [i*d, i*d+d) and [x*s, x*s+s)
      const uint64_t lo = std::max(i * d, x * s), hi = std::min(i * d + d, x * s + s);
      return hi > lo ? hi - lo : 0;
    };
    const uint64_t norm = uint64_t(c.sw) * c.sh;
    for (uint32_t y = 0; y < c.dh; ++y)
      for (uint32_t x = 0; x < c.dw; ++x) {
        uint64_t sum[4] = {0, 0, 0, 0};
        for (uint32_t j = 0; j < c.sh; ++j)
          for (uint32_t i = 0; i < c.sw; ++i) {
            const uint64_t w = overlap(i, c.dw, x, c.sw) * overlap(j, c.dh, y, c.sh);
            for (int ch = 0; ch < 4; ++ch) sum[ch] += w * ((src[size_t(j) * c.sw + i] >> (8 * ch)) & 0xFF);
          }
        uint32_t expected = 0;
        for (int ch = 0; ch < 4; ++ch) expected |= uint32_t((sum[ch] + norm / 2) / norm) << (8 * ch);
        ASSERT_EQ(out[size_t(y) * c.dw + x], expected) << x << ", " << y;
      }
  }
}

TEST(Resample, UpscaleKeepsEdgesAndBlendsBoundaries) {
  // 300 x 200 over 512 x 256: the last texel lies wholly inside the last source pixel.
  std::vector<uint32_t> src(300 * 200, 0xFF000000);
  src.back() = 0xFFFFFFFF;
  src[0] = 0xFF123456;
  const auto out = ResampleArea(src.data(), 300, 200, 512, 256);
  EXPECT_EQ(out.back(), 0xFFFFFFFFu);
  EXPECT_EQ(out.front(), 0xFF123456u);
  // 1 -> 3 with two source pixels: the middle destination straddles both halves equally.
  const std::vector<uint32_t> two = {0xFF000000, 0xFF0000FE};
  const auto o3 = ResampleArea(two.data(), 2, 1, 3, 1);
  EXPECT_EQ(o3, (PixelBuffer{0xFF000000, 0xFF00007F, 0xFF0000FE}));
}

}  // namespace
