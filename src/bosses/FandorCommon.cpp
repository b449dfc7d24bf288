#include "src/bosses/FandorCommon.h"

#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActEnemyBase.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CEffectManager.h"

namespace FandorCommon {

namespace {

// Six frames of 40 x 65 around (20, 33) (the jump is 55 wide); right from x 0, left from x 240.
constexpr stAnimEntry Cut(int16_t number, int16_t frames, float y, float duration, float width) {
  return {
      number, frames, number % 2 == 0 ? 0.0f : 240.0f, y, duration, 20.0f, 33.0f, width, 65.0f, width, 65.0f, 32767, 1,
      1,      {0, 0}};
}

}  // namespace

const stAnimEntry kBossAnims[kAnimCount] = {
    Cut(0, 6, 0.0f, 7.0f, 40.0f),   Cut(1, 6, 0.0f, 7.0f, 40.0f),   Cut(2, 2, 325.0f, 5.0f, 40.0f),
    Cut(3, 2, 325.0f, 5.0f, 40.0f), Cut(4, 2, 390.0f, 5.0f, 55.0f), Cut(5, 2, 390.0f, 5.0f, 55.0f),
    Cut(6, 6, 195.0f, 7.0f, 40.0f), Cut(7, 6, 195.0f, 7.0f, 40.0f), Cut(8, 6, 260.0f, 7.0f, 40.0f),
    Cut(9, 6, 260.0f, 7.0f, 40.0f),
};

const stAnimEntry kMinionAnims[kAnimCount] = {
    Cut(0, 6, 0.0f, 7.0f, 40.0f),    Cut(1, 6, 0.0f, 7.0f, 40.0f),    Cut(2, 2, 325.0f, 10.0f, 40.0f),
    Cut(3, 2, 325.0f, 10.0f, 40.0f), Cut(4, 2, 390.0f, 10.0f, 55.0f), Cut(5, 2, 390.0f, 10.0f, 55.0f),
    Cut(6, 6, 195.0f, 7.0f, 40.0f),  Cut(7, 6, 195.0f, 7.0f, 40.0f),  Cut(8, 6, 260.0f, 7.0f, 40.0f),
    Cut(9, 6, 260.0f, 7.0f, 40.0f),
};

void Shoot(CActEnemyBase& shooter, const stShot& shot, int32_t angle) {
  CActBulletFactory::CreateBullet(shot, shooter.GetX() - 25.0f, shooter.GetY() - 25.0f, angle);
}

void Ring(CActEnemyBase& shooter, const stShot& shot, int32_t count, int32_t step) {
  for (int32_t k = 1; k <= count; ++k) Shoot(shooter, shot, step * k);
}

void Flash(CActEnemyBase& actor) {
  if (!CEffectManager::HasInstance()) return;
  CActBase* const noOwner = nullptr;
  CEffectManager::GetInstance()->CreateEffect(actor.GetX(), actor.GetY(), kFlashEffect, 0, 0, noOwner);
}

void SpawnMinion(CActEnemyBase& boss, int32_t id, int32_t mode) {
  stPlacement p;
  p.id = id;
  p.x = boss.GetX();
  p.y = boss.GetY() - 30.0f;
  p.mode = mode;
  CActEnemyFactory::SpawnEnemy(p);
}

}  // namespace FandorCommon
