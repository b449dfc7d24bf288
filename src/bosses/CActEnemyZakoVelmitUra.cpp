#include "src/bosses/CActEnemyZakoVelmitUra.h"

const CActEnemyZakoVelmit::stVelmitKind CActEnemyZakoVelmitUra::kKind = {
    107,               // the boss told
    300,  3.0f,        // roaming bob
    98,                // a hover knocks it out too
    300,  2.0f, 98,    // dash
    500,  true,        // up after a dash, straight into the hover
    true, 0.7f, 5.0f,  // swoop
    1600, true,        // up after a swoop, quietly
};

void CActEnemyZakoVelmitUra::ResetPosition() {
  CActEnemyBase::ResetPosition();
  SetHitPoints(kHitPoints);
  SetAnimation(speed_ > 0.0f ? 0 : 1);
}
