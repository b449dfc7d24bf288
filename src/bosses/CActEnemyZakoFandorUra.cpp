#include "src/bosses/CActEnemyZakoFandorUra.h"

#include <cstdint>

#include "engine/math/VeskMath.h"
#include "src/bosses/FandorCommon.h"

namespace {


}  // namespace

bool CActEnemyZakoFandorUra::RunScript() {
  const int32_t f = frameCounter_;
  float gravity = 0.05f;
  switch (mode_) {
    case 0:
      if (f == 1 || f == 300) {
        // It backs away, facing the player.
        FindNearestPlayer();
        vx_ = PlayerOnRight() ? -2.0f : 2.0f;
        SetAnimation(PlayerOnRight() ? FandorCommon::kRun : FandorCommon::kRun + 1);
      }
      if (f == 120 || f == 400) vx_ = 0.0f;
      // The pose comes from the angle measured at the last turn, not from a new look.
      if (f >= 160 && f <= 240 && f % 10 == 0) {
        FandorCommon::Shoot(*this, stShot{6, 26, 6.2f, 1800, -0.03f, 120, 0.0f}, 0);
        FaceThePlayer(FandorCommon::kShoot);
      }
      if (f >= 460 && f <= 580 && f % 10 == 0) {
        FandorCommon::Shoot(*this, stShot{6, 26, 6.2f, 1800, -0.01f, 220, 0.0f}, 0);
        FaceThePlayer(FandorCommon::kShoot);
      }
      if (f >= 640) {
        Burst();
        return false;
      }
      break;
    case 1:
      if (f == 1) vy_ = -6.0f;
      if (f >= 80 && f <= 216 && f % 8 == 0) {
        FandorCommon::Shoot(*this, stShot{6, 26, 0.2f, 1800, 0.03f, 160, 0.0f}, VeskMath::RandInt(-8000, 8000));
        FindNearestPlayer();
        FaceThePlayer(FandorCommon::kShoot);
      }
      if (f >= 400) {
        Burst();
        return false;
      }
      break;
    case 2:
      if (f == 20) {
        // Away from the player.
        FindNearestPlayer();
        vx_ = PlayerOnRight() ? -3.0f : 3.0f;
        SetAnimation(PlayerOnRight() ? FandorCommon::kRun + 1 : FandorCommon::kRun);
      }
      if (f == 440) {
        // Toward the player, the picture facing back the way it came.
        FindNearestPlayer();
        vx_ = PlayerOnRight() ? 3.0f : -3.0f;
        SetAnimation(PlayerOnRight() ? FandorCommon::kRun + 1 : FandorCommon::kRun);
      }
      if (f == 70) {
        vx_ = 0.0f;
        FindNearestPlayer();
        FandorCommon::Flash(*this);
      }
      if (f == 150) {
        FindNearestPlayer();
        FaceThePlayer(FandorCommon::kShoot);
        FandorCommon::Shoot(*this, stShot{1, 14, 2.2f, 1800, 0.01f, 300, 0.0f}, SideAngle());
      }
      if (f == 200) {
        vx_ = 0.0f;
        FindNearestPlayer();
        FaceThePlayer(FandorCommon::kStand);
      }
      if (f == 250 || f == 300) {
        FandorCommon::Flash(*this);
        FindNearestPlayer();
        FandorCommon::Shoot(*this, stShot{1, 15, 2.2f, 1700, 0.01f, 100, 0.0f}, SideAngle());
      }
      if (f == 340 || f == 700) vy_ = f == 340 ? -5.0f : -5.5f;
      if (f == 390) {
        FandorCommon::Flash(*this);
        FandorCommon::Ring(*this, stShot{2, 6, 1.6f, 2000, 0.0f, 60, 240.0f}, 9, 3640);
      }
      if (f == 490) vx_ = 0.0f;
      if (f == 760) {
        FandorCommon::Flash(*this);
        FandorCommon::Ring(*this, stShot{2, 6, 1.6f, 2000, 0.0f, -80, 240.0f}, 11, 2978);
      }
      if (f == 850) {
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
      if (f == 80) FandorCommon::Ring(*this, stShot{1, 37, 2.2f, FandorCommon::kForever, 0.0f, 0, 0.0f}, 6, 10922);
      if (f == 320) {
        for (int32_t j = 0; j <= 7; ++j) {
          FandorCommon::Shoot(*this, stShot{3, 36, 3.2f, 2300, -0.04f, 170, 0.0f}, 11191 + 8191 * j);
        }
      }
      if (f == 680) frameCounter_ = 0;
      break;
    case 4:
      if (f == 20) {
        FindNearestPlayer();
        GoToThePlayer(4.0f);
      }
      if (position_.x >= 1280.0f || position_.x <= 80.0f) vx_ = 0.0f;
      if (f == 130 || f == 260 || f == 390 || f == 520) {
        FindNearestPlayer();
        FandorCommon::Shoot(*this, stShot{1, 7, 4.2f, 2000, 0.0f, 0, 200.0f}, SideAngle());
      }
      if (f == 700) frameCounter_ = 0;
      break;
    case 5:
      gravity = 0.04f;
      if (f % 100 == 0) {
        FindNearestPlayer();
        GoToThePlayer(1.4f);
      }
      if (f % 770 == 0) vy_ = -5.0f;
      if (f % 350 == 0) FandorCommon::Shoot(*this, stShot{6, 14, 0.0f, 900, 0.0f, 0, 0.0f}, 0);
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
