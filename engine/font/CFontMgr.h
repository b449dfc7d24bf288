#pragma once
// CFontMgr: makes GDI-style fonts and keeps a small stack of fonts that are drawing; the draw operations
// go to the font on top. The back buffer is the surface a font without a target draws into.
#include <cstdint>
#include <vector>

#include "engine/font/CFont.h"
#include "engine/font/IFontSurface.h"
#include "engine/graphics/CBaseMgr.h"
#include "engine/graphics/IResourceDevice.h"

class CFontMgr : public CBaseMgr {
 public:
  static constexpr int kStackCapacity = 16;

  // On the render device (may be none); `backBuffer` (may be none) must outlive the manager.
  explicit CFontMgr(IResourceDevice* device, IFontSurface* backBuffer = nullptr, int capacity = kStackCapacity);
  ~CFontMgr() override;

  // A font of the face at `size` pixels, or none ("Failed!" logged).
  virtual CFont* Create(const char* face, uint32_t size, bool italic, bool bold);
  // Puts a font on top (a reference added) and begins its drawing; ignored for none or a full stack.
  virtual void Push(CFont* font, bool update);
  // Ends the top font's drawing and drops it; ignored when empty.
  virtual void Pop();
  // The top font's operations; nothing (0) when the stack is empty.
  virtual void DrawGlyph(int x, int y, uint32_t colour, uint16_t code);
  virtual void DrawGlyphAA(int x, int y, uint32_t colour, uint16_t code);
  virtual int DrawText(int x, int y, uint32_t colour, const char* text);
  virtual int DrawTextAA(int x, int y, uint32_t colour, const char* text);
  virtual int DrawTextP(int x, int y, uint32_t colour, const char* text);
  virtual int DrawTextPAA(int x, int y, uint32_t colour, const char* text);

  IFontSurface* GetBackBuffer() const { return backBuffer_; }
  void SetBackBuffer(IFontSurface* backBuffer) { backBuffer_ = backBuffer; }
  int GetTop() const { return top_; }
  CFont* GetTopFont() const { return top_ >= 0 ? stack_[top_] : nullptr; }

 private:
  IFontSurface* backBuffer_ = nullptr;
  int capacity_ = kStackCapacity;
  int top_ = -1;
  std::vector<CFont*> stack_;
};
