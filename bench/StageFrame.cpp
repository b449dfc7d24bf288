// A synthetic stage frame drawn the way the game draws one, headless on the software device (its larger calls
// shared with the device's helper threads, as the processors this process may run on allow: `taskset -c 0`
// for one core):
// clear the 2048 x 1024 world target, 3 background layers (one to one from 2048 x 1024 pictures), 600
// tiles (a column across the target's edge), 300 additive 48 x 48 effects, composite the target onto the
// 1024 x 576 screen with the quad drawer, 200 overlay quads. The game's 2D settings: depth perspective on
// (512, 288, focus 100), clipping on, scale off, bilinear filtering, blending presets 1 and 2.
// BM_StageFrame/turned:1 turns every effect (DrawSquareRotate at changing angles); /turned:0 draws them
// as plain rectangles.
//
// Prints milliseconds per frame, split into the batcher (Begin, the shapes, End: transform, clip, store,
// upload) and the rasterizer's parts (clear, Rendering of each kind, the composite). The goal is under
// 4 ms a frame; with --benchmark_repetitions the best repetition is printed. BM_BatcherWorldAndOverlay runs the
// batcher alone (nothing drawn).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/SimdOption.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTiles = 600, kEffects = 300, kOverlay = 200, kLayers = 3;

uint32_t g_random = 12345;
uint32_t Next() {
  g_random = g_random * 214013 + 2531011;
  return (g_random >> 16) & 0x7FFF;
}

CTexture* Image(uint32_t w, uint32_t h, uint32_t seed, bool opaque) {
  CTexture* t = VeskTexture::Create(w, h, 12);
  void* bits = nullptr;
  int pitch = 0;
  if (!t || !VeskTexture::Lock(t, &bits, &pitch, nullptr, nullptr, nullptr)) return t;
  uint32_t x = seed * 2654435761u + 1;
  for (uint32_t row = 0; row < h; ++row) {
    auto* p = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + size_t(row) * pitch);
    for (uint32_t col = 0; col < w; ++col) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      p[col] = opaque ? (x | 0xFF000000u) : x;
    }
  }
  VeskTexture::Unlock(t, true);
  return t;
}

struct stStage {
  CTexture* world = nullptr;
  CTexture* layerImages[kLayers] = {};
  CTexture *tileSheet = nullptr, *effectSheet = nullptr, *overlaySheet = nullptr;
  CSprite2D* layers[kLayers] = {};
  CSprite2D *tiles = nullptr, *effects = nullptr, *overlay = nullptr;
  struct stQuad {
    float x, y, w, h, sx, sy;
    int32_t angle;
    uint32_t color;
  };
  std::vector<stQuad> tileQuads, effectQuads, overlayQuads;
  int frames = 0;

  bool Start() {
    if (!Vesk3D::Initialize() || !Vesk3D::CreateDevice(nullptr, true)) return false;
    if (!VeskTexture::Initialize() || !VeskSprite::Initialize() || !VeskSimple::Initialize()) return false;
    world = VeskTexture::CreateRenderTarget(2048, 1024, 7);
    for (int i = 0; i < kLayers; ++i) {
      layerImages[i] = Image(2048, 1024, uint32_t(i + 1), i == 0);
      layers[i] = VeskSprite::Create(256, 1, false);
      VeskSprite::SetTexture(layers[i], 0, layerImages[i]);
    }
    tileSheet = Image(512, 512, 7, false);
    effectSheet = Image(256, 256, 8, false);
    overlaySheet = Image(256, 256, 9, false);
    tiles = VeskSprite::Create(6 * kTiles, 1, false);
    effects = VeskSprite::Create(6 * kEffects, 1, false);
    overlay = VeskSprite::Create(6 * kOverlay, 1, false);
    VeskSprite::SetTexture(tiles, 0, tileSheet);
    VeskSprite::SetTexture(effects, 0, effectSheet);
    VeskSprite::SetTexture(overlay, 0, overlaySheet);
    for (int i = 0; i < kTiles; ++i) {
      // A 30 x 20 grid of 40-unit tiles, the first column hanging over the target's left edge.
      tileQuads.push_back({float(i % 30) * 40 - 20, float(i / 30) * 40 - 10, 40, 40, float(Next() % 12) * 40,
                           float(Next() % 12) * 40, 0, 0xFFFFFFFFu});
    }
    for (int i = 0; i < kEffects; ++i) {
      effectQuads.push_back({float(Next() % 1100), float(Next() % 620), 48, 48, float(Next() % 4) * 64,
                             float(Next() % 4) * 64, int32_t(Next() * 2), 0xC0FFFFFFu});
    }
    for (int i = 0; i < kOverlay; ++i) {
      overlayQuads.push_back({float(Next() % 990), float(Next() % 540), 32, 32, float(Next() % 8) * 32,
                              float(Next() % 8) * 32, 0, 0xFFFFFFFFu});
    }
    Vesk3D::SetFilterEnable(true);
    Vesk3D::SetAlphaTestEnable(false);
    Vesk3D::SetPerspective2D(true, 512, 288, 100);
    Vesk3D::SetScale2D(false, 512, 288, 1);
    return world && tiles && effects && overlay;
  }

  void Stop() {
    for (CSprite2D* s : {layers[0], layers[1], layers[2], tiles, effects, overlay}) VeskSprite::Release(s);
    for (CTexture* t : {world, layerImages[0], layerImages[1], layerImages[2], tileSheet, effectSheet, overlaySheet}) {
      VeskTexture::Release(t);
    }
    VeskSimple::Finalize();
    VeskSprite::Finalize();
    VeskTexture::Finalize();
    Vesk3D::Finalize();
  }

  // The world layers' pushes and uploads; `scroll` moves the camera a little every frame.
  void BatchWorld(float scroll, bool turned) {
    stGpuRect clip{0, 0, 2048, 1024};
    Vesk3D::SetClipRect2D(true, &clip);
    for (CSprite2D* s : layers) VeskSprite::Begin(s);
    VeskSprite::Begin(tiles);
    VeskSprite::Begin(effects);
    for (int i = 0; i < kLayers; ++i) {
      // Parallax: each layer one to one from its picture, scrolled by a quarter of the camera per depth.
      const stRect2D src[1] = {{256 + scroll * 0.25f * float(i + 1), 448, 1024, 576}};
      VeskSprite::DrawSquare(layers[i], stRect2D{0, 0, 1024, 576}, 32767, src, 0xFFFFFFFFu, 1);
    }
    for (const stQuad& q : tileQuads) {
      const stRect2D src[1] = {{q.sx, q.sy, 40, 40}};
      VeskSprite::DrawSquare(tiles, stRect2D{q.x - scroll, q.y, q.w, q.h}, 32767, src, q.color, 1);
    }
    for (const stQuad& q : effectQuads) {
      const stRect2D src[1] = {{q.sx, q.sy, 64, 64}};
      if (turned) {
        VeskSprite::DrawSquareRotate(effects, stRect2D{q.x, q.y, q.w, q.h}, 32767, src, q.color,
                                     q.angle + int32_t(scroll * 64), 1, 0, 0);
      } else {
        VeskSprite::DrawSquare(effects, stRect2D{q.x, q.y, q.w, q.h}, 32767, src, q.color, 1);
      }
    }
    for (CSprite2D* s : layers) VeskSprite::End(s);
    VeskSprite::End(tiles);
    VeskSprite::End(effects);
  }

  void BatchOverlay() {
    VeskSprite::Begin(overlay);
    for (const stQuad& q : overlayQuads) {
      const stRect2D src[1] = {{q.sx, q.sy, 32, 32}};
      VeskSprite::DrawSquare(overlay, stRect2D{q.x, q.y, q.w, q.h}, 32767, src, q.color, 1);
    }
    VeskSprite::End(overlay);
  }

  // Seconds per part of the frame: the batcher's, then the rasterizer's by what it draws.
  enum ePart { Batch, Clear, Layers, Tiles, Effects, Composite, Overlay, PartCount };
  double seconds[PartCount] = {};

  void Frame(bool turned) {
    const float scroll = float(frames % 64);
    Clock::time_point t = Clock::now();
    auto lap = [&t, this](ePart part) {
      const Clock::time_point now = Clock::now();
      seconds[part] += std::chrono::duration<double>(now - t).count();
      t = now;
    };
    Vesk3D::BeginScene();
    Vesk3D::SetRenderTargetTexture(world);
    Vesk3D::Clear(Gpu::ClearTarget, 0xFFFFFFFFu, 1.0f, 0, nullptr);
    lap(Clear);
    BatchWorld(scroll, turned);
    lap(Batch);
    Vesk3D::SetBlendingType(1);
    for (CSprite2D* s : layers) VeskSprite::Rendering(s);
    lap(Layers);
    VeskSprite::Rendering(tiles);
    lap(Tiles);
    Vesk3D::SetBlendingType(2);
    VeskSprite::Rendering(effects);
    Vesk3D::SetBlendingType(1);
    lap(Effects);
    Vesk3D::ResetRenderTarget();
    VeskSimple::Draw(world, stRect2D{0, 0, 1024, 576}, stRect2D{0, 0, 1024, 576}, 0xFFFFFFFFu);
    lap(Composite);
    BatchOverlay();
    lap(Batch);
    VeskSprite::Rendering(overlay);
    Vesk3D::EndScene();
    lap(Overlay);
    ++frames;
  }
  double Total() const {
    double sum = 0;
    for (double x : seconds) sum += x;
    return sum;
  }
};

stStage& Stage() {
  static stStage stage;
  static const bool started = stage.Start();
  (void)started;
  return stage;
}

struct stResult {
  int frames = 0;
  double seconds[stStage::PartCount] = {};
  double Total() const {
    double sum = 0;
    for (double x : seconds) sum += x;
    return sum;
  }
};
stResult g_results[2];  // by turned

void BM_StageFrame(benchmark::State& state) {
  stStage& s = Stage();
  const bool turned = state.range(0) != 0;
  for (double& x : s.seconds) x = 0;
  s.frames = 0;
  for (auto _ : state) s.Frame(turned);
  const double ms = 1e3 / double(s.frames);
  state.counters["ms/frame"] = s.Total() * ms;
  state.counters["batch ms"] = s.seconds[stStage::Batch] * ms;
  state.counters["raster ms"] = (s.Total() - s.seconds[stStage::Batch]) * ms;
  // Keep the best repetition (--benchmark_repetitions): on a shared machine the others carry noise.
  stResult& r = g_results[turned];
  if (r.frames == 0 || s.Total() / s.frames < r.Total() / r.frames) {
    r.frames = s.frames;
    std::copy(std::begin(s.seconds), std::end(s.seconds), r.seconds);
  }
}
BENCHMARK(BM_StageFrame)
    ->ArgName("turned")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(KvBench::ShortMinTime(2.0));

// The batcher alone: every push and upload of a frame, nothing drawn.
void BM_BatcherWorldAndOverlay(benchmark::State& state) {
  stStage& s = Stage();
  int frame = 0;
  for (auto _ : state) {
    s.BatchWorld(float(frame++ % 64), true);
    s.BatchOverlay();
  }
  state.counters["quads/s"] =
      benchmark::Counter(double(kLayers + kTiles + kEffects + kOverlay), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BatcherWorldAndOverlay)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!TakeSimdOption(&argc, argv)) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  for (int turned = 1; turned >= 0; --turned) {
    const stResult& r = g_results[turned];
    if (r.frames == 0) continue;
    const double ms = 1e3 / r.frames, total = r.Total() * ms, batch = r.seconds[stStage::Batch] * ms;
    std::printf(
        "\nstage frame, effects %s: %.3f ms (goal 4 ms): batcher %.3f ms (%.1f %%), rasterizer %.3f ms (%.1f %%)\n",
        turned ? "turned" : "plain", total, batch, 100 * batch / total, total - batch, 100 * (total - batch) / total);
    static const char* const kParts[] = {"batcher",     "clear target", "3 layers",   "600 tiles",
                                         "300 effects", "composite",    "200 overlay"};
    for (int p = 0; p < stStage::PartCount; ++p) {
      std::printf("  %-14s %8.3f ms  %5.1f %%\n", kParts[p], r.seconds[p] * ms, 100 * r.seconds[p] * ms / total);
    }
  }
  stStage& s = Stage();
  s.Stop();
  benchmark::Shutdown();
  return 0;
}
