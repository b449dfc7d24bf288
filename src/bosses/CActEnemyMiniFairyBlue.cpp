/*
 * Fires decides from the mode and the count alone, and Update answers a yes with one shot from
 * that mode's row of kShots.
 */
#include "src/bosses/CActEnemyMiniFairyBlue.h"

#include "src/bosses/FairyCommon.h"

namespace {


// Per mode: straight shots.
const stShot kShots[] = {
    {1, 30, 2.0f, 300, 0.0f, 0, 0.0f},
    {1, 34, 2.0f, 600, 0.0f, 0, 0.0f},
    {1, 34, 3.0f, 900, 0.0f, 0, 0.0f},
    {1, 31, 2.0f, 600, 0.0f, 0, 0.0f},
};

}  // namespace

bool CActEnemyMiniFairyBlue::Fires(int32_t mode, int64_t c) {
  switch (mode) {
    case 0:
      return c == 100 || c % 300 == 0;
    case 1:
    case 2:
      return c >= 80 && c % 10 == 0;
    case 3:
      return c % 60 == 0;
    default:
      return false;
  }
}

void CActEnemyMiniFairyBlue::Update() {
  if (!BeginFrame()) return;
  MoveAlongAngle();
  const int64_t c = CountShot();
  // Fires is false outside 0..3, which keeps the index into the four rows of kShots in range.
  if (Fires(mode_, c)) {
    FairyCommon::Shoot(kShots[mode_], position_.x - 20.0f, position_.y - 20.0f, PlacementFloatToInt(placementFloat2_));
  }
  EndFrame();
}
