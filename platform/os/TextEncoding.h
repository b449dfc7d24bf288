#pragma once
// The one text-conversion helper of the program, used only at its edges (SDL, stderr, paths on disk, INI
// files). 8-bit text in memory is Shift-JIS (CP932); wide text is UTF-16.
//
// Every converter takes the whole view (embedded zeros included), never reads past its end and never fails:
//  - bytes that are not valid CP932 (0x80, 0xA0, 0xFD to 0xFF, a lead byte with a bad trail byte, a lead byte
//    at the very end) become U+FFFD, one per byte dropped; the byte after a bad lead byte is read again as the
//    start of the next character, so "\x81A" gives U+FFFD 'A';
//  - ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed subpart (the Unicode recommended practice);
//  - a lone UTF-16 surrogate becomes U+FFFD;
//  - a character that CP932 cannot hold becomes '?' (so does U+FFFD itself).
// CP932 maps some characters one way only: U+00A5 (yen) becomes 0x5C and U+203E becomes 0x7E, as on the
// original platform.
#include <string>
#include <string_view>

namespace TextEncoding {

constexpr char32_t kReplacementChar = U'\uFFFD';
constexpr char kSjisReplacementChar = '?';

std::string SjisToUtf8(std::string_view sjis);
std::u16string SjisToUtf16(std::string_view sjis);
std::string Utf8ToSjis(std::string_view utf8);
std::string Utf16ToSjis(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// True when the text is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool IsValidUtf8(std::string_view utf8);

}  // namespace TextEncoding
