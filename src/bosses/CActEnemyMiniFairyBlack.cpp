/*
 * Adds timed volleys to the small fairy's flight. Each awake frame moves it first and counts
 * second, so shots leave from the new position; the mode picks the counts that fire, and a warning
 * effect comes 20 counts ahead.
 */
#include "src/bosses/CActEnemyMiniFairyBlack.h"

#include "engine/math/VeskMath.h"
#include "src/bosses/FairyCommon.h"
#include "src/shell/SoundRequest.h"

using FairyCommon::Divisible;

// Four steps of 0x3FFF make 65532 and thirty of 0x888 make 65520, just under the 65536 of a full
// turn, so both spread almost evenly all round.
void CActEnemyMiniFairyBlack::Volley(int32_t kind, int32_t lifetime, int32_t count, int32_t step, int32_t offset) {
  RequestSound(FairyCommon::kPointSound);
  const stShot shot = {1, kind, 2.0f, lifetime, 0.0f, 1000, 120.0f};
  for (int32_t k = 1; k <= count; ++k) {
    FairyCommon::Shoot(shot, position_.x - 20.0f, position_.y - 20.0f,
                       FairyCommon::Angle(static_cast<int64_t>(k) * step + offset));
  }
}

void CActEnemyMiniFairyBlack::Update() {
  if (!BeginFrame()) return;
  MoveAlongAngle();
  const int64_t c = CountShot();
  const float x = position_.x, y = position_.y;
  switch (mode_) {
    case 0:
      if (c == 160) FairyCommon::Flash(x, y);
      if (c == 180) {
        Volley(9, 300, 4, 0x3FFF, 0);
        shotCounter_ = 0;
      }
      break;
    case 1:
      if (c + 20 > 60 && Divisible(c + 20, 120)) FairyCommon::Flash(x, y);
      if (c > 60 && Divisible(c, 120)) Volley(8, 40, 30, 0x888, 0);
      break;
    case 2: {
      // With the default period of 60 the first shot comes at count 120, since c > 60 shuts out 60
      // itself, and its spark at 100.
      if (placementFloat2_ == 0.0f) placementFloat2_ = kDefaultPeriod;
      const int64_t p = PlacementFloatToInt(placementFloat2_);
      if (c + 20 > 60 && Divisible(c + 20, p)) FairyCommon::Effect(FairyCommon::kSparkEffect, x, y);
      if (c > 60 && Divisible(c, p)) Volley(33, 640, 1, 0, VeskMath::RandInt(0, 65536));
      break;
    }
    case 3:
      if (c == 140) FairyCommon::Flash(x, y);
      if (c == 160) {
        Volley(36, 300, 4, 0x3FFF, PlacementFloatToInt(placementFloat2_));
        shotCounter_ = 0;
        // Turned after firing, so the first cross keeps the placed angle and the second falls
        // midway between the first one's arms.
        placementFloat2_ += kCrossTurn;
      }
      break;
    default:
      break;
  }
  EndFrame();
}
