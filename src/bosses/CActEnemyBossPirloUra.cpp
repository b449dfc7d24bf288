#include "src/bosses/CActEnemyBossPirloUra.h"

namespace {

CActEnemyBossRacer::stRacerParams PirloUraParams() {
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
  p.fights[0] = {4.0f, 0.3f, 90.0f, 0.04f, 1.3f, -10.0f, 0.04f, 0.2f, 0.03f, 0.02f, 0.15f};
  p.fights[1] = {6.0f, 0.3f, 150.0f, 0.03f, 1.1f, -10.0f, 0.04f, 0.2f, 0.1f, 0.02f, 0.1f};
  p.fights[2] = {7.0f, 0.3f, 430.0f, 0.01f, 1.0f, -30.0f, 0.03f, 0.2f, 0.03f, 0.01f, 0.2f};
  return p;
}

}  // namespace

CActEnemyBossPirloUra::CActEnemyBossPirloUra() : CActEnemyBossPirlo(PirloUraParams()) {}

void CActEnemyBossPirloUra::Draw() {
  CActEnemyBoss::Draw();
  DrawAimMarkerInFight();
}
