#pragma once
// CFontSprite2DMgr: makes font sprites on a font device and lists them; its destruction releases every
// font still listed (a font the game still holds survives, detached from the manager).
#include <cstdint>
#include <vector>

#include "engine/font/IFontDevice.h"

class CFont;
class CFontSprite2D;

class CFontSprite2DMgr {
 public:
  explicit CFontSprite2DMgr(IFontDevice* device) : device_(device) {}
  virtual ~CFontSprite2DMgr();
  CFontSprite2DMgr(const CFontSprite2DMgr&) = delete;
  CFontSprite2DMgr& operator=(const CFontSprite2DMgr&) = delete;

  // A font from an LFD file and its sheet images, or none ("Failed!" logged).
  virtual CFontSprite2D* CreateFromFile(const char* fileName, const char* sheetSource, uint32_t vertices,
                                        bool depthOrder, int formatCode);
  // A font drawn from a GDI font (the GDI path), or none.
  virtual CFontSprite2D* Create(const char* text, uint32_t vertices, CFont* font, bool depthOrder, bool antiAlias);

  IFontDevice* GetDevice() const { return device_; }
  const std::vector<CFontSprite2D*>& GetFonts() const { return fonts_; }

 private:
  friend class CFontSprite2D;
  void Link(CFontSprite2D* font) { fonts_.push_back(font); }
  void Unlink(CFontSprite2D* font);

  IFontDevice* device_ = nullptr;
  std::vector<CFontSprite2D*> fonts_;
};
