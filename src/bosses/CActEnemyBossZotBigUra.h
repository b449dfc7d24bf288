#pragma once
// The alternate big form (enemy id 109): the same body, parts and machine, with harder attack scripts (long
// streams and rings from part C, denser thunder, four fairies, a rain of shots with the strike), and every
// third hit point it loses at the weak point throws the player away from part C.
#include "src/bosses/CActEnemyBossZotBig.h"

class CActEnemyBossZotBigUra : public CActEnemyBossZotBig {
 public:
  CActEnemyBossZotBigUra() = default;

  // The attack scripts of fights 9, 11 and 13.
  void UpdateAttack() override;

 private:
  static const stStep kFight1[];
  static const stStep kFight2[];
  static const stStep kFight3[];
  static const stScript kScript;
};
