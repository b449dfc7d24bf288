#pragma once
// The alternate fairy boss fought alone (enemy id 103): Mirv's script on its own table, faster, with five
// points in its first fight state, rings and random streams, more hit points later, and its aim marker drawn
// over its sprite. Each later fight state runs at least 60 frames and begins with the fade.
#include <cstdint>

#include "src/bosses/CActEnemyBossMirv.h"

class CActEnemyBossMirvUra : public CActEnemyBossMirv {
 public:
  static constexpr int32_t kId = 103;
  static const stKind kUraKind;

  CActEnemyBossMirvUra() : CActEnemyBossMirv(kUraKind) {}

  // The sprite, then the aim marker at the alpha, in every state.
  void Draw() override;
};
