#pragma once
// printf-style formatting for the engine's text facades (log, console, message box).
#include <cstdarg>
#include <string>

#define VESK_PRINTF(f, a) __attribute__((format(printf, f, a)))

namespace Vesk {

// The whole formatted text, however long; a null format gives an empty text.
std::string FormatV(const char* format, va_list args);
std::string Format(const char* format, ...) VESK_PRINTF(1, 2);

}  // namespace Vesk
