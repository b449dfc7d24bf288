/*
 * Supplies the floating boss with a second script and nothing else; the parent class runs it with
 * the same movement, shooting and drawing code.
 */
#include "src/bosses/CActEnemyBossVelmitUra.h"

namespace {

using VelmitSteps::Drift;
using VelmitSteps::kNoCall;
using VelmitSteps::kNoSpray;
using VelmitSteps::Rise;
using VelmitSteps::Still;

// The fan aims in its first two frames only, so the 340 added per shot builds up: at a shot every
// two frames a full turn takes about 193 shots, or 386 frames of the step's 500. The last spray's
// 6000 spreads shots up to about 33 degrees to either side of the aim.
constexpr stVelmitScript kScript = {
    700.0f,
    300.0f,
    840.0f,
    {
        {3,
         {Drift(1.2f, 0.8f, 700, 2.5f, 700, 1), Rise(200, 2),
          Still(eVelmitFace::kEveryFrame, {0, false, 0, 6, 200, 120.0f, 12000, 0}, kNoCall, 440, 0)}},
        {4,
         {Drift(1.5f, 0.9f, 900, 2.3f, 700, 1),
          Still(eVelmitFace::kNever, kNoSpray, {180, 2, false, {{-40.0f, 20.0f}, {40.0f, 20.0f}}}, 300, 2),
          Rise(200, 3),
          // A turning fan: straight shots along the nearest angle, turned further before each.
          Still(eVelmitFace::kFirstTwoFrames, {0, false, 340, 1, 120, 80.0f, 3000, 0}, kNoCall, 500, 0)}},
        {2,
         {Drift(2.0f, 1.0f, 800, 2.4f, 500, 1, {300, 1, true, {{-40.0f, -20.0f}}}),
          Still(eVelmitFace::kNever, {60, true, 0, 6, 200, 120.0f, 12000, 6000}, kNoCall, 700, 0)}},
    },
};

}  // namespace

CActEnemyBossVelmitUra::CActEnemyBossVelmitUra() : CActEnemyBossVelmit(kScript) {}
