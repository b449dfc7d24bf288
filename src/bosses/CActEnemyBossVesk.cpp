/*
 * Sets up a racing boss purely through parameters: the sprite table, the distances and the tuning
 * of three fights go into one structure that the racer base receives at construction. The base
 * does the running, and the one override here picks how the boss is drawn.
 */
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

CActEnemyBossRacer::stRacerParams CActEnemyBossVesk::Params() {
  stRacerParams p{};
  p.boss = CActEnemyBossRacer::MachineParams(4, 5, true);
  p.image = kSheet;
  p.anims = kAnims;
  p.upwards = false;
  p.armPasses = false;
  p.hurtLeavingLastFight = true;
  p.setsFarSpeed = false;
  p.nearDistance = 300.0f;
  p.farDistance = 800.0f;
  // Holds what the three fights share. It is constant, so each chain below builds its own fight
  // from it and a change here reaches all three.
  constexpr stRunFight kEvery = stRunFight{}.MiddleSlowDown(0.1f).Far(0.2f, 0.1f);
  p.fights[0] = kEvery.Start(4.0f).Minimum(1.0f).Stamina(170.0f, -30.0f).Cap(0.04f, 2.0f);
  p.fights[1] = kEvery.Start(4.0f).Minimum(1.0f).Stamina(250.0f, -40.0f).Cap(0.03f, 2.0f);
  p.fights[2] = kEvery.Start(5.0f).Minimum(0.5f).Stamina(600.0f, -80.0f).Cap(0.01f, 2.0f);
  return p;
}

// Params runs before the base exists, so it must not use any state of the object.
CActEnemyBossVesk::CActEnemyBossVesk() : CActEnemyBossRacer(Params()) {}

void CActEnemyBossVesk::Draw() { DrawFadingWhileInvincible(); }
