/*
 * Creates fonts and keeps the ones being drawn with on a bounded stack, where each entry holds its
 * own reference. Push starts a font's drawing and Pop ends it, so the two must be paired; the draw
 * calls go to the top font and do nothing when there is none.
 */
#include "engine/font/CFontMgr.h"

#include "engine/core/VeskLog.h"

// A capacity of zero or less falls back to kStackCapacity. stack_ is sized from capacity_, which
// works because capacity_ is declared before it.
CFontMgr::CFontMgr(IResourceDevice* device, IFontSurface* backBuffer, int capacity)
    : CBaseMgr(device),
      backBuffer_(backBuffer), capacity_(capacity > 0 ? capacity : kStackCapacity), stack_(capacity_, nullptr) {}

CFontMgr::~CFontMgr() {
  for (int i = top_; i >= 0; --i) stack_[i]->Release();
}

CFont* CFontMgr::Create(const char* face, uint32_t size, bool italic, bool bold) {
  VeskLog::WriteBold("%s", "CFont::Create");
  VeskLog::Write("%s", " : ");
  CFont* font = new CFont(this);
  if (!font->Create(face, size, italic, bold)) {
    VeskLog::WriteError("%s", "Failed!");
    VeskLog::WriteLineEnd();
    // Gives up the reference the new font started with, since the caller gets none.
    font->Release();
    return nullptr;
  }
  VeskLog::WriteSuccess("%s", "Success!");
  VeskLog::WriteLineEnd();
  return font;
}

void CFontMgr::Push(CFont* font, bool update) {
  // With capacity 16 the last slot is index 15, so a push at top_ = 15 is ignored.
  if (!font || top_ + 1 >= capacity_) return;
  font->AddRef();
  stack_[++top_] = font;
  font->BeginDraw(update);
}

void CFontMgr::Pop() {
  if (top_ < 0) return;
  CFont* font = stack_[top_];
  stack_[top_--] = nullptr;
  // Drawing ends before the release, which may destroy the font.
  font->EndDraw();
  font->Release();
}

void CFontMgr::DrawGlyph(int x, int y, uint32_t colour, uint16_t code) {
  if (CFont* font = GetTopFont()) font->DrawGlyph(x, y, colour, code);
}

void CFontMgr::DrawGlyphAA(int x, int y, uint32_t colour, uint16_t code) {
  if (CFont* font = GetTopFont()) font->DrawGlyphAA(x, y, colour, code);
}

int CFontMgr::DrawText(int x, int y, uint32_t colour, const char* text) {
  CFont* font = GetTopFont();
  return font ? font->DrawText(x, y, colour, text) : 0;
}

int CFontMgr::DrawTextAA(int x, int y, uint32_t colour, const char* text) {
  CFont* font = GetTopFont();
  return font ? font->DrawTextAA(x, y, colour, text) : 0;
}

int CFontMgr::DrawTextP(int x, int y, uint32_t colour, const char* text) {
  CFont* font = GetTopFont();
  return font ? font->DrawTextP(x, y, colour, text) : 0;
}

int CFontMgr::DrawTextPAA(int x, int y, uint32_t colour, const char* text) {
  CFont* font = GetTopFont();
  return font ? font->DrawTextPAA(x, y, colour, text) : 0;
}
