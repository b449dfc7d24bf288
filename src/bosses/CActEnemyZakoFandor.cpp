#include "src/bosses/CActEnemyZakoFandor.h"

#include <limits>

#include "src/bosses/CActEnemyBoss.h"
#include "src/bosses/FandorCommon.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"

namespace {


const stShot kAimed{6, 26, 6.2f, 600, -0.04f, 100, 0.0f};
const stShot kStraight{1, 26, 6.2f, 600, -0.04f, 100, 0.0f};

}  // namespace

CActEnemyZakoFandor::CActEnemyZakoFandor() { activeState_ = kActivityAsleep; }

void CActEnemyZakoFandor::Setup(void* param) {
  CActEnemyBase::Setup(param);
  MakeSprite(FandorCommon::kImage, FandorCommon::kMinionAnims, FandorCommon::kAnimCount)->SetColour(kColour);
  SetBodyRect(-15.0f, -30.0f, 15.0f, 30.0f);
  SetHitPoints(1);
  facing_ = 1.0f;
  moveTable_ = &kDefaultTable;
}

void CActEnemyZakoFandor::ResetPosition() {
  CActEnemyBase::ResetPosition();
  SetHitPoints(1);
  frameCounter_ = 0;
  SetAnimation(speed_ > 0.0f ? 0 : 1);
}

void CActEnemyZakoFandor::OnEvent(int32_t code) { CActEnemyBoss::EventRule(*this, code, vy_, facing_); }

void CActEnemyZakoFandor::Update() {
  CActEnemyBase::Update();
  // A burst minion waits for the sweep; a dead one was just removed.
  if (IsKilled()) return;
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
  SetOldPosition(position_.x, position_.y);
  if (frameCounter_ < std::numeric_limits<int32_t>::max()) ++frameCounter_;
  CountInvincibility();
  SetOldPosition(position_.x, position_.y);
  if (!RunScript()) return;
  SetPosition(position_.x + vx_, position_.y + vy_);
  AddBodyBox(&CActEnemyBoss::HarmlessBodyHit, kCollActorBody);
  AdvanceSprite();
}

void CActEnemyZakoFandor::Draw() {
  if (activeState_ != kActivityAwake) return;
  DrawSprite();
  DrawAimMarker(kAimAlpha);
}

void CActEnemyZakoFandor::Burst() {
  if (CEffectManager::HasInstance()) {
    CActBase* const noOwner = nullptr;
    for (int32_t k = 1; k <= 6; ++k) {
      CEffectManager::GetInstance()->CreateEffect(position_.x - 20.0f, position_.y - 20.0f, FandorCommon::kBurstEffect,
                                                  10922 * k, 4, noOwner);
    }
  }
  Kill();
}

bool CActEnemyZakoFandor::PlayerOnRight() const { return FandorCommon::PlayerOnRight(nearestAngle_); }

void CActEnemyZakoFandor::FaceThePlayer(int32_t pair) { SetAnimation(FandorCommon::Facing(pair, nearestAngle_)); }

void CActEnemyZakoFandor::GoToThePlayer(float speed) {
  vx_ = PlayerOnRight() ? speed : -speed;
  FaceThePlayer(FandorCommon::kStand);
}

bool CActEnemyZakoFandor::RunScript() {
  const int32_t f = frameCounter_;
  float gravity = 0.05f;
  switch (mode_) {
    case 0:
      if (f == 1) {
        FindNearestPlayer();
        vx_ = PlayerOnRight() ? 2.0f : -2.0f;
        FaceThePlayer(FandorCommon::kRun);
      }
      if (f >= 300) {
        Burst();
        return false;
      }
      break;
    case 1:
      if (f == 1) vy_ = -5.0f;
      if (f >= 70 && f <= 120 && f % 10 == 0) {
        FandorCommon::Shoot(*this, kAimed, 0);
        FindNearestPlayer();
        FaceThePlayer(FandorCommon::kShoot);
      }
      if (f >= 300) {
        Burst();
        return false;
      }
      break;
    case 2:
      if (f == 20) {
        // It runs away from the player first.
        FindNearestPlayer();
        vx_ = PlayerOnRight() ? -4.0f : 4.0f;
        SetAnimation(PlayerOnRight() ? FandorCommon::kRun + 1 : FandorCommon::kRun);
      }
      if (f == 110) {
        vx_ = 0.0f;
        FindNearestPlayer();
        FandorCommon::Flash(*this);
      }
      if (f >= 120 && f <= 150 && f % 10 == 0) {
        FindNearestPlayer();
        FaceThePlayer(FandorCommon::kShoot);
        FandorCommon::Shoot(*this, kStraight, SideAngle());
      }
      if (f == 200) {
        vx_ = 0.0f;
        FindNearestPlayer();
      }
      if (f >= 220 && f <= 250 && f % 10 == 0) {
        FindNearestPlayer();
        FandorCommon::Shoot(*this, kStraight, SideAngle());
      }
      if (f == 280) vy_ = -5.0f;
      if (f == 340) FandorCommon::Ring(*this, stShot{1, 6, 2.2f, FandorCommon::kForever, 0.0f, 0, 0.0f}, 14, 4681);
      if (f == 490) {
        Burst();
        return false;
      }
      break;
    case 3:
      gravity = 0.07f;
      if (f == 20) {
        FindNearestPlayer();
        GoToThePlayer(2.0f);
        vy_ = -6.0f;
      }
      if (f == 80) FandorCommon::Ring(*this, stShot{1, 37, 2.2f, FandorCommon::kForever, 0.0f, 0, 0.0f}, 8, 8191);
      if (f == 340) frameCounter_ = 0;
      break;
    case 4:
      if (f == 20) {
        FindNearestPlayer();
        GoToThePlayer(4.0f);
      }
      if (f == 70 || f == 160) {
        vx_ = 0.0f;
        FindNearestPlayer();
      }
      if (f == 80 || f == 90 || f == 100) {
        FindNearestPlayer();
        FandorCommon::Shoot(*this, kStraight, SideAngle());
      }
      if (f == 180 || f == 190 || f == 200) {
        FandorCommon::Flash(*this);
        FindNearestPlayer();
        FandorCommon::Shoot(*this, kStraight, SideAngle());
      }
      if (f == 240) vy_ = -5.0f;
      if (f == 300) FandorCommon::Ring(*this, stShot{1, 6, 2.2f, FandorCommon::kForever, 0.0f, 0, 0.0f}, 5, 13107);
      if (f == 550) frameCounter_ = 0;
      break;
    case 5:
      gravity = 0.07f;
      FindNearestPlayer();
      GoToThePlayer(1.0f);
      if (f % 250 == 0) FandorCommon::Shoot(*this, stShot{6, 26, 2.2f, 600, -0.04f, 20, 0.0f}, 0);
      break;
    case FandorCommon::kMinionBurstMessage:
      Burst();
      return false;
    default:
      break;
  }
  vy_ += gravity;
  return true;
}

void CActEnemyZakoFandor::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("zframe", frameCounter_);
}
