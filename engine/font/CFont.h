#pragma once
// CFont: a GDI-style font that rasterises Shift-JIS glyphs straight into the pixels of a surface (a
// sheet texture, or the back buffer when it has no target), one-bit or in 65 grey levels, in the colour
// the caller gives. Stands on fontplatform::CGlyphFace (FreeType) in place of the platform's GDI.
// It serves the GDI path of the bitmap-font sheets; the game itself never creates one.
//
// Use: Create once; BeginDraw ... draws ... EndDraw around each use (CFontMgr's Push and Pop do it).
// Grey glyphs need a target whose format is A8R8G8B8, X8R8G8B8, A4R4G4B4 or X4R4G4B4; otherwise the
// grey operations draw one-bit.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/VeskLog.h"
#include "engine/font/IFontSurface.h"
#include "engine/graphics/CDeviceObject.h"
#include "platform/font/CGlyphFace.h"

class CFontMgr;

// A rectangle of pixels, right and bottom exclusive.
struct stFontPixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

class CFont : public CDeviceObject {
 public:
  // Listed in `manager` (which may be none); a font without a manager has no back buffer.
  explicit CFont(CFontMgr* manager);
  ~CFont() override;

  // Nothing lives in the device's memory.
  void OnLostDevice() override {}
  void OnResetDevice() override {}

  // The face (Shift-JIS family name, looked up in the font face registry) at a cell height of `size`
  // pixels. False only when the glyph buffer cannot be had; an unknown face falls back as the registry
  // says, and with no font at all the glyphs come out empty.
  virtual bool Create(const char* face, uint32_t size, bool italic, bool bold);

  // The glyph of a Shift-JIS code into `buffer` (sized to fit): its metrics and the bitmap's byte
  // size (0 for a blank glyph or no glyph).
  virtual uint32_t GetGlyphBitmap(uint16_t code, fontplatform::stGlyphMetrics* metrics, std::vector<uint8_t>* buffer,
                                  bool grey);

  // The target's pixels (or the back buffer's), locked whole.
  virtual bool Lock(stFontSurfaceLock* lock);
  virtual void Unlock();

  // Pixel writers for the set bits of a one-bit glyph (`bits` row `pitch` bytes apart, the first
  // pixel at bit `srcX` of row `srcY`) into `rect` of the locked surface.
  virtual void WritePixels1555(const stFontSurfaceLock& lock, const stFontPixelRect& rect, const uint8_t* bits,
                               uint32_t pitch, int srcX, int srcY, uint32_t colour);
  virtual void WritePixels565(const stFontSurfaceLock& lock, const stFontPixelRect& rect, const uint8_t* bits,
                              uint32_t pitch, int srcX, int srcY, uint32_t colour);
  virtual void WritePixels4444(const stFontSurfaceLock& lock, const stFontPixelRect& rect, const uint8_t* bits,
                               uint32_t pitch, int srcX, int srcY, uint32_t colour);
  virtual void WritePixels8888(const stFontSurfaceLock& lock, const stFontPixelRect& rect, const uint8_t* bits,
                               uint32_t pitch, int srcX, int srcY, uint32_t colour);
  // Grey writers: every pixel of the box, alpha = level x 255 / 64.
  virtual void WriteGrey4444(const stFontSurfaceLock& lock, const stFontPixelRect& rect, const uint8_t* levels,
                             uint32_t pitch, int srcX, int srcY, uint32_t colour);
  virtual void WriteGrey8888(const stFontSurfaceLock& lock, const stFontPixelRect& rect, const uint8_t* levels,
                             uint32_t pitch, int srcX, int srcY, uint32_t colour);
  // Clips `destination` to 0, 0, width, height and moves the source start by what was cut; false when
  // nothing is left.
  virtual bool ClipRects(stFontPixelRect* destination, int* srcX, int* srcY, uint32_t width, uint32_t height);

  // The surface drawn into from now on; none means the back buffer. Not owned: it must outlive its use.
  virtual void SetTarget(IFontSurface* target);

  // One glyph with its black box's left at x and the line's top at y.
  virtual void DrawGlyph(int x, int y, uint32_t colour, uint16_t code);
  virtual void DrawGlyphAA(int x, int y, uint32_t colour, uint16_t code);
  // A text at fixed or proportional advance; the width of its last line.
  virtual int DrawText(int x, int y, uint32_t colour, const char* text);
  virtual int DrawTextAA(int x, int y, uint32_t colour, const char* text);
  virtual int DrawTextP(int x, int y, uint32_t colour, const char* text);
  virtual int DrawTextPAA(int x, int y, uint32_t colour, const char* text);

  // The character's ABC widths; returns B, raised to the black box's width when that is larger.
  virtual uint32_t GetCharWidths(uint16_t code, fontplatform::stAbcWidths* widths);
  // Reads the text metrics and keeps the update flag (upload the target at each unlock).
  virtual void BeginDraw(bool update);
  virtual void EndDraw();
  // The width of a formatted text (at most 1,023 bytes).
  virtual int GetTextWidth(const char* format, ...) VESK_PRINTF(2, 3);
  virtual uint32_t GetSize() const { return size_; }

  const fontplatform::stTextMetrics& GetTextMetrics() const { return metrics_; }
  bool IsDrawing() const { return drawing_; }
  bool IsGreyAllowed() const { return greyAllowed_; }
  IFontSurface* GetTarget() const { return target_; }

 private:
  IFontSurface* LockedSurface() const;
  void PlaceGlyph(const stFontSurfaceLock& lock, int x, int y, uint32_t colour, uint16_t code, bool grey);
  int DrawFixed(int x, int y, uint32_t colour, const char* text, bool grey);
  int DrawProportional(int x, int y, uint32_t colour, const char* text, bool grey);

  CFontMgr* fontManager_ = nullptr;
  std::unique_ptr<fontplatform::CGlyphFace> face_;
  fontplatform::stTextMetrics metrics_;  // read at BeginDraw
  uint32_t size_ = 0;
  IFontSurface* target_ = nullptr;
  std::vector<uint8_t> glyphBuffer_;
  bool drawing_ = false;
  bool greyAllowed_ = false;
  bool update_ = false;
};
