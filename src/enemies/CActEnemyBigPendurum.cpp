#include "src/enemies/CActEnemyBigPendurum.h"

const CActEnemyPendulumBase::stPendulumKind CActEnemyBigPendurum::kKind = {
    true,                             // big
    120,                              // the boss hears of its end
    {{0, 1, {10, 16, 22, 28}}, {}},   // hit points by mode and players
    1,                                // rows in use
    false,                            // mode 2 tells the boss with a float
    1440.0f,                          // landing line
    300,                              // glow turn per frame
    100,                              // glow alpha
    {2, 1, 4, 0.5f, 99999, 0.0f, 0},  // bump shots: count, pattern, kind, speed, lifetime, acceleration, int value
};
