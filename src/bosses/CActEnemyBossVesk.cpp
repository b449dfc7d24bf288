#include "src/bosses/CActEnemyBossVesk.h"

// Running right from x 0 and left from x 198 (6 frames of 33 x 53), the same first 4 as a spare pair, and the
// hurt pair (2 frames of 40 x 53) below.
const stAnimEntry CActEnemyBossVesk::kAnims[kAnimations] = {
    {0, 6, 0.0f, 0.0f, 7.0f, 16.0f, 26.0f, 33.0f, 53.0f, 33.0f, 53.0f, 32767, 1, 0, {0, 0}},
    {1, 6, 198.0f, 0.0f, 7.0f, 16.0f, 26.0f, 33.0f, 53.0f, 33.0f, 53.0f, 32767, 1, 0, {0, 0}},
    {2, 4, 0.0f, 0.0f, 7.0f, 16.0f, 26.0f, 33.0f, 53.0f, 33.0f, 53.0f, 32767, 1, 0, {0, 0}},
    {3, 4, 198.0f, 0.0f, 7.0f, 16.0f, 26.0f, 33.0f, 53.0f, 33.0f, 53.0f, 32767, 1, 0, {0, 0}},
    {4, 2, 0.0f, 106.0f, 8.0f, 20.0f, 26.0f, 40.0f, 53.0f, 40.0f, 53.0f, 32767, 1, 0, {0, 0}},
    {5, 2, 198.0f, 106.0f, 8.0f, 20.0f, 26.0f, 40.0f, 53.0f, 40.0f, 53.0f, 32767, 1, 0, {0, 0}},
};

namespace {

CActEnemyBossRacer::stRacerParams VeskParams() {
  CActEnemyBossRacer::stRacerParams p{};
  p.boss = CActEnemyBossRacer::MachineParams(4, 5, true);
  p.image = CActEnemyBossVesk::kSheet;
  p.anims = CActEnemyBossVesk::kAnims;
  p.upwards = false;
  p.armPasses = false;
  p.hurtLeavingLastFight = true;
  p.setsFarSpeed = false;
  p.nearDistance = 300.0f;
  p.farDistance = 800.0f;
  // start, minimum, stamina, cap factor and base, floor, middle slow-down, far limit and slow-down, extra,
  // far setting
  p.fights[0] = {4.0f, 1.0f, 170.0f, 0.04f, 2.0f, -30.0f, 0.1f, 0.2f, 0.1f, 0.0f, 0.0f};
  p.fights[1] = {4.0f, 1.0f, 250.0f, 0.03f, 2.0f, -40.0f, 0.1f, 0.2f, 0.1f, 0.0f, 0.0f};
  p.fights[2] = {5.0f, 0.5f, 600.0f, 0.01f, 2.0f, -80.0f, 0.1f, 0.2f, 0.1f, 0.0f, 0.0f};
  return p;
}

}  // namespace

CActEnemyBossVesk::CActEnemyBossVesk() : CActEnemyBossRacer(VeskParams()) {}

void CActEnemyBossVesk::Draw() { DrawFadingWhileInvincible(); }
