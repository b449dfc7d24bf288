#include "src/objects/CActObjGoal.h"

#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/IngameStateRequest.h"

namespace {

// Four single-frame pictures of the pole: waiting and touched, of the goal and of the second goal.
const stAnimEntry kPole[4] = {
    {0, 1, 1320, 0, 1, 14, 236, 28, 256, 28, 256, 32767, 1, 0, {0, 0}},
    {1, 1, 1320, 0, 1, 14, 236, 28, 256, 28, 256, 32767, 1, 0, {0, 0}},
    {2, 1, 1320, 280, 1, 14, 236, 28, 256, 28, 256, 32767, 1, 0, {0, 0}},
    {3, 1, 1320, 280, 1, 14, 236, 28, 256, 28, 256, 32767, 1, 0, {0, 0}},
};

// Where the arrived players stand, beyond the pole, by arrival order.
constexpr float kPlaces[4] = {260.0f, 220.0f, 180.0f, 140.0f};

}  // namespace

void CActObjGoal::Setup(void*) {
  MakeSprite(kImage, kPole, 4)->SetLayer(kLayer);
  SetBodyRect(0.0f, -280.0f, 105.0f, 0.0f);
  if (mode_ == 1) SetAnimation(kSecondWaiting);
}

void CActObjGoal::PreUpdate() {
  if (!Touched()) return;
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  const CIngameConstant& run = *CIngameConstant::GetInstance();
  int32_t expected = 0, arrived = 0;
  for (int32_t k = 0; k < monitor->GetIntCount() && k < 4; ++k) {
    const int32_t number = monitor->GetInt(k);
    CActPlayer* p = monitor->GetPlayer(number);
    if (!p) continue;
    // The arrived player's own presence (the list holds player numbers), not that of the k-th slot. One that
    // stands at its place counts as arrived even when it is not expected (out since): the clear then waits
    // for the time-out.
    if (number >= 0 && number < kRunPlayers && run.present[number] && !p->IsDead()) ++expected;
    const float target = position_.x + kPlaces[k];
    float speed = 0.0f;
    if (target > p->GetX()) {
      const int32_t action = p->GetAction();
      speed = action >= 54 && action <= 57 ? 2.0f : 0.5f;
      if (target - p->GetX() < speed) speed = target - p->GetX();
    } else {
      ++arrived;
    }
    p->SetForcedVelocityX(speed);
    p->SetForcedFallAcceleration(kGoalWalkFall);
  }
  if (arrived == expected) SetStep(1);
}

void CActObjGoal::Update() {
  eventBits_ = 0;
  UpdateActivity();
  arrivalsAtFrameStart_ = CPlayerMonitor::GetInstance()->GetIntCount();
  if (Touched()) {
    animationCounter_ += 1.0f;
    // Asked again every frame until the state changes.
    if (animationCounter_ > kClearAfter || step_ == 1) {
      RequestIngameState("CStateIngameClear");
      return;
    }
  }
  AddBodyBox(&GoalHit, kCollActorBody);
  AdvanceSprite();
}

void CActObjGoal::GoalHit(CCollision* tested, CCollision* own) {
  CActPlayer* player = PlayerBody(tested);
  auto* goal = own ? dynamic_cast<CActObjGoal*>(own->owner) : nullptr;
  if (!player || !goal) return;
  if (player->IsDead() || player->IsForcedMotion()) return;
  player->OnEvent(kEventGoal);
  RequestSound(kGoalSound);
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  if (monitor->GetIntCount() < 4) {
    const int32_t index = player->GetPlayerIndex();
    monitor->AddInt(index);
    // Players arriving in one frame share the rank the frame began with.
    if (index >= 0 && index < monitor->GetPlayerCount()) monitor->SetGoalOrder(index, goal->arrivalsAtFrameStart_);
  }
  goal->OnEvent(kEventGoal);
  RequestIngameState("CStateIngameGoalWait");
}

void CActObjGoal::OnEvent(int32_t code) {
  if (code != kEventGoal) return;
  if (animation_ == kWaiting) {
    SetAnimation(kTouched);
  } else if (animation_ == kSecondWaiting) {
    CIngameConstant::GetInstance()->score.secondGoal = 1;
    SetAnimation(kSecondTouched);
  }
}

void CActObjGoal::Draw() {
  DrawSprite();
  const float sx = sprite_ ? sprite_->GetScreenX() : 0.0f, sy = sprite_ ? sprite_->GetScreenY() : 0.0f;
  const bool second = animation_ == kSecondWaiting || animation_ == kSecondTouched;
  const stRect2D source{second ? 140.0f : 0.0f, 0.0f, 139.0f, 357.0f};
  const stRect2D destination{sx - 16.0f, sy - 337.0f, 139.0f, 357.0f};
  CDrawRequestQueue::GetInstance()->PushSprite(kFrontLayer, kFrontImage, &source, &destination, 32767.0f,
                                               0xFFFFFFFFu);
}

void CActObjGoal::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  f.Field("arrivals", arrivalsAtFrameStart_);
}
