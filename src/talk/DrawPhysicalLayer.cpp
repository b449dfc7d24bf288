#include "talk/DrawPhysicalLayer.h"

#include <cmath>

#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskTexture.h"

namespace {

constexpr int kTextureFormat = 12;
constexpr double kTwoPi = 6.283185307179586;

// Mirrored: from the right edge leftwards, so the flipped picture covers the same rectangle.
stRect2D Destination(const CADVRect& d, bool mirror) {
  if (mirror) return stRect2D{d.p.Px + d.Sx, d.p.Py, -d.Sx, d.Sy};
  return stRect2D{d.p.Px, d.p.Py, d.Sx, d.Sy};
}

stRect2D Source(const CADVRect& s) { return stRect2D{s.p.Px, s.p.Py, s.Sx, s.Sy}; }

}  // namespace

CTexture* DrawPhysicalLayer::CreateTexture(int width, int height, uint32_t color) {
  if (width <= 0 || height <= 0) return nullptr;
  CTexture* t = VeskTexture::Create(uint32_t(width), uint32_t(height), kTextureFormat);
  if (t != nullptr) VeskTexture::ColorFill(t, color);
  return t;
}

CTexture* DrawPhysicalLayer::LoadTexture(const char* path) {
  if (path == nullptr) return nullptr;
  return VeskTexture::CreateFromFile(path, kTextureFormat, 0);
}

void DrawPhysicalLayer::ReleaseTexture(CTexture* texture) {
  if (texture != nullptr) VeskTexture::Release(texture);
}

void DrawPhysicalLayer::Draw(CTexture* texture, const CADVRect& destination, const CADVRect& source, uint32_t color,
                             bool mirror) {
  VeskSimple::Draw(texture, Destination(destination, mirror), Source(source), color);
}

void DrawPhysicalLayer::DrawRotated(CTexture* texture, const CADVRect& destination, const CADVRect& source,
                                    uint32_t color, double angle, bool mirror) {
  VeskSimple::DrawRotate(texture, Destination(destination, mirror), Source(source), color, EngineAngle(angle), 0, 0);
}

int32_t DrawPhysicalLayer::EngineAngle(double radians) {
  if (!std::isfinite(radians)) return 0;
  const double turns = std::trunc(radians / kTwoPi);
  return int32_t(std::trunc((radians - turns * kTwoPi) * 65535.0 / kTwoPi));
}
