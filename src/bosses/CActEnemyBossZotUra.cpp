/*
 * Supplies the tables and the one attack that make a harder variant of the base boss. The
 * constructor passes the tables to CActEnemyBossZot, which plays the step lists itself; Storm is
 * the only behaviour added here, and it times its shots directly from the step's frame count.
 */
#include "src/bosses/CActEnemyBossZotUra.h"

#include <cstdint>

#include "engine/math/VeskMath.h"
#include "src/shell/SoundRequest.h"

namespace {

constexpr float kFloorLine = 1360.0f;

using ZotSteps::Aimed;
using ZotSteps::AndEvery;
using ZotSteps::Approach;
using ZotSteps::Dive;
using ZotSteps::Hop;
using ZotSteps::Pairs;
using ZotSteps::Rest;
using ZotSteps::Rise;
using ZotSteps::Side;
using ZotSteps::Slowing;
using ZotSteps::Spray;
using ZotSteps::Up;
using ZotSteps::Volley;
using ZotSteps::Watch;

// Angles count 0x10000 to a turn, so Cross(0) and Cross(0x8000) leave in opposite directions and
// 0xC000 lies a quarter turn from both. Losing 0.05 a frame, a speed of 8 is used up after 160
// frames, well inside the lifetime of 1200.
constexpr stZotShot Cross(int32_t angle) {
  return {stShot::Move(1).Kind(15).Speed(8.0f).Lifetime(1200).Accelerating(-0.05f).Int(320), angle};
}
// The last fight's sweeping swarms: still shots that speed up, at random angles.
constexpr stShot kSwarmShot = stShot::Move(1).Kind(7).Lifetime(2500).Accelerating(0.005f).Int(600);
constexpr stShot kRowSwarmShot = stShot::Move(1).Kind(6).Lifetime(1500).Accelerating(0.004f).Int(600);

// Zot's script with denser volleys, a step of crossing shots before the rise, and a steered dive.
constexpr stZotScript kScript = {
    {{Approach(4.0f, 60, false), Hop(2.0f, -9.0f, 25),
      Volley(20, 200, false, false,
             {Aimed(8.0f), Side(13, 4.0f, 3000), Side(13, 4.0f, -3000), Side(13, 2.0f, 7000), Side(13, 2.0f, -7000)}),
      // Slowing rings of random speeds 1..7.
      Spray(80, 450, 2, Slowing(50, 1.0f, 1200, 500), 6.0f), Pairs(240, 50, 460, true, {Cross(0), Cross(0x8000)}),
      Rise(true), Dive(9.0f, 60, eZotLanding::kDust), Rest(240)},
     {Approach(5.0f, 30, true), Hop(1.0f, -9.0f, 20),
      Volley(20, 250, true, true,
             {Aimed(6.0f), Side(13, 3.0f, 2000), Side(13, 3.0f, -2000), Side(13, 4.0f, 5000), Side(13, 4.0f, -5000),
              Side(8, 8.0f, 8000), Side(8, 8.0f, -8000)}),
      AndEvery(Spray(120, 440, 2, Slowing(50, 4.0f, 1200, 1200)), 5, Slowing(51, 2.0f, 1800, 500)),
      Pairs(240, 50, 460, false, {Cross(0), Cross(0x8000), Cross(0xC000)}), Rise(false),
      Dive(11.0f, 0, eZotLanding::kSplash), Watch(), ZotSteps::JumpShots({Up(0), Up(1500), Up(-1500)})}},
    {8, 9},
    {1320.0f, true, true, 18.0f, true},
};

constexpr int32_t kPoints[3][4] = {{9, 10, 11, 13}, {9, 10, 11, 14}, {10, 11, 13, 15}};

}  // namespace

CActEnemyBossZotUra::CActEnemyBossZotUra() : CActEnemyBossZot(Params(430.0f, kPoints), kFloorLine, kScript) {}

void CActEnemyBossZotUra::Storm() {
  ApplyGravity();
  const int32_t f = stepFrames_;
  // Fires on 29 frames, 5 to 145; f >= 1 shuts out frame 0, which 5 also divides. sweep runs from
  // 40 to 1160, so the five columns at x 80 to 880 step from y 440 to 1560 while the three rows
  // step along x: 8 shots a burst, 232 a pass.
  if (f >= 1 && f <= 145 && f % 5 == 0) {
    const float sweep = 8.0f * static_cast<float>(f);
    RequestSound(kSmallShotSound);
    for (int32_t k = 0; k < 5; ++k) {
      ShotFrom(80.0f + 200.0f * static_cast<float>(k), sweep + 400.0f, kSwarmShot, VeskMath::RandInt(0, 0x10000));
    }
    RequestSound(kSmallShotSound);
    for (const float y : {1040.0f, 1200.0f, 1520.0f}) {
      ShotFrom(sweep, y, kRowSwarmShot, VeskMath::RandInt(0, 0x10000));
    }
  }
  // The lifetimes of 2500 and 1500 are longer than this 810-frame cycle, so swarms from successive
  // passes can overlap.
  if (f >= 810) GoToStep(0);
}
