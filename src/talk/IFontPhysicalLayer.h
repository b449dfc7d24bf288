#pragma once
// The talk system's only way to bitmap-font text, one Shift-JIS character (1 or 2 bytes) at a time. A
// font is chosen by size and id; id bit 15 (0x8000) asks for packed spacing, the low 15 bits the variant.
#include <cstdint>

class IFontPhysicalLayer {
 public:
  static constexpr uint16_t kPacked = 0x8000;

  virtual ~IFontPhysicalLayer() = default;
  // Bracket each draw object's characters: Begin, DrawChar..., End, Rendering.
  virtual void Begin() = 0;
  virtual void End() = 0;
  virtual void Rendering() = 0;
  // Queues one character at (x, y) in the current font, its colour modulated by the current colour.
  virtual void DrawChar(const char* character, float x, float y, uint32_t color) = 0;
  // The character's cell in the current font; the height is the current size.
  virtual void MeasureChar(const char* character, int* width, int* height) = 0;
  // False (nothing changed) when no font is registered for the size and id.
  virtual bool SelectFont(uint16_t size, uint16_t id) = 0;
  virtual bool SetColor(uint32_t color) = 0;
  virtual int GetSize() = 0;
  virtual uint16_t GetId() = 0;
  virtual uint32_t GetColor() = 0;
};
