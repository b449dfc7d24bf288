#pragma once
// The big blue fuzzball (enemy id 63): the jumper at double size; standing still it watches to its right.
#include "src/enemies/CActEnemyBigKedama.h"

class CActEnemyBigKedamaBlue : public CActEnemyBigKedama {
 public:
  CActEnemyBigKedamaBlue();
};
