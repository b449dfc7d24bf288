#pragma once
// The engine's HTML log (Shift_JIS) and debug console. Both are off unless a log file name is set or
// the console echo is turned on; every writer is then a no-op. Formats are printf formats: pass
// outside text as an argument ("%s"), never as the format.
#include <cstdarg>
#include <string>
#include <string_view>

#include "engine/core/VeskFormat.h"
#include "platform/os/CCriticalSection.h"

namespace VeskLog {

constexpr size_t kMaxFileName = 259;  // bytes, terminator not counted

// 8-bit text, at most kMaxFileName bytes; empty or null turns the log off. A longer name is refused
// (false) and the previous one kept. Takes effect at the next Open.
bool SetFileName(const char* name);
void SetConsoleEcho(bool on);
// The folder the file name is relative to (UTF-8 path on disk); empty means the current directory.
// The boot gives the program folder here instead of changing the process's current directory.
void SetFolder(const std::string& folder);
// The title of the HTML page: the application name. Before it is set, the engine's version text.
void SetTitle(std::u16string_view title);

// With a file name set: creates the file, writes the header and, with the echo on, opens the console.
// True when the log file is open (also when it already was).
bool Open();
// Writes the footer and closes the file; writers do nothing afterwards.
void Close();
bool IsOpen();

void WriteTitle(const char* format, ...) VESK_PRINTF(1, 2);
void WriteStrong(const char* format, ...) VESK_PRINTF(1, 2);
void WriteError(const char* format, ...) VESK_PRINTF(1, 2);
void WriteSuccess(const char* format, ...) VESK_PRINTF(1, 2);
void WriteBold(const char* format, ...) VESK_PRINTF(1, 2);
void Write(const char* format, ...) VESK_PRINTF(1, 2);
void WriteLineEnd();

// The lock shared by the log and the engine's memory functions (Vesk::MemoryAlloc, Vesk::MemoryFree).
CCriticalSection& GetLock();

// Closes the log and restores every setting to its state at program start. For tests.
void Reset();

}  // namespace VeskLog
