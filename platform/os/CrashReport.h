#pragma once
// Crash reports: a text file per crash holding what went wrong, a stack trace and the memory map.
//
// A report is written from a fatal signal's handler, so the writer uses async-signal-safe calls only
// (open, write, clock_gettime, backtrace_symbols_fd after a warm-up) and formats without the C library.
// Reports are named by the local time of the crash, "YYYY_MM_DD hh_mm_ss_mmm.crash"; a name taken
// already (two crashes in one millisecond) gets "-1", "-2", ... before the extension, never replaced.
// Files are created 0600: the map and the trace tell where the program lives in memory.
#include <cstddef>
#include <string>

namespace CrashReport {

// A local moment, as the file name shows it.
struct Moment {
  int year, month, day, hour, minute, second, millisecond;
};

// The file name of a report of `moment` (no folder); `serial` > 0 adds "-serial" before the extension.
std::string FileName(const Moment& moment, unsigned serial = 0);

// Sets the folders reports go to: the first one that takes a new file, else the second (either may be
// empty). Also notes the local time offset, loads the unwinder ahead of any crash and gives the calling
// thread an alternate signal stack. Call at start-up, on the main thread, before Install.
void Configure(const std::string& firstFolder, const std::string& secondFolder);

// Installs the handlers of SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: each writes a report on the
// alternate stack, then restores the default action and raises the signal again (a core where
// enabled). False when the system refused a handler.
bool InstallSignalHandlers();

// Gives the calling thread its own alternate signal stack (kept until the process ends). Every thread
// that may crash needs one, or a stack overflow there cannot be reported.
bool UseAlternateStack();

// Writes one report headed by `heading` (one or more lines) at the current local time. Async-signal-safe.
// Fills `path` (when not null, `pathSize` bytes, NUL-terminated) with the report's path; false when no
// folder took the file.
bool Write(const char* heading, char* path, size_t pathSize);
// The same at a given moment (the clock seam of the tests).
bool WriteAt(const Moment& moment, const char* heading, char* path, size_t pathSize);

// The local time now, by the offset noted at Configure (no time-zone files read in a crash).
Moment Now();

}  // namespace CrashReport
