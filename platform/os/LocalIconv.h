#pragma once
// Old names of three TextEncoding converters, kept for the callers not yet moved to TextEncoding.h.
// New code calls TextEncoding directly.
#include <string>

namespace LocalIconv {
std::string SjisToUtf8(const std::string& sjis);
std::string Utf8ToSjis(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& text);
}  // namespace LocalIconv
