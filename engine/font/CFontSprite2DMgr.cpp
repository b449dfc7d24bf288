/*
 * Both factories take one path: construct a font with this manager and the shared font device, log
 * the attempt, build the font, then log the outcome and return the font or nullptr.
 */
#include "engine/font/CFontSprite2DMgr.h"

#include "engine/core/VeskLog.h"
#include "engine/font/CFontSprite2D.h"

CFontSprite2D* CFontSprite2DMgr::CreateFromFile(const char* fileName, const char* sheetSource, uint32_t vertices,
                                                bool depthOrder, int formatCode) {
  CFontSprite2D* font = new CFontSprite2D(this, fontDevice_);
  VeskLog::WriteBold("%s", "CFontSprite2D::Create");
  if (!font->CreateFromFile(fileName, sheetSource, vertices, depthOrder, formatCode)) {
    VeskLog::WriteError("%s", "Failed!");
    VeskLog::WriteLineEnd();
    // The font was constructed with this manager, so a failed one is given up through Release
    // before nullptr goes back.
    font->Release();
    return nullptr;
  }
  // Set only after success; the GDI path below sets no name.
  font->SetName(fileName);
  VeskLog::WriteSuccess("%s", "Success!");
  VeskLog::WriteLineEnd();
  return font;
}

CFontSprite2D* CFontSprite2DMgr::Create(const char* text, uint32_t vertices, CFont* gdiFont, bool depthOrder,
                                        bool antiAlias) {
  CFontSprite2D* font = new CFontSprite2D(this, fontDevice_);
  VeskLog::WriteBold("%s", "CFontSprite2D::Create");
  if (!font->Create(text, vertices, gdiFont, depthOrder, antiAlias)) {
    VeskLog::WriteError("%s", "Failed!");
    VeskLog::WriteLineEnd();
    font->Release();
    return nullptr;
  }
  VeskLog::WriteSuccess("%s", "Success!");
  VeskLog::WriteLineEnd();
  return font;
}
