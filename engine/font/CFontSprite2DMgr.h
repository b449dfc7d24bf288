#pragma once
// CFontSprite2DMgr: makes font sprites and lists them (a resource manager that forwards no device loss:
// the fonts' sprites and textures have their own managers). Its destruction releases every font still
// listed; a font the game still holds survives, detached.
#include <cstdint>

#include "engine/font/IFontDevice.h"
#include "engine/graphics/CBaseMgr.h"
#include "engine/graphics/IResourceDevice.h"

class CFont;
class CFontSprite2D;

class CFontSprite2DMgr : public CBaseMgr {
 public:
  // `fontDevice` makes the fonts' textures and sprite batches and must outlive the manager's fonts.
  CFontSprite2DMgr(IResourceDevice* device, IFontDevice* fontDevice) : CBaseMgr(device), fontDevice_(fontDevice) {}

  // A font from an LFD file and its sheet images, or none ("Failed!" logged).
  virtual CFontSprite2D* CreateFromFile(const char* fileName, const char* sheetSource, uint32_t vertices,
                                        bool depthOrder, int formatCode);
  // A font drawn from a GDI font (the GDI path), or none.
  virtual CFontSprite2D* Create(const char* text, uint32_t vertices, CFont* font, bool depthOrder, bool antiAlias);

  IFontDevice* GetFontDevice() const { return fontDevice_; }

 private:
  IFontDevice* fontDevice_ = nullptr;
};
