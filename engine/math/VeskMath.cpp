#include "engine/math/VeskMath.h"

#include <cstring>
#include <limits>
#ifndef NDEBUG
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#endif

#include "engine/math/VeskMathTables.h"

namespace VeskMath {
namespace {

inline float SinEntry(std::uint32_t index) {
  float value;
  std::memcpy(&value, &kSinTableBits[index & 0xFFFFu], sizeof value);
  return value;
}

// t(p, q) for 0 <= p <= q: the table angle of the tangent p / q. Dividing before scaling gives the same float
// as p * 8192 / q (scaling by 2^13 is exact) but cannot overflow for huge p; the clamp keeps the index in the
// table whatever the input (infinities, NaN).
inline std::int32_t AtanOfRatio(float p, float q) {
  const float scaled = p / q * 8192.0f;
  if (!(scaled >= 0.0f)) return kAtanTable[0];
  if (scaled >= static_cast<float>(kAtanTableSize - 1)) return kAtanTable[kAtanTableSize - 1];
  return kAtanTable[static_cast<std::int32_t>(scaled)];
}

struct stRandom {
  CMersenneTwister own;
  CMersenneTwister* current = &own;
#ifndef NDEBUG
  std::atomic<std::thread::id> owner{};  // none until the first use after a reset
#endif
};

stRandom& Random() {
  static stRandom random;
  return random;
}

// No lock: only the simulation thread draws, so a draw costs the generator alone. Debug builds stop at the
// first use from a second thread, which would race on the state and, in lock-step play, make the peers'
// draw orders differ even if every draw were atomic.
inline stRandom& Owned() {
  stRandom& r = Random();
#ifndef NDEBUG
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id owner{};
  if (!r.owner.compare_exchange_strong(owner, self) && owner != self) {
    std::fputs("VeskMath: the random source used from a second thread\n", stderr);
    std::abort();
  }
#endif
  return r;
}

}  // namespace

float Sin(std::int32_t angle) { return SinEntry(static_cast<std::uint32_t>(angle)); }

float Cos(std::int32_t angle) { return SinEntry(static_cast<std::uint32_t>(angle) + 0x4000u); }

void SinCos(std::int32_t angle, float* sine, float* cosine) {
  *sine = Sin(angle);
  *cosine = Cos(angle);
}

std::int32_t Atan2(float x, float y) {
  if (x == 0.0f) return y < 0.0f ? 0xC000 : 0x4000;
  if (y == 0.0f) return x < 0.0f ? 0x8000 : 0;
  if (x > 0.0f && y > 0.0f) return x >= y ? AtanOfRatio(y, x) : 0x4000 - AtanOfRatio(x, y);
  if (x < 0.0f && y > 0.0f) return y <= -x ? 0x8000 - AtanOfRatio(y, -x) : 0x4000 + AtanOfRatio(-x, y);
  if (x < 0.0f && y < 0.0f) return -y <= -x ? 0x8000 + AtanOfRatio(-y, -x) : 0xC000 - AtanOfRatio(-x, -y);
  if (x > 0.0f && y < 0.0f) return x >= -y ? 0x10000 - AtanOfRatio(-y, x) : 0xC000 + AtanOfRatio(x, -y);
  return 0;  // a NaN component
}

void SetRandSeed(std::uint32_t seed) { Owned().current->Seed(seed); }

std::uint32_t Rand() { return Owned().current->Next(); }

float RandFloat() {
  const std::uint32_t n = Rand() % 100000001u;
  return static_cast<float>(static_cast<double>(n) / 1e8);
}

std::int32_t RandInt(std::int32_t min, std::int32_t max) {
  const std::int64_t draw = static_cast<std::int64_t>(Rand() >> 1);
  // Sized in 64 bits: max below min would divide by zero or by a negative number, and a span of 2^31
  // or more overflows the 32-bit size. Both give min; other sizes give exactly the 32-bit result.
  const std::int64_t size = static_cast<std::int64_t>(max) - min + 1;
  if (size <= 0 || size > std::numeric_limits<std::int32_t>::max()) return min;
  return static_cast<std::int32_t>(min + draw % size);
}

float RandFloatRange(float min, float max) {
  const float f = RandFloat();
  return min + f * (max - min);
}

void SetRandomSource(CMersenneTwister* source) {
  stRandom& r = Owned();
  r.current = source ? source : &r.own;
}

void ResetRandom() {
  stRandom& r = Random();
  r.current = &r.own;
  r.own.Reset();
#ifndef NDEBUG
  r.owner.store(std::thread::id{});
#endif
}

stMtState GetRandState() { return Owned().current->GetState(); }

void SetRandState(const stMtState& state) { Owned().current->SetState(state); }

std::uint64_t GetRandDrawCount() { return Owned().current->GetDrawCount(); }

std::uint64_t GetRandStateDigest() { return Owned().current->StateDigest(); }

}  // namespace VeskMath
