#include "src/bosses/CActEnemyBigFairyRed.h"

#include <cstdint>

#include "engine/math/VeskMath.h"
#include "src/bosses/FairyCommon.h"
#include "src/shell/SoundRequest.h"

namespace {

// One shot of a fan: its bullet, and its angle as a fixed offset plus, when `side` is not 0, side x a random
// spread from the range.
struct stFanShot {
  stShot shot;
  int32_t offset;
  int32_t side;
  int32_t spreadMin, spreadMax;
};

// Mode 0: offsets from the aim at the nearest player.
const stFanShot kAimedFan[5] = {
    {{6, 14, 5.0f, 600, 0.2f, 20, 0.0f}, 0, 0, 0, 0},    {{6, 10, 3.0f, 300, 0.1f, 20, 0.0f}, 300, 0, 0, 0},
    {{6, 10, 3.0f, 300, 0.1f, 20, 0.0f}, -300, 0, 0, 0}, {{6, 6, 1.0f, 300, 0.1f, 20, 0.0f}, 1200, 0, 0, 0},
    {{6, 6, 1.0f, 300, 0.1f, 20, 0.0f}, -1200, 0, 0, 0},
};
// Mode 1: around the placed angle, the spreads drawn in this order.
const stFanShot kStraightFan[5] = {
    {{1, 15, 5.0f, 300, 0.2f, 20, 0.0f}, 0, 0, 0, 0},      {{1, 11, 3.0f, 300, 0.2f, 20, 0.0f}, 0, 1, 50, 500},
    {{1, 11, 3.0f, 300, 0.2f, 20, 0.0f}, 0, -1, 50, 500},  {{1, 7, 1.5f, 300, 0.2f, 20, 0.0f}, 0, 1, 100, 1000},
    {{1, 7, 1.5f, 300, 0.2f, 20, 0.0f}, 0, -1, 100, 1000},
};

}  // namespace

void CActEnemyBigFairyRed::Update() {
  if (!BeginFrame()) return;
  MoveAlongAngle();
  const int64_t c = CountShot();
  if (mode_ == 0 || mode_ == 1) {
    if (c == 100) FairyCommon::Flash(position_.x, position_.y);
    if (c == 120) {
      RequestSound(FairyCommon::kMediumShotSound);
      const int64_t around = mode_ == 0 ? 0 : PlacementFloatToInt(placementFloat2_);
      const stFanShot* fan = mode_ == 0 ? kAimedFan : kStraightFan;
      for (int i = 0; i < 5; ++i) {
        const stFanShot& s = fan[i];
        int64_t angle = around + s.offset;
        if (s.side != 0) angle += static_cast<int64_t>(s.side) * VeskMath::RandInt(s.spreadMin, s.spreadMax);
        FairyCommon::Shoot(s.shot, position_.x - 20.0f, position_.y - 20.0f, FairyCommon::Angle(angle));
      }
    }
    if (c >= 520) shotCounter_ = 0;
  }
  EndFrame();
}
