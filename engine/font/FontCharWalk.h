#pragma once
// Reads one character of zero-terminated Shift-JIS text for the font code: two bytes when the first is a
// lead byte (0x81 to 0x9F, 0xE0 to 0xFE), else one. A lead byte directly before the terminator stands
// alone, so a walk never reads past the end of the text.
#include <cstdint>

namespace fontwalk {

constexpr bool IsLeadByte(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFE); }

// The character's length in bytes (1 or 2) and its code (lead x 256 + trail, or the byte).
inline int ReadChar(const char* text, uint16_t* code) {
  const uint8_t lead = static_cast<uint8_t>(text[0]);
  if (IsLeadByte(lead) && text[1] != 0) {
    *code = static_cast<uint16_t>(lead << 8 | static_cast<uint8_t>(text[1]));
    return 2;
  }
  *code = lead;
  return 1;
}

}  // namespace fontwalk
