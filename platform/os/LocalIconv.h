#pragma once
// Stop-gap text conversions at the edges (window title, message box, stderr, text input) until the shared
// encoding helper of platform/os is in place; then these calls move to it and this file goes.
// Bytes that do not convert become '?'; nothing throws.
#include <string>

namespace LocalIconv {
std::string SjisToUtf8(const std::string& sjis);
std::string Utf8ToSjis(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& text);
}  // namespace LocalIconv
