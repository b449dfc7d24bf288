#include "src/enemies/CActEnemyUsagiRed.h"

#include "src/enemies/UsagiAttacks.h"
#include "src/stage/CActBulletFactory.h"

void CActEnemyUsagiRed::Update() {
  if (!BeginFrame()) return;
  Move();
  FaceBySpeed();
  AddBody();
  if (placementInt1_ == 1) AddLedgeFeeler();
  AdvanceSprite();
  Attack();
}

void CActEnemyUsagiRed::Attack() {
  const bool aimed = mode_ == 1;
  const UsagiAttacks::stBurst due = UsagiAttacks::AdvanceBurst(attackCounter_, aimed);
  if (due.flash) UsagiAttacks::Flash(position_.x, position_.y);
  if (!due.fire) return;
  const float x = position_.x - 20.0f, y = position_.y - 20.0f;
  if (aimed) {
    const int32_t angle = FindNearestPlayer();
    CActBulletFactory::CreateBullet(3, 11, x, y, 6.0f, angle, 300, -0.05f, 0, 0.0f);
  } else {
    for (int n = 1; n <= 3; ++n) {
      CActBulletFactory::CreateBullet(6, 11, x, y, 4.0f + 0.6f * static_cast<float>(n), 0, 300, -0.05f, 20, 0.0f);
    }
  }
}
