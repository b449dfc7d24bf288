#include "src/bosses/CActEnemyBossVeskUra.h"

namespace {

CActEnemyBossRacer::stRacerParams VeskUraParams() {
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
  p.fights[0] = {5.0f, 0.8f, 230.0f, 0.05f, 3.0f, -30.0f, 0.1f, 0.1f, 0.07f, 0.03f, 0.0f};
  p.fights[1] = {6.0f, 0.8f, 350.0f, 0.03f, 2.0f, -40.0f, 0.1f, 0.2f, 0.1f, 0.03f, 0.0f};
  p.fights[2] = {6.0f, 0.8f, 700.0f, 0.01f, 2.0f, -80.0f, 0.1f, 0.2f, 0.1f, 0.03f, 0.0f};
  return p;
}

}  // namespace

CActEnemyBossVeskUra::CActEnemyBossVeskUra() : CActEnemyBossVesk(VeskUraParams()) {}

void CActEnemyBossVeskUra::Draw() {
  CActEnemyBossVesk::Draw();
  DrawAimMarkerInFight();
}
