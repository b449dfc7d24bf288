#pragma once
// Makes enemies and bosses (kind 2) from placement ids 1..139 and the ids that only code spawns (400..417).
// The enemy families add one entry per id next to their classes (StageEnemies::RegisterEntries,
// StageBosses::RegisterEntries); an id without an entry makes nothing (logged once per id, not at every map load).
#include <cstdint>
#include <memory>

#include "src/shell/CCreatorTable.h"
#include "src/stage/CActEnemyBase.h"
#include "src/stage/CActFactory.h"

class CActEnemyFactory {
 public:
  // An entry only constructs its class; the factory does the rest (CActFactory::SetUpPlaced).
  using Table = CCreatorTable<int32_t, CActEnemyBase>;

  struct stOffset {
    float x, y;
  };
  // Where an enemy of the id stands from its tile's corner: (20, 20), except the enemies whose sprite is
  // anchored at their feet or that span more than one tile.
  static stOffset OffsetOf(int32_t id);

  static Table& Entries();

  // Whether an id names an enemy class: whether the registration gave it an entry (the ids are known there
  // alone). The alternate bosses and companions are the normal ones' ids minus 20.
  static bool IsEnemyId(int32_t id);

  // The enemy of the placement with kind, id, positions and placement values set and Setup run, or null.
  // Not attached: the caller attaches it.
  static std::shared_ptr<CActEnemyBase> CreateEnemy(const stPlacement& placement);
  // For enemies made during play: null for an id below 1, else CreateEnemy, then attached to the actor
  // manager (when there is one), which owns it from then on. Callers that want the enemy at their own
  // position pass it minus 20 (minus 25 for bosses' spawns).
  static std::shared_ptr<CActEnemyBase> SpawnEnemy(const stPlacement& placement);
};
