#pragma once
// The engine's zero-filling allocator. It shares its lock with the log (VeskLog::GetLock), so allocations and
// log writes are serialised together.
#include <cstddef>


namespace Vesk {

// A zero-filled block of at least one byte, or null when memory is short.
void* MemoryAlloc(size_t bytes);
// Frees a block of MemoryAlloc; null does nothing.
void MemoryFree(void* block);

}  // namespace Vesk
