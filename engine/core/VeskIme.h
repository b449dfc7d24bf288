#pragma once
// The engine's plain text entry: a Shift-JIS buffer fed byte by byte from the character messages (WM_CHAR)
// of the window. Nothing in the program reads it. The window layer turns typed text into Shift-JIS
// (TextEncoding::Utf8ToSjis) and hands in each byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace VeskIme {

constexpr size_t kBufferSize = 2048;

// Enables the entry with an empty buffer. Always true.
bool Initialize();
void Finalize();
// One byte of text. Outside a double-byte character: 13 is only remembered, 8 deletes the last character
// and other codes below 32 are ignored; codes above 0xFF are no byte and are ignored. A character that
// no longer fits whole is dropped whole.
void OnChar(uint32_t code);
// Removes the last character (both bytes of a double-byte one) and zeroes what it occupied.
void DeleteLastChar();

std::string_view GetText();
bool IsEnabled();
// Back to the state at program start. For tests.
void Reset();

}  // namespace VeskIme
