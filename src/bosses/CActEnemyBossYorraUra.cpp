#include "src/bosses/CActEnemyBossYorraUra.h"

const CActEnemyBossYorra::stYorraKind CActEnemyBossYorraUra::kKind = {
    110,                                                  // minion
    {{5, 7, 9, 11}, {10, 12, 14, 16}, {10, 13, 16, 19}},  // hit points by fight and players
    {920.0f, 400, 390},                                   // first fight
    {60, 150, 250, 8, 370, 430},                          // second fight
    {640.0f, true, 450, 700},                             // third fight
};
