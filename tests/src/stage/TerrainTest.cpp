// Map chips: what the factory makes of each chip number, activation around the camera, and bodies
// falling, walking and jumping against ground, walls, ceilings, one-way floors, side walls and the kill zone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "src/stage/CActMap.h"
#include "src/stage/CActMapFactory.h"
#include "src/stage/CActPlayer.h"
#include "tests/src/stage/TerrainTestSupport.h"

namespace {

using terraintest::CBody;

// Drives map tiles through the frame order that play uses and checks the result of each stage. A
// tile is made from a chip number, its Update compares its centre with the camera's look-at, and a
// tile of a colliding class that is active puts a box in the collision manager's terrain list.
// Bodies are then added with their old and new positions, and Resolve moves them, raises their
// events and empties the lists. The fixture gives each test a new manager in coll_ and resets the
// camera, but within one test both carry over from case to case. Drawing takes a separate path,
// from the tile into the shared draw queue.
class TerrainTest : public terraintest::PlayFixture {
 protected:
  static std::shared_ptr<CActMap> Tile(int32_t chip, float x, float y) {
    return std::dynamic_pointer_cast<CActMap>(CActMap::Create(chip, x, y));
  }
};

TEST_F(TerrainTest, TheFactoryMakesEachChipNumberAsItsClassSays) {
  // Neighbouring numbers mark where the results change: 59 takes image 32 and 60 takes image 31.
  // Class 1 is solid, class 2 is a one-way floor and class 0 holds nothing.
  struct stCase {
    int32_t chip;
    int32_t tileClass;
    int32_t image;
    int32_t layer;
  } cases[] = {
      {1, 1, 32, 5},    {59, 1, 32, 5},   {60, 1, 31, 5},   {399, 1, 31, 5},  {131, 2, 31, 0}, {147, 2, 31, 5},
      {152, 2, 31, 0},  {185, 2, 31, 5},  {208, 2, 31, 5},  {299, 2, 31, 0},  {22, 0, 32, 5},  {27, 0, 32, 5},
      {151, 0, 31, 0},  {198, 0, 31, 0},  {339, 0, 31, 0},  {150, 1, 31, 5},  {209, 1, 31, 5}, {340, 1, 31, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("chip " + std::to_string(c.chip));
    auto tile = Tile(c.chip, 80.0f, 120.0f);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->GetKind(), kActorMap);
    EXPECT_EQ(tile->GetId(), c.chip);
    EXPECT_EQ(tile->GetTileClass(), c.tileClass);
    EXPECT_FALSE(tile->IsActive());
    // Create takes the top-left corner of a 40-unit tile and the actor sits at its centre: 80 + 20
    // = 100 and 120 + 20 = 140.
    EXPECT_EQ(tile->GetX(), 100.0f);
    EXPECT_EQ(tile->GetY(), 140.0f);
    EXPECT_EQ(tile->GetHomeX(), 100.0f);
    EXPECT_EQ(tile->GetOldY(), 140.0f);
    const float* body = tile->GetBodyRect();
    const float* sub = tile->GetSubRect();
    // Rectangles are relative to the actor's position, so this one covers x 80..120 and y 120..160
    // in the stage.
    EXPECT_EQ(std::vector<float>(body, body + 4), (std::vector<float>{-20, -20, 20, 20}));
    EXPECT_EQ(std::vector<float>(sub, sub + 4), (std::vector<float>{-30, -70, 30, 70}));
    const CSpriteAct* sprite = tile->GetSprite();
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->GetImage(), c.image);
    EXPECT_EQ(sprite->GetLayer(), c.layer);
    EXPECT_EQ(sprite->GetEntry(), c.chip);
    ASSERT_TRUE(sprite->CurrentEntry());
    // The sprite's depth and the entry's sum to the neutral depth: no perspective scaling or mirroring.
    EXPECT_EQ(CActMap::kSpriteDepth + sprite->CurrentEntry()->depth, 32767);
  }
  // 399 still makes a tile above, so 400 is the first number past that range; 1002 is the first
  // past the two special chips 1000 and 1001.
  for (int32_t none : {-1, 400, 999, 1002, 5000}) EXPECT_FALSE(CActMap::Create(none, 0, 0)) << none;

  auto wall = Tile(1000, -1040.0f, 0.0f);
  auto zone = Tile(1001, 0.0f, 400.0f);
  ASSERT_TRUE(wall && zone);
  EXPECT_EQ(wall->GetTileClass(), 5);
  EXPECT_EQ(zone->GetTileClass(), 6);
  EXPECT_EQ(wall->GetX(), -1040.0f) << "walls and the kill zone sit at their corner";
  EXPECT_EQ(zone->GetY(), 400.0f);
  // The wall reaches 1040 to each side of its x, so at x = -1040 its right edge lies exactly at 0.
  EXPECT_EQ(std::vector<float>(wall->GetBodyRect(), wall->GetBodyRect() + 4),
            (std::vector<float>{-1040, -65536, 1040, 65536}));
  // The top edge is the zone's own y and the box extends downwards from there, as y grows down the
  // screen.
  EXPECT_EQ(std::vector<float>(zone->GetBodyRect(), zone->GetBodyRect() + 4),
            (std::vector<float>{-65536, 0, 65536, 65536}));
  EXPECT_EQ(wall->GetSprite()->GetImage(), -1);

  // The cells of the sheet: the stage sheet from its top-left cell, the common one by number.
  struct stCell {
    // Both sheets have 20 cells of 40 units in a row. The stage sheet counts from chip 1: chip 22
    // is cell 21, row 1, column 1, so (40, 40). The common sheet uses the number itself: 131 = 6 *
    // 20 + 11 gives (440, 240). Entry 0 follows neither rule.
    int32_t chip;
    float x, y;
  } cells[] = {{1, 0, 0}, {2, 40, 0}, {22, 40, 40}, {0, 280, 160}, {60, 0, 120}, {131, 440, 240}};
  for (const auto& c : cells) {
    EXPECT_EQ(CActMap::AnimTable()[c.chip].sourceX, c.x) << c.chip;
    EXPECT_EQ(CActMap::AnimTable()[c.chip].sourceY, c.y) << c.chip;
  }

  CActMap::RegisterEntries();
  auto made = CActMapFactory::Create(131, 0.0f, 0.0f);
  ASSERT_TRUE(made);
  EXPECT_EQ(dynamic_cast<CActMap*>(made.get())->GetTileClass(), 2);
  EXPECT_FALSE(CActMapFactory::Create(500, 0.0f, 0.0f));
}

TEST_F(TerrainTest, TilesWakeWithin1500OfTheLookAtAndSleepBeyond1700) {
  CCameraObject* camera = CCameraObject::GetInstance();
  camera->SetLookAt(0.0f, 0.0f);
  // The limits hold for each axis separately: (1500, 1500) wakes although its straight distance is
  // about 2121. Between 1500 and 1700 a tile keeps the state it had, which is why (1600, 1600)
  // appears twice with opposite results.
  struct stCase {
    float x, y;
    bool wasActive, active;
  } cases[] = {
      {1500, 1500, false, true},   {1500.5f, 0, false, false}, {-1500, -1500, false, true},
      {1700, 1700, true, true},    {1700.5f, 0, true, false},  {0, -1701, true, false},
      {1600, 1600, true, true},    {1600, 1600, false, false},
  };
  for (const auto& c : cases) {
    auto tile = Tile(1, c.x - 20.0f, c.y - 20.0f);  // centred on (x, y)
    tile->SetActive(c.wasActive);
    tile->Update();
    EXPECT_EQ(tile->IsActive(), c.active) << c.x << "," << c.y << " was " << c.wasActive;
  }
  auto wall = Tile(1000, 90000.0f, 0.0f);
  wall->Update();
  EXPECT_TRUE(wall->IsActive()) << "side walls are always active";
}

TEST_F(TerrainTest, ActiveTilesFlagThemselvesAndRegisterTheBoxOfTheirClass) {
  CCameraObject::GetInstance()->SetLookAt(0.0f, 0.0f);
  struct stCase {
    int32_t chip;
    uint32_t flags;
    bool registers;
  } cases[] = {
      {1, 1u << 8, true},
      {131, (1u << 5) | (1u << 6) | (1u << 8) | (1u << 10), true},
      {22, 0u, false},
  };
  for (const auto& c : cases) {
    auto tile = Tile(c.chip, 0.0f, 40.0f);
    // Chip 22 expects no flags at all afterwards, so Update has to clear this mark even on a tile
    // that registers nothing.
    tile->SetFlag(kFlagSolidAbove);  // last frame's marks go
    tile->Update();
    EXPECT_EQ(tile->GetActorFlags(), c.flags) << c.chip;
    ASSERT_EQ(coll_->GetListCount(CCollManager::kListTerrain), c.registers ? 1u : 0u) << c.chip;
    if (c.registers) {
      const CCollision* r = coll_->GetListEntry(CCollManager::kListTerrain, 0);
      EXPECT_EQ(r->group, kCollSolid);
      EXPECT_EQ(r->a.x, 0.0f);
      EXPECT_EQ(r->a.y, 40.0f);
      EXPECT_EQ(r->b.x, 40.0f);
      EXPECT_EQ(r->b.y, 80.0f);
      // The callback is picked by tile class, so a solid tile and a one-way floor can share the
      // group kCollSolid and still treat a body differently.
      EXPECT_EQ(r->hit, CActMap::CallbackOfClass(CActMap::ClassOfChip(c.chip)));
    }
    // Empties the terrain list; without it the second case would count two boxes instead of one.
    coll_->Resolve();
  }
}

// A body (20 x 40: extents 10, 20, 10, 20) moving from (ox, oy) to (x, y) against tiles given by
// (chip, column, row) in list order, with the camera close by. One frame: tiles update, the body
// registers, the resolve runs.
struct stMove {
  const char* what;
  std::vector<std::array<int32_t, 3>> tiles;
  int32_t group;
  uint32_t bodyFlag;  // a flag set on the body (0: none)
  // The old position matters as much as the new one: two corner cases below both end at (33, 55),
  // but starting from x 33 raises event 3 and starting from x 36 raises none.
  float ox, oy, x, y;
  float wantX, wantY;
  // Codes in the order they are raised: 1 for a head bump, 2 for a landing, 3 for a push to the
  // side, 4 for a kill. An empty list means that the body must hear nothing, even if it was moved.
  std::vector<int32_t> events;
};

TEST_F(TerrainTest, BodiesFallWalkAndJumpAgainstTheTerrain) {
  // Ground is row 2 (y 80..120); tile column c spans x 40c..40c+40.
  const std::array<int32_t, 3> g0{1, 0, 2}, g1{1, 1, 2};
  const int32_t P = kCollPlayerBody, E = kCollActorBody, T = kCollTerrainLike;  // short, to keep a case a row
  // In the first case the feet reach 65 + 20 = 85, 5 below the ground's top at 80, so y goes back
  // to 60, with one event for two tiles. In the second the feet start at 84, already 4 deep, and
  // it still counts as a landing. Against the wall at x 120, a body at 115 has its right edge at
  // 125 and returns to 110.
  const stMove moves[] = {
      {"falls onto two tiles and lands once, not pushed aside", {g0, g1}, P, 0, 40, 55, 40, 65, 40, 60, {2}},
      {"falls within the 5-unit step onto a tile", {g0}, P, 0, 20, 64, 20, 70, 20, 60, {2}},
      {"an enemy lands the same way", {g0, g1}, E, 0, 40, 55, 40, 65, 40, 60, {2}},
      {"walks right into a wall", {{1, 3, 0}, {1, 3, 1}}, P, 0, 100, 30, 115, 30, 110, 30, {3}},
      {"walks left into a wall", {{1, 0, 0}, {1, 0, 1}}, P, 0, 52, 30, 45, 30, 50, 30, {3}},
      {"jumps into a ceiling", {{1, 1, 0}}, P, 0, 60, 65, 60, 55, 60, 60, {1}},
      {"jumps from below the left of a ceiling's corner: pushed aside", {{1, 1, 0}}, P, 0, 33, 65, 33, 55, 30, 55, {3}},
      {"jumps up and left past a ceiling's corner: moved aside silently", {{1, 1, 0}}, P, 0, 36, 65, 33, 55, 30, 55,
       {}},
      {"the same at a corner whose side is covered: a head bump instead", {{1, 1, 0}, {1, 0, 0}}, P, 0, 36, 65, 33,
       55, 33, 60, {1}},
      {"passes under a tile whose bottom is covered", {{1, 1, 0}, {1, 1, 2}}, P, 0, 60, 65, 60, 55, 60, 55, {}},
      {"an enemy still bumps there (no covered-sides query)", {{1, 1, 0}, {1, 1, 2}}, E, 0, 60, 65, 60, 55, 60, 60,
       {1}},
      {"ignores terrain with flag 4", {g0, g1}, P, kFlagNoTerrain, 40, 55, 40, 65, 40, 65, {}},
      {"lands on a one-way floor", {{131, 0, 2}, {131, 1, 2}}, P, 0, 40, 55, 40, 65, 40, 60, {2}},
      {"jumps up through a one-way floor", {{131, 1, 2}}, P, 0, 60, 110, 60, 95, 60, 95, {}},
      {"walks through a one-way floor's side", {{131, 2, 2}}, P, 0, 60, 100, 75, 100, 75, 100, {}},
      {"drops through a one-way floor with flag 1", {{131, 1, 2}}, P, kFlagNoPlatform, 60, 55, 60, 65, 60, 65, {}},
      {"decoration holds nothing", {{22, 1, 2}}, P, 0, 60, 55, 60, 65, 60, 65, {}},
      {"the left side wall pushes right", {{1000, -26, 0}}, P, 0, 15, 300, -3, 300, 10, 300, {3}},
      {"the right side wall pushes left", {{1000, 52, 0}}, E, 0, 1025, 300, 1035, 300, 1030, 300, {3}},
      {"the kill zone kills", {{1001, 0, 10}}, T, 0, 60, 380, 60, 390, 60, 390, {4}},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.what);
    CCameraObject::GetInstance()->SetLookAt(0.0f, 0.0f);
    // Holds the tiles until the end of the pass, so they outlive the Resolve that works on their
    // boxes.
    std::vector<std::shared_ptr<CActMap>> tiles;
    for (const auto& t : m.tiles) {
      // Side walls and the kill zone take their corner as given: column and row in tiles of 40.
      tiles.push_back(Tile(t[0], static_cast<float>(t[1] * 40), static_cast<float>(t[2] * 40)));
      ASSERT_TRUE(tiles.back());
    }
    // New tiles are inactive and have no box in the list; this wakes them and registers them, so
    // it must come before Resolve.
    for (auto& t : tiles) t->Update();
    CBody body;
    body.Move(m.ox, m.oy, m.x, m.y);
    if (m.bodyFlag) body.SetFlag(m.bodyFlag);
    // The box is taken from the new position, where the overlap is; the old position is read from
    // the body itself.
    ASSERT_TRUE(coll_->AddBodyBox(&body, nullptr, m.group, body.X1(), body.Y1(), body.X2(), body.Y2(), nullptr));
    coll_->Resolve();
    EXPECT_EQ(body.GetX(), m.wantX);
    EXPECT_EQ(body.GetY(), m.wantY);
    EXPECT_EQ(body.events, m.events);
  }
}

TEST_F(TerrainTest, WallsLeaveABodyAtTheirCentreAndAppearingBlocksKillWhatTheyCatch) {
  CCameraObject::GetInstance()->SetLookAt(0.0f, 0.0f);
  auto wall = Tile(1000, -1040.0f, 0.0f);
  wall->Update();
  CBody centred;
  // With the body exactly at the wall's x there is no nearer side to push it towards, so it must
  // stay put and hear nothing.
  centred.Move(-1040, 0, -1040, 0);
  coll_->AddBodyBox(&centred, nullptr, kCollPlayerBody, centred.X1(), centred.Y1(), centred.X2(), centred.Y2(),
                    nullptr);
  coll_->Resolve();
  EXPECT_EQ(centred.GetX(), -1040.0f);
  EXPECT_TRUE(centred.events.empty());

  // A block that appears around a player (its owner sets flag 16): killed when inside, not when only
  // overlapping from outside the box's middle.
  CBody block(20, 20, 20, 20);
  block.SetPosition(100, 100);
  // At x 125 the player's left edge is 115, so it overlaps the block by 5 while its centre is
  // outside: it is pushed, event 3. At x 100 its centre is inside and it is killed, event 4.
  for (const auto& c : std::vector<std::pair<float, bool>>{{100.0f, true}, {125.0f, false}}) {
    block.ClearFlags();
    block.SetFlag(kFlagTerrain);
    block.SetFlag(kFlagAppearing);
    CBody player;
    player.Move(c.first, 100, c.first, 100);
    coll_->AddSolidBox(&block, &CActMap::PushOutOfSolid, 80, 80, 120, 120);
    coll_->AddBodyBox(&player, nullptr, kCollPlayerBody, player.X1(), player.Y1(), player.X2(), player.Y2(), nullptr);
    coll_->Resolve();
    EXPECT_EQ(player.events, c.second ? std::vector<int32_t>{4} : std::vector<int32_t>{3}) << c.first;
  }
}

TEST_F(TerrainTest, ATileDrawsItsCellWhereTheCameraSeesIt) {
  CCameraObject* camera = CCameraObject::GetInstance();
  camera->Reset();
  camera->SetPosition(100.0f, 50.0f);
  // The look-at decides which tiles wake, while the position is what gets subtracted when drawing,
  // so both are set.
  camera->SetLookAt(612.0f, 338.0f);
  auto seen = Tile(22, 120.0f, 80.0f);
  // Its centre is at x 2020, 1408 from the look-at, so it does wake; it is missing from the queue
  // because it is out of view, not because it sleeps.
  auto hidden = Tile(60, 2000.0f, 80.0f);
  auto edge = Tile(1, 60.0f, 80.0f);  // its right edge on the view's left edge: not on screen
  for (auto* t : {seen.get(), hidden.get(), edge.get()}) {
    t->Update();
    t->Draw();
  }
  CDrawRequestQueue* queue = CDrawRequestQueue::GetInstance();
  ASSERT_EQ(queue->GetSpriteCount(), 1u);
  const stDrawRequest* r = queue->GetLayerRequest(5, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->imageSlot, 32);
  EXPECT_EQ(r->destination.x, 20.0f);  // centre 140 - 100 - pivot 20
  EXPECT_EQ(r->destination.y, 30.0f);
  EXPECT_EQ(r->source.x, 40.0f);
  EXPECT_EQ(r->source.y, 40.0f);
  EXPECT_EQ(r->depth, 32767.0f);
  // The queue is a singleton that ResetPlay does not touch, so the request is dropped here rather
  // than left for a later user.
  queue->Clear();
}

}  // namespace

namespace {

// The activation window travels with the camera: a long row of tiles, a player running right, the camera
// following; after every frame exactly the tiles the hysteresis allows are active, and only those register.
TEST_F(TerrainTest, TheActivationWindowMovesWithTheCamera) {
  CCameraObject* camera = CCameraObject::GetInstance();
  camera->Reset();
  auto player = std::make_shared<CActPlayer>();
  player->SetPosition(600.0f, 300.0f);
  player->SetOldPosition(600.0f, 300.0f);
  camera->AddFollowed(player);
  camera->Update();
  std::vector<std::shared_ptr<CActMap>> row;
  for (int column = 0; column < 300; ++column) row.push_back(Tile(1, float(column * 40), 400.0f));
  // The expected state of each tile from the frame before, kept apart from the tiles so that the
  // 1500 or 1700 limit is not chosen from the value under test.
  std::vector<bool> was(row.size(), false);
  for (int frame = 0; frame < 300; ++frame) {
    // Read once per frame, before the camera moves at the end of the loop, so the whole row is
    // judged against the same point.
    const float lookX = camera->GetLookAtX(), lookY = camera->GetLookAtY();
    size_t active = 0;
    for (size_t i = 0; i < row.size(); ++i) {
      row[i]->Update();
      const float dx = std::fabs(row[i]->GetX() - lookX), dy = std::fabs(row[i]->GetY() - lookY);
      const bool want = was[i] ? dx <= 1700.0f && dy <= 1700.0f : dx <= 1500.0f && dy <= 1500.0f;
      ASSERT_EQ(row[i]->IsActive(), want) << "frame " << frame << " tile " << i;
      was[i] = want;
      active += want;
    }
    ASSERT_EQ(coll_->GetListCount(CCollManager::kListTerrain), active);
    coll_->Resolve();
    player->SetOldPosition(player->GetX(), player->GetY());
    // 300 frames of 30 units take the player from x 600 to 9600. Tile 260, centred at 10420, is
    // then 820 ahead, while the first tile, centred at 20, is far behind.
    player->SetPosition(player->GetX() + 30.0f, player->GetY());
    camera->StepMode();
    camera->SmoothMove();
  }
  EXPECT_FALSE(row.front()->IsActive()) << "left behind";
  EXPECT_TRUE(row[260]->IsActive()) << "reached";
}

}  // namespace
