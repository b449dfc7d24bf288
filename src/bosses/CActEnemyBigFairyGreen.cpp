/*
 * Moves the green fairy and fires fans of five in mode 0 or a stream of single shots at random
 * angles in mode 1.
 */
#include "src/bosses/CActEnemyBigFairyGreen.h"

#include <cstdint>

#include "engine/math/VeskMath.h"
#include "src/bosses/FairyCommon.h"
#include "src/shell/SoundRequest.h"

void CActEnemyBigFairyGreen::Update() {
  if (!BeginFrame()) return;
  MoveAlongAngle();
  const int64_t c = CountShot();
  const float x = position_.x, y = position_.y;
  if (mode_ == 0) {
    const float last = placementFloat2_;
    // The placed float is the last count that may fire: 150 gives volleys at 90, 105, 120, 135 and
    // 150, with flashes from 70 on.
    const auto due = [last](int64_t v) { return v >= 90 && static_cast<float>(v) <= last && v % 15 == 0; };
    if (due(c + 20)) FairyCommon::Flash(x, y);
    if (due(c)) {
      RequestSound(FairyCommon::kMediumShotSound);
      const stShot shot = {2, 11, 2.0f, 1200, 0.0f, placementInt2_, 120.0f};
      for (int32_t k = 1; k <= 5; ++k) FairyCommon::Shoot(shot, x - 25.0f, y - 25.0f, k * 0x3333);
    }
  } else if (mode_ == 1) {
    if (c == 50) FairyCommon::Flash(x, y);
    if (placementFloat2_ == 0.0f) placementFloat2_ = kDefaultStream;
    // Here the same float is a duration: 21 fires at 70, 77 and 84, while 91 is already outside.
    if (c >= 70 && static_cast<float>(c) < placementFloat2_ + 70.0f && c % 7 == 0) {
      RequestSound(FairyCommon::kSmallShotSound);
      const stShot shot = {1, 12, 1.0f, FairyCommon::kForever, 0.0f, 0, 0.0f};
      FairyCommon::Shoot(shot, x - 25.0f, y - 25.0f, VeskMath::RandInt(0, 65536));
    }
  }
  if ((mode_ == 0 || mode_ == 1) && c >= 1200) shotCounter_ = 0;
  EndFrame();
}
