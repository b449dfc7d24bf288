#pragma once
// The blown fuzzball (enemy id 2): walks as the plain one and also turns back at ledges; in the air its feeler
// finds nothing, so it turns every frame and falls almost straight down.
#include "src/enemies/CActEnemyKedama.h"

class CActEnemyKedamaBlown : public CActEnemyKedama {
 public:
  CActEnemyKedamaBlown();
};
