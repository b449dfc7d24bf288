/*
 * Submits a hit box each update whose callback gives a touching player a bounded sideways carry
 * and the landed event, without pushing the body out.
 */
#include "src/objects/CActObjIppouTuukou.h"

#include "src/objects/FloorCarry.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"

namespace {

// The second row is never shown.
const stAnimEntry kStream[2] = {
    {0, 9, 960, 40, 5, 20, 60, 40, 80, 40, 80, 32767, 1, 0, {0, 0}},
    {1, 9, 960, 120, 5, 20, 60, 40, 80, 40, 80, 32767, 1, 0, {0, 0}},
};

}  // namespace

// The angles are quarter steps of 0x4000; 6 and any unknown code leave the picture unturned.
int32_t CActObjIppouTuukou::TurnOf(int32_t direction) {
  switch (direction) {
    case 2: return 0xc000;
    case 4: return 0x8000;
    case 8: return 0x4000;
    default: return 0;
  }
}

void CActObjIppouTuukou::Setup(void*) {
  CSpriteAct* sprite = MakeSprite(kObjectImage, kStream, 2);
  sprite->SetRotated(true);
  sprite->SetAngle(TurnOf(mode_));
  // The box runs from 60 above to 20 below the position whatever the mode, since the turn is
  // applied to the sprite alone.
  SetBodyRect(-20.0f, -60.0f, 20.0f, 20.0f);
}

void CActObjIppouTuukou::Update() {
  AddSolidBox(&StreamHit);
  AdvanceSprite();
}

void CActObjIppouTuukou::StreamHit(CCollision* tested, CCollision* own) {
  CActPlayer* player = PlayerBody(tested);
  auto* stream = own ? dynamic_cast<CActObjIppouTuukou*>(own->owner) : nullptr;
  if (!player || !stream) return;
  player->AddCarryVelocity(FloorCarry::Bounded(stream->speed_), 0.0f);
  player->OnEvent(kEventLanded);
}
