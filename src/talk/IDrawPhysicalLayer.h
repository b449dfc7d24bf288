#pragma once
// The talk system's only way to textures and textured quads. Colours are ARGB; rectangles are screen
// pixels; textures are engine handles (null: none). Every draw goes to the current frame at once.
#include <cstdint>

#include "talk/ADVTypes.h"

class CTexture;

class IDrawPhysicalLayer {
 public:
  virtual ~IDrawPhysicalLayer() = default;
  // A texture filled with the colour, or null.
  virtual CTexture* CreateTexture(int width, int height, uint32_t color) = 0;
  // An image file found by the engine's search order, or null.
  virtual CTexture* LoadTexture(const char* path) = 0;
  virtual void ReleaseTexture(CTexture* texture) = 0;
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
  virtual void DrawRotatedAt(CTexture* texture, float x, float y, const CADVRect& source, uint32_t color,
                             double angle, bool mirror) {
    DrawRotated(texture, CADVRect(x, y, source.Sx, source.Sy), source, color, angle, mirror);
  }
};
