#pragma once
// Helper threads that draw parts of one call beside the calling thread. A call's target is cut into bands of
// rows, one per thread, and each thread draws every triangle of the call clipped to its band: each pixel is
// still drawn by one thread, in the call's order, so the pixels are the same as drawn by one thread alone.
#include <cstdint>

namespace SoftWorkers {

// Threads that may draw one call: the caller and its helpers. One plus the helpers, which are the processors
// this process may run on less one, at most kMaxHelpers; SetThreads overrides it (1: no helpers).
constexpr int kMaxHelpers = 3;
int Threads();
void SetThreads(int threads);  // 0: back to the processors' count

// Calls run by more than one thread so far (tests).
uint64_t SharedCalls();

// Runs job(context, part) for part in [0, parts), parts <= Threads(): part 0 on the caller, the others on
// helpers; returns when every part is done. A job must not call Run.
void Run(int parts, void (*job)(void* context, int part), void* context);

template <typename F>
void Run(int parts, F& job) {
  Run(
      parts, [](void* c, int part) { (*static_cast<F*>(c))(part); }, &job);
}

}  // namespace SoftWorkers
