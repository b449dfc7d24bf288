#pragma once
// Makes the map-chip actor (kind 0) of one grid tile. Until the terrain registers its own creator, every
// chip becomes a plain solid 40 x 40 tile (CActMap::MakePlainTile). A chip the creator does not make leaves
// no actor (logged once per chip id).
#include <cstdint>
#include <functional>
#include <memory>

class CActBase;

class CActMapFactory {
 public:
  // (chip id, x, y of the tile's top-left corner) -> the tile actor, or null.
  using Creator = std::function<std::shared_ptr<CActBase>(int32_t chip, float x, float y)>;

  // An empty creator restores the plain tiles.
  static void SetCreator(Creator creator);
  static std::shared_ptr<CActBase> Create(int32_t chip, float x, float y);
};
