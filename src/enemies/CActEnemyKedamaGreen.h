#pragma once
// The green fuzzball (enemy id 3): a shell. A stomp flips it over with a burst of six sparks, a touch kicks the
// flipped shell into a spinning slide away from the player that strikes what it meets; a stomp on the slide
// flips it again. Shots and other shells kill it; stomps do not.
#include "src/enemies/CActEnemyKedama.h"

class CActEnemyKedamaGreen : public CActEnemyKedama {
 public:
  CActEnemyKedamaGreen();
};
