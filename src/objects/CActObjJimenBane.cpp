/*
 * Submits a thin strip as a hit box and launches a player who comes onto it from above, using the
 * launch helpers of CActObjBaneUp. The hit starts the firing animation, and later updates count it
 * down to rest through CountFiring, which works on a counter passed in by the caller.
 */
#include "src/objects/CActObjJimenBane.h"

#include "src/objects/CActObjBaneUp.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"

namespace {

const stAnimEntry kSpring[2] = {
    {0, 3, 280, 200, 5, 0, 0, 0, 0, 0, 0, 32767, 1, 0, {0, 0}},
    {1, 3, 280, 200, 3, 20, 20, 40, 40, 40, 40, 32767, 0, 0, {0, 0}},
};

constexpr float kStripTop = 19.0f;

}  // namespace

const stAnimEntry* CActObjJimenBane::Animations() { return kSpring; }

void CActObjJimenBane::CountFiring(CActObject& spring, int32_t& counter) {
  if (spring.GetAnimation() != kFiring) return;
  // Counts 1 to 8 keep the firing picture; the ninth counted update resets the counter and returns
  // to rest.
  if (++counter > kFiringFrames) {
    counter = 0;
    spring.SetAnimation(kResting);
  }
}

void CActObjJimenBane::Setup(void*) {
  MakeSprite(kObjectImage, kSpring, 2);
  ApplyDirectionTurn();
  SetBodyRect(-20.0f, kStripTop, 20.0f, 20.0f);
}

void CActObjJimenBane::Update() {
  ClearFlags();
  CountFiring(*this, firingCounter_);
  AddSolidBox(&FloorHit);
  AdvanceSprite();
}

void CActObjJimenBane::FloorHit(CCollision* tested, CCollision* own) {
  CActPlayer* player = PlayerBody(tested);
  auto* spring = own ? dynamic_cast<CActObjJimenBane*>(own->owner) : nullptr;
  if (!player || !spring) return;
  const float top = spring->GetY() + kStripTop;
  // Compares the player's previous position, not the feet: with the spring at y 100 the strip top
  // is 119, so an old Y of 120 is refused.
  if (player->GetOldY() > top) return;
  const float s = CActObjBaneUp::LaunchSpeed(spring->GetSpeed());
  CActObjBaneUp::Launch(player, spring->GetX() - 20.0f, top, CActObjBaneUp::kAngleUp, 0.0f, -s, kEventBounce);
  spring->SetAnimation(kFiring);
}

void CActObjJimenBane::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  f.Field("fire", firingCounter_);
}
