/*
 * Queues coloured, textured quads while a dialog is drawn and sends them to the device in batches.
 * FillRect and DrawTextRun first make sure an atlas exists for the present device, then pass
 * corners and texture coordinates to AddQuad, which appends to the shared vertex list. Place packs
 * glyph masks into the atlas and may call Flush in the middle of a run, because queued quads refer
 * to the atlas contents of that moment. A change to the packing must therefore keep the vertex
 * list, the slot map and the texture in step.
 */
#include "engine/dialog/CGpuDialogRenderer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/graphics/Vesk3D.h"
#include "platform/gpu/IGpuDevice.h"

namespace {

constexpr uint32_t kFvf = Gpu::FvfXyzRhw | Gpu::FvfDiffuse | Gpu::FvfTex1;
constexpr int kPadding = 1;  // empty texels between glyphs, so neighbours never bleed
// A full batch is 8192 triangles made from 24576 vertices; Flush splits longer lists.
constexpr size_t kMaxQuadsPerDraw = 4096;

// The states the dialog's drawing sets, with the value it needs; each is put back afterwards.
struct stStateValue {
  uint32_t state;
  uint32_t value;
};
// With depth testing off, quads cover one another purely in the order they were queued.
constexpr stStateValue kRenderStates[] = {
    {Gpu::RsAlphaBlendEnable, 1},
    {Gpu::RsBlendOp, Gpu::BlendOpAdd},
    {Gpu::RsSrcBlend, Gpu::BlendSrcAlpha},
    {Gpu::RsDestBlend, Gpu::BlendInvSrcAlpha},
    {Gpu::RsAlphaTestEnable, 0},
    {Gpu::RsZEnable, Gpu::ZbFalse},
    {Gpu::RsZWriteEnable, 0},
    {Gpu::RsCullMode, Gpu::CullNone},
    {Gpu::RsScissorTestEnable, 0},
};
// Texture times vertex colour: a white texel leaves the colour unchanged, while a glyph texel with
// alpha 128 halves the run's alpha and keeps its RGB.
constexpr stStateValue kStageStates[] = {
    {Gpu::TssColorOp, Gpu::TopModulate}, {Gpu::TssColorArg1, Gpu::TaTexture}, {Gpu::TssColorArg2, Gpu::TaDiffuse},
    {Gpu::TssAlphaOp, Gpu::TopModulate}, {Gpu::TssAlphaArg1, Gpu::TaTexture}, {Gpu::TssAlphaArg2, Gpu::TaDiffuse},
};
constexpr stStateValue kSamplerStates[] = {
    {Gpu::SampMagFilter, Gpu::FilterPoint}, {Gpu::SampMinFilter, Gpu::FilterPoint},
    {Gpu::SampMipFilter, Gpu::FilterNone},  {Gpu::SampAddressU, Gpu::AddrClamp},
    {Gpu::SampAddressV, Gpu::AddrClamp},
};

// Without a host scaling function the coordinate passes through unchanged.
float ScaleX(float x) {
  const auto& f = Vesk3D::GetHost().scaleX;
  return f ? f(x) : x;
}
float ScaleY(float y) {
  const auto& f = Vesk3D::GetHost().scaleY;
  return f ? f(y) : y;
}

}  // namespace

CGpuDialogRenderer::CGpuDialogRenderer() = default;
CGpuDialogRenderer::~CGpuDialogRenderer() = default;

void CGpuDialogRenderer::ReleaseAll() {
  vertices_.clear();
  slots_.clear();
  atlas_.reset();
  atlasDevice_ = nullptr;
}

// True means atlas_ belongs to the present device. After a failed creation atlas_ stays null, so
// the next drawing command tries again.
bool CGpuDialogRenderer::EnsureAtlas() {
  IGpuDevice* device = Vesk3D::GetDevice();
  if (device == nullptr) return false;
  if (atlas_ && atlasDevice_ == device) return true;
  // A new device (or none before): what the old atlas held is gone with it.
  ReleaseAll();
  std::shared_ptr<IGpuTexture> texture;
  if (Gpu::Failed(device->CreateTexture(kAtlasSize, kAtlasSize, 1, 0, Gpu::FmtA8R8G8B8, Gpu::PoolManaged, &texture))) {
    return false;
  }
  // Both members are set before ResetAtlas, which locks atlas_ to fill it.
  atlas_ = std::move(texture);
  atlasDevice_ = device;
  ResetAtlas();
  return true;
}

// Forgets the slots along with the texels, since a slot kept here would point at erased contents.
// Quads still queued must be flushed first.
void CGpuDialogRenderer::ResetAtlas() {
  slots_.clear();
  stGpuLockedRect locked;
  if (Gpu::Failed(atlas_->LockRect(0, &locked, nullptr, 0))) return;
  for (uint32_t y = 0; y < kAtlasSize; ++y) {
    // Rows are stepped by the pitch in bytes, which may be larger than the width times four.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch);
    const bool whiteRow = y < static_cast<uint32_t>(kWhiteSize);
    for (uint32_t x = 0; x < kAtlasSize; ++x) {
      row[x] = (whiteRow && x < static_cast<uint32_t>(kWhiteSize)) ? 0xFFFFFFFFu : 0x00FFFFFFu;
    }
  }
  atlas_->UnlockRect(0);
  // The first shelf starts at x = 5, right of the white corner. Its height starts at 4, so the
  // next shelf begins at y = 5 or lower and cannot overwrite the corner.
  shelfX_ = kWhiteSize + kPadding;
  shelfY_ = 0;
  shelfHeight_ = kWhiteSize;
}

// Shelf packing: glyphs go left to right with a common top, and a new shelf opens below the
// tallest one. The returned pointer is into a map node, so adding glyphs leaves it valid, but a
// later call that resets the atlas does not; use it before calling Place again.
const CGpuDialogRenderer::stSlot* CGpuDialogRenderer::Place(int font, const stDialogGlyph& glyph) {
  const auto key = std::make_pair(font, glyph.index);
  auto found = slots_.find(key);
  if (found != slots_.end()) return &found->second;
  const int size = static_cast<int>(kAtlasSize);
  // Tested before the loop, so an oversized glyph does not empty the atlas for nothing.
  if (glyph.width > size || glyph.height > size) return nullptr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // With shelfX_ at 1020 and a width of 10, 1030 exceeds 1024; a shelf at y = 0 with height 20
    // is then closed and the next one starts at (0, 21).
    if (shelfX_ + glyph.width > size) {
      shelfY_ += shelfHeight_ + kPadding;
      shelfX_ = 0;
      shelfHeight_ = 0;
    }
    if (shelfY_ + glyph.height <= size) break;
    // A glyph can pass the size test and still not fit: 1024 x 1024 has no room beside the white
    // corner, moves to y = 5 and runs past the bottom.
    if (attempt == 1) return nullptr;
    // Full: draw what uses the present contents, then start the atlas again.
    Flush();
    ResetAtlas();
    ++atlasResets_;
  }
  stSlot slot{shelfX_, shelfY_};
  const stGpuRect rect{slot.x, slot.y, slot.x + glyph.width, slot.y + glyph.height};
  stGpuLockedRect locked;
  // Returning before the shelf or the map changes leaves the glyph unrecorded, so a later call
  // tries it again.
  if (Gpu::Failed(atlas_->LockRect(0, &locked, &rect, 0))) return nullptr;
  for (int y = 0; y < glyph.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch);
    for (int x = 0; x < glyph.width; ++x) {
      // The mask level becomes alpha over white: level 128 is stored as 0x80FFFFFF.
      row[x] = (static_cast<uint32_t>(glyph.mask[static_cast<size_t>(y) * glyph.width + x]) << 24) | 0x00FFFFFFu;
    }
  }
  atlas_->UnlockRect(0);
  shelfX_ += glyph.width + kPadding;
  shelfHeight_ = std::max(shelfHeight_, glyph.height);
  return &slots_.emplace(key, slot).first->second;
}

// Takes dialog units and scales them here, after the caller's rounding and clipping. Unscaled
// edges 10 and 12 become 9.5 and 11.5, covering pixels 10 and 11. Flush relies on exactly six
// vertices per quad.
void CGpuDialogRenderer::AddQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                                 uint32_t colour) {
  // Pixel centres lie at whole coordinates: edges half a pixel before them cover whole pixels.
  const float left = ScaleX(x0) - 0.5f;
  const float top = ScaleY(y0) - 0.5f;
  const float right = ScaleX(x1) - 0.5f;
  const float bottom = ScaleY(y1) - 0.5f;
  const stVertex tl{left, top, 0.0f, 1.0f, colour, u0, v0};
  const stVertex tr{right, top, 0.0f, 1.0f, colour, u1, v0};
  const stVertex br{right, bottom, 0.0f, 1.0f, colour, u1, v1};
  const stVertex bl{left, bottom, 0.0f, 1.0f, colour, u0, v1};
  vertices_.insert(vertices_.end(), {tl, tr, br, tl, br, bl});
}

// Quads left over from drawing that never reached EndDraw are dropped here.
void CGpuDialogRenderer::BeginDraw() { vertices_.clear(); }

void CGpuDialogRenderer::FillRect(const stDialogRectF& rect, uint32_t argb) {
  // The cheap tests come first, so an empty or fully transparent rectangle never creates the
  // atlas.
  if (rect.width <= 0.0f || rect.height <= 0.0f || (argb >> 24) == 0 || !EnsureAtlas()) return;
  // All four corners share one point inside the white corner, 2/1024, so every pixel samples white
  // and shows argb alone.
  const float centre = (kWhiteSize / 2.0f) / static_cast<float>(kAtlasSize);
  AddQuad(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, centre, centre, centre, centre, argb);
}

void CGpuDialogRenderer::DrawTextRun(const stDialogTextRun& run) {
  if ((run.colour >> 24) == 0 || run.glyphs.empty() || !EnsureAtlas()) return;
  const float texel = 1.0f / static_cast<float>(kAtlasSize);
  for (const stDialogGlyphDraw& g : run.glyphs) {
    if (g.glyph == nullptr || g.glyph->mask.empty()) continue;
    const stSlot* slot = Place(run.font, *g.glyph);
    if (slot == nullptr) continue;
    // Rounding comes before clipping, so the cuts below remove whole texels.
    float x0 = std::round(g.x);
    float y0 = std::round(g.y);
    float x1 = x0 + static_cast<float>(g.glyph->width);
    float y1 = y0 + static_cast<float>(g.glyph->height);
    float u0 = static_cast<float>(slot->x);
    float v0 = static_cast<float>(slot->y);
    if (run.clipped) {
      // Cut at the clip rectangle, moving the texture coordinates by as many texels.
      const float cx0 = run.clip.x, cy0 = run.clip.y;
      const float cx1 = cx0 + run.clip.width, cy1 = cy0 + run.clip.height;
      // A pixel is inside when its centre is: the first column kept is ceil(left - 0.5).
      const float cutX = std::max(0.0f, std::ceil(cx0 - 0.5f) - x0);
      const float cutY = std::max(0.0f, std::ceil(cy0 - 0.5f) - y0);
      // For x0 = 10 and a clip edge at 12.6, cutX is ceil(12.1) - 10 = 3: three columns leave both
      // the quad and its texture span.
      u0 += cutX;
      x0 += cutX;
      v0 += cutY;
      y0 += cutY;
      x1 = std::min(x1, std::ceil(cx1 - 0.5f));
      y1 = std::min(y1, std::ceil(cy1 - 0.5f));
      // Nothing of this glyph is left inside the clip rectangle.
      if (x1 <= x0 || y1 <= y0) continue;
    }
    // The far texture edge follows from the size that remains, so right and bottom cuts need no
    // separate correction.
    const float u1 = u0 + (x1 - x0);
    const float v1 = v0 + (y1 - y0);
    AddQuad(x0, y0, x1, y1, u0 * texel, v0 * texel, u1 * texel, v1 * texel, run.colour);
  }
}

void CGpuDialogRenderer::EndDraw() { Flush(); }

// Runs at EndDraw and also from Place when the atlas is full. The list is empty afterwards in
// either case, so no quad is drawn twice.
void CGpuDialogRenderer::Flush() {
  IGpuDevice* device = Vesk3D::GetDevice();
  // Quads are dropped when the device is no longer the one the atlas was made on, as their
  // coordinates mean nothing there.
  if (vertices_.empty() || device == nullptr || device != atlasDevice_ || !atlas_) {
    vertices_.clear();
    return;
  }
  uint32_t savedRender[std::size(kRenderStates)];
  uint32_t savedStage[std::size(kStageStates)];
  uint32_t savedSampler[std::size(kSamplerStates)];
  for (size_t i = 0; i < std::size(kRenderStates); ++i) {
    // Each state is read before it is overwritten; the saved arrays run parallel to the tables,
    // index for index.
    savedRender[i] = Vesk3D::GetRenderState(kRenderStates[i].state);
    Vesk3D::SetRenderState(kRenderStates[i].state, kRenderStates[i].value);
  }
  for (size_t i = 0; i < std::size(kStageStates); ++i) {
    savedStage[i] = Vesk3D::GetTextureStageState(0, kStageStates[i].state);
    Vesk3D::SetTextureStageState(0, kStageStates[i].state, kStageStates[i].value);
  }
  for (size_t i = 0; i < std::size(kSamplerStates); ++i) {
    savedSampler[i] = Vesk3D::GetSamplerState(0, kSamplerStates[i].state);
    Vesk3D::SetSamplerState(0, kSamplerStates[i].state, kSamplerStates[i].value);
  }
  uint32_t savedFvf = 0;
  device->GetFVF(&savedFvf);
  device->SetFVF(kFvf);
  device->SetTexture(0, atlas_);
  const size_t quads = vertices_.size() / 6;
  // 5000 quads go out as 4096 and then 904, the second call starting at vertex 24576.
  for (size_t first = 0; first < quads; first += kMaxQuadsPerDraw) {
    const size_t count = std::min(kMaxQuadsPerDraw, quads - first);
    device->DrawPrimitiveUP(Gpu::PrimTriangleList, static_cast<uint32_t>(count * 2), &vertices_[first * 6],
                            sizeof(stVertex));
  }
  // Stage 0 is left with no texture bound.
  device->SetTexture(0, nullptr);
  device->SetFVF(savedFvf);
  for (size_t i = 0; i < std::size(kSamplerStates); ++i) {
    Vesk3D::SetSamplerState(0, kSamplerStates[i].state, savedSampler[i]);
  }
  for (size_t i = 0; i < std::size(kStageStates); ++i) {
    Vesk3D::SetTextureStageState(0, kStageStates[i].state, savedStage[i]);
  }
  for (size_t i = 0; i < std::size(kRenderStates); ++i) {
    Vesk3D::SetRenderState(kRenderStates[i].state, savedRender[i]);
  }
  vertices_.clear();
}
