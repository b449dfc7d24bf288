#pragma once
// The engine's fiber table. Started only with the fiber option (0x20), which the program does not set;
// nothing creates a fiber.
#include <cstddef>

namespace VeskFiber {

constexpr size_t kFiberCount = 32;

struct stFiber {
  void* context = nullptr;
  bool inUse = false;
};

// Allocates the zero-filled table (logged). False when memory runs out.
bool Initialize();
// Frees the table (logged).
void Finalize();
// The table, or null before Initialize.
const stFiber* GetTable();
// Back to the state at program start. For tests.
void Reset();

}  // namespace VeskFiber
