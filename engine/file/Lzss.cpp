#include "engine/file/Lzss.h"

#include <cstring>

namespace VeskFile {
namespace {

// The ring is never materialised: at output index k the ring's write position is (4080 + k) mod 4096,
// so ring position p holds output byte k - d with d = (4080 + k - p) mod 4096 (4096 for 0), or a zero
// when that index lies before the start.
inline uint32_t RingDistance(size_t written, uint32_t pos) {
  uint32_t d = static_cast<uint32_t>(kLzssRingStart + written - pos) & (kLzssRingSize - 1);
  return d == 0 ? kLzssRingSize : d;
}

// Copies `len` bytes of a reference at distance `d`, byte by byte so that an overlapping reference
// repeats what it has just produced; indexes before the start read the zero ring.
inline void CopyReferenceCareful(uint8_t* out, size_t at, uint32_t d, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    const size_t k = at + i;
    out[k] = k >= d ? out[k - d] : 0;
  }
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Largest group: a flag byte and eight references in, 8 * 18 bytes out. The fast path moves 24 bytes
// per reference whatever its length, so it may write up to 21 bytes past the group's end.
constexpr size_t kGroupMaxIn = 17;
constexpr size_t kGroupMaxOut = 8 * 18 + 24;

// For a reference at distance d < 8: the smallest multiple of d that is at least 8. Once the first 8
// bytes are out, the pattern repeats at that distance too, so the rest moves 8 bytes at a time.
constexpr uint32_t kShortStride[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// Copies a reference of up to 18 bytes at distance d (d <= bytes already written), writing 24.
inline void CopyReferenceFast(uint8_t* op, uint32_t d) {
  if (d >= 8) {
    Store64(op, Load64(op - d));
    Store64(op + 8, Load64(op + 8 - d));
    Store64(op + 16, Load64(op + 16 - d));
    return;
  }
  for (int i = 0; i < 8; ++i) op[i] = op[i - int(d)];
  const uint32_t stride = kShortStride[d];
  Store64(op + 8, Load64(op + 8 - stride));
  Store64(op + 16, Load64(op + 16 - stride));
}

}  // namespace

int64_t GetDecodeSize(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (!p || size < kLzssHeaderSize || std::memcmp(p, "LZSS", 4) != 0) return -1;
  return static_cast<int64_t>(uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24);
}

bool HasLzssMagic(const void* data, size_t size) {
  return data != nullptr && size >= 4 && std::memcmp(data, "LZSS", 4) == 0;
}

uint64_t LzssMaxExpandedSize(size_t streamSize) { return uint64_t(streamSize) / kGroupMaxIn * 144 + 144; }

bool DecodeLZSS(const void* data, size_t size, void* out, size_t outSize) {
  const int64_t stated = GetDecodeSize(data, size);
  if (stated <= 0 || uint64_t(stated) > outSize || !out) return false;
  return ExpandLzssStream(static_cast<const uint8_t*>(data) + kLzssHeaderSize, size - kLzssHeaderSize, out,
                          static_cast<size_t>(stated));
}

bool ExpandLzssStream(const void* stream, size_t streamSize, void* outBuffer, size_t outSize) {
  const uint8_t* ip = static_cast<const uint8_t*>(stream);
  const uint8_t* const iend = ip + streamSize;
  uint8_t* const out = static_cast<uint8_t*>(outBuffer);
  size_t k = 0;  // bytes written
  if (outSize == 0) return true;
  if (!ip || !out) return false;

  while (k < outSize) {
    if (size_t(iend - ip) >= kGroupMaxIn && outSize - k >= kGroupMaxOut) {
      // A whole group fits both ends: no per-item bounds checks.
      uint32_t flags = *ip++;
      if (flags == 0xFF) {
        Store64(out + k, Load64(ip));
        ip += 8;
        k += 8;
        continue;
      }
      for (int item = 0; item < 8; ++item, flags >>= 1) {
        if (flags & 1) {
          out[k++] = *ip++;
          continue;
        }
        const uint32_t b0 = ip[0], b1 = ip[1];
        ip += 2;
        const uint32_t len = (b1 & 0x0F) + 3;
        const uint32_t d = RingDistance(k, b0 | (b1 & 0xF0) << 4);
        // Only the first 4 KiB of output can reach into the unwritten ring (or start a short pattern
        // whose stride reaches before the start).
        if (d + 8 <= k)
          CopyReferenceFast(out + k, d);
        else
          CopyReferenceCareful(out, k, d, len);
        k += len;
      }
      continue;
    }

    // Near either end: one item at a time, every read and write checked.
    if (ip == iend) return false;
    uint32_t flags = *ip++;
    for (int item = 0; item < 8 && k < outSize; ++item, flags >>= 1) {
      if (flags & 1) {
        if (ip == iend) return false;
        out[k++] = *ip++;
        continue;
      }
      if (iend - ip < 2) return false;
      const uint32_t b0 = ip[0], b1 = ip[1];
      ip += 2;
      size_t len = (b1 & 0x0F) + 3;
      if (len > outSize - k) len = outSize - k;  // the stated size ends inside the reference
      CopyReferenceCareful(out, k, RingDistance(k, b0 | (b1 & 0xF0) << 4), len);
      k += len;
    }
  }
  return true;
}

}  // namespace VeskFile
