// Registers arbitrary bytes as a font and draws a few characters with it; any input must be refused
// cleanly or give glyphs whose masks match their sizes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dialog/CDialogFontStore.h"
#include "platform/font/CFontFaceRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fontplatform::CFontFaceRegistry registry;
  registry.SetSystemFontFiles({});
  CDialogFontStore store(registry);
  if (store.AddMemoryFont(std::vector<uint8_t>(data, data + size)) == 0) return 0;
  stVeskFontDesc desc;
  desc.faceName = u"x";
  for (int32_t height : {26, -13, 0}) {
    desc.height = height;
    std::unique_ptr<IDialogFont> font = store.CreateFont(desc);
    if (!font) continue;
    if (font->GetLineHeight() < 1 || font->GetAscent() < 0) __builtin_trap();
    for (char32_t c : {U'A', U' ', U'\u590F', U'\uFFFD', U'\U0010FFFF'}) {
      const stDialogGlyph& g = font->GetGlyph(c);
      if (g.mask.size() != static_cast<size_t>(g.width) * static_cast<size_t>(g.height) && !g.mask.empty()) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
