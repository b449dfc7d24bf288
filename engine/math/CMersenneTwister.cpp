/*
 * Generates 32-bit pseudo-random numbers with the Mersenne Twister. Seed fills the word array,
 * Next hands out one scrambled word per call, and Twist rebuilds the array once it is used up. The
 * same seed and number of draws give the same sequence, and StateDigest condenses the whole state
 * for comparison.
 */
#include "engine/math/CMersenneTwister.h"

namespace {
constexpr int kShift = 397;
constexpr std::uint32_t kMatrixA = 0x9908B0DFu;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7FFFFFFFu;

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Byte by byte, low byte first, so the digest is the same on every machine.
inline std::uint64_t FnvAdd(std::uint64_t h, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    h ^= (value >> (8 * i)) & 0xFFu;
    h *= kFnvPrime;
  }
  return h;
}

inline std::uint32_t Mix(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
  // Joins the top bit of one word to the low 31 bits of the next.
  const std::uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
  return far ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}
}  // namespace

void CMersenneTwister::Seed(std::uint32_t seed) {
  std::uint32_t* w = state_.words;
  w[0] = seed;
  for (int i = 1; i < kWords; ++i) {
    w[i] = 1812433253u * (w[i - 1] ^ (w[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  }
  // Marks the array as used up, so the first Next twists before it reads.
  state_.index = kWords;
  state_.drawCount = 0;
}

void CMersenneTwister::Twist() {
  std::uint32_t* w = state_.words;
  int i = 0;
  for (; i < kWords - kShift; ++i) w[i] = Mix(w[i], w[i + 1], w[i + kShift]);
  // Here the far index wraps to words already rebuilt in this pass, so the ascending order is
  // essential.
  for (; i < kWords - 1; ++i) w[i] = Mix(w[i], w[i + 1], w[i + kShift - kWords]);
  w[kWords - 1] = Mix(w[kWords - 1], w[0], w[kShift - 1]);
  state_.index = 0;
}

std::uint32_t CMersenneTwister::Next() {
  // Any index past the end (including one restored from a snapshot) regenerates, so no read is out of bounds.
  if (state_.index > kWords - 1) Twist();
  std::uint32_t y = state_.words[state_.index++];
  ++state_.drawCount;
  // Scrambles only the local copy; the stored words must stay as they are for the next Twist.
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

std::uint64_t CMersenneTwister::StateDigest() const {
  std::uint64_t h = kFnvOffset;
  for (std::uint32_t w : state_.words) h = FnvAdd(h, w, 4);
  // Position and draw count are included, so equal words at different positions give different
  // input to the hash.
  h = FnvAdd(h, state_.index, 4);
  return FnvAdd(h, state_.drawCount, 8);
}
