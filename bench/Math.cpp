// Baselines of the engine's arithmetic: random draws, angle lookups and 4 x 4 products.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/BenchMain.h"
#include "engine/math/CMatrix.h"
#include "engine/math/CMersenneTwister.h"
#include "engine/math/VeskMath.h"

namespace {

void BM_MersenneTwisterNext(benchmark::State& state) {
  // A fixed seed gives the same sequence of draws in every run.
  CMersenneTwister mt(5489);
  for (auto _ : state) benchmark::DoNotOptimize(mt.Next());
}
BENCHMARK(BM_MersenneTwisterNext);

// Through the facade: the generator plus the call (no lock; the source belongs to the simulation thread).
void BM_VeskMathRand(benchmark::State& state) {
  // Seeds the shared source again, so the draws don't depend on which benchmark ran before.
  VeskMath::SetRandSeed(5489);
  for (auto _ : state) benchmark::DoNotOptimize(VeskMath::Rand());
}
BENCHMARK(BM_VeskMathRand);

void BM_VeskMathRandInt(benchmark::State& state) {
  VeskMath::SetRandSeed(5489);
  for (auto _ : state) benchmark::DoNotOptimize(VeskMath::RandInt(-10000, 10000));
}
BENCHMARK(BM_VeskMathRandInt);

void BM_Atan2(benchmark::State& state) {
  // Vectors around the circle, so every octant's branch is taken.
  float xs[64], ys[64];
  // The vectors are prepared ahead of the loop, so that Sin and Cos stay out of the time measured
  // for Atan2.
  for (int i = 0; i < 64; ++i) {
    xs[i] = VeskMath::Cos(i * 1024 + 77) * 100.0f;
    ys[i] = VeskMath::Sin(i * 1024 + 77) * 100.0f;
  }
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VeskMath::Atan2(xs[i], ys[i]));
    // The mask wraps the index because 64 is a power of two: after 63 comes 64 & 63 = 0.
    i = (i + 1) & 63;
  }
}
BENCHMARK(BM_Atan2);

void BM_SinCos(benchmark::State& state) {
  std::int32_t angle = 0;
  for (auto _ : state) {
    float s, c;
    VeskMath::SinCos(angle, &s, &c);
    // Each result is marked as used on its own; otherwise the compiler could drop the work for the
    // unused one.
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(c);
    angle += 0x1357;
  }
}
BENCHMARK(BM_SinCos);

void BM_MatrixMultiply(benchmark::State& state) {
  CMatrix a, b, out;
  a.Rotation(0x1234, 0x2345, 0x3456);
  b.Rotation(0x4567, 0x5678, 0x6789);
  b.m[3][0] = 10.0f;
  for (auto _ : state) {
    // The product goes to a third matrix, so every pass multiplies the same operands.
    a.MultiplyTo(&out, b);
    benchmark::DoNotOptimize(out);
    // Makes the compiler treat memory as read and written here, so the stores to `out` can't be
    // merged across passes.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInverse(benchmark::State& state) {
  CMatrix a, out;
  a.Rotation(0x1234, 0x2345, 0x3456);
  a.m[3][1] = 5.0f;
  for (auto _ : state) {
    // The source stays apart from the result, so each pass inverts the same matrix rather than the
    // previous inverse.
    out.InverseFrom(a);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MatrixInverse);

}  // namespace

KV_BENCHMARK_MAIN();
