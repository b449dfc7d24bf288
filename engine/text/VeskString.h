#pragma once
// Shift-JIS text helpers that never split a double-byte character. A character is one byte, or two when the
// first is a lead byte (0x81 to 0x9F, 0xE0 to 0xFE). A lead byte directly before the end of the text (its
// terminator, or the end of a view) stands alone as a one-byte character: nothing is read past the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace VeskString {

constexpr bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFE);
}

// The file system's path form: single-byte 'a' to 'z' upper-cased and '/' turned into '\'; the two bytes of a
// double-byte character are kept as they are (a trail byte 0x5C is no separator, 0x61 to 0x7A no letter).
// Reads the source up to its first zero byte or the end of the view.
std::string NormalizePath(std::string_view source);

// Copies the source with every single byte equal to `target` replaced by `replacement`; pairs are kept.
// ReplaceChar(path, '/', '\\') turns backslashes into slashes.
std::string ReplaceChar(std::string_view source, char replacement, char target);

// The same into a caller's buffer of `size` bytes, terminator included. When the result does not fit,
// the destination is left empty and false is returned.
bool NormalizePath(char* destination, size_t size, const char* source);
bool ReplaceChar(char* destination, size_t size, const char* source, char replacement, char target);

// The character code at a zero-terminated position: lead byte * 256 + trail byte, or the byte.
uint16_t GetCharCodeAt(const char* text);
// The same, with the character's length in bytes (2 for a pair, else 1); `code` may be null.
int GetCharCode(const char* text, uint16_t* code);
// The character at `position` of a view: its length (0 at or past the end) and its code.
int GetCharCode(std::string_view text, size_t position, uint16_t* code);

}  // namespace VeskString
