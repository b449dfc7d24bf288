#pragma once
// The few thread operations the standard library lacks.

namespace OsThread {

// Ends the calling thread at once, without returning to its start function (its stack is not unwound).
[[noreturn]] void ExitCurrent();

}  // namespace OsThread
