#pragma once
// Makes the map-chip actor (kind 0) of one grid tile. The terrain adds its entries (CActMap::RegisterEntries);
// while the table is empty every chip becomes a plain solid 40 x 40 tile (CActMap::MakePlainTile). A chip
// without an entry leaves no actor (logged once per chip id).
#include <cstdint>
#include <memory>

#include "src/shell/CCreatorTable.h"

class CActBase;

class CActMapFactory {
 public:
  // (chip id, x, y of the tile's top-left corner) -> the tile actor, or null: one creator serves a range of
  // chips, so it is told the chip.
  using Table = CCreatorTable<int32_t, CActBase, int32_t, float, float>;

  static Table& Entries();
  static std::shared_ptr<CActBase> Create(int32_t chip, float x, float y);
};
