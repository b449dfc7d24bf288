#pragma once
// Pirlo (enemy id 122), the flier: she flies straight up and the players must climb after her and stomp her,
// once in each of three fights. Far behind, she hovers at a crawl.
#include <cstdint>

#include "src/bosses/CActEnemyBossRacer.h"
#include "src/stage/CSpriteAct.h"

class CActEnemyBossPirlo : public CActEnemyBossRacer {
 public:
  static constexpr int32_t kSheet = 36;  // "img/dot/chara/pirlo.png"
  static const stAnimEntry kAnims[kAnimations];

  CActEnemyBossPirlo();
  // Pirlo's numbers, for the alternate version to start from.
  static stRacerParams Params();

 protected:
  explicit CActEnemyBossPirlo(const stRacerParams& params) : CActEnemyBossRacer(params) {}
};
