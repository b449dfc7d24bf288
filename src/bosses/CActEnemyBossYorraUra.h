#pragma once
// The alternate Yorra (enemy id 107), beside the alternate minion (id 110): shorter rests in the first fight,
// a denser shower in the second, and in the third a spiral of single bullets with a wisp summoned between
// the spirals, from a point further right.
#include "src/bosses/CActEnemyBossYorra.h"

class CActEnemyBossYorraUra : public CActEnemyBossYorra {
 public:
  static const stYorraScript kScript;

  CActEnemyBossYorraUra() : CActEnemyBossYorra(kScript) {}
};
