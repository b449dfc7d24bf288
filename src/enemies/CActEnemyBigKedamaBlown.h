#pragma once
// The big blown fuzzball (enemy id 61): the big walker that also turns back at ledges, feeling 20 units ahead.
#include "src/enemies/CActEnemyBigKedama.h"

class CActEnemyBigKedamaBlown : public CActEnemyBigKedama {
 public:
  CActEnemyBigKedamaBlown();
};
