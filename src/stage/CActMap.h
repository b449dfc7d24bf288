#pragma once
// A map-chip actor (kind 0): one tile of the map grid, a side wall (id 1000) or the kill zone (id 1001).
// Depending on its chip number a tile is decoration, solid ground or a one-way platform. Active tiles
// register a solid box every frame with the hit callback of their class; those callbacks push bodies out
// of the terrain and report landings, head bumps and side pushes as events. Map objects that behave as
// terrain (blocks, lifts, the camera's strips) call the same callbacks from their own.
//
// Tiles within 1500 units of the camera's look-at point on both axes become active; active tiles more than
// 1700 away on either axis go inactive (the gap keeps a tile from toggling at the edge).
#include <cstdint>
#include <memory>
#include <string>

#include "src/stage/CActBase.h"
#include "src/stage/CSpriteAct.h"

class CCollision;

class CActMap : public CActBase {
 public:
  static constexpr int32_t kSideWallId = 1000;
  static constexpr int32_t kKillZoneId = 1001;
  // Tile classes.
  static constexpr int32_t kDecorationClass = 0;
  static constexpr int32_t kSolidClass = 1;
  static constexpr int32_t kPlatformClass = 2;
  static constexpr int32_t kSideWallClass = 5;
  static constexpr int32_t kKillZoneClass = 6;
  static constexpr float kTileSize = 40.0f;
  static constexpr float kActivateDistance = 1500.0f;
  static constexpr float kDeactivateDistance = 1700.0f;
  // Chip numbers below this are grid tiles with a cell in a chip sheet.
  static constexpr int32_t kGridChips = 400;
  // The sprite's depth offset; with the entries' depth the sum is the neutral depth, at which the 2D
  // perspective neither scales nor mirrors a quad.
  static constexpr int32_t kSpriteDepth = 360;
  static constexpr int32_t kEntryDepth = 32767 - kSpriteDepth;
  static constexpr int32_t kStageSheetSlot = 32;   // chips below 60: the stage's own sheet
  static constexpr int32_t kCommonSheetSlot = 31;  // chips 60..399: "img/dot/mapchip.png"

  CActMap() = default;

  // Activation, flags, the solid box of the class, the animation.
  void Update() override;
  // Active and on screen: the sprite at the tile position minus the camera's view position.
  void Draw() override;
  // Back to the home position, which also becomes the previous position.
  void ResetPosition() override;
  virtual bool IsActive() const { return active_ != 0; }
  virtual void SetActive(int32_t active) { active_ = active ? 1 : 0; }
  // The body box overlaps the camera's view strictly.
  bool IsOnScreen();

  void SetTileClass(int32_t tileClass) { tileClass_ = tileClass; }
  int32_t GetTileClass() const { return tileClass_; }
  CSpriteAct* GetSprite() const { return sprite_.get(); }

  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

  // The map-chip factory's creator: the tile of a chip number with its top-left corner at (x, y), or null
  // for the numbers that make nothing (below 0, 400..999, above 1001). 1000 and 1001 are made with
  // their corner as their position.
  static std::shared_ptr<CActBase> Create(int32_t chip, float x, float y);
  // Adds Create to CActMapFactory for chips 0..399, 1000 and 1001.
  static void RegisterEntries();
  // A map-chip actor of kind 0 at (x, y) (all three positions), with the id, tile class, body rectangle
  // and the sprite of its id.
  static std::shared_ptr<CActMap> Make(int32_t id, int32_t tileClass, float x, float y, float left, float up,
                                       float right, float down);
  // The plain tile the factory made before the terrain had its own: 40 x 40 from (x, y), flag 8, class 0.
  static std::shared_ptr<CActBase> MakePlainTile(int32_t chip, float x, float y);
  // The tile class of a chip number below 400: platform set 2, decoration set 0, otherwise 1.
  static int32_t ClassOfChip(int32_t chip);
  // The map-chip animation table: one 40 x 40 single-frame entry per chip number 0..399.
  static const stAnimEntry* AnimTable();

  // Terrain hit callbacks, called as (tested body record, terrain record).
  static void PushOutOfSolid(CCollision* tested, CCollision* terrain);
  static void LandOnPlatform(CCollision* tested, CCollision* terrain);
  static void PushOutOfWall(CCollision* tested, CCollision* terrain);
  static void TouchKillZone(CCollision* tested, CCollision* terrain);
  // The covered-sides query's callback, called as (neighbouring terrain record, query record).
  static void MarkCoveredSides(CCollision* neighbour, CCollision* query);
  // The callback of a tile class, or null (decoration, unknown classes).
  static void (*CallbackOfClass(int32_t tileClass))(CCollision*, CCollision*);

 private:
  int32_t active_ = 0;
  int32_t tileClass_ = 0;
  std::shared_ptr<CSpriteAct> sprite_;
};
