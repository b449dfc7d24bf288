// Placeholder: every writer is a no-op until the log lands.
#include "engine/core/VeskLog.h"

namespace VeskLog {
void SetFileName(const char*) {}
void SetConsoleEcho(bool) {}
bool Open() { return false; }
void Close() {}
bool IsOpen() { return false; }
void WriteTitle(const char*, ...) {}
void WriteStrong(const char*, ...) {}
void WriteError(const char*, ...) {}
void WriteSuccess(const char*, ...) {}
void WriteBold(const char*, ...) {}
void Write(const char*, ...) {}
void WriteLineEnd() {}
}  // namespace VeskLog
