/*
 * Wraps libsodium for the setup of a link: a key pair is grown from a seed, combined with the
 * peer's public key into one 16-byte key per direction, and further keys can be branched off a
 * hash key. The functions that make keys go through SodiumReady first and return false when the
 * library did not start.
 */
#include "platform/os/KeyExchange.h"

#include <sodium.h>

#include <cstring>

static_assert(crypto_kx_PUBLICKEYBYTES == stKxPublicKey::kSize, "X25519 public keys are 32 bytes");
static_assert(crypto_kx_SECRETKEYBYTES == sizeof(stKxKeyPair::secretKey), "X25519 secret keys are 32 bytes");
static_assert(crypto_kx_SEEDBYTES == 32, "a key pair grows from 32 bytes");
static_assert(crypto_kx_SESSIONKEYBYTES == crypto_kdf_KEYBYTES, "a session key is a master key for the kdf");

// The first result is kept for the life of the process, so a failed start is not tried again.
bool SodiumReady() {
  // sodium_init is itself safe to call from several threads and again; 1 means it ran before.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool MakeKxKeyPair(const uint8_t seed[32], stKxKeyPair* pair) {
  if (!SodiumReady()) return false;
  return crypto_kx_seed_keypair(pair->publicKey.bytes, pair->secretKey, seed) == 0;
}

bool DeriveLinkKeys(const stKxKeyPair& own, const stKxPublicKey& peer, bool client, uint64_t linkId, stLinkKeys* keys) {
  if (!SodiumReady()) return false;
  unsigned char rx[crypto_kx_SESSIONKEYBYTES], tx[crypto_kx_SESSIONKEYBYTES];
  // The roles cross the two results: the client's tx equals the server's rx. Two ends in the same
  // role would not match.
  const int r = client ? crypto_kx_client_session_keys(rx, tx, own.publicKey.bytes, own.secretKey, peer.bytes)
                       : crypto_kx_server_session_keys(rx, tx, own.publicKey.bytes, own.secretKey, peer.bytes);
  bool ok = r == 0;
  // The datagram hash takes 16-byte keys: each comes from its 32-byte session key through the kdf.
  static const char kContext[crypto_kdf_CONTEXTBYTES + 1] = "kvlnlink";
  // Both ends must use the same linkId and context, or one end's send key will not equal the
  // other's receive key.
  ok = ok && crypto_kdf_derive_from_key(keys->send.bytes, stHashKey::kSize, linkId, kContext, tx) == 0 &&
       crypto_kdf_derive_from_key(keys->receive.bytes, stHashKey::kSize, linkId, kContext, rx) == 0;
  // Failures are carried in ok instead of returning early, so the session keys are wiped on every
  // path from here.
  sodium_memzero(rx, sizeof rx);
  sodium_memzero(tx, sizeof tx);
  // The send key may be ready when the receive key fails; neither is left half made.
  if (!ok) *keys = stLinkKeys();
  return ok;
}

bool DeriveUseKey(const stHashKey& key, const char* context, stHashKey* out) {
  static_assert(stHashKey::kSize >= crypto_generichash_KEYBYTES_MIN && stHashKey::kSize >= crypto_generichash_BYTES_MIN,
                "a hash key is long enough to key BLAKE2b and to be its output");
  if (!SodiumReady()) return false;
  return crypto_generichash(out->bytes, stHashKey::kSize, reinterpret_cast<const unsigned char*>(context),
                            std::strlen(context), key.bytes, stHashKey::kSize) == 0;
}

void WipeSecret(void* data, size_t size) { sodium_memzero(data, size); }

bool SameSecret(const void* a, const void* b, size_t size) { return sodium_memcmp(a, b, size) == 0; }
