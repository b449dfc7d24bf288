// LZSS data from arbitrary bytes: the expander must refuse what is broken, never read or write out of
// bounds, and agree byte for byte with a literal reading of the format (a real 4 KiB ring).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/file/Lzss.h"

namespace {

bool RingExpand(const uint8_t* in, size_t n, size_t size, std::vector<uint8_t>* out) {
  uint8_t ring[4096] = {};
  unsigned w = 4080;
  size_t i = 0;
  out->clear();
  while (out->size() < size) {
    if (i >= n) return false;
    unsigned flags = in[i++];
    for (int bit = 0; bit < 8 && out->size() < size; ++bit, flags >>= 1) {
      if (flags & 1) {
        if (i >= n) return false;
        out->push_back(in[i]);
        ring[w] = in[i++];
        w = (w + 1) & 4095;
        continue;
      }
      if (i + 2 > n) return false;
      const unsigned pos = in[i] | (in[i + 1] & 0xF0) << 4, len = (in[i + 1] & 0x0F) + 3u;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // As stored: header and stream, sized as the file system sizes it.
  const int64_t stated = VeskFile::GetDecodeSize(data, size);
  if (stated > 0 && uint64_t(stated) <= VeskFile::LzssMaxExpandedSize(size - VeskFile::kLzssHeaderSize)) {
    std::vector<uint8_t> out(static_cast<size_t>(stated));
    const bool ok = VeskFile::DecodeLZSS(data, size, out.data(), out.size());
    std::vector<uint8_t> expected;
    const bool expectedOk = RingExpand(data + 8, size - 8, out.size(), &expected);
    if (ok != expectedOk || (ok && out != expected)) std::abort();
  }
  // A bare stream: the first two bytes choose the output size.
  if (size >= 2) {
    const size_t want = (size_t(data[0]) | size_t(data[1]) << 8) * 4;
    std::vector<uint8_t> out(want);
    const bool ok = VeskFile::ExpandLzssStream(data + 2, size - 2, out.data(), out.size());
    std::vector<uint8_t> expected;
    const bool expectedOk = RingExpand(data + 2, size - 2, want, &expected);
    if (ok != expectedOk || (ok && out != expected)) std::abort();
  }
  return 0;
}
