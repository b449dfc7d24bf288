// The text converters and the Shift-JIS helpers on arbitrary bytes: nothing may read past the input, and
// every converter's output must be well-formed in its encoding.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/VeskString.h"
#include "platform/os/TextEncoding.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void Converters(std::string_view bytes) {
  const std::string utf8 = TextEncoding::SjisToUtf8(bytes);
  Check(TextEncoding::IsValidUtf8(utf8));
  const std::u16string utf16 = TextEncoding::SjisToUtf16(bytes);
  Check(TextEncoding::Utf16ToUtf8(utf16) == utf8);
  // Text that came from Shift-JIS goes back to Shift-JIS of at most the same length.
  Check(TextEncoding::Utf16ToSjis(utf16).size() <= bytes.size());

  const std::u16string wide = TextEncoding::Utf8ToUtf16(bytes);
  Check(TextEncoding::Utf8ToUtf16(TextEncoding::Utf16ToUtf8(wide)) == wide);
  TextEncoding::Utf8ToSjis(bytes);

  std::u16string units(bytes.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * 2);
  Check(TextEncoding::IsValidUtf8(TextEncoding::Utf16ToUtf8(units)));
  TextEncoding::Utf16ToSjis(units);
}

void ShiftJisHelpers(std::string_view bytes) {
  const size_t textLength = std::min(bytes.size(), bytes.find('\0'));
  Check(VeskString::NormalizePath(bytes).size() == textLength);
  Check(VeskString::ReplaceChar(bytes, '/', '\\').size() == textLength);

  // Zero-terminated forms on an exact-size heap copy, so a read past the terminator trips ASan.
  std::vector<char> text(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(textLength));
  text.push_back('\0');
  char small[16];
  VeskString::NormalizePath(small, sizeof small, text.data());
  VeskString::ReplaceChar(small, sizeof small, text.data(), '/', '\\');
  size_t pos = 0;
  while (text[pos] != '\0') {
    uint16_t code = 0;
    pos += static_cast<size_t>(VeskString::GetCharCode(text.data() + pos, &code));
    Check(pos <= textLength);
  }
  for (size_t at = 0, n; (n = static_cast<size_t>(VeskString::GetCharCode(bytes, at, nullptr))) > 0; at += n)
    Check(at + n <= bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Converters(bytes);
  ShiftJisHelpers(bytes);
  return 0;
}
