#pragma once
// The engine's HTML log (Shift_JIS) and debug console. Both are off unless a log file name is set or
// the console echo is turned on; every writer is then a no-op. Formats are printf formats: pass
// outside text as an argument ("%s"), never as the format.
#include <cstdarg>

#define VESK_PRINTF(f, a) __attribute__((format(printf, f, a)))

namespace VeskLog {
void SetFileName(const char* name);  // 8-bit text, at most 259 bytes; empty or null turns the log off
void SetConsoleEcho(bool on);
bool Open();
void Close();
bool IsOpen();

void WriteTitle(const char* format, ...) VESK_PRINTF(1, 2);
void WriteStrong(const char* format, ...) VESK_PRINTF(1, 2);
void WriteError(const char* format, ...) VESK_PRINTF(1, 2);
void WriteSuccess(const char* format, ...) VESK_PRINTF(1, 2);
void WriteBold(const char* format, ...) VESK_PRINTF(1, 2);
void Write(const char* format, ...) VESK_PRINTF(1, 2);
void WriteLineEnd();
}  // namespace VeskLog
