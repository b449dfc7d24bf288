/*
 * Replaces only the box and the release of CActObjFaker; the fade and its timing stay in the base
 * class.
 */
#include "src/objects/CActObjFaker_Random.h"

#include "engine/math/VeskMath.h"
#include "src/objects/SpawnerRelease.h"
#include "src/stage/CActMap.h"

void CActObjFaker_Random::RegisterBox() { AddSolidBox(&CActMap::PushOutOfSolid); }

void CActObjFaker_Random::Release() {
  const float x = position_.x - 20.0f, y = position_.y - 20.0f;
  // Each r has one outcome, 16 giving chip 101 and 22 chip 107, so kChoices must match the ranges
  // below.
  const int32_t r = VeskMath::RandInt(1, kChoices);
  if (r <= 5) {
    SpawnerRelease::SpawnEnemy(r, x, y, *this);
  } else if (r <= 10) {
    SpawnerRelease::SpawnEnemy(r + 14, x, y, *this);  // enemies 20..24
  } else if (r <= 15) {
    SpawnerRelease::SpawnObject(r + 236, x, y, *this);  // coins 247..251
  } else {
    SpawnerRelease::SpawnChip(r + 85, x, y);  // chips 101..107
  }
}
