// Parses arbitrary bytes as an LFD font; a font that loads is laid out and drawn, and every glyph it hands
// out must lie inside its sheet.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/font/CFontSprite2D.h"
#include "engine/font/CRecordingFontDevice.h"
#include "engine/font/LfdFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stLfdFont parsed;
  std::string error;
  const bool ok = ParseLfd(data, size, &parsed, &error);
  if (!ok && error.empty()) __builtin_trap();

  CRecordingFontDevice device;
  CFontSprite2D* font = new CFontSprite2D(nullptr, &device);
  if (font->ParseLFD(data, size, ".tga", 14) != ok) __builtin_trap();
  if (ok) {
    for (uint32_t i = 0; i < font->GetSheetCount(); ++i) {
      FontBatch batch = device.CreateBatch(1024, false, font->GetSheetTexture(i));
      if (!batch) __builtin_trap();
      device.Begin(batch);
    }
    // Every code the map can name, plus control codes and a lead byte without index.
    static const char kText[] = "A\x82\xa0\t\b\n \xfd\x40\xfc\x4b\xe0\x40\xb1W\x81";
    stFontStyle style;
    for (int advance = 0; advance < 2; ++advance) {
      style.advance = advance ? eFontAdvance::Proportional : eFontAdvance::Fixed;
      FontLayout::Walk(*font, kText, 10, 20, style, [&](const stLfdGlyph& g, const stFontRect&) {
        if (g.sheet >= font->GetSheetCount() || g.right > font->GetSheetWidth() ||
            g.bottom > font->GetSheetHeight() || g.left > g.right || g.top > g.bottom)
          __builtin_trap();
      });
    }
    for (uint32_t code = 0; code < 0x10000; code += 7) {
      const stLfdGlyph* g = font->FindGlyph(static_cast<uint16_t>(code));
      if (g && (g->right > font->GetSheetWidth() || g->bottom > font->GetSheetHeight())) __builtin_trap();
    }
  }
  font->Release();
  return 0;
}
