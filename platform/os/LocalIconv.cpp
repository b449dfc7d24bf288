/*
 * Forwards each call unchanged to TextEncoding, which alone decides the result and what happens to
 * malformed text.
 */
#include "platform/os/LocalIconv.h"

#include "platform/os/TextEncoding.h"

namespace LocalIconv {

std::string SjisToUtf8(const std::string& sjis) { return TextEncoding::SjisToUtf8(sjis); }

std::string Utf8ToSjis(const std::string& utf8) { return TextEncoding::Utf8ToSjis(utf8); }

std::string Utf16ToUtf8(const std::u16string& text) { return TextEncoding::Utf16ToUtf8(text); }

}  // namespace LocalIconv
