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

CActEnemyBossRacer::stRacerParams CActEnemyBossPirlo::Params() {
  stRacerParams p{};
  p.boss = CActEnemyBossRacer::MachineParams(6, 7, false);
  p.image = kSheet;
  p.anims = kAnims;
  p.upwards = true;
  p.armPasses = true;
  p.hurtLeavingLastFight = false;
  p.setsFarSpeed = true;
  p.nearDistance = 200.0f;
  p.farDistance = 400.0f;
  // Far behind, she slows to a crawl of 0.05.
  constexpr stRunFight kEvery = stRunFight{}.Minimum(0.7f).MiddleSlowDown(0.1f).Far(0.1f, 0.1f).FarSetting(0.05f);
  p.fights[0] = kEvery.Start(4.0f).Stamina(130.0f, -10.0f).Cap(0.04f, 2.0f);
  p.fights[1] = kEvery.Start(4.0f).Stamina(180.0f, -10.0f).Cap(0.03f, 2.0f);
  p.fights[2] = kEvery.Start(5.0f).Stamina(420.0f, -10.0f).Cap(0.01f, 2.0f);
  return p;
}

CActEnemyBossPirlo::CActEnemyBossPirlo() : CActEnemyBossRacer(Params()) {}
