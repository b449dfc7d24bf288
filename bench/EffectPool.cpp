// A full effect pool (the drawing shares its larger calls with the software device's helper threads, as many
// as the processors this process may run on allow: `taskset -c 0` for one core): 512 live effects of long-lived kinds
// (topped up as they end) updated, queued into the draw-request queue, and the queue flushed through the software
// device (world target cleared, the additive sheet's quads drawn, the target composited). The goal is under 1 ms a
// frame for update and queueing; BM_EffectFlush shows what the drawing adds on the software device, and effects:0 what
// every frame pays with or without effects: the composite (a clear refills only what the last frame drew, and with no
// effects that is nothing).
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/BenchMain.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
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

void BM_EffectFlush(benchmark::State& state) {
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
    if (state.range(0)) effects.Draw();
    state.ResumeTiming();
    Vesk3D::BeginScene();
    queue.Flush();
    Vesk3D::EndScene();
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
// effects:0 flushes an empty queue: the composite, and a clear with nothing to refill.
BENCHMARK(BM_EffectFlush)->ArgName("effects")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

KV_BENCHMARK_MAIN();
