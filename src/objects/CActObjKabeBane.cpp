/*
 * Throws a touching player sideways and shares its animations and firing count with
 * CActObjJimenBane. Update restores the flags and the turn, counts the firing, then submits the
 * line with the callback for the side given by the mode; both callbacks end in Throw, which moves
 * the player and starts the firing animation.
 */
#include "src/objects/CActObjKabeBane.h"

#include "src/objects/CActObjBaneUp.h"
#include "src/objects/CActObjJimenBane.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"

namespace {

constexpr int32_t kTurnLeft = 0xbffd;
constexpr int32_t kTurnRight = 0x3fff;

void Throw(CCollision* tested, CCollision* own, bool left) {
  CActPlayer* player = CActObject::PlayerBody(tested);
  auto* spring = own ? dynamic_cast<CActObjKabeBane*>(own->owner) : nullptr;
  if (!player || !spring) return;
  const float s = CActObjBaneUp::LaunchSpeed(spring->GetSpeed());
  const float* body = player->GetBodyRect();
  CActObjBaneUp::Announce(own->a.x, own->a.y, left ? CActObjBaneUp::kAngleLeft : CActObjBaneUp::kAngleRight);
  player->SetImpulse(left ? -s : s, 0.0f);
  // Sets the body's near edge on the line's end: for a left throw with the line starting at 105
  // and a body reaching 15 to the right, the player's X becomes 90. The height is kept.
  player->SetPosition(left ? own->a.x - body[2] : own->b.x - body[0], player->GetY());
  player->OnEvent(left ? kEventFlingLeft : kEventFlingRight);
  spring->SetAnimation(CActObjJimenBane::kFiring);
  // Later tests of this frame see the player where it now is.
  const float px = player->GetX();
  const float py = player->GetY();
  tested->a = CVector2(px + body[0], py + body[1]);
  tested->b = CVector2(px + body[2], py + body[3]);
}

}  // namespace

void CActObjKabeBane::Setup(void*) {
  MakeSprite(kObjectImage, CActObjJimenBane::Animations(), 2);
  Turn();
  if (ThrowsLeft()) {
    // Top and bottom are equal, so the box is a line without height, and a body has to span that
    // level to meet it.
    SetBodyRect(5.0f, 10.0f, 20.0f, 10.0f);
  } else {
    SetBodyRect(-20.0f, 10.0f, -5.0f, 10.0f);
  }
}

void CActObjKabeBane::Turn() {
  if (!sprite_) return;
  sprite_->SetRotated(true);
  sprite_->SetAngle(ThrowsLeft() ? kTurnLeft : kTurnRight);
}

void CActObjKabeBane::Update() {
  ClearFlags();
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
  Turn();
  CActObjJimenBane::CountFiring(*this, firingCounter_);
  // Chosen anew on each update, so the callback and the turn follow the same mode test.
  AddSolidBox(ThrowsLeft() ? &LeftHit : &RightHit);
  AdvanceSprite();
}

void CActObjKabeBane::RightHit(CCollision* tested, CCollision* own) { Throw(tested, own, false); }
void CActObjKabeBane::LeftHit(CCollision* tested, CCollision* own) { Throw(tested, own, true); }

void CActObjKabeBane::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  f.Field("fire", firingCounter_);
}
