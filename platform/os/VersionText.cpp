/*
 * Parse cuts out the first line for ParseLine, which writes the output only on success.
 */
#include "platform/os/VersionText.h"

#include <limits>

namespace VersionText {

bool ParseLine(const std::string& line, uint64_t* version) {
  // Nineteen digits stay below 10^19, which fits 64 unsigned bits, so the loop cannot wrap before
  // the range check.
  if (line.empty() || line.size() > 19) return false;
  uint64_t value = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  *version = value;
  return true;
}

bool Parse(const std::string& text, uint64_t* version) {
  size_t begin = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  size_t end = text.find_first_of("\r\n", begin);
  return ParseLine(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin), version);
}

}  // namespace VersionText
