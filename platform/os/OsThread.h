#pragma once
// The few thread operations the standard library lacks.
#include <string>

namespace OsThread {

// Ends the calling thread at once, without returning to its start function (its stack is not unwound).
[[noreturn]] void ExitCurrent();

// Sets the calling thread's nice value (-20 highest .. 19 lowest); the process's other threads keep theirs.
// False (with the reason) when refused: a value below the current one needs a right an ordinary user
// usually lacks, and the thread then keeps its priority.
bool SetCurrentPriority(int nice, std::string* error = nullptr);
// The calling thread's nice value.
int CurrentPriority();

}  // namespace OsThread
