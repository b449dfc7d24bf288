#include "engine/file/Lzss.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/TestSeed.h"
#include "tests/engine/file/FileTestUtil.h"

using kvtest::Bytes;

namespace {

// The format read literally: a real 4 KiB ring, one byte at a time.
bool RingExpand(const Bytes& stream, size_t size, Bytes* out) {
  uint8_t ring[4096] = {};
  unsigned w = 4080;
  size_t i = 0;
  out->clear();
  while (out->size() < size) {
    if (i >= stream.size()) return false;
    unsigned flags = stream[i++];
    for (int bit = 0; bit < 8 && out->size() < size; ++bit, flags >>= 1) {
      if (flags & 1) {
        if (i >= stream.size()) return false;
        const uint8_t c = stream[i++];
        out->push_back(c);
        ring[w] = c;
        w = (w + 1) & 4095;
        continue;
      }
      if (i + 2 > stream.size()) return false;
      const unsigned pos = stream[i] | (stream[i + 1] & 0xF0) << 4, len = (stream[i + 1] & 0x0F) + 3u;
      i += 2;
      for (unsigned k = 0; k < len && out->size() < size; ++k) {
        const uint8_t c = ring[(pos + k) & 4095];
        out->push_back(c);
        ring[w] = c;
        w = (w + 1) & 4095;
      }
    }
  }
  return true;
}

Bytes Expand(const Bytes& stored) {
  const int64_t n = VeskFile::GetDecodeSize(stored.data(), stored.size());
  if (n <= 0) return {};
  Bytes out(static_cast<size_t>(n));
  if (!VeskFile::DecodeLZSS(stored.data(), stored.size(), out.data(), out.size())) return {};
  return out;
}

}  // namespace

TEST(Lzss, KnownVectorsExpand) {
  // overlap: a reference that repeats the byte it has just produced; zero_ring and mixed: references
  // into the unwritten (zero) ring; cut_*: the stated size ends the stream, inside a reference too;
  // text and wrap: the project's encoder, with references across the ring's end.
  for (const char* name : {"overlap", "zero_ring", "mixed", "cut_literal", "cut_reference", "text", "wrap"}) {
    SCOPED_TRACE(name);
    const Bytes stored = kvtest::ReadBytes(kvtest::Fixture(std::string("lzss/") + name + ".lzss"));
    const Bytes expected = kvtest::ReadBytes(kvtest::Fixture(std::string("lzss/") + name + ".out"));
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(VeskFile::GetDecodeSize(stored.data(), stored.size()), int64_t(expected.size()));
    EXPECT_EQ(Expand(stored), expected);
  }
}

TEST(Lzss, BadDataIsRefusedWithoutOverRead) {
  // Each buffer is exactly the file's size, so the asan build catches any read past it.
  for (const char* name : {"truncated", "reference_cut", "size_zero", "size_absurd", "header_only"}) {
    SCOPED_TRACE(name);
    const Bytes stored = kvtest::ReadBytes(kvtest::Fixture(std::string("lzss/bad_") + name + ".lzss"));
    const int64_t stated = VeskFile::GetDecodeSize(stored.data(), stored.size());
    ASSERT_GE(stated, 0);
    const size_t room = stated > 0 && uint64_t(stated) <= VeskFile::LzssMaxExpandedSize(stored.size() - 8)
                            ? size_t(stated)
                            : 64;
    Bytes out(room);
    EXPECT_FALSE(VeskFile::DecodeLZSS(stored.data(), stored.size(), out.data(), out.size()));
  }
}

TEST(Lzss, HeaderChecks) {
  const Bytes notLzss = kvtest::ToBytes("LZSX\x04\0\0\0abcd");
  EXPECT_EQ(VeskFile::GetDecodeSize(notLzss.data(), notLzss.size()), -1);
  const Bytes shortHeader = kvtest::ToBytes("LZSS\x04");
  EXPECT_EQ(VeskFile::GetDecodeSize(shortHeader.data(), shortHeader.size()), -1);
  EXPECT_EQ(VeskFile::GetDecodeSize(nullptr, 0), -1);
  // An output smaller than the stated size is refused, not overrun.
  const Bytes stored = kvtest::ReadBytes(kvtest::Fixture("lzss/overlap.lzss"));
  Bytes small(9);
  EXPECT_FALSE(VeskFile::DecodeLZSS(stored.data(), stored.size(), small.data(), small.size()));
  // The bound is a real one: a stream of 17 bytes makes at most 144 + 144.
  EXPECT_GE(VeskFile::LzssMaxExpandedSize(17), 144u);
}

// Random streams (every flag pattern, reference and distance) against the literal ring reading, and
// every truncation of a stream either expands fully or is refused.
TEST(Lzss, MatchesRingReadingOnRandomStreams) {
  const CTestSeed seed;
  std::mt19937 rng(seed.Value());
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Bytes stream(1 + rng() % 3000);
    for (auto& b : stream) b = static_cast<uint8_t>(rng());
    // Favour literals sometimes, so runs of output build up past 4096 bytes.
    if (round % 3 == 0)
      for (size_t i = 0; i < stream.size(); i += 17) stream[i] |= 0xAA;
    const size_t size = 1 + rng() % 20000;
    Bytes expected;
    const bool ok = RingExpand(stream, size, &expected);
    Bytes out(size);
    ASSERT_EQ(VeskFile::ExpandLzssStream(stream.data(), stream.size(), out.data(), out.size()), ok);
    if (ok) {
      ASSERT_EQ(out, expected);
    }
  }
}

// Streams made of references at short distances (runs and small patterns, the fast path's pattern
// copy) and at distances near the ring's size, checked against the literal ring reading.
TEST(Lzss, ShortAndLongDistancesMatchRingReading) {
  const CTestSeed seed;
  std::mt19937 rng(seed.Value());
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    Bytes stream;
    size_t written = 0;
    while (written < 30000) {
      const size_t flagAt = stream.size();
      stream.push_back(0);
      uint8_t flags = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (written == 0 || rng() % 4 == 0) {
          flags |= static_cast<uint8_t>(1 << bit);
          stream.push_back(static_cast<uint8_t>(rng()));
          ++written;
          continue;
        }
        const unsigned d = rng() % 2 ? 1 + rng() % 20 : 4076 + rng() % 21;  // 4096 reads the oldest byte
        const unsigned pos = (4080 + written - d) & 4095, len = 3 + rng() % 16;
        stream.push_back(static_cast<uint8_t>(pos));
        stream.push_back(static_cast<uint8_t>(((pos >> 8) & 0x0F) << 4 | (len - 3)));
        written += len;
      }
      stream[flagAt] = flags;
    }
    Bytes expected;
    ASSERT_TRUE(RingExpand(stream, written, &expected));
    Bytes out(written);
    ASSERT_TRUE(VeskFile::ExpandLzssStream(stream.data(), stream.size(), out.data(), out.size()));
    ASSERT_EQ(out, expected);
  }
}
