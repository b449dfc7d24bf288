#include "src/stage/CActBulletFactory.h"

#include <utility>

namespace {
std::shared_ptr<IBulletPool>& Registered() {
  static std::shared_ptr<IBulletPool> pool;
  return pool;
}
}  // namespace

void CActBulletFactory::SetPool(std::shared_ptr<IBulletPool> pool) { Registered() = std::move(pool); }

bool CActBulletFactory::HasPool() { return static_cast<bool>(Registered()); }

std::shared_ptr<CActBulletBase> CActBulletFactory::CreateBullet(int32_t pattern, int32_t bulletKind, float x, float y,
                                                                float speed, int32_t angle, int32_t lifetime,
                                                                float acceleration, int32_t intValue,
                                                                float floatValue) {
  // A copy keeps the pool alive should a bullet's creation unregister it.
  const std::shared_ptr<IBulletPool> pool = Registered();
  if (!pool) return nullptr;
  return pool->CreateBullet(pattern, bulletKind, x, y, speed, angle, lifetime, acceleration, intValue, floatValue);
}

void CActBulletFactory::Init() {
  if (const std::shared_ptr<IBulletPool> pool = Registered()) pool->Init();
}

void CActBulletFactory::Release() {
  if (const std::shared_ptr<IBulletPool> pool = Registered()) pool->Release();
}

void CActBulletFactory::Recycle() {
  if (const std::shared_ptr<IBulletPool> pool = Registered()) pool->Recycle();
}
