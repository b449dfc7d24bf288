#include "engine/3d/VeskCamera.h"

#include <cmath>
#include <vector>

#include "platform/os/CCriticalSection.h"

namespace VeskCamera {
namespace {

constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct stSlot {
  int references = 0;
  std::array<float, 16> projection = kIdentity;
};

CCriticalSection g_lock;
std::vector<stSlot> g_slots;

stSlot* Find(int camera) {
  if (camera < 0 || camera >= static_cast<int>(g_slots.size())) return nullptr;
  stSlot& s = g_slots[static_cast<size_t>(camera)];
  return s.references > 0 ? &s : nullptr;
}

}  // namespace

bool Initialize() {
  CScopedLock lock(g_lock);
  g_slots.assign(kSlotCount, stSlot());
  return true;
}

void Finalize() {
  CScopedLock lock(g_lock);
  g_slots.clear();
}

int Create() {
  CScopedLock lock(g_lock);
  for (size_t i = 0; i < g_slots.size(); ++i) {
    if (g_slots[i].references == 0) {
      g_slots[i] = stSlot();
      g_slots[i].references = 1;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void SetProjection(int camera, float fieldOfView, float nearZ, float farZ, float aspect) {
  CScopedLock lock(g_lock);
  stSlot* s = Find(camera);
  if (s == nullptr || aspect == 0.0f || farZ == nearZ) return;
  const float yScale = 1.0f / std::tan(fieldOfView * 0.5f);
  const float xScale = yScale / aspect;
  const float q = farZ / (farZ - nearZ);
  s->projection = {xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -nearZ * q, 0};
}

void Release(int camera) {
  CScopedLock lock(g_lock);
  stSlot* s = Find(camera);
  if (s != nullptr) --s->references;
}

std::array<float, 16> GetProjection(int camera) {
  CScopedLock lock(g_lock);
  const stSlot* s = Find(camera);
  return s != nullptr ? s->projection : kIdentity;
}

bool IsUsed(int camera) {
  CScopedLock lock(g_lock);
  return Find(camera) != nullptr;
}

}  // namespace VeskCamera
