#pragma once
// The talk fuzz targets' font: fixed pitch, a two-byte character as wide as the size, a one-byte one half of
// it; fonts of sizes 13 and 26 only. Nothing is drawn.
#include <cstdint>

#include "src/talk/IFontPhysicalLayer.h"
#include "src/talk/IMessageStructure.h"

class CMetricFont : public IFontPhysicalLayer {
 public:
  void Begin() override {}
  void End() override {}
  void Rendering() override {}
  void DrawChar(const char*, float, float, uint32_t) override {}
  void MeasureChar(const char* c, int* w, int* h) override {
    *h = size_;
    *w = c[0] != '\0' && MessageCharLength(c, c[1] ? 2 : 1) == 2 ? size_ : size_ / 2;
  }
  bool SelectFont(uint16_t size, uint16_t) override {
    if (size != 13 && size != 26) return false;
    size_ = size;
    return true;
  }
  bool SetColor(uint32_t c) override {
    color_ = c;
    return true;
  }
  int GetSize() override { return size_; }
  uint16_t GetId() override { return 0; }
  uint32_t GetColor() override { return color_; }

 private:
  int size_ = 26;
  uint32_t color_ = 0xFFFFFFFFu;
};
