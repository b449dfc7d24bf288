#pragma once
// The game's draw physical layer: textures and quads through the engine's texture facade and quad drawer,
// and canvases as the engine's render-target textures.
#include <map>
#include <memory>

#include "src/talk/IDrawPhysicalLayer.h"

class IGpuTexture;

class DrawPhysicalLayer : public IDrawPhysicalLayer {
 public:
  CTexture* CreateTexture(int width, int height, uint32_t color) override;
  CTexture* LoadTexture(const char* path) override;
  void ReleaseTexture(CTexture* texture) override;
  CTexture* CreateRenderTarget(int width, int height) override;
  bool Compose(CTexture* canvas, const std::function<void()>& draws) override;
  bool IsComposedKept(CTexture* canvas) override;
  void Draw(CTexture* texture, const CADVRect& destination, const CADVRect& source, uint32_t color,
            bool mirror) override;
  void DrawRotated(CTexture* texture, const CADVRect& destination, const CADVRect& source, uint32_t color, double angle,
                   bool mirror) override;

  // The engine's 16-bit angle (65535 units per turn) of an angle in radians.
  static int32_t EngineAngle(double radians);

 private:
  // The quad drawer scales screen units to window pixels; inside Compose the rectangles are canvas pixels,
  // so they are divided by that scale first (1: outside Compose, or an unscaled window).
  CADVRect Unscaled(const CADVRect& destination) const;

  // The device texture each canvas had when it was last composed: a reset replaces it with an empty one.
  std::map<CTexture*, std::weak_ptr<IGpuTexture>> composed_;
  float composeScaleX_ = 1, composeScaleY_ = 1;
  bool composing_ = false;
};
