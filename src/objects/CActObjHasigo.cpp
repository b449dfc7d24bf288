/*
 * Each update submits the body rectangle as a hit box, and the hit callback decides what a
 * touching player gets: a landing on the top edge, or a bounded vertical carry plus the landed
 * event deeper in. Other bodies are ignored.
 */
#include "src/objects/CActObjHasigo.h"

#include "src/objects/FloorCarry.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"

namespace {

const stAnimEntry kLadder[1] = {
    {0, 10, 440, 320, 5, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
};

}  // namespace

void CActObjHasigo::Setup(void*) {
  CSpriteAct* sprite = MakeSprite(kObjectImage, kLadder, 1);
  sprite->SetRotated(true);
  sprite->SetAngle(0);
  sprite->SetLayer(kLayer);
  SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
}

void CActObjHasigo::Update() {
  AddSolidBox(&LadderHit);
  AdvanceSprite();
}

void CActObjHasigo::LadderHit(CCollision* tested, CCollision* own) {
  CActPlayer* player = PlayerBody(tested);
  auto* ladder = own ? dynamic_cast<CActObjHasigo*>(own->owner) : nullptr;
  if (!player || !ladder) return;
  const float feet = player->GetY() + player->GetBodyRect()[3];
  if (own->a.y + 5.0f >= feet) {
    CActMap::LandOnPlatform(tested, own);
    return;
  }
  const float speed = FloorCarry::Bounded(ladder->speed_);
  // Up is negative, so the smaller value is the faster lift: a speed of -2 is skipped when the
  // carry is already -3.
  if (speed < player->GetCarryVelocity().y) player->AddCarryVelocity(0.0f, speed);
  player->OnEvent(kEventLanded);
}
