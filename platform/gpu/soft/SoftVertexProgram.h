#pragma once
// The software device's vertex stage: the programs of GpuVertexProgram.h in C++, one vertex at a time, in
// single precision with the operations in the order the program text writes them.
#include <cstdint>

#include "platform/gpu/GpuVertexProgram.h"

namespace SoftVertexProgram {
// Runs `program` on the vertex at `vertex` (laid out as program.elements say).
void Run(const stGpuVertexProgram& program, const uint8_t* vertex, stGpuVertexOutput* out);
}  // namespace SoftVertexProgram
