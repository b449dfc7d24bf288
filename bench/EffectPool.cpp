// A full effect pool (the drawing shares its larger calls with the software device's helper threads, as many
// as the processors this process may run on allow: `taskset -c 0` for one core): 512 live effects of long-lived kinds
// (topped up as they end) updated, queued into the draw-request queue, and the queue flushed through the software
// device (world target cleared, the additive sheet's quads drawn, the target composited). The goal is under 1 ms a
// frame for update and queueing; BM_EffectFlush shows what the drawing adds on the software device, and effects:0 what
// every frame pays with or without effects: the composite (a clear refills only what the last frame drew, and with no
// effects that is nothing).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "platform/gpu/soft/SoftWorkers.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/VisualRandom.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"

namespace {

constexpr int32_t kKinds[] = {28, 59, 57, 11, 20, 41, 71, 29};

void TopUp(CEffectManager& effects, int frame) {
  int k = frame;
  while (effects.GetLiveCount() < CEffectManager::kPoolSize) {
    const int32_t kind = kKinds[k % 8];
    effects.CreateEffect(100.0f + 3 * (k % 300), 100.0f + 2 * (k % 200), kind, 0x0700 * k, 1 + k % 4,
                         std::shared_ptr<CActBase>());
    ++k;
  }
}

CEffectManager& FullPool() {
  CEffectManager::DestroyInstance();
  CEffectManager& effects = *CEffectManager::GetInstance();
  effects.InitPool();
  SeedVisualRandom(3);
  TopUp(effects, 0);
  for (int f = 0; f < 100; ++f) {  // past the first frames, a mix of ages
    effects.Update();
    TopUp(effects, f);
  }
  return effects;
}

void BM_EffectUpdate(benchmark::State& state) {
  CEffectManager& effects = FullPool();
  int frame = 0;
  for (auto _ : state) {
    effects.Update();
    state.PauseTiming();
    TopUp(effects, ++frame);
    state.ResumeTiming();
  }
  CEffectManager::DestroyInstance();
}
BENCHMARK(BM_EffectUpdate)->Unit(benchmark::kMillisecond);

void BM_EffectQueue(benchmark::State& state) {
  CEffectManager& effects = FullPool();
  CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  for (auto _ : state) {
    queue.Clear();
    effects.Draw();
    benchmark::DoNotOptimize(queue.GetSpriteCount());
  }
  queue.Clear();
  CEffectManager::DestroyInstance();
}
BENCHMARK(BM_EffectQueue)->Unit(benchmark::kMillisecond);

// The flush of a full queue (or of an empty one), timed for each call of `flush`.
template <typename Flush>
void EffectFlush(benchmark::State& state, bool withEffects, Flush flush) {
  if (!Vesk3D::Initialize() || !Vesk3D::CreateDevice(nullptr, true) || !VeskTexture::Initialize() ||
      !VeskSprite::Initialize() || !VeskSimple::Initialize()) {
    state.SkipWithError("no device");
    return;
  }
  CDrawRequestQueue::DestroyInstance();
  for (int slot : {49, 50}) {
    CTexture* t = VeskTexture::Create(1024, 1024, 12);
    void* bits = nullptr;
    int pitch = 0;
    if (VeskTexture::Lock(t, &bits, &pitch, nullptr, nullptr, nullptr)) {
      for (int y = 0; y < 1024; ++y) std::memset(static_cast<uint8_t*>(bits) + size_t(y) * pitch, 0x60, 4096);
      VeskTexture::Unlock(t, true);
    }
    ImageSlots()[slot].texture = t;
    ImageSlots()[slot].sprite = VeskSprite::Create(6 * 1024, 1, false);
    VeskSprite::SetTexture(ImageSlots()[slot].sprite, 0, t);
  }
  CEffectManager& effects = FullPool();
  CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  Vesk3D::SetDefaultState();
  for (auto _ : state) {
    state.PauseTiming();
    queue.Clear();
    if (withEffects) effects.Draw();
    state.ResumeTiming();
    flush([&] {
      Vesk3D::BeginScene();
      queue.Flush();
      Vesk3D::EndScene();
    });
  }
  CEffectManager::DestroyInstance();
  CDrawRequestQueue::DestroyInstance();
  for (int slot : {49, 50}) {
    VeskSprite::Release(ImageSlots()[slot].sprite);
    VeskTexture::Release(ImageSlots()[slot].texture);
  }
  ResetImageSlotTables();
  VeskSimple::Finalize();
  VeskSprite::Finalize();
  VeskTexture::Finalize();
  Vesk3D::Finalize();
}

void BM_EffectFlush(benchmark::State& state) {
  EffectFlush(state, state.range(0) != 0, [](auto&& f) { f(); });
}
// effects:0 flushes an empty queue: the composite, and a clear with nothing to refill.
BENCHMARK(BM_EffectFlush)->ArgName("effects")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The flush of 512 effects on a busy machine: a loop that never sleeps runs on the last processor this process
// may run on, so that one of the helpers shares a processor with it (run on 2 to 4 processors: `taskset -c 4-7`).
// Rows, interleaved: the caller alone (threads:1, the mark to beat) and with every helper, the call cut into one
// piece for each thread (pieces:1, a helper taken off its processor holds the call up by its whole share) and into
// the default number (pieces:0, four for each thread: the others take over the rest of its share). Wall time of each
// flush, with its worst (max_ms) and how many took longer than 1.5 times the caller alone's median (slow): a helper
// held up shows in the tail, not in the mean. With the default count (threads:0) a call the helpers made slower
// has the next ones drawn by one thread fewer for a while: spells counts how often, threads_mean is the threads
// offered to a flush on average (where the team settled).
void BM_EffectFlushLoaded(benchmark::State& state) {
  const int threads = int(state.range(0)), pieces = int(state.range(1));
  cpu_set_t set;
  int last = -1;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c) last = CPU_ISSET(c, &set) ? c : last;
  }
  if (last < 0) last = 0;  // on one processor the loop shares it with every thread: the rows then say little
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(last, &one);
    pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
    while (!stop.load(std::memory_order_relaxed)) {
    }
  });
  SoftWorkers::SetThreads(threads);
  SoftWorkers::SetPiecesPerThread(pieces);
  const uint64_t spells = SoftWorkers::Spells();
  std::vector<double> ms;
  double offered = 0;
  EffectFlush(state, true, [&](auto&& f) {
    offered += SoftWorkers::Threads();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ms.push_back(took);
    state.SetIterationTime(took / 1e3);
  });
  SoftWorkers::SetThreads(0);
  SoftWorkers::SetPiecesPerThread(0);
  stop = true;
  busy.join();
  if (ms.empty()) return;
  static double aloneMedian = 0.0;
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  if (threads == 1) aloneMedian = median;
  state.counters["median_ms"] = median;
  state.counters["p90_ms"] = sorted[sorted.size() * 9 / 10];
  state.counters["max_ms"] = sorted.back();
  state.counters["spells"] = double(SoftWorkers::Spells() - spells);
  state.counters["threads_mean"] = offered / double(ms.size());
  if (aloneMedian > 0) {
    state.counters["slow"] =
        double(std::count_if(ms.begin(), ms.end(), [&](double v) { return v > 1.5 * aloneMedian; }));
  }
}
BENCHMARK(BM_EffectFlushLoaded)
    ->ArgNames({"threads", "pieces"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({2, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(KvBench::ShortMinTime(2.0));

}  // namespace

KV_BENCHMARK_MAIN();
