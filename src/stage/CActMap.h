#pragma once
// A map-chip actor (kind 0): one tile of the map grid, a side wall (id 1000) or the kill zone (id 1001).
// Map chips never receive events and never clear their flags: what they are is set once at creation.
#include <cstdint>
#include <memory>
#include <string>

#include "src/stage/CActBase.h"

class CActMap : public CActBase {
 public:
  static constexpr int32_t kSideWallId = 1000;
  static constexpr int32_t kKillZoneId = 1001;
  static constexpr int32_t kSideWallClass = 5;
  static constexpr int32_t kKillZoneClass = 6;
  static constexpr float kTileSize = 40.0f;

  CActMap() = default;

  void Update() override {}

  // How the terrain treats the tile (5 the side walls, 6 the kill zone).
  void SetTileClass(int32_t tileClass) { tileClass_ = tileClass; }
  int32_t GetTileClass() const { return tileClass_; }
  void SetBodyRect(float left, float up, float right, float down);

  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

  // A map-chip actor of kind 0 at (x, y) (all three positions), with the id, tile class and body rectangle.
  static std::shared_ptr<CActMap> Make(int32_t id, int32_t tileClass, float x, float y, float left, float up,
                                       float right, float down);
  // The plain tile the map-chip factory makes until the terrain has its own: 40 x 40 from (x, y), solid
  // (flag 8), tile class 0.
  static std::shared_ptr<CActBase> MakePlainTile(int32_t chip, float x, float y);

 private:
  int32_t tileClass_ = 0;
};
