#include "src/objects/CActObjTalkModeSwitch.h"

#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/IngameStateRequest.h"

void CActObjTalkModeSwitch::Setup(void*) {
  MakeSprite(-1, nullptr, 0);
  SetBodyRect(-20.0f, -80.0f, 20.0f, 20.0f);
}

void CActObjTalkModeSwitch::Update() {
  if (animation_ == kArmed) AddSolidBox(&TalkSwitchHit);
  AdvanceSprite();
}

void CActObjTalkModeSwitch::TalkSwitchHit(CCollision* tested, CCollision* own) {
  if (!PlayerBody(tested)) return;
  auto* trigger = own ? dynamic_cast<CActObjTalkModeSwitch*>(own->owner) : nullptr;
  if (!trigger || trigger->TestFlag(kFlagHandled)) return;
  trigger->OnEvent(kEventSelfTouched);
  RequestIngameState("CStateIngameTalk");
  CIngameConstant::GetInstance()->talkNumber = trigger->GetMode();
}

// Spent for good: the flag stops a second player in the same frame, the animation stops the box after it.
void CActObjTalkModeSwitch::OnEvent(int32_t code) {
  if (code != kEventSelfTouched || animation_ != kArmed) return;
  SetAnimation(kUsed);
  SetFlag(kFlagHandled);
}
