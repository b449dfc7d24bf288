#pragma once
// CFontSprite2D: Shift-JIS text drawn with a bitmap font. It owns one sprite batch per glyph sheet,
// bound to the sheet's texture, and turns a text into one textured rectangle per character, queued in
// the batch of the sheet that holds the glyph. Used per frame as Begin -> draws -> End -> Rendering;
// sheet 0's glyphs are drawn before sheet 1's.
//
// Pen movement (fixed and proportional advance, control codes) is FontLayout's.
#include <array>
#include <cstdint>

#include "engine/font/CBaseFontSheet.h"
#include "engine/font/FontLayout.h"
#include "engine/font/IFontDevice.h"

class CFontSprite2D : public CBaseFontSheet {
 public:
  // Listed in `manager` (which may be none); drawn through `device`.
  CFontSprite2D(CBaseMgr* manager, IFontDevice* device);
  ~CFontSprite2D() override;

  // Its sprites and textures have their own managers for device loss and reset.
  void OnLostDevice() override {}
  void OnResetDevice() override {}

  // The sheets from a GDI font (the GDI path), then one sprite batch per sheet.
  virtual bool Create(const char* text, uint32_t vertices, CFont* font, bool depthOrder, bool antiAlias);
  // The sheets from an LFD file and its sheet images, then one sprite batch per sheet. A batch that
  // cannot be made fails the creation.
  virtual bool CreateFromFile(const char* fileName, const char* sheetSource, uint32_t vertices, bool depthOrder,
                              int formatCode);
  // Single-byte characters advance a whole pitch from now on (fixed advance).
  virtual void ClearHalfWidth() { halfWidth_ = false; }
  virtual void ResizeSprites(uint32_t vertices);
  using CBaseFontSheet::Rebuild;
  virtual bool Rebuild(const char* text, uint32_t vertices);

  // Begins every sheet batch and sets the spacing of the fixed pitch.
  virtual void Begin(int spacing);
  virtual void End();
  virtual void Rendering();

  virtual void DrawString(const char* text, int x, int y, float depth, uint32_t colour);
  virtual void DrawStringP(const char* text, int x, int y, float depth, uint32_t colour);
  // The character's glyph stretched over `destination`: 2 for a double-byte character, 1 for a
  // single-byte one, 0 when it has no glyph.
  virtual int DrawChar(const char* text, const stFontRect& destination, float depth, uint32_t colour);
  virtual int DrawCharRotate(const char* text, const stFontRect& destination, float depth, uint32_t colour,
                             int angle);
  virtual int DrawCharRotate3D(const char* text, const stFontRect& destination, float depth, uint32_t colour,
                               int angleA, int angleB, int angleC);
  // The pen after the text, as the draw of the same kind leaves it ({trunc(x), y}).
  virtual void MeasureString(stFontPoint* out, const char* text, int x, int y) const;
  virtual void MeasureStringP(stFontPoint* out, const char* text, int x, int y) const;
  // The glyph cell's size and the character's length; -1, -1 and 0 when it has no glyph.
  virtual int GetCharSize(const char* text, int* width, int* height) const;

  stFontStyle GetStyle(eFontAdvance advance) const { return stFontStyle{advance, spacing_, halfWidth_}; }
  int GetSpacing() const { return spacing_; }
  bool IsHalfWidth() const { return halfWidth_; }
  bool IsDepthOrdered() const { return depthOrder_; }
  FontBatch GetSheetBatch(uint32_t sheet) const { return sheet < kLfdMaxSheets ? sprites_[sheet] : nullptr; }

 private:
  bool CreateSprites(uint32_t vertices);
  void ReleaseSprites();
  void DrawText(const char* text, int x, int y, float depth, uint32_t colour, eFontAdvance advance);

  bool depthOrder_ = false;
  bool halfWidth_ = true;
  int spacing_ = 0;
  std::array<FontBatch, kLfdMaxSheets> sprites_{};
};
