/*
 * Puts an attack circle at the ball's position in each update, and TogeBallHit answers its
 * contacts with the same damage amounts and kind as the spike block.
 */
#include "src/objects/CActObjTogeBall.h"

#include "src/objects/CActObjToge.h"
#include "src/stage/CCollision.h"
#include "src/stage/CIngameCollManager.h"

namespace {

const stAnimEntry kBalls[CActObjTogeBall::kLooks] = {
    {0, 1, 440, 279, 1, 20, 20, 40, 39, 40, 39, 32767, 1, 0, {0, 0}},
    {1, 1, 480, 279, 1, 20, 20, 40, 39, 40, 39, 32767, 1, 0, {0, 0}},
    {2, 1, 520, 279, 1, 20, 20, 40, 39, 40, 39, 32767, 1, 0, {0, 0}},
};

}  // namespace

void CActObjTogeBall::Setup(void*) { MakeSprite(kObjectImage, kBalls, kLooks); }

void CActObjTogeBall::Update() {
  if (CIngameCollManager* coll = CIngameCollManager::GetInstance()) {
    coll->AddAttackCircle(this, &TogeBallHit, kCollEnemyShot, position_.x, position_.y, kRadius);
  }
  AdvanceSprite();
  // A mode outside 0 to 2 keeps the current picture, since the sprite has just these three
  // entries.
  if (mode_ >= 0 && mode_ < kLooks) SetAnimation(mode_);
}

void CActObjTogeBall::TogeBallHit(CCollision* tested, CCollision* own) {
  // Only a circle record in the player body group counts, so a contact with a record of another
  // shape does no damage.
  if (!tested || !own || tested->group != kCollPlayerBody || !tested->IsCircle()) return;
  CActBase* player = tested->owner;
  auto* ball = dynamic_cast<CActObjTogeBall*>(own->owner);
  if (!player || !ball || player == ball) return;
  const bool deadly = ball->GetMode() == kDeadlyMode;
  player->AddDamage(deadly ? CActObjToge::kDeadlyDamage : CActObjToge::kDamage, CActObjToge::kDamageKind);
}
