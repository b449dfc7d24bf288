/*
 * Draws text from font sheets by turning each character into a textured quad in a sprite batch.
 * There is one batch for each sheet at the same index, so a glyph's sheet number selects both
 * texture and batch. The base class loads or builds the sheets, FontLayout works out positions and
 * source rectangles, and the font device carries out the batch work. Sheets must exist before
 * CreateSprites runs, and drawing calls belong between Begin and End.
 */
#include "engine/font/CFontSprite2D.h"

#include "engine/core/VeskLog.h"

CFontSprite2D::CFontSprite2D(CBaseMgr* manager, IFontDevice* device) : CBaseFontSheet(manager, device) {}

CFontSprite2D::~CFontSprite2D() {
  VeskLog::Write("CFontSprite2D Destruct [%s]", GetName());
  VeskLog::WriteLineEnd();
  // Done here because the base class part, which holds the sheets, is destroyed after this body;
  // the batches go before the textures they use.
  ReleaseSprites();
}

bool CFontSprite2D::CreateSprites(uint32_t vertices) {
  IFontDevice* device = GetFontDevice();
  for (uint32_t i = 0; i < GetSheetCount(); ++i) {
    VeskLog::Write("%s", "　");
    // Without a device every batch is null, which counts as a failure. Batches made before a
    // failing sheet stay in sprites_ until ReleaseSprites.
    sprites_[i] = device ? device->CreateBatch(vertices, depthOrder_, GetSheetTexture(i)) : nullptr;
    if (!sprites_[i]) {
      VeskLog::WriteError("sheet %u: no sprite ", i);
      return false;
    }
  }
  return true;
}

void CFontSprite2D::ReleaseSprites() {
  IFontDevice* device = GetFontDevice();
  for (FontBatch& sprite : sprites_) {
    if (sprite && device) device->ReleaseBatch(sprite);
    // Cleared even when there is no device, so a second call finds nothing left to release.
    sprite = nullptr;
  }
}

bool CFontSprite2D::CreateFromFile(const char* fileName, const char* sheetSource, uint32_t vertices, bool depthOrder,
                                   int formatCode) {
  VeskLog::Write("%s", " : Texture {");
  VeskLog::WriteLineEnd();
  if (!LoadFile(fileName, sheetSource, formatCode)) {
    VeskLog::WriteError("%s", "Failed!");
    return false;
  }
  VeskLog::Write("%s", "} Sprite {");
  // Stored before CreateSprites, which reads it, and kept so that Rebuild makes its new batches
  // with the same ordering.
  depthOrder_ = depthOrder;
  if (!CreateSprites(vertices)) return false;
  VeskLog::Write("} : SHEET COUNT [ %u ] : ", GetSheetCount());
  return true;
}

bool CFontSprite2D::Create(const char* text, uint32_t vertices, CFont* font, bool depthOrder, bool antiAlias) {
  VeskLog::Write("%s", " : Texture {");
  VeskLog::WriteLineEnd();
  if (!CreateSheets(text, font, antiAlias)) {
    VeskLog::WriteError("%s", "Failed!");
    return false;
  }
  VeskLog::Write("%s", "} Sprite {");
  depthOrder_ = depthOrder;
  if (!CreateSprites(vertices)) return false;
  VeskLog::Write("} : SHEET COUNT [ %u ] : ", GetSheetCount());
  return true;
}

bool CFontSprite2D::Rebuild(const char* text, uint32_t vertices) {
  ReleaseSprites();  // they draw with the textures the rebuild replaces
  // If the sheets cannot be rebuilt the batches are already gone and all entries are null, so
  // Begin, End, Rendering and DrawText skip them.
  if (!CBaseFontSheet::Rebuild(text)) return false;
  return CreateSprites(vertices);
}

void CFontSprite2D::ResizeSprites(uint32_t vertices) {
  IFontDevice* device = GetFontDevice();
  if (!device) return;
  // Unused entries are null and skipped, so the loop need not know the sheet count.
  for (FontBatch sprite : sprites_)
    if (sprite) device->ResizeBatch(sprite, vertices);
}

void CFontSprite2D::Begin(int spacing) {
  if (IFontDevice* device = GetFontDevice())
    for (FontBatch sprite : sprites_)
      if (sprite) device->Begin(sprite);
  // Kept for the layout of the following text, and set even when there is no device.
  spacing_ = spacing;
}

void CFontSprite2D::End() {
  if (IFontDevice* device = GetFontDevice())
    for (FontBatch sprite : sprites_)
      if (sprite) device->End(sprite);
}

void CFontSprite2D::Rendering() {
  if (IFontDevice* device = GetFontDevice())
    for (FontBatch sprite : sprites_)
      if (sprite) device->Rendering(sprite);
}

void CFontSprite2D::DrawText(const char* text, int x, int y, float depth, uint32_t colour, eFontAdvance advance) {
  IFontDevice* device = GetFontDevice();
  // Walk hands over one glyph at a time with its destination already placed. Without a device the
  // walk still runs but draws nothing.
  FontLayout::Walk(*this, text, x, y, GetStyle(advance), [&](const stLfdGlyph& glyph, const stFontRect& destination) {
    // A full batch refuses the glyph; the pen moves on regardless.
    if (device && sprites_[glyph.sheet])
      device->DrawSquare(sprites_[glyph.sheet], FontLayout::MakeQuad(glyph, destination, depth, colour));
  });
}

void CFontSprite2D::DrawString(const char* text, int x, int y, float depth, uint32_t colour) {
  DrawText(text, x, y, depth, colour, eFontAdvance::Fixed);
}

void CFontSprite2D::DrawStringP(const char* text, int x, int y, float depth, uint32_t colour) {
  DrawText(text, x, y, depth, colour, eFontAdvance::Proportional);
}

int CFontSprite2D::DrawChar(const char* text, const stFontRect& destination, float depth, uint32_t colour) {
  stGlyphQuad quad;
  int bytes = 0;
  // CharQuad finds the character, builds its quad and reports the bytes it took. If it fails
  // nothing is drawn and 0 is returned, so a caller stepping through a string must treat 0 as the
  // end or it would stay on the same character.
  if (!FontLayout::CharQuad(*this, text, destination, depth, colour, &quad, &bytes)) return 0;
  if (IFontDevice* device = GetFontDevice()) device->DrawSquare(sprites_[quad.sheet], quad);
  // The byte count is returned whether or not the batch accepted the quad, so a caller can move on
  // to the next character.
  return bytes;
}

int CFontSprite2D::DrawCharRotate(const char* text, const stFontRect& destination, float depth, uint32_t colour,
                                  int angle) {
  stGlyphQuad quad;
  int bytes = 0;
  // As in DrawChar, the caller's rectangle decides the size on screen; the angle is only passed on
  // to the device and does not change the quad.
  if (!FontLayout::CharQuad(*this, text, destination, depth, colour, &quad, &bytes)) return 0;
  if (IFontDevice* device = GetFontDevice()) device->DrawSquareRotate(sprites_[quad.sheet], quad, angle);
  return bytes;
}

int CFontSprite2D::DrawCharRotate3D(const char* text, const stFontRect& destination, float depth, uint32_t colour,
                                    int angleA, int angleB, int angleC) {
  stGlyphQuad quad;
  int bytes = 0;
  if (!FontLayout::CharQuad(*this, text, destination, depth, colour, &quad, &bytes)) return 0;
  if (IFontDevice* device = GetFontDevice())
    device->DrawSquareRotate3D(sprites_[quad.sheet], quad, angleA, angleB, angleC);
  return bytes;
}

void CFontSprite2D::MeasureString(stFontPoint* out, const char* text, int x, int y) const {
  // Uses the same style as DrawString, so the measured point follows the spacing and advance the
  // drawing would use.
  if (out) *out = FontLayout::Measure(*this, text, x, y, GetStyle(eFontAdvance::Fixed));
}

void CFontSprite2D::MeasureStringP(stFontPoint* out, const char* text, int x, int y) const {
  if (out) *out = FontLayout::Measure(*this, text, x, y, GetStyle(eFontAdvance::Proportional));
}

int CFontSprite2D::GetCharSize(const char* text, int* width, int* height) const {
  stGlyphQuad quad;
  int bytes = 0;
  // Only the source rectangle is wanted, so the destination, depth and colour are dummies. The
  // result is the glyph's size on the sheet, not its advance; a character without a quad gives -1
  // for both sizes and 0 bytes.
  if (!FontLayout::CharQuad(*this, text, stFontRect{}, 0.0f, 0, &quad, &bytes)) {
    if (width) *width = -1;
    if (height) *height = -1;
    return 0;
  }
  if (width) *width = static_cast<int>(quad.source.width);
  if (height) *height = static_cast<int>(quad.source.height);
  return bytes;
}
