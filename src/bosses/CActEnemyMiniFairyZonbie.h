#pragma once
// The grey small fairy (enemy id 30): flies along its placed line whatever its mode, never shoots.
#include "src/bosses/CActEnemyMiniFairy.h"

class CActEnemyMiniFairyZonbie : public CActEnemyMiniFairy {
 public:
  CActEnemyMiniFairyZonbie() : CActEnemyMiniFairy(kZonbie) {}

  void Update() override;
};
