#pragma once
// One Shift-JIS (CP932) character code to Unicode, as the text functions of the original platform map it.
#include <cstdint>

namespace fontplatform {

// `code` is a byte (0x00-0xFF) or lead x 256 + trail. 0 when the code is no CP932 character (the code 0
// itself also gives 0).
char32_t Cp932ToUnicode(uint16_t code);

}  // namespace fontplatform
