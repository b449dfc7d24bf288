#pragma once
// CFontSprite3D: bitmap-font text in 3D. The glyph sheets are built or loaded as for the 2D fonts; each
// sheet draws through one CSprite3D, every glyph a quad oriented by a CStyle. The font device must be the
// engine's own (CEngineFontDevice), whose sheet textures are CTexture objects.
#include <cstdint>

#include "engine/3d/CSprite3D.h"
#include "engine/font/CBaseFontSheet.h"

class CFont;

class CFontSprite3D : public CBaseFontSheet {
 public:
  CFontSprite3D(CBaseMgr* manager, IFontDevice* device) : CBaseFontSheet(manager, device) {}
  ~CFontSprite3D() override;

  // The sprites get device loss and reset from the sprite manager.
  void OnLostDevice() override {}
  void OnResetDevice() override {}

  // The longest line in bytes: a tab counts 4, every other byte 1 (a carriage return and each byte of a
  // double-byte character included).
  static int GetMaxLineLength(const char* text);
  // The sheets, then a sprite of `spriteCapacity` vertices per sheet. False when the sheets cannot be made
  // or a sheet gets no sprite (the text object is unusable then).
  virtual bool Create(const char* text, uint32_t spriteCapacity, CFont* font, int flags);
  virtual bool CreateFromFile(const char* fileName, const char* sheetSource, uint32_t spriteCapacity,
                              int formatCode);
  // New sheets for another text from the same font, and new sprites for them.
  virtual bool Rebuild(const char* text, uint32_t spriteCapacity);
  using CBaseFontSheet::Rebuild;
  virtual void Begin();
  virtual void End();
  virtual void Rendering();
  // The widest line centred on the style's position, laid out along its turned x axis; a glyph per quad
  // of height `size`. DrawString advances by whole or half font sizes and moves down a line at a line
  // feed; DrawStringP advances by each glyph's width plus 1 and moves the other way.
  virtual void DrawString(const char* text, const CStyle* style, float size, uint32_t color);
  virtual void DrawStringP(const char* text, const CStyle* style, float size, uint32_t color);

  CSprite3D* GetSprite(uint32_t sheet) const { return sheet < kLfdMaxSheets ? sprites_[sheet] : nullptr; }

 private:
  bool MakeSprites(uint32_t spriteCapacity);
  void ReleaseSprites();
  void Layout(const char* text, const CStyle* style, float size, uint32_t color, bool proportional);

  CSprite3D* sprites_[kLfdMaxSheets] = {};
};

class CFontSprite3DMgr : public CBaseMgr {
 public:
  CFontSprite3DMgr(IResourceDevice* device, IFontDevice* fontDevice) : CBaseMgr(device), fontDevice_(fontDevice) {}
  // A new text object with one reference for the caller, or none ("Failed!" logged).
  virtual CFontSprite3D* Create(const char* text, uint32_t spriteCapacity, CFont* font, int flags);
  virtual CFontSprite3D* CreateFromFile(const char* fileName, const char* sheetSource, uint32_t spriteCapacity,
                                        int formatCode);

 private:
  IFontDevice* fontDevice_;
};

namespace VeskFontSprite3D {
// The manager on the engine's device with the engine's font device.
bool Initialize();
void Finalize();
// Text objects get no device calls (their sprites do): these do nothing.
void OnLostDevice();
void OnResetDevice();
bool IsStarted();
CFontSprite3DMgr* GetManager();
}  // namespace VeskFontSprite3D
