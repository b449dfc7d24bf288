#pragma once
// Vesk (enemy id 121), the runner: she races to the right along the stage and the players must catch up and
// stomp her, once in each of three fights. She waits facing left, the way the players come from.
#include <cstdint>

#include "src/bosses/CActEnemyBossRacer.h"
#include "src/stage/CSpriteAct.h"

class CActEnemyBossVesk : public CActEnemyBossRacer {
 public:
  static constexpr int32_t kSheet = 37;  // "img/dot/chara/vesk.png"
  static const stAnimEntry kAnims[kAnimations];

  CActEnemyBossVesk();
  // Vesk's numbers, for the alternate version to start from.
  static stRacerParams Params();

  // See-through while invincible.
  void Draw() override;

 protected:
  explicit CActEnemyBossVesk(const stRacerParams& params) : CActEnemyBossRacer(params) {}
};
