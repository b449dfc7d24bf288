/*
 * Draws bitmap-font text as quads in 3D space, with one sprite for each glyph sheet. The sheets
 * come first, built or loaded by the base class, because their number decides how many sprites
 * MakeSprites creates. Layout then walks the text, finds each glyph and hands a quad to the sprite
 * of its sheet, while Begin, End and Rendering are passed on to all the sprites. The manager
 * creates the text objects, and the namespace functions hold the single manager.
 */
#include "engine/3d/CFontSprite3D.h"

#include <cstring>
#include <memory>
#include <new>

#include "engine/core/VeskLog.h"
#include "engine/font/CEngineFontDevice.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/text/VeskString.h"

CFontSprite3D::~CFontSprite3D() {
  VeskLog::Write("CFontSprite3D Destruct [%s]", GetName());
  VeskLog::WriteLineEnd();
  ReleaseSprites();
}

// Null text gives 0. For "ab", a tab, "c", a line feed and "xyz" the lines count 7 and 3, so the
// result is 7; the last line has no line feed and is compared at the return.
int CFontSprite3D::GetMaxLineLength(const char* text) {
  int longest = 0, line = 0;
  for (const char* p = text; p && *p; ++p) {
    if (*p == '\n') {
      longest = line > longest ? line : longest;
      line = 0;
      continue;
    }
    line += *p == '\t' ? 4 : 1;
  }
  return line > longest ? line : longest;
}

// Clearing the slots lets this run again, as it does when the destructor follows a failed
// MakeSprites.
void CFontSprite3D::ReleaseSprites() {
  for (CSprite3D*& s : sprites_) {
    if (s) s->Release();
    s = nullptr;
  }
}

// Slots are overwritten without a release, so they must be empty on entry. If one sprite fails,
// those already made are released too.
bool CFontSprite3D::MakeSprites(uint32_t spriteCapacity) {
  for (uint32_t i = 0; i < GetSheetCount(); ++i) {
    sprites_[i] = VeskSprite3D::Create(spriteCapacity, 1);
    if (!sprites_[i]) {
      ReleaseSprites();
      return false;
    }
    sprites_[i]->SetTexture(0, static_cast<CTexture*>(GetSheetTexture(i)));
  }
  return true;
}

bool CFontSprite3D::Create(const char* text, uint32_t spriteCapacity, CFont* font, int flags) {
  VeskLog::WriteStrong("CFontSprite3D::Create");
  if (!CreateSheets(text, font, flags != 0) || !MakeSprites(spriteCapacity)) {
    VeskLog::WriteError("Failed!");
    VeskLog::WriteLineEnd();
    return false;
  }
  VeskLog::Write(" : SHEET COUNT [ %u ] : ", GetSheetCount());
  VeskLog::WriteSuccess("Success!");
  VeskLog::WriteLineEnd();
  return true;
}

bool CFontSprite3D::CreateFromFile(const char* fileName, const char* sheetSource, uint32_t spriteCapacity,
                                   int formatCode) {
  VeskLog::WriteStrong("CFontSprite3D::CreateFromFile");
  if (!LoadFile(fileName, sheetSource, formatCode) || !MakeSprites(spriteCapacity)) {
    VeskLog::WriteError("Failed!");
    VeskLog::WriteLineEnd();
    return false;
  }
  VeskLog::Write(" : SHEET COUNT [ %u ] : ", GetSheetCount());
  VeskLog::WriteSuccess("Success!");
  VeskLog::WriteLineEnd();
  return true;
}

bool CFontSprite3D::Rebuild(const char* text, uint32_t spriteCapacity) {
  // The sheets are rebuilt first, so a failure here leaves the present sprites in place. The old
  // sprites go before new ones are made, since the new text may need a different number of sheets.
  if (!CBaseFontSheet::Rebuild(text)) return false;
  ReleaseSprites();
  return MakeSprites(spriteCapacity);
}

void CFontSprite3D::Begin() {
  for (uint32_t i = 0; i < GetSheetCount(); ++i) {
    if (sprites_[i]) sprites_[i]->Begin();
  }
}

void CFontSprite3D::End() {
  for (uint32_t i = 0; i < GetSheetCount(); ++i) {
    if (sprites_[i]) sprites_[i]->End();
  }
}

void CFontSprite3D::Rendering() {
  for (uint32_t i = 0; i < GetSheetCount(); ++i) {
    if (sprites_[i]) sprites_[i]->Rendering();
  }
}

void CFontSprite3D::DrawString(const char* text, const CStyle* style, float size, uint32_t color) {
  Layout(text, style, size, color, false);
}

void CFontSprite3D::DrawStringP(const char* text, const CStyle* style, float size, uint32_t color) {
  Layout(text, style, size, color, true);
}

void CFontSprite3D::Layout(const char* text, const CStyle* style, float size, uint32_t color, bool proportional) {
  const int fontSize = GetFontSizeValue();
  if (!text || !style || fontSize <= 0) return;
  // S: the style's axes at the origin; M: the same turned half a turn about its up axis.
  CStyle s(*style);
  // The position is taken out so that m only turns offsets from the origin; it is added back to
  // each glyph's centre. The second half turn completes a full one, so the quads keep the style's
  // own orientation while the line runs along the turned axis.
  const CVector3 position = s.position;
  s.SetPosition(0, 0, 0);
  s.RotateYaw(0x8000);
  s.UpdateMatrix();
  const CMatrix m = s.GetWorld();
  s.RotateYaw(0x8000);
  s.UpdateMatrix();

  const float fs = float(fontSize);
  const float scale = size / fs;
  const int longest = GetMaxLineLength(text);
  // Half the width of the longest line, at half a font size per counted byte: font size 32 and 10
  // bytes give -80. Shorter lines start at the same place, so they are not centred one by one.
  const float lineStart = -fs * 0.25f * float(longest);
  float px = lineStart, py = fs * 0.5f;
  const size_t length = std::strlen(text);
  for (size_t at = 0; at < length;) {
    uint16_t code = 0;
    const int n = VeskString::GetCharCode(std::string_view(text, length), at, &code);
    // Also prevents an endless loop, since at would not advance.
    if (n <= 0) break;
    at += size_t(n);
    if (code == '\n' || code == '\r') {
      px = lineStart;
      py += proportional ? fs : -fs;
      continue;
    }
    if (code == '\t') {
      px += 4.0f * fs;
      continue;
    }
    if (code == 8) {
      px += fs;
      continue;
    }
    if (code == ' ') {
      px += 0.5f * fs;
      continue;
    }
    const stLfdGlyph* g = FindGlyph(code);
    // A character that cannot be drawn still takes up room, so the rest of the line keeps its
    // place.
    if (!g || g->sheet == 255 || g->sheet >= GetSheetCount() || !sprites_[g->sheet]) {
      px += proportional ? 0.5f * fs : fs;
      continue;
    }
    const int w = g->right - g->left, h = g->bottom - g->top;
    const stSpriteRect3D source = {float(g->left), float(g->top), float(w), float(h)};
    CVector3 local;
    float quadHeight;
    // Draw is given centres, hence the half widths. At font size 32 an 11-wide glyph moves px by
    // 12 here; in the other branch the glyph's width does not matter, and px moves by 16 for a
    // code below 0x100 and by 32 for others.
    if (proportional) {
      local.Set(scale * (float(w / 2) + px), scale * py, 0.0f);
      quadHeight = size + float(h / 2);
      px += float(w + 1);
    } else {
      local.Set(scale * (float(g->leftBearing) + px + float(w / 2)), scale * (float(h / 2) + py), 0.0f);
      quadHeight = size;
      px += code < 0x100 ? float(fontSize / 2) : fs;
    }
    CVector3 centre;
    centre.TransformCoordFrom(local, m);
    centre.Add(position);
    sprites_[g->sheet]->Draw(&s, centre.x, centre.y, centre.z, float(w) * size / fs, quadHeight, &source, color, 1);
  }
}

CFontSprite3D* CFontSprite3DMgr::Create(const char* text, uint32_t spriteCapacity, CFont* font, int flags) {
  CFontSprite3D* f = new (std::nothrow) CFontSprite3D(this, fontDevice_);
  if (!f) return nullptr;
  if (!f->Create(text, spriteCapacity, font, flags)) {
    // Gives up the only reference, so the half-made object goes together with whatever sheets it
    // already had.
    f->Release();
    return nullptr;
  }
  return f;
}

CFontSprite3D* CFontSprite3DMgr::CreateFromFile(const char* fileName, const char* sheetSource, uint32_t spriteCapacity,
                                                int formatCode) {
  CFontSprite3D* f = new (std::nothrow) CFontSprite3D(this, fontDevice_);
  if (!f) return nullptr;
  if (!f->CreateFromFile(fileName, sheetSource, spriteCapacity, formatCode)) {
    f->Release();
    return nullptr;
  }
  f->SetName(fileName);
  return f;
}

namespace VeskFontSprite3D {
namespace {
std::unique_ptr<CFontSprite3DMgr>& Manager() {
  static std::unique_ptr<CFontSprite3DMgr> manager;
  return manager;
}
IFontDevice* EngineFontDevice() {
  static CEngineFontDevice device;
  return &device;
}
}  // namespace

bool Initialize() {
  IResourceDevice* device = Vesk3D::GetResourceDevice();
  if (!device) return false;
  // A second call replaces the former manager. Vesk3D must already have its resource device, or
  // the function returns false before touching the manager.
  Manager().reset(new (std::nothrow) CFontSprite3DMgr(device, EngineFontDevice()));
  return Manager() != nullptr;
}

void Finalize() { Manager().reset(); }
void OnLostDevice() {}
void OnResetDevice() {}
bool IsStarted() { return Manager() != nullptr; }
CFontSprite3DMgr* GetManager() { return Manager().get(); }

}  // namespace VeskFontSprite3D
