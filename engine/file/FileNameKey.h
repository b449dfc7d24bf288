#pragma once
// How the file system turns a data name into the text its look-ups compare (and an archive's keys
// are made of): ASCII letters in upper case, '/' as '\', Shift-JIS double-byte characters copied
// whole (their trail byte may be '\' or a small letter and must not be touched).
// Kept local until the shared Shift-JIS helpers land; the rules are the same.
#include <cstdint>
#include <string>
#include <string_view>

namespace VeskFile {

inline bool IsNameLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFE); }

// A lone lead byte at the end is kept as it is, never paired with what follows the text.
inline std::string NormalizeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(name[i]);
    if (IsNameLeadByte(c) && i + 1 < name.size()) {
      out.push_back(name[i]);
      out.push_back(name[++i]);
    } else if (c == '/') {
      out.push_back('\\');
    } else {
      out.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace VeskFile
