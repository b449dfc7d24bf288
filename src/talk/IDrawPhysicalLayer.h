#pragma once
// The talk system's only way to textures and textured quads. Colours are ARGB; rectangles are screen
// pixels; textures are engine handles (null: none). Every draw goes to the current frame at once.
#include <cstdint>
#include <functional>

#include "src/talk/ADVTypes.h"

class CTexture;

class IDrawPhysicalLayer {
 public:
  virtual ~IDrawPhysicalLayer() = default;
  // A texture filled with the colour, or null.
  virtual CTexture* CreateTexture(int width, int height, uint32_t color) = 0;
  // An image file found by the engine's search order, or null.
  virtual CTexture* LoadTexture(const char* path) = 0;
  virtual void ReleaseTexture(CTexture* texture) = 0;
  // A texture that Compose can draw into, at least width x height (each side rounded up to a power of
  // two), or null; released with ReleaseTexture.
  virtual CTexture* CreateRenderTarget(int /*width*/, int /*height*/) { return nullptr; }
  // Runs `draws` with the canvas (a CreateRenderTarget texture) as the target of every Draw, whose
  // rectangles are then the canvas's pixels: the canvas is first cleared to 0x00FFFFFF and texture
  // filtering is off meanwhile; the previous target and filtering come back after. Called while a frame
  // is drawn. False, with nothing run, when the canvas cannot be drawn into.
  virtual bool Compose(CTexture* /*canvas*/, const std::function<void()>& /*draws*/) { return false; }
  // What the last Compose drew into the canvas is still there (a device reset empties render targets).
  virtual bool IsComposedKept(CTexture* /*canvas*/) { return true; }
  // The source rectangle into the destination, modulated by the colour; mirrored left to right when asked,
  // still covering the destination.
  virtual void Draw(CTexture* texture, const CADVRect& destination, const CADVRect& source, uint32_t color,
                    bool mirror) = 0;
  // Draw with the destination (x, y, source size); an override of Draw changes this too.
  virtual void DrawAt(CTexture* texture, float x, float y, const CADVRect& source, uint32_t color, bool mirror) {
    Draw(texture, CADVRect(x, y, source.Sx, source.Sy), source, color, mirror);
  }
  // Turned by `angle` radians about the destination's centre.
  virtual void DrawRotated(CTexture* texture, const CADVRect& destination, const CADVRect& source, uint32_t color,
                           double angle, bool mirror) = 0;
  virtual void DrawRotatedAt(CTexture* texture, float x, float y, const CADVRect& source, uint32_t color, double angle,
                             bool mirror) {
    DrawRotated(texture, CADVRect(x, y, source.Sx, source.Sy), source, color, angle, mirror);
  }
};
