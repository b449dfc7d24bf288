/*
 * Holds the fixed numbers that set the four player characters apart, and the animation table they
 * share. A small builder turns each curve's arguments into an stMoveTable, and each tuning
 * function returns one constant set, built on its first call and kept from then on. The sets are
 * filled by position, so their values must stay in the field order of stCharacterTuning. The
 * animation table is computed from the cell layout of the sheet instead of being listed entry by
 * entry.
 */
#include "src/stage/players/PlayerCharacterData.h"

#include <array>

#include "src/stage/CSpriteAct.h"

namespace {

// A table: stages, values, ends, then gravity (friction), max, min, start speed and start flag.
constexpr stMoveTable T(int32_t n, std::array<float, 10> v, std::array<float, 10> e, float gravity, float max, float min,
                        float start = 0.0f, uint8_t flag = 0) {
  // List entries left out by the caller arrive as zeros, so a three-stage curve copies three real
  // values and seven zeros, and count tells them apart. n must not exceed ten, the size of both
  // lists.
  stMoveTable t{};
  t.count = n;
  for (int i = 0; i < 10; ++i) {
    t.value[i] = v[i];
    t.end[i] = e[i];
  }
  t.gravity = gravity;
  t.max = max;
  t.min = min;
  t.start = start;
  t.startFlag = flag;
  return t;
}

// Speed 0 from the first frame; all four sets use it as diveH.
const stMoveTable kDiveH = T(1, {0}, {0}, 0, 0, 0, 0, 1);

}  // namespace

const stMoveTable kHoldTable = T(1, {0}, {0}, 0, 0, 0, 0, 1);

// The first row reads body, crouch, crouchCircleDrop 19, doubleJumpSpeedLimit 5, groundRegen 1.2,
// airRegen 0.2, pauseLength 20, firstImageSlot 15; the ten curves follow, from run to sideDiveH.
const stCharacterTuning& KettraTuning() {
  static const stCharacterTuning t{
      {-10, -25, 10, 33}, {-10, -6, 10, 33}, 19, 5, 1.2f, 0.2f, 20, 15,
      T(3, {.2f, .3f, .5f}, {7, 10, 20}, .9f, 6, -6),
      T(3, {.6f, .3f, .4f}, {5, 10, 20}, .6f, 4, -4),
      T(3, {.5f, .4f, .3f}, {3, 10, 20}, .4f, 6, -6),
      T(3, {.1f, .2f, .3f}, {5, 10, 20}, .2f, 4, -4),
      T(10, {0, -.2f, -.3f, -.6f, -.8f, -.8f, -.8f, -.5f, -.5f, 0}, {0, 6, 6, 6, 6, 6, 6, 6, 6, 0}, .4f, 9, -300, -8, 1),
      T(7, {-.4f, -.5f, -.4f, -.3f, -.2f, -.1f, 0}, {5, 7, 9, 10, 10, 10, 0}, .4f, 8, -300, 0, 1),
      T(7, {-1, -1.1f, -1.1f, -1, -.8f, -.3f, 0}, {5, 8, 7, 10, 10, 10, 0}, .4f, 8, -300, 0, 0),
      T(1, {0}, {0}, .4f, 10, 9, 10, 1),
      kDiveH,
      T(1, {0}, {0}, .4f, 6, 6, 6, 1),
  };
  return t;
}

// The image slots of the four sets start at 15, 19, 23 and 27, so colour variants 0 to 3 fit
// before the next character's first slot.
const stCharacterTuning& OrvieTuning() {
  static const stCharacterTuning t{
      {-10, -28, 10, 30}, {-10, -8, 10, 30}, 20, 4.6f, 1, 0.5f, 40, 19,
      T(3, {.4f, .5f, .3f}, {4, 10, 20}, .8f, 5.2f, -5.2f),
      T(3, {.6f, .3f, .3f}, {5, 10, 20}, .6f, 3.5f, -3.5f),
      T(3, {.5f, .4f, .3f}, {2, 8, 20}, .4f, 5.2f, -5.2f),
      T(3, {.1f, .2f, .3f}, {5, 10, 20}, .2f, 3.5f, -3.5f),
      T(10, {0, -.2f, -.3f, -.4f, -.6f, -.8f, -.8f, -.5f, -.5f, 0}, {0, 7, 6, 6, 6, 6, 6, 6, 6, 0}, .39f, 8.6f, -300, -8,
        1),
      T(7, {-.4f, -.5f, -.4f, -.3f, -.2f, -.1f, 0}, {5, 8, 9, 10, 12, 12, 0}, .4f, 8, -300, 0, 1),
      T(7, {-1, -1.1f, -1.1f, -1, -.8f, -.3f, 0}, {5, 8, 13, 10, 10, 10, 0}, .4f, 8, -300, 0, 0),
      T(1, {0}, {0}, .4f, 7, 7, 7, 1),
      kDiveH,
      T(1, {0}, {0}, .4f, 6, 6, 6, 1),
  };
  return t;
}

// Both boxes end 33 below the position: crouching lowers only the top edge, from -30 to -6, and
// the feet stay where they are.
const stCharacterTuning& HuxenTuning() {
  static const stCharacterTuning t{
      {-10, -30, 10, 33}, {-10, -6, 10, 33}, 24, 4.9f, 1, 0.5f, 60, 23,
      T(3, {.7f, .4f, .3f}, {4, 10, 20}, .8f, 4, -4),
      T(3, {.6f, .3f, .3f}, {5, 10, 20}, .6f, 3, -3),
      T(3, {.4f, .4f, .3f}, {2, 8, 20}, .4f, 4, -4),
      T(3, {.1f, .2f, .3f}, {5, 10, 20}, .2f, 3, -100),
      T(10, {0, -.35f, -.4f, -.5f, -.6f, -.7f, -.7f, -.4f, -.3f, 0}, {0, 9, 13, 7, 8, 8, 8, 8, 6, 0}, .38f, 5, -300, -6,
        1),
      T(7, {-.5f, -.7f, -.4f, -.3f, -.2f, -.1f, 0}, {12, 18, 16, 10, 12, 12, 0}, .4f, 10.5f, -300, 0, 1),
      T(7, {-.8f, -1, -1, -1, -.8f, -.3f, 0}, {17, 16, 13, 10, 10, 10, 0}, .3f, 8.5f, -300, 0, 0),
      T(4, {.1f, .1f, .1f, .1f}, {10, 10, 10, 10}, .4f, 5.5f, 5.5f, 5.5f, 1),
      kDiveH,
      T(4, {.1f, .1f, .1f, .1f}, {10, 10, 10, 10}, .4f, 6, 6, 6, 1),
  };
  return t;
}

const stCharacterTuning& PemlowTuning() {
  static const stCharacterTuning t{
      {-10, -30, 10, 32}, {-10, -6, 10, 32}, 24, 6, 1.3f, 0.4f, 50, 27,
      T(3, {.9f, .5f, .3f}, {4, 10, 20}, .9f, 5, -5),
      T(3, {.8f, .3f, .3f}, {5, 10, 20}, .6f, 3.5f, -3.5f),
      T(3, {.7f, .4f, .3f}, {2, 8, 20}, .5f, 5, -5),
      T(3, {.2f, .2f, .3f}, {5, 10, 20}, .2f, 3.5f, -3.5f),
      T(10, {0, -.2f, -.3f, -.6f, -.8f, -.8f, -.8f, -.5f, -.5f, 0}, {0, 9, 8, 8, 8, 6, 6, 6, 6, 0}, .44f, 9, -300, -8.5f,
        1),
      T(7, {-.6f, -.5f, -.4f, -.3f, -.2f, -.1f, 0}, {6, 8, 9, 10, 8, 8, 0}, .4f, 8, -300, 0, 1),
      T(7, {-1, -1.1f, -1.1f, -1, -.8f, -.3f, 0}, {5, 8, 13, 10, 10, 10, 0}, .4f, 8, -300, 0, 0),
      T(1, {0}, {0}, .4f, 9.2f, 8, 9.2f, 1),
      kDiveH,
      T(1, {0}, {0}, .4f, 6, 6, 6, 1),
  };
  return t;
}

const stAnimEntry* PlayerAnimationTable() {
  // One 40 x 64 frame per action state, twelve to a row; the pivot puts the position 20 in and 31 down.
  static const std::array<stAnimEntry, kPlayerAnimationCount> table = [] {
    std::array<stAnimEntry, kPlayerAnimationCount> t{};
    for (int32_t e = 0; e < kPlayerAnimationCount; ++e) {
      stAnimEntry& a = t[e];
      a.number = static_cast<int16_t>(e);
      a.frameCount = 1;
      // Entry 13 is column 1 of row 1, so its cell starts at (40, 64); the last entry, 59, starts
      // at (440, 256).
      a.sourceX = static_cast<float>((e % 12) * 40);
      a.sourceY = static_cast<float>((e / 12) * 64);
      a.duration = 8.0f;
      a.pivotX = 20.0f;
      a.pivotY = 31.0f;
      a.cellWidth = 40.0f;
      a.cellHeight = 64.0f;
      a.depth = 32767;
      a.loop = 1;
    }
    return t;
  }();
  // The pointer carries no length: callers must keep their index below kPlayerAnimationCount.
  return table.data();
}
