#include "src/bosses/CActEnemyBossPirlo.h"

// Flying right from x 0 and left from x 198 (6 frames of 33 x 53), the first 4 as a spare pair (its left one
// from x 200), and the hurt pair (2 frames of 40 x 53, left from x 200) below, held higher up.
const stAnimEntry CActEnemyBossPirlo::kAnims[kAnimations] = {
    {0, 6, 0.0f, 0.0f, 7.0f, 16.0f, 26.0f, 33.0f, 53.0f, 33.0f, 53.0f, 32767, 1, 0, {0, 0}},
    {1, 6, 198.0f, 0.0f, 7.0f, 16.0f, 26.0f, 33.0f, 53.0f, 33.0f, 53.0f, 32767, 1, 0, {0, 0}},
    {2, 4, 0.0f, 0.0f, 7.0f, 16.0f, 26.0f, 33.0f, 53.0f, 33.0f, 53.0f, 32767, 1, 0, {0, 0}},
    {3, 4, 200.0f, 0.0f, 7.0f, 16.0f, 26.0f, 33.0f, 53.0f, 33.0f, 53.0f, 32767, 1, 0, {0, 0}},
    {4, 2, 0.0f, 106.0f, 8.0f, 20.0f, 33.0f, 40.0f, 53.0f, 40.0f, 53.0f, 32767, 1, 0, {0, 0}},
    {5, 2, 200.0f, 106.0f, 8.0f, 20.0f, 33.0f, 40.0f, 53.0f, 40.0f, 53.0f, 32767, 1, 0, {0, 0}},
};

namespace {

CActEnemyBossRacer::stRacerParams PirloParams() {
  CActEnemyBossRacer::stRacerParams p{};
  p.boss = CActEnemyBossRacer::MachineParams(6, 7, false);
  p.image = CActEnemyBossPirlo::kSheet;
  p.anims = CActEnemyBossPirlo::kAnims;
  p.upwards = true;
  p.armPasses = true;
  p.hurtLeavingLastFight = false;
  p.setsFarSpeed = true;
  p.nearDistance = 200.0f;
  p.farDistance = 400.0f;
  // start, minimum, stamina, cap factor and base, floor, middle slow-down, far limit and slow-down, extra,
  // far setting
  p.fights[0] = {4.0f, 0.7f, 130.0f, 0.04f, 2.0f, -10.0f, 0.1f, 0.1f, 0.1f, 0.0f, 0.05f};
  p.fights[1] = {4.0f, 0.7f, 180.0f, 0.03f, 2.0f, -10.0f, 0.1f, 0.1f, 0.1f, 0.0f, 0.05f};
  p.fights[2] = {5.0f, 0.7f, 420.0f, 0.01f, 2.0f, -10.0f, 0.1f, 0.1f, 0.1f, 0.0f, 0.05f};
  return p;
}

}  // namespace

CActEnemyBossPirlo::CActEnemyBossPirlo() : CActEnemyBossRacer(PirloParams()) {}
