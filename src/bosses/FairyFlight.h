#pragma once
// What the fairy bosses and their companions share when they fly from one fixed point of the arena to the
// next: each axis makes two tests in a row on the value the first may have changed, and the pose of a step's
// first frames is either two poses set one after the other (the second shows) or one pose per x test, set only
// when that test moved the fairy. The animation table of the fairy sheet lives here too.
#include <cstdint>

#include "engine/math/CVector2.h"
#include "src/stage/CSpriteAct.h"

namespace FairyFlight {

// "v < limit: +step" when `below`, else "v > limit: +step" (step is negative to move back).
struct stAxisTest {
  bool below;
  float limit;
  float step;
};

constexpr stAxisTest Below(float limit, float step) { return {true, limit, step}; }
constexpr stAxisTest Above(float limit, float step) { return {false, limit, step}; }

// The two tests of one axis; whether each moved the value.
struct stMoved {
  bool first;
  bool second;
};
inline stMoved MoveAxis(const stAxisTest (&tests)[2], float& value) {
  stMoved moved{false, false};
  for (int i = 0; i < 2; ++i) {
    const stAxisTest& t = tests[i];
    if (t.below ? value < t.limit : value > t.limit) {
      value += t.step;
      (i == 0 ? moved.first : moved.second) = true;
    }
  }
  return moved;
}
// `step` flying by the two x tests and the two y tests (a step of any fairy's table with `x` and `y`).
template <class Step>
constexpr Step Route(Step step, stAxisTest x0, stAxisTest x1, stAxisTest y0, stAxisTest y1) {
  step.x[0] = x0;
  step.x[1] = x1;
  step.y[0] = y0;
  step.y[1] = y1;
  return step;
}
// The x tests of a band lo..hi: x < hi moves +step, then x > lo moves -step.
constexpr stAxisTest BandX(float lo, float hi, float step, int which) {
  return which == 0 ? stAxisTest{true, hi, step} : stAxisTest{false, lo, -step};
}
// The y tests of a band lo..hi: y > lo moves -step, then y < hi moves +step.
constexpr stAxisTest BandY(float lo, float hi, float step, int which) {
  return which == 0 ? stAxisTest{false, lo, -step} : stAxisTest{true, hi, step};
}

enum ePoseRule : int32_t {
  kPoseThen = 0,  // both poses, in order
  kPoseByX = 1,   // poses[0] when the first x test moved, poses[1] when the second did
};
struct stPose {
  ePoseRule rule;
  int32_t poses[2];
};
// The poses of a step's first three frames (step counter 0 to 2), through `set`.
template <class Set>
void SetPose(const stPose& pose, const stMoved& movedX, int32_t stepFrames, Set set) {
  if (stepFrames < 0 || stepFrames > 2) return;
  if (pose.rule == kPoseThen) {
    set(pose.poses[0]);
    set(pose.poses[1]);
    return;
  }
  if (movedX.first) set(pose.poses[0]);
  if (movedX.second) set(pose.poses[1]);
}

// One frame of a step's flight, for a fairy of the `Fairy` kind (public SetPosition and SetAnimation) now at
// `at`, on a `Step` with x and y tests and a pose: over the step's first 21 frames the alpha rises by 10 a
// frame, later it falls by `fadeOut` down to 0; the fairy moves by the tests and shows the step's first poses.
// What the x tests did.
template <class Fairy, class Step>
stMoved FlyFrame(Fairy& fairy, const CVector2& at, const Step& step, int32_t stepFrames, int32_t fadeOut,
                 int32_t& alpha) {
  constexpr int32_t kFadeInFrames = 21;
  constexpr int32_t kFadeIn = 10;
  if (stepFrames < kFadeInFrames) {
    alpha += kFadeIn;
  } else {
    alpha -= fadeOut;
    if (alpha < 0) alpha = 0;
  }
  float x = at.x, y = at.y;
  const stMoved movedX = MoveAxis(step.x, x);
  MoveAxis(step.y, y);
  fairy.SetPosition(x, y);
  SetPose(step.pose, movedX, stepFrames, [&fairy](int32_t pose) { fairy.SetAnimation(pose); });
  return movedX;
}

// A frame of step 0, which fades the fairy out by `fade`: true once it is gone (alpha 0).
inline bool FadedOut(int32_t& alpha, int32_t fade) {
  alpha -= fade;
  if (alpha >= 1) return false;
  alpha = 0;
  return true;
}

// The next step of four, drawn 1..4: drawing the present one gives `instead`.
int32_t NextStep(int32_t present, int32_t instead);

// Poses of the fairy sheet: hover, fly, hurt, each facing right (even) and left (odd).
constexpr int32_t kPoseHurt = 4;
constexpr int32_t kPoseCount = 6;
// The fairy bosses' sheet (image 38): hover 6 frames of 33 x 53, fly 4 of 40 x 53, hurt 2 of 40 x 53; right
// facing from x 0, left facing from x 198, in rows at y 0, 53 and 106.
extern const stAnimEntry kFairySheetAnims[kPoseCount];
constexpr int32_t kFairySheetImage = 38;

// Colour white with an alpha field as its alpha byte; a field beyond 0..255 shows as its nearest bound.
uint32_t WhiteWithAlpha(int32_t alpha);

}  // namespace FairyFlight
