/*
 * Keeps a table of reference-counted cameras and a separate snapshot of the one in effect.
 * SetProjection and SetView change a slot and refresh its combined matrix; nothing reaches drawing
 * or culling until Apply copies the slot into g_current, derives the inverse and the frustum and
 * passes the transforms to the device. The getters for current matrices, the frustum and the box
 * test read that snapshot alone, so Apply has to be called again after a slot changes.
 */
#include "engine/3d/VeskCamera.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/VeskLog.h"
#include "engine/graphics/Vesk3D.h"
#include "platform/os/CCriticalSection.h"

namespace VeskCamera {
namespace {

// Held while slots are taken, released or queried by IsUsed; DropSlot and ClearSlot do not take it
// themselves, as Release, Initialize and Finalize call them with it held.
CCriticalSection g_lock;
std::vector<stCamera> g_slots;

struct stCurrent {
  CMatrix projection{CMatrix::eIdentity}, view{CMatrix::eIdentity}, viewProjection{CMatrix::eIdentity},
      inverse{CMatrix::eIdentity};
  float position[3] = {0, 0, 0};
  stCullHull frustum;
};
stCurrent g_current;

stCamera* Slot(int camera) {
  if (camera < 0 || camera >= int(g_slots.size())) return nullptr;
  return &g_slots[size_t(camera)];
}

stCamera* Used(int camera) {
  stCamera* s = Slot(camera);
  return s && s->used ? s : nullptr;
}

// Has to follow every change of view or projection, because Apply copies the stored product and
// does not compute it.
void UpdateViewProjection(stCamera* s) { s->view.MultiplyTo(&s->viewProjection, s->projection); }

}  // namespace

bool Initialize() {
  CScopedLock lock(g_lock);
  g_slots.assign(kSlotCount, stCamera());
  // Clearing gives each slot identity matrices and a reset style, the state in which Create hands
  // it out without further setup.
  for (int i = 0; i < kSlotCount; ++i) ClearSlot(i);
  g_current = stCurrent();
  return true;
}

void Finalize() {
  CScopedLock lock(g_lock);
  for (int i = 0; i < int(g_slots.size()); ++i) DropSlot(i);
  g_slots.clear();
}

int Create() {
  CScopedLock lock(g_lock);
  for (size_t i = 0; i < g_slots.size(); ++i) {
    if (!g_slots[i].used) {
      g_slots[i].used = true;
      g_slots[i].references = 1;
      return int(i);
    }
  }
  return -1;
}

void Release(int camera) {
  CScopedLock lock(g_lock);
  if (!DropSlot(camera)) return;
  VeskLog::WriteStrong("VeskCamera::Release");
  VeskLog::Write(" : [ No.%u ]", unsigned(camera));
  VeskLog::WriteLineEnd();
}

bool DropSlot(int camera) {
  stCamera* s = Used(camera);
  if (!s) return false;
  // The old count is compared: at 1 the slot is cleared, at 2 it stays in use with 1 left.
  if (s->references-- == 1) ClearSlot(camera);
  return true;
}

// Works on free slots too, which Initialize needs since no slot is in use yet.
void ClearSlot(int camera) {
  stCamera* s = Slot(camera);
  if (!s) return;
  s->used = false;
  s->references = 0;
  s->projection.Identity();
  s->view.Identity();
  s->viewProjection.Identity();
  std::memset(s->position, 0, sizeof(s->position));
  s->fieldOfView = s->aspect = s->nearZ = s->farZ = 0.0f;
  ResetView(camera);
}

void ResetView(int camera) {
  stCamera* s = Slot(camera);
  if (!s) return;
  s->style.Reset();
  s->view.Identity();
}

int SetProjection(int camera, float fieldOfView, float nearZ, float farZ, float aspect) {
  stCamera* s = Used(camera);
  if (!s) return -1;
  s->fieldOfView = fieldOfView;
  s->nearZ = nearZ;
  s->farZ = farZ;
  s->aspect = aspect;
  const float t = std::tan(fieldOfView * 0.5f);
  // The perspective divides by the tangent of half the angle, by the aspect and by the plane
  // distance. With near = far = 1 that distance is 0, so the matrix and its product are left
  // alone, yet the call still returns 0.
  if (aspect == 0.0f || farZ == nearZ || t == 0.0f || !std::isfinite(t)) return 0;
  s->projection.PerspectiveFovLH(fieldOfView, aspect, nearZ, farZ);
  UpdateViewProjection(s);
  return 0;
}

int SetView(int camera, const CVector3& eye, const CVector3& at, const CVector3& up) {
  stCamera* s = Used(camera);
  if (!s) return -1;
  s->view.LookAtLH(eye, at, up);
  // A look-at matrix for row vectors holds the camera axes in its columns, hence the first index
  // varies: right is column 0, up column 1, front column 2.
  const float(&v)[4][4] = s->view.m;
  s->style.right.Set(v[0][0], v[1][0], v[2][0]);
  s->style.up.Set(v[0][1], v[1][1], v[2][1]);
  s->style.front.Set(v[0][2], v[1][2], v[2][2]);
  s->style.position = eye;
  s->style.UpdateMatrix();
  s->position[0] = eye.x;
  s->position[1] = eye.y;
  s->position[2] = eye.z;
  UpdateViewProjection(s);
  return 0;
}

// Accepts any index within the table; a free slot brings in its cleared identity matrices. An
// index outside leaves the current state as it was.
void Apply(int camera) {
  const stCamera* s = Slot(camera);
  if (!s) return;
  std::memcpy(g_current.position, s->position, sizeof(g_current.position));
  g_current.view = s->view;
  g_current.projection = s->projection;
  g_current.viewProjection = s->viewProjection;
  g_current.inverse.InverseFrom(s->viewProjection);
  // Needs the inverse from the step above: it carries the corners of clip space, x and y from -1
  // to 1 and z from 0 to 1, back into the world. This also happens without a device, so culling
  // does not depend on one.
  BuildFrustumHull(&g_current.frustum, CVector3(-1, -1, 0), CVector3(1, 1, 1), g_current.inverse);
  if (IGpuDevice* device = Vesk3D::GetDevice()) {
    device->SetTransform(Gpu::TsView, &g_current.view.m[0][0]);
    device->SetTransform(Gpu::TsProjection, &g_current.projection.m[0][0]);
  }
}

void GetPosition(int camera, float* out) {
  if (camera < 0) {
    std::memcpy(out, g_current.position, sizeof(g_current.position));
    return;
  }
  // For an index past the table `out` is not written, so the caller should set it beforehand.
  const stCamera* s = Slot(camera);
  if (!s) return;
  out[0] = s->style.position.x;
  out[1] = s->style.position.y;
  out[2] = s->style.position.z;
}

void GetMatrices(CMatrix* projection, CMatrix* view, CMatrix* viewProjection, CMatrix* inverseViewProjection) {
  if (projection) *projection = g_current.projection;
  if (view) *view = g_current.view;
  if (viewProjection) *viewProjection = g_current.viewProjection;
  if (inverseViewProjection) *inverseViewProjection = g_current.inverse;
}

const stCullHull& GetFrustum() { return g_current.frustum; }

bool IsBoxVisible(const stCullHull& hull) { return HullsOverlap(g_current.frustum, hull); }

const stCamera* GetSlot(int camera) { return Used(camera); }

std::array<float, 16> GetProjection(int camera) {
  std::array<float, 16> out;
  const stCamera* s = Used(camera);
  const CMatrix identity(CMatrix::eIdentity);
  std::memcpy(out.data(), s ? &s->projection.m[0][0] : &identity.m[0][0], sizeof(float) * 16);
  return out;
}

bool IsUsed(int camera) {
  CScopedLock lock(g_lock);
  return Used(camera) != nullptr;
}

}  // namespace VeskCamera
