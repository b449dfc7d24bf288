#pragma once
// The big black fuzzball (enemy id 64): cannot be stomped, shot or grabbed, and hurts whoever touches it; it
// always walks (no mode) and faces the way it moves.
#include "src/enemies/CActEnemyBigKedama.h"

class CActEnemyBigKedamaBlack : public CActEnemyBigKedama {
 public:
  CActEnemyBigKedamaBlack();
};
