/*
 * Turns per-enemy frame counters into attack decisions and carries out the red rabbit's attack.
 * Each Advance function ticks the caller's counter and then tests the new value, so it must run
 * exactly once a frame, even when nothing is due.
 */
#include "src/enemies/UsagiAttacks.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "src/stage/CActBase.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActPlaced.h"
#include "src/stage/CEffectManager.h"

namespace UsagiAttacks {

namespace {

// One frame more, held at the top instead of wrapping after years of play.
int32_t Tick(int32_t counter) { return counter < std::numeric_limits<int32_t>::max() ? counter + 1 : counter; }

}  // namespace

bool AdvanceThrow(int32_t& counter, int32_t period) {
  int64_t p = period == 0 ? 10 : period;
  if (p < 1) p = 1;
  if (p > std::numeric_limits<int32_t>::max() / 5) p = std::numeric_limits<int32_t>::max() / 5;
  counter = Tick(counter);
  // With p = 10 the throws fall at 10, 20 and 30, and the counter returns to 0 in place of 50,
  // leaving a 30-frame pause before the next throw.
  if (counter >= 5 * p) counter = 0;
  return counter == p || counter == 2 * p || counter == 3 * p;
}

stShot AdvanceSingleShot(int32_t& counter, int32_t period, int32_t defaultPeriod) {
  // The default becomes the divisor when the period is 0, so it must not be 0 itself.
  const int64_t p = period == 0 ? defaultPeriod : period;
  counter = Tick(counter);
  const int64_t c = counter;
  // With a period of 60 the flash comes at 40 and the shot at 60, then 100 and 120.
  return {c + 20 >= 50 && (c + 20) % p == 0, c >= 50 && c % p == 0};
}

stBurst AdvanceBurst(int32_t& counter, bool aimed) {
  counter = Tick(counter);
  const int64_t c = counter;
  // The counter never wraps here, so 40 and 60 add one early shot; after that come 180 and 200,
  // 380 and 400.
  if (aimed) return {(c + 20) % 200 == 0 || c == 40, c % 200 == 0 || c == 60};
  return {(c + 20) % 200 == 0, c % 200 == 0};
}

int32_t AngleOf(float value) {
  if (std::isnan(value)) return 0;
  const double v = value;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

void Flash(float x, float y) {
  if (!CEffectManager::HasInstance()) return;
  CActBase* const noOwner = nullptr;
  CEffectManager::GetInstance()->CreateEffect(x, y, kFlashEffect, 0, 0, noOwner);
}

void RedBurst(CActPlaced& rabbit, int32_t& counter) {
  const bool aimed = rabbit.GetMode() == 1;
  const stBurst due = AdvanceBurst(counter, aimed);
  if (due.flash) Flash(rabbit.GetX(), rabbit.GetY());
  if (!due.fire) return;
  const float x = rabbit.GetX() - 20.0f, y = rabbit.GetY() - 20.0f;
  if (aimed) {
    const int32_t angle = rabbit.FindNearestPlayer();
    CActBulletFactory::CreateBullet({3, 11, 6.0f, 300, -0.05f}, x, y, angle);
  } else {
    // All three leave the same point at angle 0 and differ only in the third value: 4.6, 5.2 and
    // 5.8.
    for (int n = 1; n <= 3; ++n) {
      CActBulletFactory::CreateBullet({6, 11, 4.0f + 0.6f * static_cast<float>(n), 300, -0.05f, 20}, x, y, 0);
    }
  }
}

}  // namespace UsagiAttacks
