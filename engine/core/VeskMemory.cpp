#include "engine/core/VeskMemory.h"

#include <cstdlib>

namespace Vesk {

CCriticalSection& LogMemoryLock() {
  static CCriticalSection lock;
  return lock;
}

void* MemoryAlloc(size_t bytes) {
  CScopedLock lock(LogMemoryLock());
  return std::calloc(bytes != 0 ? bytes : 1, 1);
}

void MemoryFree(void* block) {
  CScopedLock lock(LogMemoryLock());
  std::free(block);
}

}  // namespace Vesk
