#include "src/enemies/CActEnemyPendurumUra.h"

const CActEnemyPendulumBase::stPendulumKind CActEnemyPendurumUra::kKind = {
    false,                                              // big
    100,                                                // the alternate boss hears of its end
    {{0, 0, {8, 10, 12, 14}}, {1, 2, {6, 8, 10, 12}}},  // hit points by mode and players
    2,                                                  // rows in use
    true,                                               // mode 2 tells the boss with a float
    0.0f,                                               // landing line
    300,                                                // glow turn per frame
    150,                                                // glow alpha
    {},  // bump shots: count, pattern, kind, speed, lifetime, acceleration, int value
};
