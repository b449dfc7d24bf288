#include "src/bosses/CActEnemyBossZotBigUra.h"

#include <cstdint>

#include "engine/math/VeskMath.h"
#include "src/shell/SoundRequest.h"

void CActEnemyBossZotBigUra::UpdateAttack() {
  BeginAttackFrame(true);
  if (state_ == kFightC) Fight1();
  if (state_ == kFightB) Fight2();
  if (state_ == kFightLast) Fight3();
  EndAttackFrame();
}

void CActEnemyBossZotBigUra::Fight1() {
  const int32_t f = stepFrames_;
  switch (attackStep_) {
    case 0:
      Sway();
      if (f >= 140) GoToStep(1);
      break;
    case 1:
      Strain();
      if (f >= 210) GoToStep(2);
      break;
    case 2:
      OpenPartC();
      BoltRow(f);
      if (f >= 140) GoToStep(3);
      break;
    case 3:
      Sway();
      FourLifts(f);
      if (f >= 100) GoToStep(4);
      break;
    case 4:
      OpenPartC();
      if (MouthVolley(f)) {
        for (int32_t i = 1; i <= 15; ++i) {
          Shot(51, 1, MouthX(), MouthY(), static_cast<float>(i + 1), nearestAngle_, 2000, 0.01f, 400);
        }
      }
      if (f >= 300) GoToStep(5);
      break;
    case 5:
      SettleParts();
      Strain();
      if (f == 40 || f == 90) {
        Effect(kFlareEffect, partB_.PointX(), partB_.PointY());
        AimPartB();
        for (int32_t i = 1; i <= 12; ++i) {
          Shot(60, 1, partB_.PointX(), partB_.PointY(), 1.0f, AddAngle(nearestAngle_, -9000 + 1500 * i), 2000, 0.01f,
               400);
        }
      }
      if (f == 160) GoToStep(6);
      break;
    case 6:
      SettleParts();
      if (f == 80) EnemyPair(kFairy, 1420.0f, 1, 1.0f, 1.0f);
      if (f >= 130) GoToStep(0);
      break;
    default:
      break;
  }
}

void CActEnemyBossZotBigUra::Fight2() {
  const int32_t f = stepFrames_;
  switch (attackStep_) {
    case 0:
      Sway();
      if (f >= 120) GoToStep(1);
      break;
    case 1:
      Strain();
      if (f == 80) EnemyPair(kBlackFuzz, 1420.0f, 0, 2.0f, -2.0f);
      if (f >= 210) GoToStep(2);
      break;
    case 2:
      OpenPartC();
      if (f == 1) RequestSound(kRoarSound);
      if (f >= 30 && f % 20 == 0) Thunder(static_cast<float>(VeskMath::RandInt(10, 2000)));
      if (f == 110) LiftPair(1760.0f, 2.0f);
      if (f >= 260) GoToStep(3);
      break;
    case 3:
      OpenPartC();
      if (MouthVolley(f)) {
        for (int32_t k = 1; k <= 18; ++k) {
          Shot(51, 8, MouthX(), MouthY(), 5.0f, AddAngle(nearestAngle_, 3640 * k), 2000, 0.04f, 200);
        }
      }
      if (f >= 300) GoToStep(4);
      break;
    case 4:
      Sway();
      SettleParts();
      SideLifts(f);
      if (f >= 200) GoToStep(5);
      break;
    case 5:
      SettleParts();
      if (f == 80) EnemyPair(kGreenFuzz, 1380.0f, 0, 1.0f, -1.0f);
      if (f >= 130) GoToStep(6);
      break;
    case 6:
      Strain();
      StreamFromPartB(f);
      if (f == 210) GoToStep(0);
      break;
    default:
      break;
  }
}

void CActEnemyBossZotBigUra::Fight3() {
  const int32_t f = stepFrames_;
  switch (attackStep_) {
    case 0:
      Sway();
      if (f >= 140) GoToStep(1);
      break;
    case 1:
      Strain();
      if (f == 80) {
        EnemyPair(kFairy, 1460.0f, 1, 2.0f, -2.0f);
        EnemyPair(kFairy, 1460.0f, 1, 1.0f, -1.0f);
      }
      if (f >= 210) GoToStep(2);
      break;
    case 2:
      OpenPartC();
      if (f == 1) RequestSound(kRoarSound);
      if (f % 18 == 0) Thunder(10.0f * static_cast<float>(f) - 230.0f);
      if (f == 110) LiftPair(1760.0f, 2.0f);
      if (f >= 240) GoToStep(3);
      break;
    case 3:
      Strain();
      SettleParts();
      if (f >= 60) GoToStep(4);
      break;
    case 4:
      OpenPartsAC();
      if (f >= 60) GoToStep(5);
      break;
    case 5:
      StrikeWithPartA();
      UpdatePartFrames();
      if (f == 3) RequestSound(kThudSound);
      if (f >= 3 && f <= 18 && f % 3 == 0) {
        for (int i = 0; i < 16; ++i) {
          const int32_t angle = VeskMath::RandInt(-18384, -14384);
          const float speed = 9.0f + static_cast<float>(VeskMath::RandInt(0, 4));
          const float x = partC_.PointX() - 270.0f + static_cast<float>(VeskMath::RandInt(0, 540));
          Shot(52, 8, x, partC_.PointY() + 280.0f, speed, angle, 2000, 0.05f, 300);
        }
      }
      if (f >= 190) GoToStep(6);
      break;
    case 6:
      SettleParts();
      if (f == 80) EnemyPair(kBlackRabbit, 1580.0f, 0, 2.0f, -2.0f);
      if (f >= 170) GoToStep(7);
      break;
    case 7:
      Strain();
      SettleParts();
      if (f >= 60) GoToStep(8);
      break;
    case 8:
      OpenPartB();
      if (f % 5 == 0) {
        Effect(kFlareEffect, partB_.PointX(), partB_.PointY());
        AimPartB();
        Shot(60, 1, partB_.PointX(), partB_.PointY(), 2.0f, AddAngle(nearestAngle_, VeskMath::RandInt(-10000, 10000)),
             2000, 0.02f, 200);
      }
      if (f == 210) GoToStep(0);
      break;
    default:
      break;
  }
}
