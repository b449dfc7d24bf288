#pragma once
// IFontDevice: what a bitmap font needs of the drawing side. A font's sheet images become textures
// (shared by name with other users), and each sheet gets one sprite batch bound to its texture, which
// takes the glyph rectangles of a frame between Begin and End and draws them at Rendering.
//
// Handles are opaque to the font; nullptr is none. Every operation accepts none and does nothing.
// CRecordingFontDevice (tests, headless use) keeps what it is given; the engine's sprite facade is
// the real one.
#include <cstdint>

#include "engine/font/IFontSurface.h"

// A rectangle in float units: virtual screen units for destinations, sheet image pixels for sources.
struct stFontRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// One glyph to draw: its sheet's source cell stretched over the destination, in one colour.
struct stGlyphQuad {
  uint32_t sheet = 0;
  stFontRect source;
  stFontRect destination;
  uint32_t colour = 0xFFFFFFFF;  // ARGB
  float depth = 32767.0f;        // 0 to 65,535
};

using FontTexture = void*;
using FontBatch = void*;

class IFontDevice {
 public:
  virtual ~IFontDevice() = default;

  // A sheet texture from an image file found through the file system (the sheet name with the
  // extension appended), or from an entry of a LAG archive. None when it cannot be loaded.
  virtual FontTexture CreateTextureFromFile(const char* fileName, int formatCode) = 0;
  virtual FontTexture CreateTextureFromLag(const char* archiveName, const char* entryName, int formatCode) = 0;
  // An empty sheet texture of at least the given size (sides are powers of two) that fonts draw into;
  // none when it cannot be made. Sizes are capped by GetMaxTextureSize.
  virtual FontTexture CreateTexture(uint32_t width, uint32_t height, int formatCode) = 0;
  virtual void GetMaxTextureSize(uint32_t* width, uint32_t* height) = 0;
  // The pixels of a texture for a GDI-style font to draw into, or none.
  virtual IFontSurface* GetTextureSurface(FontTexture texture) = 0;
  // Uploads what was drawn into a texture's pixels.
  virtual void UpdateTexture(FontTexture texture) = 0;
  // Drops the caller's reference.
  virtual void ReleaseTexture(FontTexture texture) = 0;

  // A sprite batch of `vertices` capacity drawing with `texture` (which may be none), optionally
  // ordered by depth. None when it cannot be made.
  virtual FontBatch CreateBatch(uint32_t vertices, bool depthOrder, FontTexture texture) = 0;
  virtual void ReleaseBatch(FontBatch batch) = 0;
  virtual void ResizeBatch(FontBatch batch, uint32_t vertices) = 0;

  // A frame of a batch: Begin, draws (queued), End, Rendering (drawn in one go).
  virtual void Begin(FontBatch batch) = 0;
  virtual void End(FontBatch batch) = 0;
  virtual void Rendering(FontBatch batch) = 0;

  // Queues a glyph; false when the batch refuses it (full, or not begun).
  virtual bool DrawSquare(FontBatch batch, const stGlyphQuad& quad) = 0;
  // The same turned by a 16-bit angle about the destination's centre (clockwise on screen).
  virtual bool DrawSquareRotate(FontBatch batch, const stGlyphQuad& quad, int angle) = 0;
  // The same turned in 3D by three 16-bit angles about the destination's centre.
  virtual bool DrawSquareRotate3D(FontBatch batch, const stGlyphQuad& quad, int angleA, int angleB, int angleC) = 0;
};
