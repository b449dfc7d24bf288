#pragma once
// Draws the dialog layer with the engine's render device. Glyph masks are copied on first use into one
// atlas texture (white, the mask as alpha) beside a white corner for filled rectangles; every command of
// a dialog becomes a textured quad, and the quads are drawn as one triangle list at EndDraw with alpha
// blending and point sampling, glyphs on whole pixels. Dialog units are scaled to the back buffer as the
// engine's 2D drawing scales them. The render states it changes are put back afterwards.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/dialog/IDialogRenderer.h"

class IGpuDevice;
class IGpuTexture;

class CGpuDialogRenderer : public IDialogRenderer {
 public:
  static constexpr uint32_t kAtlasSize = 1024;
  static constexpr int kWhiteSize = 4;  // the white corner at (0, 0)

  CGpuDialogRenderer();
  ~CGpuDialogRenderer() override;

  void FillRect(const stDialogRectF& rect, uint32_t argb) override;
  void DrawTextRun(const stDialogTextRun& run) override;
  void BeginDraw() override;
  void EndDraw() override;
  // The atlas lives in the managed pool and survives a reset.
  void ReleaseAll() override;

  // Glyphs held in the atlas now (for tests).
  size_t GetCachedGlyphCount() const { return slots_.size(); }
  // Times the atlas ran full and was emptied.
  int GetAtlasResets() const { return atlasResets_; }

 private:
  struct stVertex {  // screen-space, diffuse colour, one texture coordinate pair
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
  };
  struct stSlot {
    int x = 0;
    int y = 0;
  };

  bool EnsureAtlas();
  void ResetAtlas();
  // The glyph's place in the atlas, copying it in when new; null when it does not fit even an empty atlas.
  const stSlot* Place(int font, const stDialogGlyph& glyph);
  void AddQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint32_t colour);
  void Flush();

  IGpuDevice* atlasDevice_ = nullptr;  // the device the atlas was made on
  std::shared_ptr<IGpuTexture> atlas_;
  std::map<std::pair<int, uint32_t>, stSlot> slots_;  // by (font number, glyph index)
  int shelfX_ = 0;
  int shelfY_ = 0;
  int shelfHeight_ = 0;
  int atlasResets_ = 0;
  std::vector<stVertex> vertices_;
};
