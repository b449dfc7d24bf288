#pragma once
// Numbers written in talk texts.
//   Parse32      a script's SetColor: decimal, "0x" hexadecimal or leading-0 octal, optionally signed; only a
//                text that is wholly a number of at most 32 bits is taken; the value is its 32-bit pattern (a
//                negative number in two's complement).
//   ReadInt      a markup's size, as the C library's atoi reads it: never an error.
//   ReadColour   a markup's colour, base 0 as strtoul reads it: never an error.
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

namespace detail {

// The C library's blanks in the "C" locale, whatever the process's locale says.
inline bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// The magnitude of the digits of `base` from p on, stopping at the first other character; it stops
// growing past `cap`, so no text can overflow it.
inline uint64_t Magnitude(const char* p, int base, uint64_t cap) {
  uint64_t v = 0;
  for (; DigitValue(*p) < base; ++p) {
    v = v * uint64_t(base) + uint64_t(DigitValue(*p));
    if (v > cap) v = cap + 1;
  }
  return v;
}

}  // namespace detail

// Leading blanks and one sign are taken, then decimal digits up to the first other character ("010" is
// 10, "12px" is 12); no digits give 0. A value beyond int saturates, where atoi itself has no defined result.
inline int ReadInt(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (detail::IsBlank(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const uint64_t v = detail::Magnitude(p, 10, 0x80000000ull);
  if (negative) return v >= 0x80000000ull ? INT32_MIN : -int32_t(v);
  return v > 0x7FFFFFFFull ? INT32_MAX : int32_t(v);
}

// Leading blanks and one sign, then "0x" hexadecimal, leading-0 octal or decimal digits up to the first
// other character; no digits give 0. A value of up to 32 bits is kept whole (0xFF00FF00 is an opaque
// colour, not a value saturated at 0x7FFFFFFF); a larger one saturates at 0xFFFFFFFF. A negative value is
// its two's complement, saturating at 0x80000000, so it keeps its top bit.
inline uint32_t ReadColour(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (detail::IsBlank(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && detail::DigitValue(p[2]) < 16) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  const uint64_t v = detail::Magnitude(p, base, 0xFFFFFFFFull);
  if (negative) return v >= 0x80000000ull ? 0x80000000u : uint32_t(0u - uint32_t(v));
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
}

}  // namespace TalkNumber
