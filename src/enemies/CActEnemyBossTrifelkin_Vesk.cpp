/*
 * Holds the flight and picture data of one Trifelkin companion as constants, with drawing as the
 * only code. The kind record points at the pose table and carries two rows of four legs each. A
 * leg starts with a pair of tests for x and a pair for y, the steps of a pair having opposite
 * signs, and ends with its own numbers.
 */
#include "src/enemies/CActEnemyBossTrifelkin_Vesk.h"

namespace {

using FairyFlight::BandX;
using FairyFlight::BandY;
using FairyFlight::stAxisTest;

// A pair's limits are equal or overlap by 10: Below(1450, 1) and Above(1440, -1) share the stretch
// from 1440 to 1450.
constexpr stAxisTest Below(float limit, float step) { return {true, limit, step}; }
constexpr stAxisTest Above(float limit, float step) { return {false, limit, step}; }

// Hover (6 frames) and fly (4 of the same pictures) at y 0, hurt at y 106; right facing from x 0, left from x
// 198.
constexpr stAnimEntry Cut(int16_t number, int16_t frames, float x, float y, float ticks, float w, float ax, float ay) {
  // The entry takes the anchor before the size, unlike the arguments here.
  return {number, frames, x, y, ticks, ax, ay, w, 53.0f, w, 53.0f, 32767, 1, 0, {0, 0}};
}
// Even entries face right, odd ones left. Six frames of 33 make 198, where the left strip starts.
// More entries than kPoseCount would not compile; fewer would leave zeroed ones.
const stAnimEntry kAnims[FairyFlight::kPoseCount] = {
    Cut(0, 6, 0.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),   Cut(1, 6, 198.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),
    Cut(2, 4, 0.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),   Cut(3, 4, 198.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),
    Cut(4, 2, 0.0f, 106.0f, 8.0f, 40.0f, 20.0f, 33.0f), Cut(5, 2, 198.0f, 106.0f, 8.0f, 40.0f, 20.0f, 33.0f),
};

}  // namespace

// Filled by position, so a value added or dropped shifts those after it. Both rows use the same
// axis tests; the second has 520 for 120, 150 for 200 in every leg, 1660 for 1060 in the first leg
// and {1, 0} for {0, 1} in the third.
const CActEnemyTrifelkinCompanion::stKind CActEnemyBossTrifelkin_Vesk::kKind = {
    131,
    false,
    37,
    kAnims,
    0,
    2,
    false,
    false,
    true,
    kRestNoPose,
    true,
    {{897,
      0,
      -1,
      1200,
      0.0f,
      {100, 100},
      120.0f,
      {{{Below(1450, 1), Above(1440, -1)},
        {Above(1240, -1), Below(1250, 1)},
        {0, 1},
        1060,
        200,
        0,
        10,
        2.0f,
        0,
        0,
        170},
       {{Above(520, -1), Below(520, 1)}, {Above(880, -1), Below(890, 1)}, {1, 0}, 1660, 200, 0, 10, 2.0f, 0, 0, 170},
       {{Below(1240, 1), Above(1240, -1)}, {Above(720, -1), Below(730, 1)}, {0, 1}, 1660, 200, 0, 12, 2.0f, 0, 0, 170},
       {{Below(1080, 1), Above(1080, -1)},
        {Above(280, -1), Below(290, 1)},
        {0, 1},
        1660,
        200,
        0,
        11,
        2.0f,
        0,
        0,
        170}}},
     {897,
      0,
      -1,
      1200,
      0.0f,
      {100, 100},
      520.0f,
      {{{Below(1450, 1), Above(1440, -1)},
        {Above(1240, -1), Below(1250, 1)},
        {0, 1},
        1660,
        150,
        0,
        10,
        2.0f,
        0,
        0,
        170},
       {{Above(520, -1), Below(520, 1)}, {Above(880, -1), Below(890, 1)}, {1, 0}, 1660, 150, 0, 10, 2.0f, 0, 0, 170},
       {{Below(1240, 1), Above(1240, -1)}, {Above(720, -1), Below(730, 1)}, {1, 0}, 1660, 150, 0, 12, 2.0f, 0, 0, 170},
       {{Below(1080, 1), Above(1080, -1)},
        {Above(280, -1), Below(290, 1)},
        {0, 1},
        1660,
        150,
        0,
        11,
        2.0f,
        0,
        0,
        170}}}},
};

void CActEnemyBossTrifelkin_Vesk::Draw() {
  if (activeState_ != kActivityAwake) return;
  DrawSprite();
  DrawAimMarker(alpha_);
}
