#pragma once
// The key exchange that gives each network link secrets of its own (X25519 through libsodium's crypto_kx):
// each end draws a key pair, the two public halves cross, and each end derives the same two hash keys, one
// for each direction. Nobody who saw only the public halves can derive them.
#include <cstddef>
#include <cstdint>

#include "platform/os/KeyedHash.h"

struct stKxPublicKey {
  static constexpr size_t kSize = 32;
  uint8_t bytes[kSize] = {};
};

struct stKxKeyPair {
  stKxPublicKey publicKey;
  uint8_t secretKey[32] = {};
};

// The two keys of one end of a link: what it sends under and what it checks what it receives under.
struct stLinkKeys {
  stHashKey send;
  stHashKey receive;
};

// Makes the library ready for use; safe to call from any thread, any number of times. False when it cannot be.
bool SodiumReady();

// The key pair grown from 32 unpredictable bytes (the caller draws them, so tests may script the source).
bool MakeKxKeyPair(const uint8_t seed[32], stKxKeyPair* pair);

// The keys of this end of a link with the peer's public key. The two ends take opposite roles (one the
// client, the other the server), and each one's send key is the other's receive key. `linkId` tells apart
// links between the same two key pairs: each id gives other keys. False for a public key no honest peer has
// (a point of small order).
bool DeriveLinkKeys(const stKxKeyPair& own, const stKxPublicKey& peer, bool client, uint64_t linkId, stLinkKeys* keys);

// A key of its own for one use of `key` (`context`: what it is for): BLAKE2b keyed with `key`. Whoever holds
// only the derived key learns nothing of `key`. False when the library cannot be used.
bool DeriveUseKey(const stHashKey& key, const char* context, stHashKey* out);

// Overwrites a secret with zeros in a way the compiler keeps (a plain memset before the memory is let go may be
// dropped as a dead store).
void WipeSecret(void* data, size_t size);
template <class T>
void WipeSecret(T* secret) {
  WipeSecret(static_cast<void*>(secret), sizeof *secret);
}

// Whether two secrets of `size` bytes are the same, in a time that does not tell where they differ.
bool SameSecret(const void* a, const void* b, size_t size);
