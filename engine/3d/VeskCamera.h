#pragma once
// Camera slots of the engine's 3D services and the engine-wide current 3D state (matrices, camera position
// and view frustum) that drawing and culling read. A slot index is the caller's handle; -1 means none
// and is accepted (and ignored) where said.
#include <array>
#include <cstdint>

#include "engine/3d/CStyle.h"
#include "engine/3d/CullHull.h"

struct stCamera {
  bool used;
  int32_t references;
  CMatrix projection, view, viewProjection;
  float position[3];
  CStyle style;
  float fieldOfView, aspect, nearZ, farZ;
};

namespace VeskCamera {

constexpr int kSlotCount = 32;

// The table of kSlotCount cleared slots; the current matrices become identity. True.
bool Initialize();
// Drops every slot once and frees the table; safe when never started.
void Finalize();
// Under the camera lock: the first free slot with one reference, or -1 when all are taken (or no table).
int Create();
// Under the camera lock: DropSlot, logged when it dropped a reference.
void Release(int camera);
// False for -1 or a free slot; else one reference less, and the slot is cleared at the last.
bool DropSlot(int camera);
void ClearSlot(int camera);
// The slot's style reset and its view identity.
void ResetView(int camera);
// Field of view (vertical, radians), near and far planes, aspect = width / height; the projection becomes
// the left-handed perspective. -1 for none or a free slot. Values that would give an infinite matrix
// (aspect 0, near = far, a field of view of 0) are stored but leave the projection as it was.
int SetProjection(int camera, float fieldOfView, float nearZ, float farZ, float aspect);
// The view from `eye` towards `at`: view matrix, the slot's style axes and position, the camera position.
// -1 for none or a free slot.
int SetView(int camera, const CVector3& eye, const CVector3& at, const CVector3& up);
// Makes the slot current: position, matrices, the inverse view-projection and the frustum in world space,
// and the device's view and projection transforms.
void Apply(int camera);
// A negative index: the current camera position; a slot: its style's position.
void GetPosition(int camera, float* out);
// Copies each current matrix whose destination is given.
void GetMatrices(CMatrix* projection, CMatrix* view, CMatrix* viewProjection, CMatrix* inverseViewProjection);
const stCullHull& GetFrustum();
bool IsBoxVisible(const stCullHull& hull);

// The slot as it is (none for -1, a free slot or no table), row-major projection, whether used.
const stCamera* GetSlot(int camera);
std::array<float, 16> GetProjection(int camera);
bool IsUsed(int camera);

}  // namespace VeskCamera
