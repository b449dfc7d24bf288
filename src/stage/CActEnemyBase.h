#pragma once
// The base of enemies and bosses (kind 2). Placement values and actor messages (bosses drive their
// companions and minions by them) reach an enemy through its two receivers; enemies read the stored values
// in their update.
#include "src/stage/CActPlaced.h"

class CActEnemyBase : public CActPlaced {
 public:
  CActEnemyBase();

  // The resting enemy does nothing; subclasses move and draw.
  void Update() override {}
};
