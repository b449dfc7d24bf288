// Speed of the software rasterizer next to pixman and SDL2's software renderer on the drawing the game
// does: a full-screen blended textured quad, the 2x bilinear upscale of the world target, many small
// sprites; memcpy of the same bytes as the physical limit. One thread (the device's helpers are off, as the
// other libraries draw on one), but for the turned effects' row drawn with the helpers the processors allow
// (BM_OursShared_TurnedEffects). Prints ratios (ours / theirs).
// Each of their rows uses the fastest set-up of theirs that draws the same pixels, or the ratio flatters us.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/SimdOption.h"
#include "platform/gpu/soft/CSoftGpuDevice.h"
#include "platform/gpu/soft/CSoftGpuSystem.h"
#include "platform/gpu/soft/CSoftImage.h"
#include "platform/gpu/soft/CSoftRasterizer.h"
#include "platform/gpu/soft/SoftKernels.h"
#include "platform/gpu/soft/SoftSampleAvx512.h"
#include "platform/gpu/soft/SoftSimd.h"
#include "platform/gpu/soft/SoftWorkers.h"

namespace {

// The target is 1024 x 576 for all three libraries, so one full-screen pass is 589,824 pixels. The
// turned effects and the sprites are placed by these sizes so that none of them is clipped.
constexpr int kW = 1024, kH = 576;
constexpr int kSprites = 1000, kSpriteSize = 32;

// The field order follows the vertex format set on our device: four floats of position, the packed
// colour, then one texture coordinate pair, 28 bytes in all. The draws pass sizeof(stVertex) as
// the stride, so a field added or moved here must go with a change of that format.
struct stVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

// Repeatable noise from a xorshift generator: equal seeds give equal pixels, which is how the
// libraries get the same pictures. The rows are filled in order, so pictures of one width and seed
// agree over their shared rows: our 1024 x 1024 picture starts with the same 576 rows as the 1024
// x 576 ones. The start value must not be zero, as xorshift would then stay at zero.
std::vector<uint32_t> Noise(int w, int h, uint32_t seed, bool alpha) {
  std::vector<uint32_t> p(size_t(w) * h);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& v : p) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = alpha ? x : (x | 0xFF000000u);
  }
  return p;
}

// Our device with the engine's 2D state (blending preset 1, linear filters, no culling).
struct stOurs {
  // One device serves all of our rows and keeps its render state between them, so a benchmark that
  // changes a state has to put it back before it returns.
  std::shared_ptr<CSoftGpuDevice> device;
  std::shared_ptr<IGpuTexture> picture, world, sprite;

  stOurs() {
    CSoftGpuSystem system;
    stGpuPresentParams pp;
    pp.backBufferWidth = kW;
    pp.backBufferHeight = kH;
    std::shared_ptr<IGpuDevice> d;
    system.CreateDevice(Gpu::DevHal, nullptr, 0, &pp, &d);
    device = std::static_pointer_cast<CSoftGpuDevice>(d);
    device->SetRenderState(Gpu::RsCullMode, Gpu::CullNone);
    device->SetRenderState(Gpu::RsAlphaBlendEnable, 1);
    device->SetRenderState(Gpu::RsSrcBlend, Gpu::BlendSrcAlpha);
    // With the source factor above this gives source * alpha + target * (1 - alpha), where the
    // source is the texel times the vertex colour.
    device->SetRenderState(Gpu::RsDestBlend, Gpu::BlendInvSrcAlpha);
    device->SetTextureStageState(0, Gpu::TssAlphaOp, Gpu::TopModulate);
    device->SetSamplerState(0, Gpu::SampMagFilter, Gpu::FilterLinear);
    device->SetSamplerState(0, Gpu::SampMinFilter, Gpu::FilterLinear);
    device->SetFVF(Gpu::FvfXyzRhw | Gpu::FvfDiffuse | Gpu::FvfTex1);
    // Only the top 576 rows of this picture are drawn; the texture is taller than the target,
    // hence a v of 576 / 1024 = 0.5625 at the bottom edge.
    picture = Make(1024, 1024, Noise(1024, 1024, 1, true), Gpu::FmtA8R8G8B8);
    world = Make(2048, 1024, Noise(2048, 1024, 2, false), Gpu::FmtX8R8G8B8);
    sprite = Make(kSpriteSize, kSpriteSize, Noise(kSpriteSize, kSpriteSize, 3, true), Gpu::FmtA8R8G8B8);
  }
  // Creates a texture with a single level and fills it with one copy, which takes the locked rows
  // to lie w * 4 bytes apart. px must hold w * h pixels.
  std::shared_ptr<IGpuTexture> Make(int w, int h, const std::vector<uint32_t>& px, uint32_t format) {
    std::shared_ptr<IGpuTexture> t;
    device->CreateTexture(uint32_t(w), uint32_t(h), 1, 0, format, Gpu::PoolManaged, &t);
    stGpuLockedRect lr;
    t->LockRect(0, &lr, nullptr, 0);
    std::memcpy(lr.bits, px.data(), px.size() * 4);
    t->UnlockRect(0);
    return t;
  }
  // Corners and colours run clockwise from the top left, and the fan splits the quad along the
  // diagonal from there to the bottom right. Pixel centres lie on whole coordinates in this
  // device's convention, so the half-pixel shift puts the quad's edges on pixel edges: a width of
  // 1024 runs from -0.5 to 1023.5, and pixel 0 samples u = 0.5 / 1024, the centre of texel 0.
  // Without it the linear filter would mix neighbouring texels.
  void Quad(float x0, float y0, float x1, float y1, float u1, float v1, const uint32_t colors[4]) {
    stVertex q[4] = {{x0 - 0.5f, y0 - 0.5f, 0, 1, colors[0], 0, 0},
                     {x1 - 0.5f, y0 - 0.5f, 0, 1, colors[1], u1, 0},
                     {x1 - 0.5f, y1 - 0.5f, 0, 1, colors[2], u1, v1},
                     {x0 - 0.5f, y1 - 0.5f, 0, 1, colors[3], 0, v1}};
    device->DrawPrimitiveUP(Gpu::PrimTriangleFan, 2, q, sizeof(stVertex));
  }
};

// Built on the first call. The benchmarks fetch it before their timed loop, so creating the device
// and filling the textures is not measured.
stOurs& Ours() {
  static stOurs o;
  return o;
}

// Equal corners leave nothing to interpolate over the quad. The value is the same colour as the
// solid mask of the pixman rows.
const uint32_t kOneColor[4] = {0xC0F0E0D0u, 0xC0F0E0D0u, 0xC0F0E0D0u, 0xC0F0E0D0u};
// Four different colours with four different alphas, so both have to be interpolated for the
// pixels.
const uint32_t kFourColors[4] = {0xC0FF8040u, 0xE040FF80u, 0xA08040FFu, 0xFFFFFFFFu};

// Takes the pixels of one iteration; the library multiplies by the iterations and divides by the
// time. A full-screen pass of 0.59 Mpixel in 1 ms shows as about 590. The reporter finds the rate
// by this counter name, so both must change together.
void SetRate(benchmark::State& state, double pixels) {
  state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// --- ours ---------------------------------------------------------------------------------------------
void Ours_FullScreen(benchmark::State& state, const uint32_t* colors) {
  stOurs& o = Ours();
  o.device->SetTexture(0, o.picture);
  // The u range is 1024 / 1024 = 1 and the v range 576 / 1024 = 0.5625, one texel per pixel, so
  // the linear filter hits texel centres.
  for (auto _ : state) o.Quad(0, 0, kW, kH, float(kW) / 1024, float(kH) / 1024, colors);
  SetRate(state, double(kW) * kH);
}
void BM_Ours_FullScreenBlend(benchmark::State& s) { Ours_FullScreen(s, kOneColor); }
void BM_Ours_FullScreenVertexColours(benchmark::State& s) { Ours_FullScreen(s, kFourColors); }

void BM_Ours_Upscale2x(benchmark::State& state) {
  stOurs& o = Ours();
  o.device->SetTexture(0, o.world);
  const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  // 512 x 288 texels are spread over 1024 x 576 pixels, half a texel per step. White vertices
  // leave the texels as they are, and the world texture has no alpha channel, so the blend comes
  // out as a plain copy. The rate counts target pixels, not texels.
  for (auto _ : state) o.Quad(0, 0, kW, kH, 512.0f / 2048, 288.0f / 1024, white);
  SetRate(state, double(kW) * kH);
}

// The positions come from a linear congruential generator with a fixed start, so each library's
// sprite row draws the same sprites in the same order. Each sprite takes six vertices with its top
// left one first, which the pixman row relies on.
std::vector<stVertex> SpriteTriangles() {
  std::vector<stVertex> v;
  uint32_t r = 12345;
  for (int i = 0; i < kSprites; ++i) {
    r = r * 214013 + 2531011;
    // The remainder is 0 to 991, so a 32-pixel sprite ends at 1023 at most and stays inside the
    // target. The -0.5 is the same pixel-edge shift as in Quad; the other libraries' rows add it
    // back.
    const float x = float((r >> 8) % (kW - kSpriteSize)) - 0.5f;
    r = r * 214013 + 2531011;
    const float y = float((r >> 8) % (kH - kSpriteSize)) - 0.5f;
    // White with an alpha from 0x80 to 0x8F: after the shift by 4 only the low four bits of the
    // alpha byte can still be set from r.
    const uint32_t c = 0x80FFFFFFu | ((r >> 4) & 0x7F000000u) | (r & 0x00FF00FFu);
    const stVertex tl{x, y, 0, 1, c, 0, 0}, tr{x + kSpriteSize, y, 0, 1, c, 1, 0},
        br{x + kSpriteSize, y + kSpriteSize, 0, 1, c, 1, 1}, bl{x, y + kSpriteSize, 0, 1, c, 0, 1};
    v.insert(v.end(), {tl, tr, br, br, bl, tl});
  }
  return v;
}

void BM_Ours_Sprites(benchmark::State& state) {
  stOurs& o = Ours();
  o.device->SetTexture(0, o.sprite);
  const std::vector<stVertex> v = SpriteTriangles();
  for (auto _ : state) o.device->DrawPrimitiveUP(Gpu::PrimTriangleList, 2 * kSprites, v.data(), sizeof(stVertex));
  // Overlapping sprites count in full: 1000 * 32 * 32 is 1.024 Mpixel an iteration.
  SetRate(state, double(kSprites) * kSpriteSize * kSpriteSize);
}

// 300 additive 48 x 48 effects from 64 x 64 cells of a 256 x 256 sheet, each turned: the sampler for
// triangles that do not run along the axes (no counterpart in the other libraries).
constexpr int kTurned = 300, kTurnedSize = 48, kSheet = 256;
struct stTurned {
  float cx, cy, c, s, u0, v0;  // centre, cosine and sine of the turn, the cell's corner on the sheet
};
// Built once and shared, so that the draw and the bare sampler work on the same effects and their
// rates can be compared.
const std::vector<stTurned>& TurnedEffects() {
  static const std::vector<stTurned> effects = [] {
    std::vector<stTurned> e;
    uint32_t r = 99;
    for (int i = 0; i < kTurned; ++i) {
      r = r * 214013 + 2531011;
      const float angle = float((r >> 4) % 628) / 100.0f;
      // The margin of 40 keeps a turned effect inside the target: half the diagonal of a 48-pixel
      // square is about 34, and the centres lie in 40 to 983 across and 40 to 535 down. The cell
      // corners are multiples of 0.25, that is 64 texels of the 256 sheet.
      e.push_back({float(40 + (r >> 8) % (kW - 80)), float(40 + (r >> 12) % (kH - 80)), std::cos(angle),
                   std::sin(angle), float((r >> 20) % 4) / 4, float((r >> 22) % 4) / 4});
    }
    return e;
  }();
  return effects;
}
const std::shared_ptr<IGpuTexture>& Sheet() {
  static const std::shared_ptr<IGpuTexture> sheet =
      Ours().Make(kSheet, kSheet, Noise(kSheet, kSheet, 5, true), Gpu::FmtA8R8G8B8);
  return sheet;
}

void BM_Ours_TurnedEffects(benchmark::State& state) {
  stOurs& o = Ours();
  o.device->SetTexture(0, Sheet());
  std::vector<stVertex> v;
  for (const stTurned& e : TurnedEffects()) {
    // Turns an offset from the centre by the effect's angle and adds the centre. The vertices are
    // made before the timed loop, so the turn itself is not measured.
    auto corner = [&](float dx, float dy, float u, float vv) {
      return stVertex{e.cx + dx * e.c - dy * e.s, e.cy + dx * e.s + dy * e.c, 0, 1, 0xC0FFFFFFu, u, vv};
    };
    const float h = kTurnedSize / 2.0f;
    const stVertex tl = corner(-h, -h, e.u0, e.v0), tr = corner(h, -h, e.u0 + 0.25f, e.v0),
                   br = corner(h, h, e.u0 + 0.25f, e.v0 + 0.25f), bl = corner(-h, h, e.u0, e.v0 + 0.25f);
    v.insert(v.end(), {tl, tr, br, br, bl, tl});
  }
  // Additive blending: source * alpha is added to the target. The usual factor is put back after
  // the loop because the later rows draw on the same device.
  o.device->SetRenderState(Gpu::RsDestBlend, Gpu::BlendOne);
  for (auto _ : state) o.device->DrawPrimitiveUP(Gpu::PrimTriangleList, 2 * kTurned, v.data(), sizeof(stVertex));
  o.device->SetRenderState(Gpu::RsDestBlend, Gpu::BlendInvSrcAlpha);
  SetRate(state, double(kTurned) * kTurnedSize * kTurnedSize);
}

// The same effects' pixels through the level's span sampler alone, with no triangle set-up, row walk or blend:
// what the draw above spends beside its samples.
void BM_Ours_TurnedSampler(benchmark::State& state) {
  // The kernels are looked up on each run and not kept, so that the SSE2 variant of this benchmark
  // gets those of the lowered level.
  const stSoftKernels& k = SoftKernels::For(SoftSimd::Level());
  static CSoftImage sheet(kSheet, kSheet, Gpu::FmtA8R8G8B8, 0, Gpu::PoolManaged, true);
  // The sheet has to be filled before its pairs are built, and both are kept for later runs. The
  // seed is that of the drawn sheet, so the texels are the same.
  static const uint64_t* pairs = [] {
    const std::vector<uint32_t> texels = Noise(kSheet, kSheet, 5, true);
    std::copy(texels.begin(), texels.end(), sheet.Pixels());
    return sheet.TexelPairs(false, false, int64_t(kSheet) * kSheet);
  }();
  // Returning here leaves the run without a rate, and the ratio table then drops the rows that
  // need it.
  if (!k.sampleSpans || !pairs) {
    state.SkipWithError("no span sampler at this level");
    return;
  }
  // The arguments of one kernel call. They are all prepared before the loop, so that the loop
  // spends its time on sampling.
  struct stCall {
    SoftSampleAvx512::stSampler s;
    std::vector<SoftSampleAvx512::stSpan> spans;
  };
  std::vector<stCall> calls;
  int64_t pixels = 0;
  // The scale is the texture distance of one pixel: a cell of 0.25 over 48 pixels, about 0.0052,
  // or 1.33 texels of the sheet.
  const float h = kTurnedSize / 2.0f, scale = 0.25f / kTurnedSize;
  for (const stTurned& e : TurnedEffects()) {
    SoftSampleAvx512::stSampler s;
    s.texels = std::as_const(sheet).Pixels();  // a writable access would drop the pairs
    s.width = s.height = kSheet;
    // The shift stands for the width, 8 for 256, which holds only while kSheet is a power of two.
    s.widthShift = __builtin_ctz(uint32_t(kSheet));
    s.linear = true;
    s.pairs = pairs;
    s.ox = int32_t(e.cx);
    s.oy = int32_t(e.cy);
    // Texture coordinates at pixel centres, the plane's origin at (ox, oy).
    const float dx = float(s.ox) + 0.5f - e.cx, dy = float(s.oy) + 0.5f - e.cy;
    // Each plane holds the step per pixel in x, the step in y and the value at the origin. The
    // steps undo the effect's turn, and 0.125 is the middle of a 0.25 cell. Unturned, 24 pixels
    // left of the centre gives u0 + 0.125 - 24 * 0.25 / 48 = u0, the cell's left edge.
    s.u = {e.c * scale, e.s * scale, e.u0 + 0.125f + (dx * e.c + dy * e.s) * scale};
    s.v = {-e.s * scale, e.c * scale, e.v0 + 0.125f + (dy * e.c - dx * e.s) * scale};
    // q is 1 over the whole plane, like the rhw of the drawn vertices: no perspective.
    s.q = {0, 0, 1};
    std::vector<SoftSampleAvx512::stSpan> rows;
    // Scans a box that surely holds the turned square, 48 pixels each way against a half diagonal
    // of about 34.
    for (int32_t y = s.oy - kTurnedSize; y <= s.oy + kTurnedSize; ++y) {
      int32_t x0 = INT32_MAX, x1 = -1;
      for (int32_t x = s.ox - kTurnedSize; x <= s.ox + kTurnedSize; ++x) {
        const float px = float(x) + 0.5f - e.cx, py = float(y) + 0.5f - e.cy;
        // Turns the pixel centre back into the square's own axes and tests it against the half
        // size. The square is convex, so the covered pixels of a row form one run, and its first
        // and last pixel are enough.
        if (std::fabs(px * e.c + py * e.s) < h && std::fabs(py * e.c - px * e.s) < h) {
          x0 = std::min(x0, x);
          x1 = x;
        }
      }
      // -1 marks a row without covered pixels. It cannot be mistaken for a real end, as the
      // covered pixels have x above zero thanks to the margin around the centres.
      if (x1 >= 0) rows.push_back({y, x0, x1 - x0 + 1});
    }
    // One kernel call takes at most kMaxSpans spans, so the rows of an effect are split into
    // groups of that size, each with its own copy of the sampler.
    for (size_t i = 0; i < rows.size(); i += SoftSampleAvx512::kMaxSpans) {
      stCall call{s, {}};
      for (size_t j = i; j < rows.size() && j < i + SoftSampleAvx512::kMaxSpans; ++j) {
        call.spans.push_back(rows[j]);
        // Counts the pixels really sampled, which differ slightly from the nominal 48 * 48 that
        // the draw's rate uses.
        pixels += rows[j].n;
      }
      calls.push_back(std::move(call));
    }
  }
  // Room for 192 pixels a span, while the longest row through a turned square is its diagonal,
  // about 68 pixels. All the calls write over the same buffer.
  std::vector<uint32_t> out(size_t(SoftSampleAvx512::kMaxSpans) * 4 * kTurnedSize + 64);
  for (auto _ : state) {
    for (const stCall& c : calls) k.sampleSpans(c.s, c.spans.data(), int(c.spans.size()), out.data());
    // Nothing reads the samples, so these two lines keep the compiler from dropping the stores.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, double(pixels));
}

// --- pixman ---------------------------------------------------------------------------------------------
struct stPixman {
  // These vectors are the storage of the images below, which only point into them. They must stay
  // declared first, since members are initialized in order, and must not be resized.
  std::vector<uint32_t> dstPx = Noise(kW, kH, 4, false), picturePx = Noise(kW, kH, 1, true),
                        worldPx = Noise(2048, 1024, 2, false), spritePx = Noise(kSpriteSize, kSpriteSize, 3, true);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dstPx.data(), kW * 4);
  pixman_image_t* picture = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, picturePx.data(), kW * 4);
  pixman_image_t* world = pixman_image_create_bits(PIXMAN_x8r8g8b8, 2048, 1024, worldPx.data(), 2048 * 4);
  pixman_image_t* sprite =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteSize, kSpriteSize, spritePx.data(), kSpriteSize * 4);
  pixman_image_t* mask;
  stPixman() {
    // The channels have 16 bits in the order red, green, blue, alpha. Repeating a byte widens it
    // exactly (0xF0F0 = 0xF0 * 257), so this is kOneColor.
    pixman_color_t c = {0xF0F0, 0xE0E0, 0xD0D0, 0xC0C0};
    mask = pixman_image_create_solid_fill(&c);
    pixman_transform_t t;
    // The transform maps target to source, so enlarging twice takes a scale of one half: target x
    // 1000 reads source x 500.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(world, &t);
    pixman_image_set_filter(world, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Without a repeat mode the texels past the edge are transparent, which sends the scaled composite
    // down pixman's general path at a fifth of the speed; PAD repeats the edge texels, and the pixels
    // inside (all but the outermost row and column) are the same.
    pixman_image_set_repeat(world, PIXMAN_REPEAT_PAD);
  }
};
stPixman& Pix() {
  static stPixman p;
  return p;
}

void BM_Pixman_FullScreenOver(benchmark::State& state) {
  stPixman& p = Pix();
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_OVER, p.picture, p.mask, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  SetRate(state, double(kW) * kH);
}

void BM_Pixman_Upscale2x(benchmark::State& state) {
  stPixman& p = Pix();
  // No mask is needed: the world image has no alpha channel, so OVER puts its pixels down
  // unchanged.
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_OVER, p.world, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  SetRate(state, double(kW) * kH);
}

void BM_Pixman_Sprites(benchmark::State& state) {
  stPixman& p = Pix();
  const std::vector<stVertex> v = SpriteTriangles();
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) {
      // Vertex 6 * i is the top left corner of sprite i, and adding 0.5 gives back the whole pixel
      // position. Only the position is used; the one mask colour applies to all the sprites.
      const stVertex& tl = v[6 * i];
      pixman_image_composite32(PIXMAN_OP_OVER, p.sprite, p.mask, p.dst, 0, 0, 0, 0, int(tl.x + 0.5f), int(tl.y + 0.5f),
                               kSpriteSize, kSpriteSize);
    }
  }
  SetRate(state, double(kSprites) * kSpriteSize * kSpriteSize);
}

// --- SDL2 software renderer -------------------------------------------------------------------------------
struct stSdl {
  // The order of the members matters: the renderer needs the target surface, and Make needs the
  // renderer.
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  // Nearest is enough where one texel falls on one pixel, as a linear filter would give the same
  // pixels there. Only the enlarged world picture needs the linear mode.
  SDL_Texture* picture = Make(kW, kH, Noise(kW, kH, 1, true), SDL_ScaleModeNearest);
  SDL_Texture* world = Opaque(Make(2048, 1024, Noise(2048, 1024, 2, false), SDL_ScaleModeLinear));
  SDL_Texture* sprite = Make(kSpriteSize, kSpriteSize, Noise(kSpriteSize, kSpriteSize, 3, true), SDL_ScaleModeNearest);
  SDL_Texture* Make(int w, int h, const std::vector<uint32_t>& px, SDL_ScaleMode mode) {
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    SDL_UpdateTexture(t, nullptr, px.data(), w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, mode);
    return t;
  }
  // The world picture is opaque: blending it gives the same pixels as copying, at two thirds of the speed.
  static SDL_Texture* Opaque(SDL_Texture* t) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    return t;
  }
};
stSdl& Sdl() {
  static stSdl s;
  return s;
}

// Unpacks our ARGB colour into SDL's separate channels: 0xC0FF8040 becomes red 0xFF, green 0x80,
// blue 0x40, alpha 0xC0.
SDL_Vertex V(float x, float y, uint32_t c, float u, float v) {
  return SDL_Vertex{{x, y}, {Uint8(c >> 16), Uint8(c >> 8), Uint8(c), Uint8(c >> 24)}, {u, v}};
}

// The corners lie on whole coordinates without the half-pixel shift of our device. The indices cut
// the quad along the same diagonal as our fan, so the vertex colours are interpolated over the
// same two triangles.
void Sdl_Quad(SDL_Texture* t, float u1, float v1, const uint32_t colors[4]) {
  const SDL_Vertex q[4] = {V(0, 0, colors[0], 0, 0), V(kW, 0, colors[1], u1, 0), V(kW, kH, colors[2], u1, v1),
                           V(0, kH, colors[3], 0, v1)};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(Sdl().renderer, t, q, 4, idx, 6);
}

void BM_Sdl_FullScreenVertexColours(benchmark::State& state) {
  // This texture has exactly the target's size, so 1 and 1 cover what our row reaches with a v of
  // 0.5625.
  for (auto _ : state) Sdl_Quad(Sdl().picture, 1, 1, kFourColors);
  SetRate(state, double(kW) * kH);
}

void BM_Sdl_Upscale2x(benchmark::State& state) {
  const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  // The same 512 x 288 texels as in our row: 512 / 2048 = 0.25 and 288 / 1024 = 0.28125.
  for (auto _ : state) Sdl_Quad(Sdl().world, 0.25f, 0.28125f, white);
  SetRate(state, double(kW) * kH);
}

void BM_Sdl_Sprites(benchmark::State& state) {
  const std::vector<stVertex> v = SpriteTriangles();
  std::vector<SDL_Vertex> sv;
  for (const stVertex& p : v) sv.push_back(V(p.x + 0.5f, p.y + 0.5f, p.color, p.u, p.v));
  // Without an index list, each three vertices in turn form a triangle, so the shared list goes
  // out in one call as it does on our device.
  for (auto _ : state) SDL_RenderGeometry(Sdl().renderer, Sdl().sprite, sv.data(), int(sv.size()), nullptr, 0);
  SetRate(state, double(kSprites) * kSpriteSize * kSpriteSize);
}

// --- the limit ----------------------------------------------------------------------------------------------
void BM_Memcpy_FullScreen(benchmark::State& state) {
  // Both buffers are written when they are made, so their memory is already mapped before the
  // timed copies of about 2.4 MB.
  std::vector<uint32_t> a(size_t(kW) * kH, 1), b(size_t(kW) * kH);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
  }
  SetRate(state, double(kW) * kH);
}

// Our rows at the SSE2 level beside pixman's, whatever --simd says: pixman's fast paths here are SSE2 and
// SSSE3 ones, so these rows compare the same instruction set.
template <void (*kRun)(benchmark::State&)>
void AtSse2(benchmark::State& state) {
  // Read before the cap is lowered, so that the level chosen with --simd is back for the rows that
  // follow. A benchmark that skips itself returns here as well, so the level is restored then too.
  const SoftSimd::eLevel level = SoftSimd::Level();
  SoftSimd::SetCap(SoftSimd::Sse2);
  kRun(state);
  SoftSimd::SetCap(level);
}
void BM_OursSse2_FullScreenBlend(benchmark::State& s) { AtSse2<BM_Ours_FullScreenBlend>(s); }
void BM_OursSse2_Upscale2x(benchmark::State& s) { AtSse2<BM_Ours_Upscale2x>(s); }
void BM_OursSse2_Sprites(benchmark::State& s) { AtSse2<BM_Ours_Sprites>(s); }
void BM_OursSse2_TurnedEffects(benchmark::State& s) { AtSse2<BM_Ours_TurnedEffects>(s); }
void BM_OursSse2_TurnedSampler(benchmark::State& s) { AtSse2<BM_Ours_TurnedSampler>(s); }
void BM_OursShared_TurnedEffects(benchmark::State& state) {
  // 0 brings in the helpers for this row alone; the 1 afterwards returns to a single thread, on
  // which the other comparisons rest.
  SoftWorkers::SetThreads(0);
  BM_Ours_TurnedEffects(state);
  SoftWorkers::SetThreads(1);
}

// The general path alone, to show what the fast paths buy.
void BM_OursGeneral_FullScreenBlend(benchmark::State& state) {
  // The switch is static and so applies to every later draw; left off, it would slow all of our
  // following rows.
  CSoftRasterizer::SetFastPaths(false);
  Ours_FullScreen(state, kOneColor);
  CSoftRasterizer::SetFastPaths(true);
}

BENCHMARK(BM_Ours_FullScreenBlend);
BENCHMARK(BM_OursGeneral_FullScreenBlend);
BENCHMARK(BM_Pixman_FullScreenOver);
BENCHMARK(BM_Ours_FullScreenVertexColours);
BENCHMARK(BM_Sdl_FullScreenVertexColours);
BENCHMARK(BM_Ours_Upscale2x);
BENCHMARK(BM_Pixman_Upscale2x);
BENCHMARK(BM_Sdl_Upscale2x);
BENCHMARK(BM_Ours_Sprites);
BENCHMARK(BM_Ours_TurnedEffects);
BENCHMARK(BM_Ours_TurnedSampler);
BENCHMARK(BM_Pixman_Sprites);
BENCHMARK(BM_Sdl_Sprites);
BENCHMARK(BM_Memcpy_FullScreen);
BENCHMARK(BM_OursSse2_FullScreenBlend);
BENCHMARK(BM_OursSse2_Upscale2x);
BENCHMARK(BM_OursSse2_Sprites);
BENCHMARK(BM_OursSse2_TurnedEffects);
BENCHMARK(BM_OursSse2_TurnedSampler);
// Measured by the clock on the wall, as the processor time of the calling thread would leave out
// the work of the helpers.
BENCHMARK(BM_OursShared_TurnedEffects)->UseRealTime();

// Prints the usual console output and also keeps one rate per benchmark function, from which main
// builds its ratio table.
class CRateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The best of the repetitions (--benchmark_repetitions): on a shared machine the others carry noise.
    for (const Run& r : runs) {
      auto it = r.counters.find("Mpix/s");
      // Leaves out the aggregates, such as mean and deviation, which are not runs, and runs
      // without a rate, such as those skipped with an error.
      if (r.run_type == Run::RT_Aggregate || it == r.counters.end()) continue;
      // The plain function name is the key, without suffixes such as the one for real time, so the
      // table can use the names as they stand in the code. A new entry starts at 0, so the first
      // rate replaces it.
      double& best = rates[r.run_name.function_name];
      best = std::max(best, double(it->second.value));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  if (!TakeSimdOption(&argc, argv)) return 1;
  // Set before any benchmark runs, so that our draws use one thread like the other libraries.
  SoftWorkers::SetThreads(1);
  benchmark::Initialize(&argc, argv);
  CRateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Gives 0 for a benchmark that did not run, for instance when a filter left it out.
  auto rate = [&](const char* name) {
    auto it = reporter.rates.find(name);
    return it == reporter.rates.end() ? 0.0 : it->second;
  };
  // The names must match the registered functions exactly; a name without a result makes its row
  // vanish from the table without a message. In the last rows both sides are ours, so "theirs" is
  // then the variant compared against.
  const struct {
    const char *row, *ours, *theirs;
  } rows[] = {
      {"full screen, blended, one colour vs pixman OVER+mask", "BM_Ours_FullScreenBlend", "BM_Pixman_FullScreenOver"},
      {"full screen, vertex colours vs SDL2 geometry", "BM_Ours_FullScreenVertexColours",
       "BM_Sdl_FullScreenVertexColours"},
      {"2x bilinear upscale vs pixman", "BM_Ours_Upscale2x", "BM_Pixman_Upscale2x"},
      {"2x bilinear upscale vs SDL2 geometry", "BM_Ours_Upscale2x", "BM_Sdl_Upscale2x"},
      {"1000 sprites vs pixman", "BM_Ours_Sprites", "BM_Pixman_Sprites"},
      {"1000 sprites vs SDL2 geometry", "BM_Ours_Sprites", "BM_Sdl_Sprites"},
      {"full screen, blended vs memcpy", "BM_Ours_FullScreenBlend", "BM_Memcpy_FullScreen"},
      {"SSE2: full screen, blended, one colour vs pixman", "BM_OursSse2_FullScreenBlend", "BM_Pixman_FullScreenOver"},
      {"SSE2: 2x bilinear upscale vs pixman", "BM_OursSse2_Upscale2x", "BM_Pixman_Upscale2x"},
      {"SSE2: 1000 sprites vs pixman", "BM_OursSse2_Sprites", "BM_Pixman_Sprites"},
      {"turned effects (Mpixel/s), this level vs SSE2", "BM_Ours_TurnedEffects", "BM_OursSse2_TurnedEffects"},
      {"turned effects (Mpixel/s), with helpers vs one thread", "BM_OursShared_TurnedEffects", "BM_Ours_TurnedEffects"},
      {"turned effects (Mpixel/s), the draw vs its sampler alone", "BM_Ours_TurnedEffects", "BM_Ours_TurnedSampler"},
      {"SSE2: turned effects, the draw vs its sampler alone", "BM_OursSse2_TurnedEffects", "BM_OursSse2_TurnedSampler"},
  };
  std::printf("\n%-56s %10s %10s %8s\n", "row (Mpixel/s)", "ours", "theirs", "ratio");
  for (const auto& r : rows) {
    const double a = rate(r.ours), b = rate(r.theirs);
    // Drops rows with a missing side, which also keeps the division below from meeting a zero.
    if (a == 0 || b == 0) continue;
    // A ratio above 1 means the first side is faster: 3000 against 1500 Mpixel/s prints 2.00.
    std::printf("%-56s %10.0f %10.0f %8.2f\n", r.row, a, b, a / b);
  }
  benchmark::Shutdown();
  return 0;
}
