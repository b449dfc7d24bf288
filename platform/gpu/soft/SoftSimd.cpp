#include "platform/gpu/soft/SoftSimd.h"

#include <atomic>

namespace {

std::atomic<int> g_cap{SoftSimd::Avx512};

SoftSimd::eLevel Detect() {
  __builtin_cpu_init();
  // 512-bit code here works on bytes and words, and uses the 256-bit forms as well.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) {
    return SoftSimd::Avx512;
  }
  return __builtin_cpu_supports("avx2") ? SoftSimd::Avx2 : SoftSimd::Sse2;
}

}  // namespace

namespace SoftSimd {

eLevel Processor() {
  static const eLevel level = Detect();
  return level;
}

eLevel Level() {
  const int cap = g_cap.load(std::memory_order_relaxed);
  const eLevel p = Processor();
  return cap < p ? eLevel(cap) : p;
}

void SetCap(eLevel cap) { g_cap = cap; }

const char* Name(eLevel level) {
  switch (level) {
    case Avx512:
      return "AVX-512";
    case Avx2:
      return "AVX2";
    default:
      return "SSE2";
  }
}

}  // namespace SoftSimd
