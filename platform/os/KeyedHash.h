#pragma once
// A keyed 64-bit hash of a byte string (SipHash-2-4, through libsodium): whoever lacks the key can neither
// forge it nor mend it after damage. Known answer: the reference key 00 01 .. 0f over the bytes 00 01 .. 0e
// gives the little-endian bytes a1 29 ca 61 49 be 45 e5.
#include <cstddef>
#include <cstdint>

struct stHashKey {
  static constexpr size_t kSize = 16;
  uint8_t bytes[kSize] = {};
};

uint64_t KeyedHash64(const stHashKey& key, const void* data, size_t size);
