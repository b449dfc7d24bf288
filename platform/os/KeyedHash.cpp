#include "platform/os/KeyedHash.h"

#include <sodium.h>

#include "platform/os/ByteOrder.h"

static_assert(crypto_shorthash_KEYBYTES == stHashKey::kSize, "SipHash-2-4 takes a 128-bit key");
static_assert(crypto_shorthash_BYTES == 8, "SipHash-2-4 gives 64 bits");

uint64_t KeyedHash64(const stHashKey& key, const void* data, size_t size) {
  // The short hash is a plain function of its inputs: it needs no sodium_init (nothing to pick or seed).
  unsigned char out[crypto_shorthash_BYTES];
  crypto_shorthash(out, static_cast<const unsigned char*>(data), size, key.bytes);
  return LoadLe64(out);
}
