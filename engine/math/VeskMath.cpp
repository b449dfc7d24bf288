#include "engine/math/VeskMath.h"

#include <cstring>
#include <limits>

#include "engine/math/VeskMathTables.h"
#include "platform/os/CCriticalSection.h"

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
  CCriticalSection lock;
  CMersenneTwister own;
  CMersenneTwister* current = &own;
};

stRandom& Random() {
  static stRandom random;
  return random;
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

void SetRandSeed(std::uint32_t seed) {
  stRandom& r = Random();
  CScopedLock hold(r.lock);
  r.current->Seed(seed);
}

std::uint32_t Rand() {
  stRandom& r = Random();
  CScopedLock hold(r.lock);
  return r.current->Next();
}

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
  stRandom& r = Random();
  CScopedLock hold(r.lock);
  r.current = source ? source : &r.own;
}

void ResetRandom() {
  stRandom& r = Random();
  CScopedLock hold(r.lock);
  r.current = &r.own;
  r.own.Reset();
}

stMtState GetRandState() {
  stRandom& r = Random();
  CScopedLock hold(r.lock);
  return r.current->GetState();
}

void SetRandState(const stMtState& state) {
  stRandom& r = Random();
  CScopedLock hold(r.lock);
  r.current->SetState(state);
}

std::uint64_t GetRandDrawCount() {
  stRandom& r = Random();
  CScopedLock hold(r.lock);
  return r.current->GetDrawCount();
}

std::uint64_t GetRandStateDigest() {
  stRandom& r = Random();
  CScopedLock hold(r.lock);
  return r.current->StateDigest();
}

CCriticalSection& GetRandLock() { return Random().lock; }

}  // namespace VeskMath
