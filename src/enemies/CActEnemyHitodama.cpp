/*
 * Runs a flame that fires by counting its awake frames. Update advances two counters: one drives
 * the trail and the pattern and may start over, the other only grows and ends the flame. The mode
 * picks the pattern; the window modes share InWindow and RestartAfterWindow, modes 0 and 6 share
 * PeriodicRandomShot, and bullets leave through Shoot at the flame's own speed value. Burning out,
 * movement, the body box and the sprite follow the pattern in the same frame.
 */
#include "src/enemies/CActEnemyHitodama.h"

#include <cstdint>

#include "engine/math/VeskMath.h"
#include "src/enemies/LineSwing.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"

namespace {

// One 40 x 40 frame each; the entry shows the flame's colour.
const stAnimEntry kAnims[] = {
    {0, 1, 200.0f, 400.0f, 1.0f, 20.0f, 20.0f, 40.0f, 40.0f, 40.0f, 40.0f, 32767, 0, 0, {}},
    {1, 1, 240.0f, 400.0f, 1.0f, 20.0f, 20.0f, 40.0f, 40.0f, 40.0f, 40.0f, 32767, 0, 0, {}},
    {2, 1, 280.0f, 400.0f, 1.0f, 20.0f, 20.0f, 40.0f, 40.0f, 40.0f, 40.0f, 32767, 0, 0, {}},
};
constexpr int32_t kImage = 45;  // "img/dot/enemy.png"

constexpr int32_t kDefaultPeriod0 = 50;
constexpr int32_t kDefaultPeriod45 = 60;
constexpr float kDefaultTurn = 750.0f;
constexpr int32_t kForever = 99999;

// c divisible by a period that may be any int (0 never divides).
bool Divisible(int64_t c, int64_t period) { return period != 0 && c % period == 0; }

}  // namespace

CActEnemyHitodama::CActEnemyHitodama() { activeState_ = kActivityAsleep; }

void CActEnemyHitodama::Setup(void* param) {
  CActEnemyBase::Setup(param);
  // The count must match kAnims, whose indices Update passes to SetAnimation.
  MakeSprite(kImage, kAnims, 3);
  SetBodyRect(-15.0f, -18.0f, 15.0f, 18.0f);
  SetHitPoints(1);
  facing_ = 1.0f;
}

int32_t CActEnemyHitodama::LifeLimit(int32_t mode) {
  // Update compares with strictly greater, so mode 0 burns out on awake frame 3001.
  static const int32_t kLimits[] = {3000, 10600, 3400, 10400, 10400, 10400, 10600, 3400};
  return mode >= 0 && mode <= 7 ? kLimits[mode] : -1;
}

void CActEnemyHitodama::Shoot(int32_t pattern, int32_t kind, float x, float y, int32_t angle, int32_t lifetime,
                              float acceleration, int32_t intValue) {
  CActBulletFactory::CreateBullet({pattern, kind, speed_, lifetime, acceleration, intValue}, x, y, angle);
}

void CActEnemyHitodama::Effect(int32_t kind, float x, float y, int32_t value) {
  // Without an effect manager the effect is dropped and the shooting goes on.
  if (!CEffectManager::HasInstance()) return;
  CActBase* const noOwner = nullptr;
  CEffectManager::GetInstance()->CreateEffect(x, y, kind, 0, value, noOwner);
}

bool CActEnemyHitodama::InWindow() const {
  // Both ends belong to the window, and the sum is made in 64 bits so that large placement values
  // cannot overflow. With ints 100 and 20 it holds at 100, 105, 110, 115 and 120: five shots.
  const int64_t first = placementInt1_;
  const int64_t last = first + placementInt2_;
  return shotCounter_ >= first && shotCounter_ <= last && shotCounter_ % 5 == 0;
}

void CActEnemyHitodama::RestartAfterWindow() {
  // The next update counts to 1 before the pattern looks, so ints 100 and 20 repeat every 121
  // frames.
  if (shotCounter_ > static_cast<int64_t>(placementInt1_) + placementInt2_) shotCounter_ = 0;
}

void CActEnemyHitodama::PeriodicRandomShot(int32_t period, int32_t lifetime, float acceleration, int32_t intValue) {
  const int64_t c = shotCounter_;
  // With period 50 the flash comes at 30 and the shot at 50, then at 80 and 100. Shots before
  // count 30 are held back: period 10 flashes first at 10 and shoots first at 30.
  if (c + 20 >= 30 && Divisible(c + 20, period)) Effect(kFlashEffect, position_.x, position_.y);
  if (c >= 30 && Divisible(c, period)) {
    RequestSound(kShotSound);
    Shoot(1, 3, position_.x - 20.0f, position_.y - 20.0f, VeskMath::RandInt(0, 65536), lifetime, acceleration,
          intValue);
  }
}

void CActEnemyHitodama::Update() {
  CActEnemyBase::Update();
  if (activeState_ != kActivityAwake) return;
  CountInvincibility();
  SetOldPosition(position_.x, position_.y);

  // Tested before counting, so a counter that has just started over at 0 sheds a spark as well.
  if (shotCounter_ % kTrailPeriod == 0) {
    Effect(kTrailEffect, position_.x - 10.0f + static_cast<float>(VeskMath::RandInt(0, 20)), position_.y + 2.0f,
           kTrailEffectValue);
  }
  // Both counters stop at the maximum instead of overflowing. The life counter is kept apart
  // because a window pattern sets the shot counter back to 0.
  if (shotCounter_ < INT32_MAX) ++shotCounter_;
  if (lifeCounter_ < INT32_MAX) ++lifeCounter_;
  // Widened so that c + 20 cannot overflow.
  const int64_t c = shotCounter_;
  const float x = position_.x, y = position_.y;

  switch (mode_) {
    case 0:
      SetAnimation(0);
      // The default is written back into the placement field, so it holds from then on.
      if (placementInt1_ == 0) placementInt1_ = kDefaultPeriod0;
      PeriodicRandomShot(placementInt1_, kForever, 0.0f, 0);
      break;
    case 1:
      SetAnimation(1);
      // Warns 20 counts ahead: a window opening at 100 flashes at 80.
      if (c + 20 == placementInt1_) Effect(kFlashEffect, x, y);
      if (InWindow()) {
        RequestSound(kSmallShotSound);
        shotAngle_ = PlacementFloatToInt(placementFloat2_);
        Shoot(1, 7, x - 26.0f, y - 24.0f, shotAngle_, kForever);
      }
      RestartAfterWindow();
      break;
    case 2:
      SetAnimation(2);
      if (InWindow()) {
        RequestSound(kSmallShotSound);
        if (placementFloat2_ == 0.0f) placementFloat2_ = kDefaultTurn;
        // The angle adds up and is not cleared with the counter, so the fan keeps turning from one
        // window to the next: 750, 1500, 2250 by default.
        shotAngle_ = AddAngle(shotAngle_, PlacementFloatToInt(placementFloat2_));
        Shoot(1, 7, x - 26.0f, y - 24.0f, shotAngle_, kForever);
      }
      RestartAfterWindow();
      break;
    case 3:
      SetAnimation(2);
      // Done before the window test, so a shot on the opening count already uses the new angle.
      // Later shots of the window do not search again.
      if (c == placementInt1_) FindNearestPlayer();
      if (InWindow()) {
        RequestSound(kSmallShotSound);
        Effect(kFlashEffect, x, y);
        Shoot(1, 8, x - 26.0f, y - 24.0f, nearestAngle_, kForever);
      }
      RestartAfterWindow();
      break;
    case 4:
    case 5:
      SetAnimation(1);
      if (placementInt2_ == 0) placementInt2_ = kDefaultPeriod45;
      if (Divisible(c, placementInt2_)) {
        RequestSound(kSmallShotSound);
        // Shared by the bullet and the spark, which therefore appears 40 right of and 40 below the
        // bullet's point.
        const float r1 = static_cast<float>(VeskMath::RandInt(0, 100));
        const float r2 = static_cast<float>(VeskMath::RandInt(0, 100));
        if (mode_ == 4) {
          Shoot(1, 8, x - 70.0f + r1, y - 70.0f + r2, PlacementFloatToInt(placementFloat2_), kForever);
        } else {
          Shoot(6, 8, x - 70.0f + r1, y - 70.0f + r2, shotAngle_, kForever);
        }
        Effect(kSparkEffect, x - 30.0f + r1, y - 30.0f + r2);
      }
      // Here int 2 is a period as well as part of the limit: with ints 100 and 60 it fires at 60
      // and 120 and starts over after 161.
      RestartAfterWindow();
      break;
    case 6:
      SetAnimation(0);
      PeriodicRandomShot(40, 1000, 0.05f, 60);
      break;
    case 7:
      SetAnimation(1);
      if (InWindow()) {
        RequestSound(kSmallShotSound);
        Shoot(1, 7, x - 26.0f, y - 24.0f, PlacementFloatToInt(placementFloat2_), kForever);
      }
      RestartAfterWindow();
      break;
    default:
      break;
  }

  const int32_t limit = LifeLimit(mode_);
  if (limit >= 0 && lifeCounter_ > limit) {
    Effect(kBurnOutEffect, x - 20.0f, y - 20.0f);
    // There is no return here: the last frame still moves and adds its body box.
    Kill();
  }

  SetPosition(position_.x + vx_, position_.y + vy_);
  AddBodyBox(&EnemyBodyHit, kCollActorBody);
  AdvanceSprite();
}

void CActEnemyHitodama::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("life", lifeCounter_);
  f.Field("shotc", shotCounter_);
  f.Field("shota", shotAngle_);
}
