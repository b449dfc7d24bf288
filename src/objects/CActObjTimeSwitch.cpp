/*
 * Turns a touch into a timed run on a countdown that the switches of one kind share. Update
 * registers the body box, TimeSwitchHit turns a player's contact into the press event, and OnEvent
 * starts the run; later updates watch the countdown and end it.
 */
#include "src/objects/CActObjTimeSwitch.h"

#include "src/objects/SwitchSupport.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"
#include "src/stage/CPlayerMonitor.h"

void CActObjTimeSwitch::Setup(void*) {
  MakeSprite(kObjectImage, table_, 2);
  SetBodyRect(-20.0f, -30.0f, 20.0f, 20.0f);
}

int32_t CActObjTimeSwitch::TimerLeft() const {
  const CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  return timer_ == kTimerAppear ? monitor->GetTimerA() : monitor->GetTimerB();
}

void CActObjTimeSwitch::Update() {
  ClearFlags();
  SetFlag(kFlagNoTerrain);
  // The countdown is shared, so another switch of this kind pressed during the run adds its frames
  // to what is left, and this one keeps running until the total is used up.
  if (mode_ == 1 && TimerLeft() < 1) {
    CActManager::GetInstance()->SendInt(blockId_, 0);
    mode_ = 0;
    SetAnimation(kIdle);
  }
  AddBodyBox(&TimeSwitchHit, kCollActorBody);
  AdvanceSprite();
}

void CActObjTimeSwitch::TimeSwitchHit(CCollision* tested, CCollision* own) {
  if (PlayerBody(tested) && own && own->owner) own->owner->OnEvent(kEventPlayerAttack);
}

void CActObjTimeSwitch::OnEvent(int32_t code) {
  // Any mode but 1 counts as idle: only a running switch ever ends its run.
  if (code != kEventPlayerAttack || mode_ == 1) return;
  mode_ = 1;
  SetAnimation(kRunning);
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  if (timer_ == kTimerAppear) {
    monitor->AddTimerA(placementInt1_);
  } else {
    monitor->AddTimerB(placementInt1_);
  }
  SwitchSupport::AnnouncePress(position_.x, position_.y, kSound);
  CActManager::GetInstance()->SendInt(blockId_, 1);
}
