#pragma once
// The big green fuzzball (enemy id 62): the shell at double size; flipped without a burst of sparks.
#include "src/enemies/CActEnemyBigKedama.h"

class CActEnemyBigKedamaGreen : public CActEnemyBigKedama {
 public:
  CActEnemyBigKedamaGreen();
};
