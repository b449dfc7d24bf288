#pragma once
// Camera slots of the engine's 3D services: each slot holds a left-handed perspective projection and a
// reference count. Slot -1 means none and is accepted (and ignored) everywhere.
#include <array>
#include <cstdint>

namespace VeskCamera {

constexpr int kSlotCount = 16;

// Allocates the slot table; true when it exists.
bool Initialize();
// Releases every slot; safe when never started.
void Finalize();
// A free slot with one reference, or -1 when all are taken (or the table does not exist).
int Create();
// Field of view in radians (vertical), near and far planes, aspect = width / height.
void SetProjection(int camera, float fieldOfView, float nearZ, float farZ, float aspect);
// Drops one reference; the slot is free again at zero.
void Release(int camera);
// Row-major 4x4 projection of the slot (identity for -1 or a free slot).
std::array<float, 16> GetProjection(int camera);
bool IsUsed(int camera);

}  // namespace VeskCamera
