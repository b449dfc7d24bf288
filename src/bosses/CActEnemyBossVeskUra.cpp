#include "src/bosses/CActEnemyBossVeskUra.h"

namespace {

// Vesk's script with faster starts, more stamina and a lower minimum, and an extra slow-down once her stamina
// is spent.
CActEnemyBossRacer::stRacerParams VeskUraParams() {
  using Fight = CActEnemyBossRacer::stRunFight;
  CActEnemyBossRacer::stRacerParams p = CActEnemyBossVesk::Params();
  constexpr Fight kEvery = Fight{}.Minimum(0.8f).MiddleSlowDown(0.1f).ExtraSlowDown(0.03f);
  p.fights[0] = kEvery.Start(5.0f).Stamina(230.0f, -30.0f).Cap(0.05f, 3.0f).Far(0.1f, 0.07f);
  p.fights[1] = kEvery.Start(6.0f).Stamina(350.0f, -40.0f).Cap(0.03f, 2.0f).Far(0.2f, 0.1f);
  p.fights[2] = kEvery.Start(6.0f).Stamina(700.0f, -80.0f).Cap(0.01f, 2.0f).Far(0.2f, 0.1f);
  return p;
}

}  // namespace

CActEnemyBossVeskUra::CActEnemyBossVeskUra() : CActEnemyBossVesk(VeskUraParams()) {}

void CActEnemyBossVeskUra::Draw() {
  CActEnemyBossVesk::Draw();
  DrawAimMarkerInFight();
}
