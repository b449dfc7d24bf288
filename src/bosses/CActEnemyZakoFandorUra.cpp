#include "src/bosses/CActEnemyZakoFandorUra.h"

namespace {

using namespace FandorCues;

// Backs away facing the player and fires two long streams of aimed shots. The pose comes from the angle
// measured at the last turn, not from a new look.
constexpr stFandorCue kBackOff[] = {
    Every(1, 300, 299, Aim()),         Every(1, 300, 299, Pace(-2.0f, kRun)),
    Every(120, 400, 280, Stop()),      Every(160, 240, 10, Aimed({6, 26, 6.2f, 1800, -0.03f, 120, 0.0f})),
    Every(160, 240, 10, Face(kShoot)), Every(460, 580, 10, Aimed({6, 26, 6.2f, 1800, -0.01f, 220, 0.0f})),
    Every(460, 580, 10, Face(kShoot)), From(640, Burst()),
};
// Jumps and sprays slow aimed shots that speed up.
constexpr stFandorCue kJumpAndSpray[] = {
    At(1, Lift(-6.0f)),       Every(80, 216, 8, Scattered({6, 26, 0.2f, 1800, 0.03f, 160, 0.0f}, 8000)),
    Every(80, 216, 8, Aim()), Every(80, 216, 8, Face(kShoot)),
    From(400, Burst()),
};
// Away from the player, shots to the side, two jumps with curving rings, and back toward the player.
constexpr stFandorCue kVolleys[] = {
    At(20, Aim()),
    At(20, PaceTurned(-3.0f, kRun)),
    At(70, Stop()),
    At(70, Aim()),
    At(70, Flash()),
    At(150, Aim()),
    At(150, Face(kShoot)),
    At(150, Sideways({1, 14, 2.2f, 1800, 0.01f, 300, 0.0f})),
    At(200, Stop()),
    At(200, Aim()),
    At(200, Face(kStand)),
    Every(250, 300, 50, Flash()),
    Every(250, 300, 50, Aim()),
    Every(250, 300, 50, Sideways({1, 15, 2.2f, 1700, 0.01f, 100, 0.0f})),
    At(340, Lift(-5.0f)),
    At(390, Flash()),
    At(390, Ring({2, 6, 1.6f, 2000, 0.0f, 60, 240.0f}, 9, 3640)),
    // Toward the player, the picture facing back the way it came.
    At(440, Aim()),
    At(440, PaceTurned(3.0f, kRun)),
    At(490, Stop()),
    At(700, Lift(-5.5f)),
    At(760, Flash()),
    At(760, Ring({2, 6, 1.6f, 2000, 0.0f, -80, 240.0f}, 11, 2978)),
    At(850, Burst()),
};
// Leaps at the player with a ring, then a fan of eight, again every 680 frames.
constexpr stFandorCue kLeaps[] = {
    At(20, Aim()),
    At(20, Pace(2.0f, kStand)),
    At(20, Lift(-6.0f)),
    At(80, Ring({1, 37, 2.2f, kForever, 0.0f, 0, 0.0f}, 6, 10922)),
    At(320, Fan({3, 36, 3.2f, 2300, -0.04f, 170, 0.0f}, 11191, 8, 8191)),
    At(680, Restart()),
};
// Runs at the player, stops at the floor's ends, four shots to the side, again every 700 frames.
constexpr stFandorCue kRuns[] = {
    At(20, Aim()),
    At(20, Pace(4.0f, kStand)),
    From(0, StopAtTheEnds()),
    Every(130, 520, 130, Aim()),
    Every(130, 520, 130, Sideways({1, 7, 4.2f, 2000, 0.0f, 0, 200.0f})),
    At(700, Restart()),
};
// Walks after the player with a jump every 770 frames and a still shot every 350.
constexpr stFandorCue kFollow[] = {
    Every(0, kEver, 100, Aim()),
    Every(0, kEver, 100, Pace(1.4f, kStand)),
    Every(0, kEver, 770, Lift(-5.0f)),
    Every(0, kEver, 350, Aimed({6, 14, 0.0f, 900, 0.0f, 0, 0.0f})),
};

constexpr stFandorMinionMode kScripts[CActEnemyZakoFandor::kModes] = {
    {List(kBackOff), 0.05f}, {List(kJumpAndSpray), 0.05f}, {List(kVolleys), 0.05f},
    {List(kLeaps), 0.07f},   {List(kRuns), 0.05f},         {List(kFollow), 0.04f},
};

}  // namespace

CActEnemyZakoFandorUra::CActEnemyZakoFandorUra() : CActEnemyZakoFandor(kScripts) {}
