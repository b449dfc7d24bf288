/*
 * Holds the data of the alternate Trifelkin companion as constants, with drawing as the only code.
 * Its pose table and Draw match the plain companion's, but its legs are given as narrow bands in x
 * and y instead of one-sided limits. In each of the two rows the four legs name the corners of a
 * rectangle.
 */
#include "src/enemies/CActEnemyBossTrifelkin_VeskUra.h"

namespace {

using FairyFlight::BandX;
using FairyFlight::BandY;
using FairyFlight::stAxisTest;

constexpr stAxisTest Below(float limit, float step) { return {true, limit, step}; }
constexpr stAxisTest Above(float limit, float step) { return {false, limit, step}; }

// Hover (6 frames) and fly (4 of the same pictures) at y 0, hurt at y 106; right facing from x 0, left from x
// 198.
constexpr stAnimEntry Cut(int16_t number, int16_t frames, float x, float y, float ticks, float w, float ax, float ay) {
  // Width and height go in twice, as the size cut from the sheet and the size drawn; they must
  // stay equal or the picture is stretched.
  return {number, frames, x, y, ticks, ax, ay, w, 53.0f, w, 53.0f, 32767, 1, 0, {0, 0}};
}
// A private copy of the plain companion's table: a change to the shared pictures has to be made in
// both.
const stAnimEntry kAnims[FairyFlight::kPoseCount] = {
    Cut(0, 6, 0.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),   Cut(1, 6, 198.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),
    Cut(2, 4, 0.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),   Cut(3, 4, 198.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),
    Cut(4, 2, 0.0f, 106.0f, 8.0f, 40.0f, 20.0f, 33.0f), Cut(5, 2, 198.0f, 106.0f, 8.0f, 40.0f, 20.0f, 33.0f),
};

}  // namespace

// Every band is 10 wide and entered twice, with a last argument of 0 and then 1, so both entries
// must be changed together. The first row goes left, right, left, right, at x 80 and 1200, with y
// 520 for the first two legs and 1200 for the others. The second row takes y 520 and then 1080 at
// x 440 before doing the same at x 840.
const CActEnemyTrifelkinCompanion::stKind CActEnemyBossTrifelkin_VeskUra::kKind = {
    111,
    false,
    37,
    kAnims,
    255,
    2,
    false,
    false,
    true,
    kRestPoseAlways,
    true,
    {{896,
      500,
      600,
      1200,
      0.0f,
      {100, -100},
      320.0f,
      {{{BandX(80, 90, 2, 0), BandX(80, 90, 2, 1)},
        {BandY(520, 530, 2, 0), BandY(520, 530, 2, 1)},
        {0, 1},
        832,
        20,
        0,
        13,
        2.0f,
        0,
        0,
        170},
       {{BandX(1200, 1210, 2, 0), BandX(1200, 1210, 2, 1)},
        {BandY(520, 530, 2, 0), BandY(520, 530, 2, 1)},
        {0, 1},
        91,
        20,
        0,
        12,
        2.0f,
        0,
        0,
        170},
       {{BandX(80, 90, 2, 0), BandX(80, 90, 2, 1)},
        {BandY(1200, 1210, 2, 0), BandY(1200, 1210, 2, 1)},
        {0, 1},
        870,
        20,
        0,
        10,
        2.0f,
        0,
        0,
        170},
       {{BandX(1200, 1210, 2, 0), BandX(1200, 1210, 2, 1)},
        {BandY(1200, 1210, 2, 0), BandY(1200, 1210, 2, 1)},
        {0, 1},
        790,
        20,
        0,
        11,
        2.0f,
        0,
        0,
        170}}},
     {895,
      500,
      700,
      1900,
      0.0f,
      {60, 60},
      520.0f,
      {{{BandX(440, 450, 2, 0), BandX(440, 450, 2, 1)},
        {BandY(520, 530, 2, 0), BandY(520, 530, 2, 1)},
        {0, 1},
        900,
        30,
        0,
        10,
        2.0f,
        0,
        0,
        170},
       {{BandX(440, 450, 2, 0), BandX(440, 450, 2, 1)},
        {BandY(1080, 1090, 2, 0), BandY(1080, 1090, 2, 1)},
        {0, 1},
        900,
        30,
        0,
        11,
        2.0f,
        0,
        0,
        170},
       {{BandX(840, 850, 2, 0), BandX(840, 850, 2, 1)},
        {BandY(520, 530, 2, 0), BandY(520, 530, 2, 1)},
        {0, 1},
        900,
        30,
        0,
        10,
        2.0f,
        0,
        0,
        170},
       {{BandX(840, 850, 2, 0), BandX(840, 850, 2, 1)},
        {BandY(1080, 1090, 2, 0), BandY(1080, 1090, 2, 1)},
        {0, 1},
        900,
        30,
        0,
        12,
        2.0f,
        0,
        0,
        170}}}},
};

void CActEnemyBossTrifelkin_VeskUra::Draw() {
  // In any state but awake neither the sprite nor the aim marker is drawn.
  if (activeState_ != kActivityAwake) return;
  DrawSprite();
  DrawAimMarker(alpha_);
}
