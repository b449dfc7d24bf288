#pragma once
// Numbers written in talk texts ("color" tags, SetColor): decimal, "0x" hexadecimal or leading-0 octal,
// optionally signed. Only a text that is wholly a number of at most 32 bits is taken; the value is its
// 32-bit pattern (a negative number in two's complement).
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace TalkNumber {

inline bool Parse32(const char* text, bool allowNegative, uint32_t* out) {
  if (text == nullptr || *text == '\0') return false;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (negative && !allowNegative) return false;
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return false;  // strtoull would take a second sign or spaces here
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(p, &end, 0);
  if (errno == ERANGE || end == p || *end != '\0') return false;
  if (negative) {
    if (v > 0x80000000ull) return false;
    *out = uint32_t(0u - uint32_t(v));
    return true;
  }
  if (v > 0xFFFFFFFFull) return false;
  *out = uint32_t(v);
  return true;
}

}  // namespace TalkNumber
