/*
 * Wraps calloc and free in the log's lock; a 0-byte request becomes 1, so null means failure only.
 */
#include "engine/core/VeskMemory.h"

#include <cstdlib>

#include "engine/core/VeskLog.h"

namespace Vesk {

void* MemoryAlloc(size_t bytes) {
  CScopedLock lock(VeskLog::GetLock());
  return std::calloc(bytes != 0 ? bytes : 1, 1);
}

void MemoryFree(void* block) {
  CScopedLock lock(VeskLog::GetLock());
  std::free(block);
}

}  // namespace Vesk
