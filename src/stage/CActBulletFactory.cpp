/*
 * Passes each call on to the bullet pool port, which is fetched anew every time, so no pool
 * pointer is held here.
 */
#include "src/stage/CActBulletFactory.h"

std::shared_ptr<CActBulletBase> CActBulletFactory::CreateBullet(const stShot& shot, float x, float y, int32_t angle) {
  return GamePorts::BulletPool().CreateBullet(shot, x, y, angle);
}

void CActBulletFactory::Init() { GamePorts::BulletPool().Init(); }

void CActBulletFactory::Release() { GamePorts::BulletPool().Release(); }

void CActBulletFactory::Recycle() { GamePorts::BulletPool().Recycle(); }
