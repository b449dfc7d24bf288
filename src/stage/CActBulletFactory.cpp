#include "src/stage/CActBulletFactory.h"

std::shared_ptr<CActBulletBase> CActBulletFactory::CreateBullet(int32_t pattern, int32_t bulletKind, float x, float y,
                                                                float speed, int32_t angle, int32_t lifetime,
                                                                float acceleration, int32_t intValue,
                                                                float floatValue) {
  return GamePorts::BulletPool().CreateBullet(pattern, bulletKind, x, y, speed, angle, lifetime, acceleration,
                                              intValue, floatValue);
}

void CActBulletFactory::Init() { GamePorts::BulletPool().Init(); }

void CActBulletFactory::Release() { GamePorts::BulletPool().Release(); }

void CActBulletFactory::Recycle() { GamePorts::BulletPool().Recycle(); }
