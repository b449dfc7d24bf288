/*
 * Moves the black fairy and fires its timed volleys, using the base's frame steps and shot
 * counter. In each firing mode one test decides both the volley and, asked 20 counts ahead, its
 * warning flash.
 */
#include "src/bosses/CActEnemyBigFairyBlack.h"

#include <cstdint>

#include "src/bosses/FairyCommon.h"
#include "src/shell/SoundRequest.h"

void CActEnemyBigFairyBlack::Update() {
  if (!BeginFrame()) return;
  MoveAlongAngle();
  const int64_t c = CountShot();
  const float x = position_.x - 25.0f, y = position_.y - 25.0f;
  if (mode_ == 0) {
    const auto due = [](int64_t v) { return v >= 240 && v <= 290 && v % 10 == 0; };
    if (due(c + 20)) FairyCommon::Flash(position_.x, position_.y);
    if (due(c)) {
      RequestSound(FairyCommon::kSmallShotSound);
      const stShot shot = {3, 34, 1.0f, 600, 0.05f, 0, 0.0f};
      // Six shots 0x2AAA (10922) apart fill the circle, and c * 200 turns each ring 2000 further
      // than the last. Sums can pass 16 bits (290 * 200 + 6 * 10922 = 123532), hence
      // FairyCommon::Angle.
      for (int64_t k = 1; k <= 6; ++k) FairyCommon::Shoot(shot, x, y, FairyCommon::Angle(c * 200 + k * 0x2AAA));
    }
    if (c >= 540) shotCounter_ = 0;
  } else if (mode_ == 1 || mode_ == 2) {
    const auto due = [](int64_t v) { return v >= 120 && v % 5 == 0; };
    if (due(c + 20)) FairyCommon::Flash(position_.x, position_.y);
    if (due(c)) {
      RequestSound(FairyCommon::kSmallShotSound);
      const stShot shot = {1, mode_ == 1 ? 35 : 36, 3.0f, FairyCommon::kForever, 0.0f, 0, 0.0f};
      const int64_t turn = mode_ == 1 ? c * 100 : -c * 100;
      for (int64_t k = 1; k <= 2; ++k) FairyCommon::Shoot(shot, x, y, FairyCommon::Angle(k * 0x7FFF + turn));
    }
  }
  EndFrame();
}
