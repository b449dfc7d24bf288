#include "src/bosses/CActEnemyBossZotUra.h"

#include <cstdint>

#include "engine/math/VeskMath.h"
#include "src/shell/SoundRequest.h"

namespace {

constexpr float kFloorLine = 1360.0f;
constexpr float kCentreLow = 1320.0f;  // comes down to here, and back up from the floor line
constexpr float kCentreFall = 5.0f;
constexpr float kCentreRise = -2.0f;
constexpr float kShockPush = 18.0f;

stBossParams ZotUraParams() {
  stBossParams p;
  p.wakeDx = 700.0f;
  p.wakeDy = 430.0f;
  p.waitFacesLeft = true;
  p.talks[0] = CActEnemyBossZot::kTalkOpening;
  p.talks[1] = CActEnemyBossZot::kTalkClosing;
  p.music = CActEnemyBossZot::kMusic;
  p.fights = 3;
  const int32_t points[3][4] = {{9, 10, 11, 13}, {9, 10, 11, 14}, {10, 11, 13, 15}};
  for (int32_t fight = 0; fight < 3; ++fight) {
    for (int32_t n = 0; n < 4; ++n) p.hitPoints[fight][n] = points[fight][n];
  }
  p.breakFrames = 60;
  p.dropsItems = true;
  return p;
}

}  // namespace

CActEnemyBossZotUra::CActEnemyBossZotUra() : CActEnemyBossZot(ZotUraParams(), kFloorLine) {}

void CActEnemyBossZotUra::FirstFight() {
  const int32_t f = stepFrames_;
  switch (attackStep_) {
    case 0:
      Approach(4.0f);
      FaceBySpeed();
      if (f >= 60) GoToStep(1);
      break;
    case 1:
      Hop(2.0f, -9.0f);
      if (f > 25 && vy_ >= 0.0f) GoToStep(2);
      break;
    case 2:
      vx_ = 0.0f;
      vy_ = 0.0f;
      ShootingPose();
      if (f % 20 == 0) {
        RequestSound(kShotSound);
        Shot(6, 16, 8.0f, 0, 600, 0.2f, 20);
        for (const int32_t angle : {3000, -3000}) Shot(6, 13, 4.0f, angle, 300, 0.1f, 20);
        for (const int32_t angle : {7000, -7000}) Shot(6, 13, 2.0f, angle, 300, 0.1f, 20);
      }
      if (f >= 200) {
        GoToStep(3);
        FaceBySpeed();
      }
      break;
    case 3:
      ApplyGravity();
      if (f >= 80 && f % 2 == 0) {
        ShootingPose();
        const int32_t angle = VeskMath::RandInt(0, 0x10000);
        const float speed = 1.0f + VeskMath::RandFloatRange(0.0f, 6.0f);
        Shot(1, 50, speed, angle, 1200, -0.05f, 500);
      }
      if (f >= 450) GoToStep(4);
      break;
    case 4:
      if (f >= 240 && f % 50 == 0) {
        const int32_t angle = FindNearestPlayer();
        for (const int32_t a : {angle, angle + 0x8000}) Shot(1, 15, 8.0f, a, 1200, -0.05f, 320);
      }
      if (f >= 460) GoToStep(5);
      break;
    case 5:
      FaceBySpeed();
      if (Rise()) GoToStep(6);
      break;
    case 6:
      // Steered for its first 60 frames: the angle found now is flown from the next frame.
      DiveAlong(9.0f);
      if (f <= 60) FindNearestPlayer();
      if (DiveEnds(GetFloorLine())) {
        LandingDust();
        RequestSound(kLandingSound);
        GoToStep(7);
      }
      break;
    case 7:
      vx_ = 0.0f;
      vy_ = 0.0f;
      if (f >= 240) GoToStep(0);
      break;
    default:
      break;
  }
}

void CActEnemyBossZotUra::SecondFight() {
  const int32_t f = stepFrames_;
  switch (attackStep_) {
    case 0:
      ApplyGravity();
      FaceBySpeed();
      Approach(5.0f);
      if (f >= 30) GoToStep(1);
      break;
    case 1:
      Hop(1.0f, -9.0f);
      if (f > 20 && vy_ >= 0.0f) GoToStep(2);
      break;
    case 2:
      vx_ = 0.0f;
      vy_ = 0.0f;
      SetAnimation(kShootLeft);
      if (f % 20 == 0) {
        RequestSound(kShotSound);
        Shot(6, 16, 6.0f, 0, 600, 0.2f, 20);
        for (const int32_t angle : {2000, -2000}) Shot(6, 13, 3.0f, angle, 300, 0.1f, 20);
        for (const int32_t angle : {5000, -5000}) Shot(6, 13, 4.0f, angle, 300, 0.1f, 20);
        for (const int32_t angle : {8000, -8000}) Shot(6, 8, 8.0f, angle, 300, 0.1f, 20);
      }
      if (f >= 250) {
        GoToStep(3);
        SetAnimation(PlayerToTheLeft() ? kMoveLeft : kMoveRight);
      }
      break;
    case 3:
      ApplyGravity();
      if (f >= 120 && f % 2 == 0) {
        ShootingPose();
        Shot(1, 50, 4.0f, VeskMath::RandInt(0, 0x10000), 1200, -0.05f, 1200);
      }
      if (f >= 120 && f % 5 == 0) {
        ShootingPose();
        Shot(1, 51, 2.0f, VeskMath::RandInt(0, 0x10000), 1800, -0.05f, 500);
      }
      if (f >= 440) GoToStep(4);
      break;
    case 4:
      if (f >= 240 && f % 50 == 0) {
        for (const int32_t a : {0, 0x8000, 0xC000}) Shot(1, 15, 8.0f, a, 1200, -0.05f, 320);
      }
      if (f >= 460) GoToStep(5);
      break;
    case 5:
      if (Rise()) GoToStep(6);
      break;
    case 6:
      DiveAlong(11.0f);
      if (DiveEnds(GetFloorLine())) {
        for (int32_t k = 0; k < 3; ++k) {
          const int32_t r2 = VeskMath::RandInt(30, 70);
          const int32_t r1 = VeskMath::RandInt(0, 60);
          Effect(position_.x + static_cast<float>(r1), position_.y + static_cast<float>(r2), kSplashEffect, 0, 0);
        }
        RequestSound(kLandingSound);
        GoToStep(7);
      }
      break;
    case 7:
      Watch(8);
      break;
    case 8: {
      static const int32_t kFan[] = {0xC000, 0xC000 + 1500, 0xC000 - 1500};
      JumpShots(kFan, 3);
      break;
    }
    default:
      break;
  }
}

void CActEnemyBossZotUra::ThirdFight() {
  // One step after another in the same frame, as in Zot's.
  if (attackStep_ == 0) {
    if (position_.y <= kCentreLow) {
      vy_ = kCentreFall;
    } else if (position_.y >= GetFloorLine()) {
      vy_ = kCentreRise;
    }
    TowardTheCentre();
    if (AtTheCentre(kCentreLow)) GoToStep(1);
  }
  if (attackStep_ == 1) {
    if (stepFrames_ == 1) {
      SetAnimation(kShootLeft);
      WaveSparks();
      Effect(position_.x, position_.y, kWaveRingEffect, 0, 9);
      vx_ = 0.0f;
      PushPlayers(kShockPush, true);
    }
    if (stepFrames_ >= 20) {
      GoToStep(2);
      SetAnimation(kMoveRight);
    }
  }
  if (attackStep_ == 2) {
    ApplyGravity();
    const int32_t f = stepFrames_;
    if (f >= 1 && f <= 145 && f % 5 == 0) {
      const float sweep = 8.0f * static_cast<float>(f);
      RequestSound(kSmallShotSound);
      for (int32_t k = 0; k < 5; ++k) {
        ShotFrom(80.0f + 200.0f * static_cast<float>(k), sweep + 400.0f, 1, 7, 0.0f, VeskMath::RandInt(0, 0x10000),
                 2500, 0.005f, 600);
      }
      RequestSound(kSmallShotSound);
      for (const float y : {1040.0f, 1200.0f, 1520.0f}) {
        ShotFrom(sweep, y, 1, 6, 0.0f, VeskMath::RandInt(0, 0x10000), 1500, 0.004f, 600);
      }
    }
    if (f >= 810) GoToStep(0);
  }
}
