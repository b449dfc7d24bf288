#include "src/enemies/CActEnemyPendurum.h"

const CActEnemyPendulumBase::stPendulumKind CActEnemyPendurum::kKind = {
    false,                                           // big
    120,                                             // the boss hears of its end
    {{0, 0, {5, 7, 9, 11}}, {1, 2, {5, 7, 9, 12}}},  // hit points by mode and players
    2,                                               // rows in use
    true,                                            // mode 2 tells the boss with a float
    0.0f,                                            // landing line
    0,                                               // glow turn per frame
    150,                                             // glow alpha
    {},  // bump shots: count, pattern, kind, speed, lifetime, acceleration, int value
};
