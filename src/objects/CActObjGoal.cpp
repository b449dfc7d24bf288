#include "src/objects/CActObjGoal.h"

#include <cinttypes>
#include <cstdio>

#include "src/shell/SoundRequest.h"
#include "src/shell/StateHash.h"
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

constexpr float kWakeHalfWidth = 1300.0f, kWakeHalfHeight = 1000.0f;
constexpr float kSleepHalfWidth = 1500.0f, kSleepHalfHeight = 1100.0f;

CActPlayer* PlayerOf(CCollision* record) {
  if (!record || record->group != kCollPlayerBody || !record->owner) return nullptr;
  if (record->owner->GetKind() != kActorPlayer) return nullptr;
  return dynamic_cast<CActPlayer*>(record->owner);
}

}  // namespace

void CActObjGoal::Setup(void*) {
  sprite_ = std::make_shared<CSpriteAct>();
  sprite_->SetImage(kImage);
  sprite_->SetTable(kPole, 4);
  sprite_->SetLayer(kLayer);
  sprite_->Play(kWaiting);
  bodyRect_[0] = 0.0f;
  bodyRect_[1] = -280.0f;
  bodyRect_[2] = 105.0f;
  bodyRect_[3] = 0.0f;
  if (mode_ == 1) SetAnimation(kSecondWaiting);
}

void CActObjGoal::SetAnimation(int32_t animation) {
  if (animation == animation_) return;
  if (sprite_) sprite_->Play(animation);
  counter_ = 0.0f;
  animation_ = animation;
  step_ = 0;
}

void CActObjGoal::UpdateActivity() {
  if (!CCameraObject::HasInstance()) return;
  const CCameraObject* camera = CCameraObject::GetInstance();
  const float cx = camera->GetLookAtX(), cy = camera->GetLookAtY();
  const float x = position_.x, y = position_.y;
  if (activeState_ == 0 || activeState_ == 2) {
    if (x < cx - kSleepHalfWidth || x > cx + kSleepHalfWidth || y < cy - kSleepHalfHeight || y > cy + kSleepHalfHeight) {
      activeState_ = 1;
    }
  } else if (activeState_ == 1) {
    if (x >= cx - kWakeHalfWidth && x <= cx + kWakeHalfWidth && y >= cy - kWakeHalfHeight && y <= cy + kWakeHalfHeight) {
      activeState_ = 2;
    }
  }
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
    // The arrived player's own presence (the list holds player numbers), not that of the k-th slot.
    const bool counts = number >= 0 && number < kRunPlayers && run.present[number] && !p->IsDead();
    if (counts) ++expected;
    const float target = position_.x + kPlaces[k];
    float speed = 0.0f;
    if (target > p->GetX()) {
      const int32_t action = p->GetAction();
      speed = action >= 54 && action <= 57 ? 2.0f : 0.5f;
      if (target - p->GetX() < speed) speed = target - p->GetX();
    } else if (counts) {
      ++arrived;
    }
    p->SetForcedVelocityX(speed);
    p->SetForcedFallAcceleration(kGoalWalkFall);
  }
  if (arrived == expected) step_ = 1;
}

void CActObjGoal::Update() {
  UpdateActivity();
  arrivalsAtFrameStart_ = CPlayerMonitor::GetInstance()->GetIntCount();
  if (Touched()) {
    counter_ += 1.0f;
    // Asked again every frame until the state changes.
    if (counter_ > kClearAfter || step_ == 1) {
      RequestIngameState("CStateIngameClear");
      return;
    }
  }
  if (CIngameCollManager* coll = CIngameCollManager::GetInstance()) {
    coll->AddBodyBox(this, &GoalHit, kCollActorBody, position_.x + bodyRect_[0], position_.y + bodyRect_[1],
                     position_.x + bodyRect_[2], position_.y + bodyRect_[3], nullptr);
  }
  if (sprite_) sprite_->Step();
}

void CActObjGoal::GoalHit(CCollision* tested, CCollision* own) {
  CActPlayer* player = PlayerOf(tested);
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
  float cx = 0.0f, cy = 0.0f;
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  const float sx = position_.x - cx, sy = position_.y - cy;
  if (sprite_) {
    sprite_->SetScreenPosition(sx, sy);
    sprite_->Draw();
  }
  const bool second = animation_ == kSecondWaiting || animation_ == kSecondTouched;
  const stRect2D source{second ? 140.0f : 0.0f, 0.0f, 139.0f, 357.0f};
  const stRect2D destination{sx - 16.0f, sy - 337.0f, 139.0f, 357.0f};
  CDrawRequestQueue::GetInstance()->PushSprite(kFrontLayer, kFrontImage, &source, &destination, 32767.0f,
                                               0xFFFFFFFFu);
}

void CActObjGoal::HashState(CStateHash& hash) const {
  CActObject::HashState(hash);
  hash.AddValue(activeState_);
  hash.AddValue(animation_);
  hash.AddValue(counter_);
  hash.AddValue(step_);
  hash.AddValue(arrivalsAtFrameStart_);
}

void CActObjGoal::DumpState(std::string* out) const {
  CActObject::DumpState(out);
  char text[96];
  std::snprintf(text, sizeof text, " active %" PRId32 " animation %" PRId32 " step %" PRId32 " arrivals %" PRId32
                " counter ", activeState_, animation_, step_, arrivalsAtFrameStart_);
  *out += text;
  AppendDumpFloat(out, counter_);
}
