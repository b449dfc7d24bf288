/*
 * Walks Shift-JIS text by whole characters, so a trail byte is never mistaken for a letter or
 * separator. Both string transforms run through MapSingleBytes, and their buffer forms pass the
 * finished string to CopyOut. The GetCharCode pair applies the same lead-byte rule to one
 * character at a time.
 */
#include "engine/text/VeskString.h"

#include <algorithm>
#include <cstring>

namespace VeskString {
namespace {

// Walks the text a character at a time, handing each single byte to `single` and copying pairs unchanged.
template <typename SingleByte>
std::string MapSingleBytes(std::string_view source, SingleByte single) {
  // Without a zero byte, find gives npos, the largest size_t, and min falls back to the view's
  // size.
  const size_t end = std::min(source.size(), source.find('\0'));
  std::string out;
  out.reserve(end);
  for (size_t i = 0; i < end; ++i) {
    const unsigned char b = static_cast<unsigned char>(source[i]);
    // Bytes 0x83 0x5C are copied as a pair, though 0x5C alone is a backslash; a lead byte in last
    // place goes to `single`.
    if (IsLeadByte(b) && i + 1 < end) {
      out.push_back(source[i]);
      out.push_back(source[++i]);
    } else {
      out.push_back(single(source[i]));
    }
  }
  return out;
}

bool CopyOut(const std::string& result, char* destination, size_t size) {
  if (destination == nullptr || size == 0) return false;
  // Equality fails too, since the terminator needs a byte: a result of 4 bytes needs a size of 5.
  if (result.size() >= size) {
    destination[0] = '\0';
    return false;
  }
  std::memcpy(destination, result.c_str(), result.size() + 1);
  return true;
}

}  // namespace

std::string NormalizePath(std::string_view source) {
  return MapSingleBytes(source, [](char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    return c == '/' ? '\\' : c;
  });
}

std::string ReplaceChar(std::string_view source, char replacement, char target) {
  return MapSingleBytes(source, [=](char c) { return c == target ? replacement : c; });
}

bool NormalizePath(char* destination, size_t size, const char* source) {
  // A null source counts as empty text. The result is complete before anything is written, so
  // destination and source may be the same buffer.
  return CopyOut(NormalizePath(source ? std::string_view(source) : std::string_view()), destination, size);
}

bool ReplaceChar(char* destination, size_t size, const char* source, char replacement, char target) {
  return CopyOut(ReplaceChar(source ? std::string_view(source) : std::string_view(), replacement, target),
                 destination, size);
}

uint16_t GetCharCodeAt(const char* text) {
  uint16_t code = 0;
  GetCharCode(text, &code);
  return code;
}

// At the terminator this still returns 1, with code 0, so a loop must stop on the code and not on
// the length.
int GetCharCode(const char* text, uint16_t* code) {
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  // A zero trail byte is the terminator: the lead byte then stands alone.
  if (IsLeadByte(lead) && text[1] != '\0') {
    if (code) *code = static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(text[1]));
    return 2;
  }
  if (code) *code = lead;
  return 1;
}

// `position` must be the start of a character; from the middle of a pair, a trail byte in the lead
// range would be taken as a lead.
int GetCharCode(std::string_view text, size_t position, uint16_t* code) {
  if (position >= text.size()) {
    if (code) *code = 0;
    return 0;
  }
  const unsigned char lead = static_cast<unsigned char>(text[position]);
  if (IsLeadByte(lead) && position + 1 < text.size() && text[position + 1] != '\0') {
    if (code) *code = static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(text[position + 1]));
    return 2;
  }
  if (code) *code = lead;
  return 1;
}

}  // namespace VeskString
