#pragma once
// The black fuzzball (enemy id 5): cannot be stomped, shot or grabbed, and hurts whoever touches it. Mode 1
// falls from the speed, gaining 0.1 a frame. It dies only in the kill zone or struck by a sliding shell.
#include "src/enemies/CActEnemyKedama.h"

class CActEnemyKedamaBlack : public CActEnemyKedama {
 public:
  CActEnemyKedamaBlack();
};
