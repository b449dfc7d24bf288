#pragma once
// The game's font physical layer: bitmap fonts of the engine's text-sprite facade, one per size.
#include <cstdint>
#include <map>

#include "src/talk/IFontPhysicalLayer.h"

class CFontSprite2D;

class FontPhysicalLayer : public IFontPhysicalLayer {
 public:
  FontPhysicalLayer() = default;
  ~FontPhysicalLayer() override;
  FontPhysicalLayer(const FontPhysicalLayer&) = delete;
  FontPhysicalLayer& operator=(const FontPhysicalLayer&) = delete;

  // Loads the LFD font for the size (id 0); true when one is registered for the size already.
  bool RegisterFont(const char* fileName, uint16_t size);

  void Begin() override;
  void End() override;
  void Rendering() override;
  void DrawChar(const char* character, float x, float y, uint32_t color) override;
  void MeasureChar(const char* character, int* width, int* height) override;
  bool SelectFont(uint16_t size, uint16_t id) override;
  bool SetColor(uint32_t color) override {
    color_ = color;
    return true;
  }
  int GetSize() override { return size_; }
  uint16_t GetId() override { return id_; }
  uint32_t GetColor() override { return color_; }

  // Each channel (current + 1) * argument / 256: a white current colour passes the argument unchanged.
  static uint32_t Modulate(uint32_t current, uint32_t color);

 private:
  static uint32_t Key(uint16_t size, uint16_t id) { return uint32_t(size) << 16 | (id & 0x7FFFu); }

  uint16_t size_ = 0;
  uint16_t id_ = 0;
  uint32_t color_ = 0xFFFFFFFFu;
  CFontSprite2D* font_ = nullptr;
  std::map<uint32_t, CFontSprite2D*> fonts_;
};
