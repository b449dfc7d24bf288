#pragma once
// The engine's debug console. Our console is stderr (or a stream a test hands in): Shift-JIS text is written
// as UTF-8, and colours become ANSI escapes when the stream is a terminal. Off until Open.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "engine/core/VeskFormat.h"

namespace VeskConsole {

// Text attributes in the console's own bit layout: foreground in the low nibble, background in the next.
enum eColor : uint16_t {
  FOREGROUND_BLUE = 0x01,
  FOREGROUND_GREEN = 0x02,
  FOREGROUND_RED = 0x04,
  FOREGROUND_INTENSITY = 0x08,
  BACKGROUND_BLUE = 0x10,
  BACKGROUND_GREEN = 0x20,
  BACKGROUND_RED = 0x40,
  BACKGROUND_INTENSITY = 0x80,
  COLOR_WHITE_ON_BLACK = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE,
  COLOR_BLACK_ON_WHITE = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE,
  COLOR_WHITE_ON_BLUE = COLOR_WHITE_ON_BLACK | BACKGROUND_BLUE,
  COLOR_WHITE_ON_RED = COLOR_WHITE_ON_BLACK | BACKGROUND_RED,
  COLOR_WHITE_ON_GREEN = COLOR_WHITE_ON_BLACK | BACKGROUND_GREEN,
};

constexpr size_t kMaxWrite = 1024;  // bytes of one Write, terminator included

// Once: takes the output stream; open when it is usable. Returns whether the console is open.
bool Open();
void Close();
bool IsOpen();
// Formats at most kMaxWrite - 1 bytes (cut before a split double-byte character) and writes them when open.
void Write(const char* format, ...) VESK_PRINTF(1, 2);
// Writes Shift-JIS text as it stands (no formatting) when open.
void WriteText(std::string_view sjis);
void SetColor(uint16_t attributes);
// Engine shut-down: Close.
void Finalize();

// The stream the console writes to (default stderr, with colours when it is a terminal). Closes the console.
void SetOutput(std::FILE* stream, bool ansiColors);
// Back to the state at program start (closed, stderr). For tests.
void Reset();

}  // namespace VeskConsole
