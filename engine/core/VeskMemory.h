#pragma once
// The engine's zero-filling allocator. It shares its lock with the log, so allocations and log writes
// are serialised together, as the engine has always done.
#include <cstddef>

#include "platform/os/CCriticalSection.h"

namespace Vesk {

// A zero-filled block of at least one byte, or null when memory is short.
void* MemoryAlloc(size_t bytes);
// Frees a block of MemoryAlloc; null does nothing.
void MemoryFree(void* block);

// The lock shared by the log and the memory functions.
CCriticalSection& LogMemoryLock();

}  // namespace Vesk
