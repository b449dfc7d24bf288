#pragma once
// The engine's HTML log (Shift_JIS) and debug console. Both are off unless a log file name is set or
// the console echo is turned on; every writer is then a no-op. Formats are printf formats: pass
// outside text as an argument ("%s"), never as the format.
//
// With a size bound the file never grows past it: at Open the last run's file is kept as "NAME.1.EXT"
// (the older ones shifted up to the number kept), and a file that reaches the bound while running is
// closed whole and rotated the same way. An error stream sees every WriteError as one UTF-8 line,
// whether or not the file is open.
#include <cstdarg>
#include <cstdio>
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
// maxBytes 0: no bound (the file is replaced at each Open). keep: rotated files kept beside it (1 to 9).
void SetRotation(size_t maxBytes, int keep);
// Every WriteError also goes to `stream` as "prefix: text" (UTF-8), except the drawing objects' notes of
// their destruction ("CSprite2D Destruct"); null turns it off.
void SetErrorStream(std::FILE* stream, const std::string& prefix);
// True while WriteError echoes on an error stream: a caller then says nothing of its own there.
bool EchoesErrors();
// The log file's path on disk (UTF-8), or empty without a file name.
std::string GetFilePath();
// The path the n-th rotated file has (n >= 1), as GetFilePath.
std::string GetRotatedPath(int n);
// The title of the HTML page: the application name. Before it is set, the engine's version text.
void SetTitle(std::u16string_view title);

// With a file name set: creates the file, writes the header and, with the echo on, opens the console.
// True when the log file is open (also when it already was).
bool Open();
// Writes the footer and closes the file; writers do nothing afterwards (the error stream is off too).
void Close();
bool IsOpen();

void WriteTitle(const char* format, ...) VESK_PRINTF(1, 2);
void WriteStrong(const char* format, ...) VESK_PRINTF(1, 2);
void WriteError(const char* format, ...) VESK_PRINTF(1, 2);
void WriteSuccess(const char* format, ...) VESK_PRINTF(1, 2);
void WriteBold(const char* format, ...) VESK_PRINTF(1, 2);
void Write(const char* format, ...) VESK_PRINTF(1, 2);
void WriteLineEnd();
// Ends the line when text was written on it since the last line end: a record of its own starts after it.
void StartLine();

// The lock shared by the log and the engine's memory functions (Vesk::MemoryAlloc, Vesk::MemoryFree).
CCriticalSection& GetLock();

// Closes the log and restores every setting to its state at program start. For tests.
void Reset();

}  // namespace VeskLog
