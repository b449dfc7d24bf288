/*
 * Turns a one- or two-byte CP932 code into a Unicode character by array lookup. The first call
 * builds the whole table through TextEncoding, and later calls only index it.
 */
#include "platform/font/Cp932Char.h"

#include <array>
#include <memory>
#include <string>

#include "platform/os/TextEncoding.h"

namespace fontplatform {
namespace {

// Every code converted once; a table of 64 Ki entries is cheaper than a conversion per glyph.
std::unique_ptr<std::array<char16_t, 65536>> BuildTable() {
  auto table = std::make_unique<std::array<char16_t, 65536>>();
  // Zero means "no character", so codes the loops below skip, such as 0x8020, keep that answer.
  table->fill(0);
  auto convert = [](const std::string& bytes) -> char16_t {
    const std::u16string wide = TextEncoding::SjisToUtf16(bytes);
    return (wide.size() == 1 && wide[0] != TextEncoding::kReplacementChar) ? wide[0] : 0;
  };
  for (int byte = 1; byte < 256; ++byte) (*table)[byte] = convert(std::string(1, static_cast<char>(byte)));
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    // Bytes 0xA0 to 0xDF never lead a pair here.
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    // Lead 0x81 with trail 0x40 fills entry 0x8140.
    for (int trail = 0x40; trail <= 0xFC; ++trail)
      (*table)[lead << 8 | trail] = convert(std::string{static_cast<char>(lead), static_cast<char>(trail)});
  }
  return table;
}

}  // namespace

char32_t Cp932ToUnicode(uint16_t code) {
  static const std::unique_ptr<std::array<char16_t, 65536>> table = BuildTable();
  return (*table)[code];
}

}  // namespace fontplatform
