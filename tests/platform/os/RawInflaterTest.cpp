// The archive reader's inflater, fed and drained in pieces of every size: the same bytes come out whatever
// the pieces, a damaged stream is told apart from a short one, and the CRC continues across pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/NetDeflate.h"
#include "platform/os/CRawInflater.h"
#include "platform/os/Crc32.h"

namespace {

std::string Sample() {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += static_cast<char>("abcab\x01\xff"[i % 7] + (i / 1000));
  return s;
}

struct stResult {
  std::string out;
  CRawInflater::eStep last = CRawInflater::kNeedInput;
};

// Feeds `packed` `inPiece` bytes at a time, draining into at most `room` bytes a step.
stResult Inflate(const std::string& packed, size_t inPiece, size_t room) {
  CRawInflater inflater;
  stResult r;
  if (!inflater.Ready()) return r;
  size_t at = 0;
  std::vector<uint8_t> out(room);
  for (int guard = 0; guard < 10000000; ++guard) {
    if (inflater.InputLeft() == 0 && r.last != CRawInflater::kMore) {
      if (at == packed.size()) break;
      size_t n = std::min(inPiece, packed.size() - at);
      inflater.SetInput(reinterpret_cast<const uint8_t*>(packed.data()) + at, n);
      at += n;
    }
    size_t got = 0;
    r.last = inflater.Step(out.data(), room, &got);
    r.out.append(reinterpret_cast<const char*>(out.data()), got);
    if (r.last == CRawInflater::kEnd || r.last == CRawInflater::kDamaged) break;
  }
  return r;
}

}  // namespace

TEST(RawInflater, TheSameBytesComeOutWhateverThePieces) {
  const std::string data = Sample();
  const std::string packed = NetDeflate::Compress(data.data(), data.size());
  struct Case {
    size_t in, room;
  } cases[] = {{1 << 20, 1 << 20}, {1, 1 << 16}, {1 << 16, 1}, {7, 3}, {packed.size() - 1, 4096}};
  for (const Case& c : cases) {
    stResult r = Inflate(packed, c.in, c.room);
    EXPECT_EQ(r.last, CRawInflater::kEnd) << c.in << " " << c.room;
    EXPECT_TRUE(r.out == data) << c.in << " " << c.room;
  }
}

TEST(RawInflater, ADamagedStreamIsToldApartFromAShortOne) {
  const std::string data = Sample();
  const std::string packed = NetDeflate::Compress(data.data(), data.size());
  stResult cut = Inflate(packed.substr(0, packed.size() / 2), 4096, 4096);
  EXPECT_EQ(cut.last, CRawInflater::kNeedInput);
  EXPECT_LT(cut.out.size(), data.size());
  std::string bad = "\xff\xff\xff\xff" + packed;  // a block type that does not exist
  EXPECT_EQ(Inflate(bad, 4096, 4096).last, CRawInflater::kDamaged);
}

TEST(RawInflater, TheCrcContinuesAcrossPieces) {
  const std::string data = Sample();
  for (size_t piece : {size_t{1}, size_t{5}, size_t{4096}, data.size()}) {
    uint32_t crc = 0;
    for (size_t at = 0; at < data.size(); at += piece)
      crc = Crc32Continue(crc, data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(crc, Crc32(data.data(), data.size())) << piece;
  }
  EXPECT_EQ(Crc32Continue(0, "123456789", 9), 0xCBF43926u);
}
