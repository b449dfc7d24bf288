/*
 * Holds the step tables of the alternate group boss: two fights, each a list of four steps that
 * join a flight, a pose rule, a length and a volley. First and Second add the values that the
 * steps of one fight share, so a step spells out just its own bounds and poses. The class's
 * constructor hands the finished kUraKind to the base, whose script it feeds.
 */
#include "src/bosses/CActEnemyBossTrifelkinUra.h"

namespace {

using FairyFlight::Above;
using FairyFlight::Below;
using FairyFlight::kPoseByX;
using FairyFlight::kPoseThen;
using Step = CActEnemyBossTrifelkin::stStep;
using Fight = CActEnemyBossTrifelkin::stFight;

constexpr FairyFlight::stPose ByX(int32_t a, int32_t b) { return {kPoseByX, {a, b}}; }
constexpr FairyFlight::stPose Then(int32_t a, int32_t b) { return {kPoseThen, {a, b}}; }

// The first fight state's volleys of three every 40 frames, the second's random pairs every 30.
constexpr Step First(const Step& point, int32_t instead) { return point.Lasting(800, instead).Fires(40, 33, 32, 32); }
// `point` is const, so the result is a new step and the point passed in keeps its own values.
constexpr Step Second(const Step& point, int32_t instead) { return point.Lasting(700, instead).Fires(30, 32, 32, 32); }

// Down the middle at 2 a frame to the heights of the second fight state's first three points.
constexpr Step Middle(float y) { return Step{}.Flies(Below(770, 2), Above(760, -2), Above(y, -2), Below(y + 10, 2)); }

}  // namespace

// The tables of companions 112 and 113 report to 111, so a changed id has to change on both sides.
// Each window has to fit inside its steps: 500 to 700 within 800 frames in the first fight, 400 to
// 600 within 700 in the second.
const CActEnemyBossTrifelkin::stKind CActEnemyBossTrifelkinUra::kUraKind = {
    kId,
    112,
    113,
    GroupParams(0),
    {Fight{}
         .BeatenAt(896, 5)
         .Steps(
             First(Step{}.Flies(Below(450, 2), Above(440, -2), Above(400, -2), Below(410, 2)).Poses(ByX(3, 2)), 2),
             First(Step{}.Flies(Above(1200, -1), Below(1200, 2), Above(680, -2), Below(690, 2)).Poses(ByX(3, 2)), 1),
             First(Step{}.Flies(Below(200, 1), Above(200, -1), Above(840, -1), Below(850, 1)).Poses(Then(0, 1)), 4),
             First(Step{}.Flies(Below(1200, 1), Above(1200, -1), Above(1000, -1), Below(1010, 1)).Poses(Then(0, 1)), 2))
         .Window(500, 700)
         .Spread(1000)
         .Bullets(2.0f, 200),
     Fight{}
         .BeatenAt(895, 3)
         .Steps(Second(Middle(360).Poses(Then(2, 3)), 2), Second(Middle(840).Poses(Then(2, 3)), 1),
                Second(Middle(1200).Poses(Then(2, 3)), 4),
                Second(Step{}.Flies(Below(210, 2), Above(200, -2), Above(640, -2), Below(650, 2)).Poses(Then(2, 3)), 2))
         .Window(400, 600)
         .RandomPair()
         .Spread(0)
         .Bullets(2.0f, 200)},
    100,
};
