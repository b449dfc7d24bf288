#include "src/bosses/CActEnemyBossFandorUra.h"

#include "engine/math/VeskMath.h"
#include "src/bosses/FandorCommon.h"
#include "src/shell/SoundRequest.h"

namespace {


stBossParams FandorUraParams() {
  stBossParams p;
  p.wakeDx = 2000.0f;
  p.talks[0] = 14;
  p.talks[1] = 15;
  p.music = 20;
  p.fights = 3;
  const int32_t hitPoints[3][4] = {{7, 9, 11, 13}, {7, 9, 11, 13}, {8, 10, 14, 16}};
  for (int f = 0; f < 3; ++f) {
    for (int n = 0; n < 4; ++n) p.hitPoints[f][n] = hitPoints[f][n];
  }
  p.breakFrames = 60;
  p.dropsItems = true;
  return p;
}

constexpr float kMiddle = 680.0f;
constexpr float kLeftEnd = 80.0f;
constexpr float kRightEnd = 1280.0f;

}  // namespace

CActEnemyBossFandorUra::CActEnemyBossFandorUra() : CActEnemyBossFandor(FandorUraParams(), kMinionId) {}

void CActEnemyBossFandorUra::Draw() {
  CActEnemyBoss::Draw();
  if (state_ == kBossFight1 || state_ == kBossFight2 || state_ == kBossFight3) DrawAimMarker(kAimAlpha);
}

void CActEnemyBossFandorUra::StopAtTheEnds() {
  if (position_.x >= kRightEnd || position_.x <= kLeftEnd) vx_ = 0.0f;
}

// A faster run, seven pairs of shots, a minion, then back off toward the nearer wall and fire along the floor.
void CActEnemyBossFandorUra::FirstFight() {
  if (attackStep_ == 0) {
    if (stepFrames_ == 1) Aim();
    if (stepFrames_ >= 10) RunToThePlayer(4.0f);
    if (stepFrames_ == 150) {
      vx_ = 0.0f;
      FandorCommon::Flash(*this);
      GoToStep(1);
    }
  }
  if (attackStep_ == 1) {
    if (stepFrames_ == 0 || stepFrames_ == 1) FandorCommon::Flash(*this);
    if (stepFrames_ % 10 == 0 && stepFrames_ <= 60) {
      RequestSound(FandorCommon::kSmallShotSound);
      for (int32_t offset : {-6000, 6000}) AimedShot(offset, 1300);
      FaceThePlayer(FandorCommon::kShoot);
    }
    if (stepFrames_ == 60) {
      GoToStep(2);
      FaceThePlayer(FandorCommon::kStand);
    }
  }
  if (attackStep_ == 2) {
    if (stepFrames_ == 120) {
      FandorCommon::Flash(*this);
      RequestSound(FandorCommon::kCallSound);
      CallMinion(VeskMath::RandInt(0, 1));
    }
    if (stepFrames_ == 240) GoToStep(3);
  }
  if (attackStep_ == 3) {
    const int32_t f = stepFrames_;
    if (f == 0 || f == 1) {
      // It backs away from x 680, facing the middle.
      const bool right = position_.x >= kMiddle;
      vx_ = right ? 3.0f : -3.0f;
      SetAnimation(right ? FandorCommon::kRun + 1 : FandorCommon::kRun);
      StopAtTheEnds();
    }
    if (f == 200) vx_ = 0.0f;
    if (f == 220) FandorCommon::Flash(*this);
    if (f >= 240 && f <= 300 && f % 10 == 0) {
      RequestSound(FandorCommon::kSmallShotSound);
      const bool left = position_.x >= kRightEnd;
      FandorCommon::Shoot(*this, stShot{1, 26, 6.2f, 1300, 0.04f, 100, 0.0f}, left ? 0x8000 : 0);
      SetAnimation(left ? FandorCommon::kShoot + 1 : FandorCommon::kShoot);
    }
    if (f == 390) GoToStep(0);
  }
  vy_ += 0.05f;
}

// One cycle of 770 frames: a minion, a run, a leap with a spray, two wide fans, a run and two rabbits.
void CActEnemyBossFandorUra::SecondFight() {
  const int32_t f = stepFrames_;
  if (f == 1) CallMinion(2);
  if (f == 20 || f == 560) RunFrom(kMiddle, 4.0f);
  if (f == 80) {
    vx_ = 0.0f;
    vy_ = -6.0f;
    Aim();
  }
  if (f >= 136 && f <= 184 && f % 8 == 0) {
    RequestSound(FandorCommon::kSmallShotSound);
    Aim();
    FaceThePlayer(FandorCommon::kShoot);
    const int32_t spread = VeskMath::RandInt(0, 18000) - 9000;
    FandorCommon::Shoot(*this, stShot{1, 26, 6.2f, 1900, -0.03f, 180, 0.0f},
                        FandorCommon::Angle(static_cast<int64_t>(nearestAngle_) + spread));
  }
  if (f == 200) {
    FaceThePlayer(FandorCommon::kStand);
    vx_ = 0.0f;
    Aim();
  }
  if (f == 280) FaceThePlayer(FandorCommon::kJump);
  if (f == 340 || f == 480) {
    Aim();
    RequestSound(FandorCommon::kMediumShotSound);
    for (int32_t offset = -22500; offset <= 22500; offset += 5000) {
      FandorCommon::Shoot(*this, stShot{6, 13, 1.2f, 600, 0.04f, 100, 0.0f}, offset);
    }
  }
  if (f == 660 || f == 700) SendRabbit(-2.0f);
  if (f == 770) {
    vx_ = 0.0f;
    stepFrames_ = 0;
    FaceThePlayer(FandorCommon::kStand);
  }
  vy_ += 0.05f;
  if (vy_ >= 1.0f) SetAnimation(vx_ > 0.0f ? FandorCommon::kJump : FandorCommon::kJump + 1);
}

// Three minions, then: a leap with curving shots, a run with a spray, hanging in the air firing, backing off
// with rabbits sent in, and a run with three slow shots. Each step adds its own gravity (the last none).
void CActEnemyBossFandorUra::ThirdFight() {
  if (attackStep_ == 0) {
    if (stepFrames_ == 20) {
      for (int32_t mode : {3, 4, 5}) CallMinion(mode);
      GoToStep(1);
    }
    vy_ += 0.05f;
  }
  if (attackStep_ == 1) {
    if (stepFrames_ == 20) {
      const bool left = position_.x >= 600.0f;
      vx_ = left ? -3.0f : 3.0f;
      SetAnimation(left ? FandorCommon::kJump + 1 : FandorCommon::kJump);
      vy_ = -6.0f;
    }
    if (stepFrames_ == 120) {
      RequestSound(FandorCommon::kSmallShotSound);
      FandorCommon::Ring(*this, stShot{2, 36, 2.2f, 2300, 0.0f, 700, 140.0f}, 16, 4095);
    }
    if (stepFrames_ == 200) {
      GoToStep(2);
      SetAnimation(animation_ == FandorCommon::kJump ? 0 : 1);
    }
    vy_ += 0.08f;
  }
  if (attackStep_ == 2) {
    const int32_t f = stepFrames_;
    if (f == 20) {
      Aim();
      const bool right = position_.x <= kMiddle;
      vx_ = right ? 3.0f : -3.0f;
      SetAnimation(right ? FandorCommon::kRun : FandorCommon::kRun + 1);
    }
    if (f == 70) {
      vx_ = 0.0f;
      Aim();
    }
    if (f >= 80 && f <= 130 && f % 10 == 0) {
      FandorCommon::Flash(*this);
      Aim();
      FaceThePlayer(FandorCommon::kShoot);
      const int32_t spread = VeskMath::RandInt(0, 6000) - 3000;
      FandorCommon::Shoot(*this, stShot{1, 10, 1.2f, 1400, 0.02f, 300, 0.0f},
                          FandorCommon::Angle(static_cast<int64_t>(nearestAngle_) + spread));
    }
    if (f == 170) {
      FaceThePlayer(FandorCommon::kJump);
      vy_ = -6.0f;
    }
    if (f >= 256 && f <= 304 && f % 8 == 0) {
      vy_ = 0.0f;  // it hangs in the air while it fires
      Aim();
      RequestSound(FandorCommon::kMediumShotSound);
      FandorCommon::Shoot(*this, stShot{1, 11, 3.0f, 900, -0.01f, 200, 0.0f}, nearestAngle_);
    }
    if (f == 390) GoToStep(3);
    vy_ += 0.05f;
  }
  if (attackStep_ == 3) {
    const int32_t f = stepFrames_;
    if (f % 60 == 0) {
      // It backs away, facing the player.
      Aim();
      const bool right = PlayerOnRight();
      vx_ = right ? -1.5f : 1.5f;
      SetAnimation(right ? FandorCommon::kWalk : FandorCommon::kWalk + 1);
    }
    if (f == 100 || f == 220 || f == 340) FandorCommon::Flash(*this);
    if (f == 0 || f == 120 || f == 240 || f == 360) SendRabbit(-3.0f);
    if (f == 10 || f == 130 || f == 250 || f == 370) FaceThePlayer(FandorCommon::kStand);
    if (f == 380) GoToStep(4);
    vy_ += 0.05f;
  }
  if (attackStep_ == 4) {
    RunFrom(kMiddle, 3.0f);
    StopAtTheEnds();
    if (stepFrames_ == 120) {
      const stShot slow{1, 15, 0.0f, 900, 0.005f, 600, 0.0f};
      for (int32_t offset : {-7000, 0, 7000}) {
        FandorCommon::Shoot(*this, slow, FandorCommon::Angle(static_cast<int64_t>(nearestAngle_) + offset));
      }
    }
    if (stepFrames_ == 380) GoToStep(1);
  }
}
