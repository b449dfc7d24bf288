/*
 * Formats printf-style text into a string, trying a stack buffer first and running a second pass
 * only for longer results.
 */
#include "engine/core/VeskFormat.h"

#include <cstdio>

namespace Vesk {

std::string FormatV(const char* format, va_list args) {
  if (format == nullptr) return std::string();
  char small[256];
  va_list copy;
  // vsnprintf uses up its va_list, so the first pass gets a copy and args stays fresh for the
  // second. A result of 256 characters already needs it.
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatV(format, args);
  va_end(args);
  return out;
}

}  // namespace Vesk
