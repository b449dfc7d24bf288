#pragma once
// Stand-ins for the physical layers: a metric-only font (fixed pitch: a two-byte character is as wide as
// the size, a one-byte one half of it) with fonts for sizes 13, 26 and 30, and a draw layer that records.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "src/talk/IDrawPhysicalLayer.h"
#include "src/talk/IFontPhysicalLayer.h"
#include "src/talk/IMessageStructure.h"

class CFakeFont : public IFontPhysicalLayer {
 public:
  struct stDrawn {
    std::string text;
    float x, y;
    uint32_t color;
    int size;
  };
  void Begin() override { ++begins; }
  void End() override {}
  void Rendering() override {}
  void DrawChar(const char* c, float x, float y, uint32_t color) override { drawn.push_back({c, x, y, color, size_}); }
  void MeasureChar(const char* c, int* w, int* h) override {
    *h = size_;
    *w = MessageCharLength(c, c[1] ? 2 : 1) == 2 ? size_ : size_ / 2;
  }
  bool SelectFont(uint16_t size, uint16_t id) override {
    if (sizes.count(size) == 0 || (id & 0x7FFF) != 0) return false;
    size_ = size;
    id_ = id;
    return true;
  }
  bool SetColor(uint32_t c) override {
    color_ = c;
    return true;
  }
  int GetSize() override { return size_; }
  uint16_t GetId() override { return id_; }
  uint32_t GetColor() override { return color_; }

  std::set<int> sizes{13, 26, 30};
  std::vector<stDrawn> drawn;
  int begins = 0;

 private:
  int size_ = 26;
  uint16_t id_ = 0;
  uint32_t color_ = 0xFFFFFFFFu;
};

class CRecordingDraw : public IDrawPhysicalLayer {
 public:
  struct stDraw {
    CTexture* texture;
    CADVRect destination, source;
    uint32_t color;
    bool mirror;
    CTexture* target = nullptr;  // the canvas being composed, or null for the frame
  };
  struct stRenderTarget {
    CTexture* texture;
    int width, height;
  };
  CTexture* CreateTexture(int, int, uint32_t) override { return nullptr; }
  // With fakeHandles: a distinct handle per call (never dereferenced), null for the paths in `missing`.
  CTexture* LoadTexture(const char* path) override {
    loads.push_back(path);
    if (!fakeHandles || missing.count(path) != 0) return nullptr;
    return NewHandle();
  }
  void ReleaseTexture(CTexture* t) override { released.push_back(t); }
  CTexture* CreateRenderTarget(int w, int h) override {
    if (!fakeHandles) return nullptr;
    targets.push_back({NewHandle(), w, h});
    return targets.back().texture;
  }
  bool Compose(CTexture* canvas, const std::function<void()>& draws) override {
    if (refuseCompose || canvas == nullptr) return false;
    composed.push_back(canvas);
    lost.erase(canvas);
    target_ = canvas;
    draws();
    target_ = nullptr;
    return true;
  }
  bool IsComposedKept(CTexture* canvas) override { return lost.count(canvas) == 0; }
  void Draw(CTexture* t, const CADVRect& d, const CADVRect& s, uint32_t c, bool m) override {
    draws.push_back({t, d, s, c, m, target_});
  }
  void DrawRotated(CTexture* t, const CADVRect& d, const CADVRect& s, uint32_t c, double, bool m) override {
    draws.push_back({t, d, s, c, m, target_});
  }
  std::vector<stDraw> draws;

  bool fakeHandles = false;
  bool refuseCompose = false;
  std::set<std::string> missing;
  std::vector<std::string> loads;
  std::vector<CTexture*> released;
  std::vector<stRenderTarget> targets;
  std::vector<CTexture*> composed;  // the canvas of each Compose
  std::set<CTexture*> lost;         // canvases emptied since their last Compose

 private:
  CTexture* NewHandle() { return reinterpret_cast<CTexture*>(uintptr_t(0x1000) + 0x10 * ++handles_); }
  CTexture* target_ = nullptr;
  uintptr_t handles_ = 0;
};
