/*
 * Builds the alternate's numbers on top of Pirlo's and adds an aim marker to the drawing. The
 * sheet, poses and distances stay as Pirlo has them; only the three fights are replaced.
 */
#include "src/bosses/CActEnemyBossPirloUra.h"

namespace {

// Pirlo's script with lower minimum and caps, an extra slow-down once her stamina is spent, and far behind a
// limit of 0.2.
CActEnemyBossRacer::stRacerParams PirloUraParams() {
  using Fight = CActEnemyBossRacer::stRunFight;
  CActEnemyBossRacer::stRacerParams p = CActEnemyBossPirlo::Params();
  // This starts from an empty fight, not from Pirlo's, so every setting a fight needs must be
  // given again below.
  constexpr Fight kEvery = Fight{}.Minimum(0.3f);
  p.fights[0] = kEvery.Start(4.0f)
                    .Stamina(90.0f, -10.0f)
                    .Cap(0.04f, 1.3f)
                    .ExtraSlowDown(0.02f)
                    .MiddleSlowDown(0.04f)
                    .Far(0.2f, 0.03f)
                    .FarSetting(0.15f);
  // From fight to fight the start rises 4, 6, 7 while the cap falls 1.3, 1.1, 1.0; Pirlo's cap
  // stays at 2.0.
  p.fights[1] = kEvery.Start(6.0f)
                    .Stamina(150.0f, -10.0f)
                    .Cap(0.03f, 1.1f)
                    .ExtraSlowDown(0.02f)
                    .MiddleSlowDown(0.04f)
                    .Far(0.2f, 0.1f)
                    .FarSetting(0.1f);
  p.fights[2] = kEvery.Start(7.0f)
                    .Stamina(430.0f, -30.0f)
                    .Cap(0.01f, 1.0f)
                    .ExtraSlowDown(0.01f)
                    .MiddleSlowDown(0.03f)
                    .Far(0.2f, 0.03f)
                    .FarSetting(0.2f);
  return p;
}

}  // namespace

CActEnemyBossPirloUra::CActEnemyBossPirloUra() : CActEnemyBossPirlo(PirloUraParams()) {}

void CActEnemyBossPirloUra::Draw() {
  CActEnemyBoss::Draw();
  DrawAimMarkerInFight();
}
