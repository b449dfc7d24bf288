#include "src/enemies/CActEnemyBigPendurumUra.h"

const CActEnemyPendulumBase::stPendulumKind CActEnemyBigPendurumUra::kKind = {
    true,                               // big
    100,                                // the alternate boss hears of its end
    {{0, 1, {10, 16, 22, 28}}, {}},     // hit points by mode and players
    1,                                  // rows in use
    false,                              // mode 2 tells the boss with a float
    1300.0f,                            // landing line
    300,                                // glow turn per frame
    100,                                // glow alpha
    {3, 3, 4, 0.7f, 9999, 0.01f, 500},  // bump shots: count, pattern, kind, speed, lifetime, acceleration, int value
};
