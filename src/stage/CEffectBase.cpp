/*
 * Runs and draws stage effects from a table indexed by kind, where a row pairs a step function, an
 * ending age, a picture function and the number of quads it queues. Update ages the effect,
 * settles whether its owner still counts, runs the row's step and then applies the row's ending
 * age. Draw looks up the same row, asks the draw queue for room and hands the picture a
 * camera-relative position. Steps leave tint, alpha, angles and sizes in the object's fields for
 * the picture to read, so Update has to come before Draw. Burst kinds put nothing on screen
 * themselves and create other effects through the manager.
 */
#include "src/stage/CEffectBase.h"

#include <algorithm>
#include <cstdio>

#include "engine/math/VeskMath.h"
#include "src/shell/StateHash.h"
#include "src/shell/VisualRandom.h"
#include "src/stage/CActBase.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"

namespace {

// Wraps an angle into 0..0xFFFF, with 0x10000 units to a full turn. Negative angles wrap too: -700
// becomes 64836, so a spin may count down without a special case.
int32_t Angle(int32_t a) { return a & 0xFFFF; }
int32_t Clamp8(int32_t v) { return std::clamp(v, 0, 255); }
// Drops the fraction of the age before dividing as integers, which turns an age into an animation
// cell number: age 19 with n 9 gives 2. n must not be zero.
int32_t Floor(float t, int32_t n) { return static_cast<int32_t>(t) / n; }

// White at the given alpha. The clamp comes before the shift, because a faded-out value such as -3
// would otherwise wrap to a nearly opaque 253.
uint32_t Colour(int32_t alpha) { return static_cast<uint32_t>(Clamp8(alpha)) << 24 | 0xFFFFFFu; }

// Packs alpha, red, green and blue from the top byte down. Only alpha is clamped; the other
// channels are masked, so a red of 256 would come out as 0 and callers must keep tints within
// 0..255.
uint32_t Colour(int32_t alpha, int32_t red, int32_t green, int32_t blue) {
  return static_cast<uint32_t>(Clamp8(alpha)) << 24 | (static_cast<uint32_t>(red) & 0xFFu) << 16 |
         (static_cast<uint32_t>(green) & 0xFFu) << 8 | (static_cast<uint32_t>(blue) & 0xFFu);
}

}  // namespace

CEffectBase::CEffectBase() : ITask(0) {}

void CEffectBase::Reset() {
  x_ = y_ = vx_ = vy_ = w_ = h_ = 0.0f;
  a_ = b_ = 0;
  floatB_ = 0.0f;
  kind_ = 0;
  red_ = green_ = blue_ = alpha_ = 0;
  c_ = 0;
  phase_ = 0;
  phaseCounter_ = 0.0f;
  // With the age at zero, the next Update brings it to 1, the age at which the steps do their
  // first-frame setup.
  t_ = 0.0f;
  visible_ = 1;
  ended_ = 0;
  owner_.reset();
  SetActive(false);
  SetSuspended(false);
}

// Creates an effect with no owner, so a spawned child never follows the actor its parent followed.
// Without a manager the request is dropped silently.
void CEffectBase::Spawn(int32_t kind, int32_t parameter, int32_t c, float x, float y) {
  if (CEffectManager::HasInstance())
    CEffectManager::GetInstance()->CreateEffect(x, y, kind, parameter, c, std::shared_ptr<CActBase>());
}

// Steps along the heading in a_ by speed units. Only the copy passed to the trigonometry is
// wrapped; a_ itself may keep growing.
void CEffectBase::Move(float speed) {
  x_ += VeskMath::Cos(Angle(a_)) * speed;
  y_ += VeskMath::Sin(Angle(a_)) * speed;
}

// Makes three separate draws, one per channel, so the result is seldom grey. With non-negative
// draws a base of 60 and a range of 170 give 60..229; range must not be zero, and base + range
// must stay within 256 to survive the masking in Colour.
void CEffectBase::RandomTint(int32_t base, int32_t range) {
  red_ = base + VisualRand() % range;
  green_ = base + VisualRand() % range;
  blue_ = base + VisualRand() % range;
}

// Kinds that use this have an ending age of 0 in their row, so the Kill here is what ends them.
// The test is >= so that an age set beyond five still ends the burst.
void CEffectBase::EndBurst(const stStep& s) {
  if (s.first) Spawn(9, 0, 0, x_, y_);
  if (s.t >= 5) {
    Spawn(9, 0, 0, x_, y_);
    Kill();
  }
}

// Fades the stored tint by age alone and ignores alpha_. With base 240 and 14 per frame, age 15
// gives alpha 30.
uint32_t CEffectBase::FadeRgb(const stView& v, float base, float perFrame) const {
  return Colour(static_cast<int32_t>(base - perFrame * v.t), red_, green_, blue_);
}

// Queues one upright quad from the additive sheet. left and top are offsets from the effect's
// screen position, so a centred picture passes minus half its size.
void CEffectBase::Plain(const stView& v, float srcX, float srcY, float srcW, float srcH, float left, float top,
                        float w, float h, uint32_t colour) const {
  const stRect2D source{srcX, srcY, srcW, srcH};
  const stRect2D destination{v.sx + left, v.sy + top, w, h};
  CDrawRequestQueue::GetInstance()->PushSprite(kLayer, kSheet, &source, &destination, kDepth, colour);
}

// Like Plain, but turned by angle and able to use another sheet through slot. The angle is wrapped
// here, so pictures can pass a running spin or a sum such as a_ + 0x4000 as it is.
void CEffectBase::Rotated(const stView& v, float srcX, float srcY, float srcW, float srcH, float left, float top,
                          float w, float h, int32_t angle, uint32_t colour, int32_t slot) const {
  const stRect2D source{srcX, srcY, srcW, srcH};
  const stRect2D destination{v.sx + left, v.sy + top, w, h};
  CDrawRequestQueue::GetInstance()->PushSpriteEx(kLayer, slot, &source, &destination, kDepth, Angle(angle), 0.0f,
                                                 0.0f, colour);
}

// clang-format off
const CEffectBase::stKind& CEffectBase::KindOf(int32_t kind) {
  using E = CEffectBase;
  using S = stStep;
  using V = stView;
  static constexpr auto fade = [](const V& v, float base, float perFrame) {
    return Colour(static_cast<int32_t>(base - perFrame * v.t));
  };
  // Steps and pictures more than one kind shares.
  static constexpr auto move = [](E& e, const S&) { e.Move(e.c_); };
  // The move comes before the first-frame block, so the first step follows the angle the effect
  // was created with and later steps follow the random one. The spawn angle therefore only shifts
  // the starting point.
  static constexpr auto shimmer = [](E& e, const S& s) {  // value: red and green
    e.Move(e.c_);
    if (s.first) {
      e.a_ = 2 * VisualRand();
      e.red_ = e.green_ = s.value;
      e.blue_ = 255;
    }
  };
  // The spin builds up in b_, apart from the heading in a_, so turning the sprite does not bend
  // its path. The tint has to be stored because the pictures of these kinds read it through
  // FadeRgb.
  static constexpr auto white = [](E& e, const S& s) {  // value: the spin
    e.Move(e.c_);
    e.b_ += s.value;
    if (s.first) e.red_ = e.green_ = e.blue_ = 255;
  };
  // Fades from whatever alpha the effect was given: 255 is down to 31 after the seventh and last
  // step. A lower start can go below zero here, which Update then raises to 0.
  static constexpr auto debris = [](E& e, const S&) { e.Move(e.c_); e.alpha_ -= 32; };
  // The offset falls by one while the size grows by two, which keeps the quad centred: at age 5 it
  // is 18 wide starting at -9, and 14 high starting at -7.
  static constexpr auto debrisPicture = [](const E& e, const V& v) {  // value: the cell's column
    e.Rotated(v, static_cast<float>(v.value), 260, 20, 20, -4 - v.t, -2 - v.t, 8 + 2 * v.t, 4 + 2 * v.t, e.a_,
              Colour(e.alpha_, e.red_, e.green_, e.blue_));
  };
  // Queues two quads of the same cell, a large one and one two thirds its size, so the rows that
  // use it must declare 2 quads.
  static constexpr auto flame = [](const E& e, const V& v) {  // value: the cell's column
    const float srcX = static_cast<float>(v.value);
    // Alpha holds at 180 through age 2, then drops by 40 a frame: 140 at age 3 and 20 at age 6,
    // where these kinds end.
    const uint32_t colour = Colour(v.ti < 3 ? 180 : 180 - 40 * (v.ti - 2));
    const float t = v.t;
    // Growth stops at the size reached at age 2, where 37.5 * 2 by 75 * 2 equals the fixed 75 by
    // 150 below, so the switch causes no jump.
    if (v.ti < 3) {
      e.Rotated(v, srcX, 279, 40, 40, -18.75f * t, -37.5f * t, 37.5f * t, 75 * t, e.a_, colour, kAlphaSheet);
      e.Rotated(v, srcX, 279, 40, 40, -12.5f * t, -25 * t, 25 * t, 50 * t, e.a_, colour, kAlphaSheet);
    } else {
      e.Rotated(v, srcX, 279, 40, 40, -37.5f, -75, 75, 150, e.a_, colour, kAlphaSheet);
      e.Rotated(v, srcX, 279, 40, 40, -25, -50, 50, 100, e.a_, colour, kAlphaSheet);
    }
  };

  // A row's position is its kind number, so empty rows must stay in place. An empty row has no
  // step, no picture and an ending age of 0: such an effect only ages until something outside
  // kills it. The lambdas capture nothing, which is what lets them be stored as plain function
  // pointers.
  static const stKind kKinds[kLastKind + 1] = {
    /* 0 */ {[](E& e, const S& s) {
               e.alpha_ = static_cast<int32_t>(230 - 13 * s.t);
               // Only phase 0 grows and ends by itself, reaching 280 by 280 at age 14. In another
               // phase the size stays as set from outside and the effect lasts until it is killed,
               // with its alpha at zero from age 18.
               if (e.phase_ == 0) {
                 e.w_ = e.h_ = 20 * s.t;
                 e.EndAt(14);
               }
             }, 0,
             [](const E& e, const V& v) {
               e.Plain(v, 500, 815, 200, 200, -e.w_ / 2, -e.h_ / 2, e.w_, e.h_,
                       Colour(e.alpha_, e.red_, e.green_, e.blue_));
             }, 1},
    /* 1 */ {nullptr, 0,
             [](const E& e, const V& v) {
               // There is no step and no ending age, so the quad widens by 14 a frame until the
               // effect is killed from outside.
               e.Plain(v, 864, 128, 160, 160, -7 * v.t, -7 * v.t, 14 * v.t, 14 * v.t, Colour(100));
             }, 1},
    /* 2 */ {move, 24, [](const E& e, const V& v) { e.Plain(v, 134, 43, 24, 24, -12, -12, 24, 24, Colour(220)); }, 1},
    /* 3 */ {nullptr, 10,
             [](const E& e, const V& v) {
               e.Plain(v, 0, 110, 128, 128, -5 - 3 * v.t, -5 - 3 * v.t, 10 + 6 * v.t, 10 + 6 * v.t, Colour(180));
             }, 1},
    /* 4 */ {nullptr, 24,
             [](const E& e, const V& v) { e.Plain(v, 257 + 32 * v.t, 288, 128, 128, -64, -64, 128, 128, Colour(255)); },
             1},
    /* 5 */ {},
    /* 6 */ {},
    /* 7 */ {nullptr, 16,
             [](const E& e, const V& v) { e.Plain(v, 12.5f * v.t, 512, 50, 50, -25, -25, 50, 50, Colour(255)); }, 1},
    /* 8 */ {[](E& e, const S& s) {
               // Turning the heading before each move bends the path slightly: 26 steps of 50 make
               // 1300 units, about 7 degrees. The picture uses the same angle, so the sprite turns
               // with its path.
               e.a_ += 50;
               e.Move(e.c_);
               e.alpha_ = static_cast<int32_t>(240 - 8 * s.t);
             }, 26,
             [](const E& e, const V& v) {
               e.Rotated(v, 110, 0, 43, 43, -21, -21, 43, 43, e.a_, Colour(e.alpha_));
             }, 1},
    /* 9 */ {[](E& e, const S&) { e.a_ += 600; }, 26,
             [](const E& e, const V& v) {
               e.Rotated(v, 0, 110, 128, 128, -5 - 4 * v.t, -5 - 4 * v.t, 10 + 8 * v.t, 10 + 8 * v.t, e.a_,
                         fade(v, 255, 8));
             }, 1},
    /* 10 */ {[](E& e, const S& s) {
                // Spawns on the first frame only. Twelve steps of 0x1555 come to 0xFFFC, four
                // units short of a full turn, so the ring is evenly spaced.
                if (s.first)
                  for (int k = 1; k <= 12; ++k) e.Spawn(8, 0x1555 * k, 5, e.x_, e.y_);
                e.EndBurst(s);
              }, 0, nullptr, 0},
    /* 11 */ {move, 86,
              [](const E& e, const V& v) {
                e.Rotated(v, 196, 0, 188, 20, -94, -10, 188, 20, e.a_, fade(v, 210, 2));
              }, 1},
    /* 12 */ {move, 20,
              [](const E& e, const V& v) {
                e.Rotated(v, 110, 43, 24, 24, -12 - v.t, -12 - v.t, 24 + 2 * v.t, 24 + 2 * v.t, e.a_, fade(v, 220, 7));
              }, 1},
    /* 13 */ {move, 20,
              [](const E& e, const V& v) {
                e.Rotated(v, 944, 228, 30, 30, -4 - v.t, -4 - v.t, 8 + 2 * v.t, 8 + 2 * v.t, e.a_, fade(v, 230, 5));
              }, 1},
    /* 14 */ {[](E& e, const S& s) {
                if (s.first)
                  for (int k = 1; k <= 6; ++k) e.Spawn(8, 0x2AAA * k, 7, e.x_, e.y_);
                e.EndBurst(s);
              }, 0, nullptr, 0},
    /* 15 */ {[](E& e, const S&) { e.Move(e.c_); e.b_ += 1900; }, 18,
              [](const E& e, const V& v) {
                // Drawn with the spin in b_ while the step moves along a_, so the sprite tumbles
                // on a straight path.
                e.Rotated(v, 158, 43, 24, 24, -3 - v.t, -3 - v.t, 6 + v.t, 6 + v.t, e.b_, fade(v, 220, 10));
              }, 1},
    /* 16 */ {[](E& e, const S& s) {
                if (s.first)
                  for (int k = 0; k < 8; ++k) e.Spawn(15, 2 * VisualRand(), 12, e.x_, e.y_);
                e.EndBurst(s);
              }, 0, nullptr, 0},
    /* 17 */ {move, 20,
              [](const E& e, const V& v) {
                e.Rotated(v, 591, 401, 40, 40, -4 - v.t, -4 - v.t, 2 + 2 * v.t, 2 + 2 * v.t, e.a_, fade(v, 230, 5));
              }, 1},
    /* 18 */ {[](E& e, const S& s) { e.alpha_ = static_cast<int32_t>(250 - 15 * s.t); }, 10,
              [](const E& e, const V& v) {
                // c_ sets how fast the width grows. Its half is an integer half, so even values
                // keep the width centred: with c_ at 14, age 10 gives a left edge of -76 and a
                // width of 152.
                e.Rotated(v, 128, 130, 132, 132, -6 - (e.c_ / 2) * v.t, -6 - v.t, 12 + e.c_ * v.t, 12 + v.t,
                          e.a_ + 0x4000, Colour(e.alpha_));
              }, 1},
    /* 19 */ {[](E& e, const S& s) {
                e.Move(6.0f);
                // Leaves a trail at ages 2, 4 and 6 with 14, 10 and 6 as the child's c, so later
                // pieces spread less. The step runs before the ending age is applied, which is why
                // the piece at age 6 still appears.
                if (s.even) e.Spawn(18, e.a_, static_cast<int32_t>(18 - 2 * s.t), e.x_, e.y_);
              }, 6, nullptr, 0},
    /* 20 */ {[](E& e, const S&) { e.Move(e.c_); e.b_ += 1200; }, 45,
              [](const E& e, const V& v) {
                // The width grows by one a frame, so the offset moves by whole units every second
                // frame; this keeps the quad centred to within half a unit.
                const float grow = static_cast<float>(Floor(v.t, 2));
                e.Rotated(v, 196 + 36 * Floor(v.t, 9), 20, 36, 36, -18 - grow, -18 - grow, 36 + v.t, 36 + v.t, e.b_,
                          fade(v, 230, 5));
              }, 1},
    /* 21 */ {[](E& e, const S& s) { e.Move(e.c_); e.alpha_ = static_cast<int32_t>(240 - 7 * s.t); }, 20,
              [](const E& e, const V& v) {
                e.Rotated(v, 293, 262, 90, 75, -45, -37, 90, 75, e.a_, Colour(e.alpha_));
              }, 1},
    /* 22 */ {[](E& e, const S& s) { e.Move(e.c_); e.alpha_ = static_cast<int32_t>(200 - 7 * s.t); }, 27,
              [](const E& e, const V& v) {
                e.Rotated(v, 409, 250, 65, 12, -32, -10, 65, 12, e.a_, Colour(e.alpha_));
              }, 1},
    /* 23 */ {[](E& e, const S& s) { e.Move(e.c_); e.alpha_ = static_cast<int32_t>(200 - 22 * s.t); }, 5,
              [](const E& e, const V& v) {
                e.Rotated(v, 954, 258, 60, 149, -20 - v.t / 2, -50 - 1.5f * v.t, 40 + v.t, 100 + 3 * v.t, e.b_,
                          Colour(e.alpha_));
              }, 1},
    /* 24 */ {[](E& e, const S&) { e.Move(e.c_); e.b_ += 1100; e.alpha_ -= 11; }, 30,
              [](const E& e, const V& v) {
                // Draws the alpha the step lowers by 11 a frame. From a start of 255 it reaches
                // zero at age 24, ahead of the ending age of 30.
                e.Rotated(v, 632, 405, 48, 48, -24, -24, 48, 48, e.b_, Colour(e.alpha_));
              }, 1},
    /* 25 */ {},
    /* 26 */ {shimmer, 15,
              [](const E& e, const V& v) {
                e.Rotated(v, 260, 56, 130, 130, -10 - 9 * v.t, -10 - 9 * v.t, 20 + 18 * v.t, 20 + 18 * v.t, e.a_,
                          e.FadeRgb(v, 240, 14));
              }, 1, 220},
    /* 27 */ {},
    /* 28 */ {[](E& e, const S& s) {
                // The first frame replaces any c_ given at creation with a random size of 18..47,
                // and picks a drift of about -0.45..0.35 across and -1.0..0.7 down.
                if (s.first) {
                  e.RandomTint(60, 190);
                  e.vx_ = (VisualRand() % 9) * 0.1f - 0.45f;
                  e.vy_ = (VisualRand() % 18) * 0.1f - 1.0f;
                  e.c_ = 18 + VisualRand() % 30;
                }
                // Pulls y downwards in value until the speed nears -2. A start at -1.0 gets there
                // in about 100 frames, while a start at 0.7 only reaches about -1.64 by age 234.
                if (e.vy_ > -2.0f) e.vy_ -= 0.01f;
                e.x_ += e.vx_;
                e.y_ += e.vy_;
              }, 234,
              [](const E& e, const V& v) {
                // Rises from 13 to 190 at age 60, then falls by one a frame from 189 to 16 at age
                // 234. The two formulas nearly meet at the switch, so no flash shows.
                const int32_t a = v.ti <= 60 ? 10 + 3 * v.ti : 250 - v.ti;
                e.Rotated(v, 224, 98, 32, 32, -10, -10, e.c_, e.c_, 0, Colour(a, e.red_, e.green_, e.blue_));
              }, 1},
    /* 29 */ {[](E& e, const S&) { e.b_ += 1100; e.Move(e.c_); }, 40,
              [](const E& e, const V& v) {
                e.Rotated(v, 110, 0, 43, 43, -21, -21, 30, 30, e.b_,
                          Colour(static_cast<int32_t>(250 - 6 * v.t), 215, 215, 255));
              }, 1},
    /* 30 */ {[](E& e, const S& s) {
                if (s.first)
                  for (int k = 0; k < 8; ++k) e.Spawn(29, 0x2BB8 + 0x2000 * k, 5, e.x_, e.y_);
                e.EndBurst(s);
              }, 0, nullptr, 0},
    /* 31 */ {},
    /* 32 */ {},
    /* 33 */ {[](E& e, const S&) {
                // vy_ is an extra vertical drift added to the motion along the heading. From rest
                // it takes about 20 frames to reach its limit near -1.
                if (e.vy_ > -1.0f) e.vy_ -= 0.05f;
                e.x_ += VeskMath::Cos(Angle(e.a_)) * e.c_;
                e.y_ += VeskMath::Sin(Angle(e.a_)) * e.c_ + e.vy_;
              }, 39,
              [](const E& e, const V& v) {
                // Shows a new cell every ten ages. Ending at 39 keeps the column at 3 or below, so
                // the source never goes past x 72.
                e.Rotated(v, 24 * Floor(v.t, 10), 727, 24, 39, -12, -20, 24, 39, 0, fade(v, 250, 5));
              }, 1},
    /* 34 */ {[](E& e, const S& s) { e.alpha_ = static_cast<int32_t>(230 - 21 * s.t); }, 10,
              [](const E& e, const V& v) {
                e.Rotated(v, 932, 408, 91, 210, -3 - 3 * v.t, -3 - 7 * v.t, 3 + 6 * v.t, 6 + 14 * v.t, e.a_,
                          Colour(e.alpha_));
              }, 1},
    /* 35 */ {[](E& e, const S& s) { e.alpha_ = static_cast<int32_t>(230 - 10 * s.t); }, 16,
              [](const E& e, const V& v) {
                e.Rotated(v, 128, 130, 132, 132, -3 - 5 * v.t, -3 - 5 * v.t, 6 + 10 * v.t, 6 + 10 * v.t, 0,
                          Colour(e.alpha_));
              }, 1},
    /* 36 */ {[](E& e, const S& s) {
                e.b_ += 1300;
                // The halving is done on integers before the cast, so a c_ of 5 moves the effect
                // by 2, not 2.5.
                e.Move(static_cast<float>(e.c_ / 2));
                if (s.first) e.RandomTint(60, 170);
                e.alpha_ = static_cast<int32_t>(230 - 8 * s.t);
              }, 24,
              [](const E& e, const V& v) {
                e.Rotated(v, 16 * Floor(v.t, 2), 238, 16, 15, -8, -7, 16, 15, e.b_, Colour(e.alpha_));
              }, 1},
    /* 37 */ {},
    /* 38 */ {},
    /* 39 */ {},
    /* 40 */ {[](E& e, const S& s) {
                e.b_ += 800;
                e.Move(e.c_);
                if (s.first) e.RandomTint(60, 170);
                e.alpha_ = static_cast<int32_t>(240 - 8 * s.t);
              }, 24,
              [](const E& e, const V& v) {
                e.Rotated(v, 0, 471, 33, 33, -16, -16, 33, 33, e.b_, Colour(e.alpha_));
              }, 1},
    /* 41 */ {[](E& e, const S& s) {
                e.Move(e.c_);
                if (s.first) e.RandomTint(60, 180);
              }, 36,
              [](const E& e, const V& v) {
                e.Rotated(v, 79, 405, 121, 28, -60, -14, 60 + 4 * v.t, 14, e.a_, fade(v, 150, 4));
              }, 1},
    /* 42 */ {},
    /* 43 */ {white, 12,
              [](const E& e, const V& v) {
                e.Rotated(v, 597, 61, 130, 130, -10 - 7 * v.t, -10 - 7 * v.t, 20 + 14 * v.t, 20 + 14 * v.t, e.a_,
                          e.FadeRgb(v, 240, 14));
              }, 1},
    /* 44 */ {},
    /* 45 */ {white, 14,
              [](const E& e, const V& v) {
                e.Rotated(v, 80, 238, 22, 22, -v.t, -v.t, 2 + 2 * v.t, 2 + 2 * v.t, e.b_, e.FadeRgb(v, 240, 8));
              }, 1, 5000},
    /* 46 */ {[](E& e, const S& s) {
                // This kind queues no quads; its step only keeps position, size and alpha up to
                // date, which the getters expose. It climbs 120 units over the first 40 frames.
                if (s.t <= 40) {
                  e.alpha_ = 255;
                  e.y_ -= 3.0f;
                }
                // The width reaches its limit of 256 at age 13 and the height its limit of 106 at
                // age 14.
                e.w_ = std::min(128 + 10 * s.t, 256.0f);
                e.h_ = std::min(53 + 4 * s.t, 106.0f);
                // Eleven steps, ages 50 to 60, take 242 off the 255 held since age 40 and leave 13
                // on the last frame.
                if (s.t >= 50) e.alpha_ -= 22;
              }, 60, nullptr, 0},
    /* 47 */ {white, 30,
              [](const E& e, const V& v) {
                e.Rotated(v, 728, 60, 62, 62, -15 - v.t, -15 - v.t, 30 + 2 * v.t, 30 + 2 * v.t, e.b_,
                          e.FadeRgb(v, 250, 8));
              }, 1, 2000},
    /* 48 */ {white, 30,
              [](const E& e, const V& v) {
                e.Rotated(v, 789, 60, 72, 72, -20 - 2 * v.t, -20 - 2 * v.t, 40 + 4 * v.t, 40 + 4 * v.t, e.b_,
                          e.FadeRgb(v, 250, 8));
              }, 1, -1000},
    /* 49 */ {white, 30,
              [](const E& e, const V& v) {
                e.Rotated(v, 80, 433, 121, 13, -5 - 5 * v.t, -1 - 0.1f * v.t, 20 + 10 * v.t, 2 + 0.2f * v.t, e.a_,
                          e.FadeRgb(v, 250, 8));
              }, 1},
    /* 50 */ {nullptr, 10,
              [](const E& e, const V& v) {
                // No step sets a tint for this kind, so FadeRgb uses the one given through
                // SetColor; straight after Reset that would be black.
                e.Rotated(v, 0, 279, 40, 40, -30 - 2 * v.t, -30 - 2 * v.t, 60 - 4 * v.t, 60 - 4 * v.t, e.a_,
                          e.FadeRgb(v, 250, 8));
              }, 1},
    /* 51 */ {},
    /* 52 */ {[](E& e, const S&) { e.y_ -= 1.2f; }, 34,
              [](const E& e, const V& v) {
                // The edge moves in by half of what the size loses, which shrinks the quad about
                // its centre: with c_ at 40, age 34 gives an edge of -3 and a size of 6. c_ must
                // be above 34 for the size to stay positive to the end.
                const float edge = static_cast<float>(-(e.c_ / 2)) + v.t / 2;
                e.Rotated(v, 224, 98, 32, 32, edge, edge, e.c_ - v.t, e.c_ - v.t, 0, e.FadeRgb(v, 255, 5));
              }, 1},
    /* 53 */ {[](E& e, const S&) { e.a_ += 600; }, 5,
              [](const E& e, const V& v) {
                e.Rotated(v, 0, 110, 128, 128, -5 - 15 * v.t, -5 - 15 * v.t, 10 + 30 * v.t, 10 + 30 * v.t, e.a_,
                          fade(v, 255, 8));
              }, 1},
    /* 54 */ {},
    /* 55 */ {nullptr, 0,
              [](const E& e, const V& v) {
                e.Rotated(v, 100, 260, 20, 20, -4 - v.t, -2 - v.t, 8 + 2 * v.t, 4 + 2 * v.t, e.a_,
                          Colour(e.alpha_, e.red_, e.green_, e.blue_));
              }, 1},
    /* 56 */ {shimmer, 17,
              [](const E& e, const V& v) {
                e.Rotated(v, 260, 56, 130, 130, -10 - 7 * v.t, -10 - 7 * v.t, 20 + 15 * v.t, 20 + 15 * v.t, e.a_,
                          e.FadeRgb(v, 240, 14));
              }, 1, 250},
    /* 57 */ {[](E& e, const S& s) {
                e.vx_ += 0.03f;
                e.x_ += VeskMath::Cos(Angle(e.a_)) * e.vx_;
                e.y_ += VeskMath::Sin(Angle(e.a_)) * e.vx_;
                e.b_ += 300;
                // vx_ serves as speed along the heading, not as a horizontal velocity. It is set
                // after the first move, so c_ takes effect from the second frame: a c_ of 20 gives
                // 2.03 at age 2 and about 4.43 at age 82.
                if (s.first) {
                  e.vx_ = e.c_ * 0.1f;
                  e.RandomTint(30, 210);
                }
              }, 82,
              [](const E& e, const V& v) {
                e.Rotated(v, 0, 471, 33, 33, -16, -16, 33, 33, e.b_, e.FadeRgb(v, 220, 2));
              }, 1},
    /* 58 */ {},
    /* 59 */ {[](E& e, const S& s) {
                e.vy_ += 0.01f;
                e.b_ += 300;
                e.y_ -= e.vy_;
                e.x_ += e.vx_;
                if (s.first) {
                  e.red_ = e.green_ = e.blue_ = 255;
                  e.alpha_ = 5;
                  // Gives a sideways drift of -2.0 to 1.8 in steps of 0.2. It is picked after this
                  // frame's move, so it first shows on the second frame.
                  e.vx_ = (VisualRand() % 20 - 10) * 0.2f;
                }
              }, 180,
              [](const E& e, const V& v) {
                // The cell moves on by 80 every 18 ages: age 17 still reads x 96, age 18 reads
                // 176.
                e.Rotated(v, 96 + 80 * Floor(v.t, 18), 735, 80, 80, -20, -20, 40, 40, e.b_, Colour(e.alpha_));
              }, 1},
    /* 60 */ {[](E& e, const S& s) {
                if (s.first) e.RandomTint(60, 180);
                e.b_ += 1100;
                e.Move(e.c_);
              }, 14,
              [](const E& e, const V& v) {
                e.Rotated(v, 110, 0, 43, 43, -11, -11, 22, 22, e.b_, e.FadeRgb(v, 245, 8));
              }, 1},
    /* 61 */ {},
    /* 62 */ {[](E& e, const S&) { e.b_ -= 700; e.Move(e.c_); }, 22,
              [](const E& e, const V& v) {
                e.Rotated(v, 550, 317, 50, 50, -25 - v.t, -25 - v.t, 50 + 2 * v.t, 50 + 2 * v.t, e.b_, fade(v, 245, 8));
              }, 1},
    /* 63 */ {},
    /* 64 */ {move, 30,
              [](const E& e, const V& v) {
                e.Rotated(v, 516, 175, 36, 16, -36, -16, 72, 32, e.a_, Colour(e.alpha_));
              }, 1},
    /* 65 */ {},
    /* 66 */ {},
    /* 67 */ {},
    /* 68 */ {nullptr, 40,
              [](const E& e, const V& v) {
                e.Rotated(v, 500, 815, 202, 202, -60 - 4 * v.t, -60 - 4 * v.t, 120 + 8 * v.t, 120 + 8 * v.t, e.b_,
                          Colour(e.alpha_, 255, 255, 205));
              }, 1},
    /* 69 */ {nullptr, 10,
              [](const E& e, const V& v) {
                e.Rotated(v, 128, 130, 132, 132, -6 - (e.c_ / 2) * v.t, -6 - v.t, 12 + e.c_ * v.t, 12 + v.t, 0x4000,
                          Colour(e.alpha_));
              }, 1},
    /* 70 */ {[](E& e, const S& s) {
                e.y_ += 6.0f;
                // c_ chooses the side the trail spreads to, 0 for rising x and 1 for falling x;
                // with another value nothing is spawned. At age 4 with c_ at 0, the piece appears
                // 24 to the side and 12 above the current position, with 10 as its c.
                if (s.even && (e.c_ == 0 || e.c_ == 1)) {
                  const float dx = e.c_ == 0 ? 6 * s.t : -6 * s.t;
                  e.Spawn(69, 0, static_cast<int32_t>(18 - 2 * s.t), e.x_ + dx, e.y_ - 3 * s.t);
                }
              }, 6, nullptr, 0},
    /* 71 */ {[](E& e, const S&) { e.b_ += 300; e.Move(e.c_); }, 40,
              [](const E& e, const V& v) {
                e.Rotated(v, 550, 317, 50, 50, -25, -25, 50, 50, e.b_,
                          Colour(static_cast<int32_t>(250 - 6 * v.t), 215, 215, 255));
              }, 1},
    /* 72 */ {move, 20,
              [](const E& e, const V& v) {
                e.Rotated(v, 110, 43, 24, 24, -12 - v.t, -12 - v.t, 24 + 2 * v.t, 24 + 2 * v.t, e.a_,
                          Colour(static_cast<int32_t>(220 - 7 * v.t), 255, 255, 185));
              }, 1},
    /* 73 */ {},
    /* 74 */ {},
    // The game's random source, drawn in the simulation's update: every peer draws the same 15 times.
    /* 75 */ {[](E& e, const S& s) {
                // The three rounds over five kinds must run exactly once per effect, since they
                // advance the shared random source. The angle is an argument, so it is drawn
                // before Spawn looks for the manager, and the number of draws stays 15 even when
                // nothing can be created.
                if (!s.first) return;
                for (int round = 0; round < 3; ++round)
                  for (int k = 76; k <= 80; ++k) e.Spawn(k, VeskMath::RandInt(0, 0x10000), 6, e.x_, e.y_);
              }, 7, nullptr, 0},
    /* 76 */ {debris, 7, debrisPicture, 1, 0},
    /* 77 */ {debris, 7, debrisPicture, 1, 20},
    /* 78 */ {debris, 7, debrisPicture, 1, 40},
    /* 79 */ {debris, 7, debrisPicture, 1, 60},
    /* 80 */ {debris, 7, debrisPicture, 1, 80},
    /* 81 */ {[](E& e, const S& s) {
                e.Move(e.c_);
                // The first frame sets 20 and then also takes the rise below, giving 39. Alpha
                // peaks at 210 at age 10 and is back at 20 at age 20.
                if (s.first) e.alpha_ = 20;
                if (s.t <= 10)
                  e.alpha_ += 19;
                else
                  e.alpha_ -= 19;
              }, 20,
              [](const E& e, const V& v) {
                e.Rotated(v, 755, 136, 106, 15, -53, -7, 106, 15, e.a_, Colour(e.alpha_, e.red_, e.green_, e.blue_));
              }, 1},
    // An aura that follows its player while the player's action is a special one (22..45).
    /* 82 */ {[](E& e, const S& s) {
                if (s.owner) {
                  e.x_ = s.owner->GetX();
                  e.y_ = s.owner->GetY();
                  const auto* player = dynamic_cast<const CActPlayer*>(s.owner);
                  // An owner that is not a player counts as action 0, which lies outside the
                  // special range, so its aura ends at once.
                  const int32_t action = player ? player->GetAction() : 0;
                  if (action < kActionSpecialFirst || action > kActionSpecialLast) e.Kill();
                } else {
                  // Without an owner the aura stays where it is and lasts until age 10. If the
                  // owner is lost later than that, it ends in the same step.
                  e.EndAt(10);
                }
                e.b_ += 1310;
              }, 0,
              [](const E& e, const V& v) {
                e.Rotated(v, 702, 815, 84, 84, -42, -42, 84, 84, e.b_, Colour(250));
              }, 1},
    /* 83 */ {},
    /* 84 */ {[](E& e, const S& s) {
                // Follows 60 units off the owner's y while there is one; once the owner is
                // forgotten the effect stays where it last was and still plays out.
                if (s.owner) {
                  e.x_ = s.owner->GetX();
                  e.y_ = s.owner->GetY() + 60.0f;
                }
                if (s.first) e.alpha_ = 240;
                // Holds 240 until age 39, then 21 steps bring it down to 30 at age 60.
                if (s.t >= 40) e.alpha_ -= 10;
              }, 60,
              [](const E& e, const V& v) {
                e.Rotated(v, 702, 815, 84, 84, -42, -42, 84, 20, e.b_, Colour(e.alpha_));
              }, 1},
    /* 85 */ {nullptr, 6, flame, 2, 0},
    /* 86 */ {nullptr, 6, flame, 2, 40},
    /* 87 */ {nullptr, 60, nullptr, 0},
  };
  static const stKind kNone{};
  // SetKind accepts any integer, so the range is tested before indexing. An outside kind behaves
  // like an empty row.
  return kind >= 0 && kind <= kLastKind ? kKinds[kind] : kNone;
}
// clang-format on

void CEffectBase::Update() {
  // The strong reference is held until the function returns, which keeps the raw owner pointer in
  // the step valid for the whole call.
  std::shared_ptr<CActBase> owner = owner_.lock();
  // A killed owner counts as gone even while others still keep the object alive. The stored link
  // is then dropped for good, so later frames and hashes no longer see it.
  if (owner && owner->IsKilled()) owner.reset();
  if (!owner) owner_.reset();
  t_ += 1.0f;
  const stKind& kind = KindOf(kind_);
  // The first-frame flag needs an age of exactly 1. An effect whose age was set to 5 through
  // SetFloatA starts at 6 and skips its first-frame setup, tints and spawns included.
  const stStep step{t_, t_ == 1.0f, (static_cast<int32_t>(t_) & 1) == 0, owner.get(), kind.value};
  if (kind.step) kind.step(*this, step);
  // Applied after the step, so the last frame still moves, fades and spawns. An ending age of 0
  // leaves the ending to the step or to an outside Kill.
  if (kind.end > 0.0f) EndAt(kind.end);
  // Lets steps subtract from alpha without checking. There is no upper limit here; Colour clamps
  // that side when drawing.
  if (alpha_ < 0) alpha_ = 0;
}

void CEffectBase::Draw() {
  const stKind& kind = KindOf(kind_);
  // Also guards the call through kind.draw below: a row with a null picture must keep its quad
  // count at 0.
  if (kind.quads == 0) return;
  CDrawRequestQueue* queue = CDrawRequestQueue::GetInstance();
  // Room is asked for all the kind's quads at once, so a two-quad flame is drawn whole or not at
  // all. A dropped picture is reported to the manager and does not affect ageing.
  if (!queue->HasRoom(kLayer, static_cast<uint32_t>(kind.quads))) {
    if (CEffectManager::HasInstance()) CEffectManager::GetInstance()->NoteDrawDropped();
    return;
  }
  // Without a camera the stage position is used as the screen position.
  float cx = 0.0f, cy = 0.0f;
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  kind.draw(*this, stView{x_ - cx, y_ - cy, t_, static_cast<int32_t>(t_), kind.value});
}

void CEffectBase::HashSimulation(CStateHash& hash) const {
  hash.AddValue(kind_);
  hash.AddValue(t_);
  hash.AddValue(ended_);
  const std::shared_ptr<CActBase> owner = owner_.lock();
  // -1 stands for no owner. An owner killed since the last Update still counts by its serial,
  // because only Update drops it.
  hash.AddValue(owner ? static_cast<int64_t>(owner->GetSerial()) : int64_t{-1});
}

void CEffectBase::HashState(CStateHash& hash) const {
  HashSimulation(hash);
  // Adds the fields the visual generator can influence, so two peers may differ here while
  // HashSimulation agrees. The pool entry pointer is left out, as an address says nothing about
  // the effect's state.
  for (float v : {x_, y_, vx_, vy_, w_, h_, floatB_, phaseCounter_}) hash.AddValue(v);
  for (int32_t v : {a_, b_, red_, green_, blue_, alpha_, c_, phase_}) hash.AddValue(v);
  hash.AddValue(visible_);
}

void CEffectBase::DumpState(std::string* out) const {
  const std::shared_ptr<CActBase> owner = owner_.lock();
  char text[96];
  // Appends to the string rather than replacing it, so out must point to a valid one. The write is
  // bounded by the buffer, and an overlong text would be cut short.
  std::snprintf(text, sizeof text, "effect kind %d t %.0f ended %u owner %lld", kind_, static_cast<double>(t_),
                ended_, owner ? static_cast<long long>(owner->GetSerial()) : -1LL);
  *out += text;
}
