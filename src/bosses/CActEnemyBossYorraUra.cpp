#include "src/bosses/CActEnemyBossYorraUra.h"

namespace {

using namespace YorraSteps;
using Yorra = CActEnemyBossYorra;

}  // namespace

// Yorra's steps with shorter rests, a denser shower, and in the last fight a spiral and a wisp from further right.
const stYorraScript CActEnemyBossYorraUra::kScript = {
    110,                                                  // minion
    {{5, 7, 9, 11}, {10, 12, 14, 16}, {10, 13, 16, 19}},  // hit points by fight and players
    {Fight(Sink(60, 1, true), FadeOut(80, 2), Surface(10, 30, 300, 3, {100.0f, 500.0f, 920.0f}, 3),
           Fire({50, kFirstRing, 5, 13107}, {150, kSecondRing, 8, 8191}, 400, 1), Rest(390, 0)),
     Fight(Order(60, Yorra::kMinionHover, 1), Sink(30, 2),
           Surface(100, 130, 400, 4, {100.0f, 400.0f, 700.0f, 1000.0f}, 3),
           Fire({50, kWideRing, 13, 5041}, kNoRing, 370, 1, 150, 250, 8), Rest(430, 0)),
     LastFight(Order(120, Yorra::kMinionSwoop, 1), Sink(60, 2), Hide(640.0f, 10), ComeOut(640.0f, 11), Spiral(450, 12),
               Summon(700, 11))},
};
