#include "platform/font/Cp932Char.h"

#include <iconv.h>

#include <array>
#include <memory>

namespace fontplatform {
namespace {

// Every code converted once through iconv; a table of 64 Ki entries is cheaper than a conversion per glyph.
std::unique_ptr<std::array<char16_t, 65536>> BuildTable() {
  auto table = std::make_unique<std::array<char16_t, 65536>>();
  table->fill(0);
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return table;
  auto convert = [&](const char* in, size_t inLength) -> char16_t {
    char inBuffer[2] = {in[0], inLength > 1 ? in[1] : '\0'};
    char outBuffer[8];
    char* inPtr = inBuffer;
    char* outPtr = outBuffer;
    size_t inLeft = inLength, outLeft = sizeof(outBuffer);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return 0;
    if (sizeof(outBuffer) - outLeft != 2) return 0;  // nothing beyond the basic plane is in CP932
    const auto* bytes = reinterpret_cast<const unsigned char*>(outBuffer);
    return static_cast<char16_t>(bytes[0] | bytes[1] << 8);
  };
  for (int byte = 1; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    (*table)[byte] = convert(&in, 1);
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      (*table)[lead << 8 | trail] = convert(in, 2);
    }
  }
  iconv_close(cd);
  return table;
}

}  // namespace

char32_t Cp932ToUnicode(uint16_t code) {
  static const std::unique_ptr<std::array<char16_t, 65536>> table = BuildTable();
  return (*table)[code];
}

}  // namespace fontplatform
