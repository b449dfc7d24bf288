/*
 * Builds small maps in memory, runs the manager's LoadMap on them and checks which actors come
 * out, where and in what order. The fixture fills the two inputs of a load: the stage model,
 * passed as an argument, and the run state, a singleton holding the current map id, the start
 * positions and the players' values. Recording factories note objects and enemies in made_, while
 * Listed reads the manager's list. Tiles come first in that list, then the two side walls and the
 * kill zone, then the placed actors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/VeskLog.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActObject.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CStageInfo.h"
#include "tests/engine/core/TempDir.h"
#include "tests/src/stage/ActTestSupport.h"

namespace {

using stMade = acttest::stPlaced;

// The numbers run row by row from the top left, and the map's width decides where a row ends.
std::vector<CMapChip> Chips(std::initializer_list<int32_t> numbers) {
  std::vector<CMapChip> chips;
  for (int32_t n : numbers) {
    chips.emplace_back();
    chips.back().chip = n;
  }
  return chips;
}

class ActLoadMapTest : public acttest::StageFixture {
 protected:
  // The lives test also calls this directly after a reset, to get the factory entries and run_
  // back.
  void SetUp() override {
    StageFixture::SetUp();
    // The recorders hold the address of made_ and append to it while a map loads.
    acttest::RecordPlacements(&made_);
    CActEnemyFactory::Entries().Register(99, [] { return std::shared_ptr<CActEnemyBase>(); });  // makes nothing
    CActPlayerFactory::Entries().RegisterRange(300, 303, CActPlayerFactory::Table::Of<CActPlayer>());
    run_ = CIngameConstant::GetInstance();
  }

  // A stage of one map (id 3, 4 x 2 tiles, no chips) to which tests add.
  CMapModel& Map() {
    // The map id is written to the run state only when the map is created here. A test that resets
    // the stage must therefore also empty stage_ and fetch run_ again before calling this.
    if (stage_.model.maps.empty()) {
      CMapModel map;
      map.mapId = 3;
      map.width = 4;
      map.height = 2;
      map.music = 12;
      stage_.model.maps.push_back(map);
      run_->position.mapId = 3;
    }
    return stage_.model.maps.back();
  }
  // Mode is a float and float2 an integer here, the reverse of the stPlacement a factory receives,
  // so LoadMap has to convert both.
  void Place(int32_t kind, int32_t column, int32_t row, float mode = 0.0f, int32_t int1 = 0, int32_t int2 = 0,
             float speed = 0.0f, int32_t float2 = 0, int32_t int3 = 0) {
    CObjectChip chip;
    chip.kind = kind;
    chip.column = column;
    chip.row = row;
    chip.mode = mode;
    chip.int1 = int1;
    chip.int2 = int2;
    chip.speed = speed;
    chip.float2 = float2;
    chip.int3 = int3;
    Map().placements.push_back(chip);
  }
  void Players(int32_t count) {
    // Makes sure a map exists and is the current one, even in a test that places nothing.
    Map();
    run_->playerCount = count;
    for (int i = 0; i < count; ++i) {
      run_->character[i] = i;
      run_->lives[i] = 5;
      run_->power[i] = 2;
      // The coins differ per player (0, 10, 20, 30), so a mix-up between slots shows.
      run_->coins[i] = 10 * i;
    }
  }
  // The pointers own nothing and must not be used after the actors are detached. The cast lifts
  // the const of ForEachActor so that tests can use the full interface.
  std::vector<CActBase*> Listed() {
    std::vector<CActBase*> out;
    Manager().ForEachActor([&out](const CActBase& a) { out.push_back(const_cast<CActBase*>(&a)); });
    return out;
  }
  std::vector<CActPlayer*> ListedPlayers() {
    std::vector<CActPlayer*> out;
    for (CActBase* a : Listed()) {
      if (auto* p = dynamic_cast<CActPlayer*>(a)) out.push_back(p);
    }
    return out;
  }
  // The players the builder gave the camera to follow, in order.
  static std::vector<CActPlayer*> Followed() {
    std::vector<CActPlayer*> out;
    const CCameraObject* camera = CCameraObject::GetInstance();
    for (int32_t i = 0; i < camera->GetFollowedCount(); ++i) out.push_back(camera->GetFollowed(i));
    return out;
  }

  CStageInfo stage_;
  CIngameConstant* run_ = nullptr;
  std::vector<stMade> made_;
};

TEST_F(ActLoadMapTest, AMissingMapBuildsNothingAndSaysSo) {
  EXPECT_FALSE(Manager().LoadMap(nullptr));
  EXPECT_FALSE(Manager().LoadMap(&stage_));  // no maps at all
  Map();
  // The only map has id 3, so a search for 4 finds nothing.
  run_->position.mapId = 4;
  EXPECT_FALSE(Manager().LoadMap(&stage_));
  // A failed load must not leave even the walls or the kill zone behind.
  EXPECT_FALSE(Manager().HasActors());
}

TEST_F(ActLoadMapTest, TakesTheFirstMapWithTheCurrentId) {
  Map().width = 1;
  Map().chips = Chips({0});
  // The copy keeps id 3, so only the width tells the two maps apart: one column puts the right
  // wall at 40 + 1040 = 1080, two would put it at 1120.
  CMapModel other = Map();
  other.width = 2;
  other.chips = Chips({0, 0});
  stage_.model.maps.push_back(other);
  ASSERT_TRUE(Manager().LoadMap(&stage_));
  // The walls stand right of the first map's single column.
  auto listed = Listed();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1]->GetX(), 40.0f + 1040.0f);
}

TEST_F(ActLoadMapTest, WalksTheChipGridRowByRowAndStopsAfterTheLastFullRow) {
  std::vector<std::pair<int32_t, std::pair<float, float>>> tiles;
  // Records each call before deciding what to return, so calls and made tiles can be checked
  // apart: 13 is asked for but yields no actor.
  CActMapFactory::Entries().RegisterRange(1, 20, [&tiles](int32_t chip, float x, float y) -> std::shared_ptr<CActBase> {
    tiles.push_back({chip, {x, y}});
    return chip == 13 ? nullptr : CActMap::MakePlainTile(chip, x, y);
  });
  Map().width = 3;
  Map().height = 2;
  // With three columns, index 4 (chip 13) is column 1, row 1, hence (40, 40). The 0 and the -4
  // never reach the factory, but they still take up their tile.
  Map().chips = Chips({1, 0, 2, -4, 13, 5, /* beyond 3 x 2: */ 6, 7});
  ASSERT_TRUE(Manager().LoadMap(&stage_));
  const std::vector<std::pair<int32_t, std::pair<float, float>>> expected = {
      {1, {0.0f, 0.0f}}, {2, {80.0f, 0.0f}}, {13, {40.0f, 40.0f}}, {5, {80.0f, 40.0f}}};
  EXPECT_EQ(tiles, expected);
  // Three tiles made (13 made nothing), then the two walls and the kill zone.
  EXPECT_EQ(Manager().GetActorCount(), 6u);
}

TEST_F(ActLoadMapTest, PlainTilesAreSolidFortyUnitSquares) {
  Map().chips = Chips({8});
  ASSERT_TRUE(Manager().LoadMap(&stage_));
  CActBase* tile = Listed().front();
  EXPECT_EQ(tile->GetKind(), kActorMap);
  EXPECT_EQ(tile->GetId(), 8);
  EXPECT_TRUE(tile->TestFlag(kFlagTerrain));
  const float* body = tile->GetBodyRect();
  EXPECT_EQ(std::vector<float>(body, body + 4), (std::vector<float>{0.0f, 0.0f, 40.0f, 40.0f}));
}

TEST_F(ActLoadMapTest, SideWallsAndKillZoneFrameTheMap) {
  Map().width = 7;
  Map().height = 5;
  ASSERT_TRUE(Manager().LoadMap(&stage_));
  auto listed = Listed();
  ASSERT_EQ(listed.size(), 3u);
  struct Expect {
    int32_t id, tileClass;
    float x, y;
    std::vector<float> body;
  };
  // Read as offsets from the actor's position, the left wall's body ends at -1040 + 1040 = 0 and
  // the right wall's begins at 280 + 1040 - 1040 = 280, flush with seven columns. The kill zone
  // starts at y 280, 80 units below the bottom of the five rows at 200.
  const Expect expected[] = {
      {1000, 5, -1040.0f, 0.0f, {-1040.0f, -65536.0f, 1040.0f, 65536.0f}},
      {1000, 5, 7 * 40.0f + 1040.0f, 0.0f, {-1040.0f, -65536.0f, 1040.0f, 65536.0f}},
      {1001, 6, 0.0f, 7 * 40.0f, {-65536.0f, 0.0f, 65536.0f, 65536.0f}},
  };
  for (size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(i);
    auto* chip = dynamic_cast<CActMap*>(listed[i]);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->GetKind(), kActorMap);
    EXPECT_EQ(chip->GetId(), expected[i].id);
    EXPECT_EQ(chip->GetTileClass(), expected[i].tileClass);
    EXPECT_EQ(chip->GetX(), expected[i].x);
    EXPECT_EQ(chip->GetY(), expected[i].y);
    EXPECT_EQ(chip->GetHomeX(), expected[i].x);
    EXPECT_EQ(chip->GetOldY(), expected[i].y);
    const float* body = chip->GetBodyRect();
    EXPECT_EQ(std::vector<float>(body, body + 4), expected[i].body);
  }
}

TEST_F(ActLoadMapTest, AGridWithoutRowsOrColumnsMakesNoTiles) {
  for (int32_t width : {0, -3}) {
    SCOPED_TRACE(width);
    // Drops the factory entries and the run state, so the tile creator is registered again and
    // run_ is fetched anew for each width.
    acttest::ResetStage();
    int made = 0;
    CActMapFactory::Entries().RegisterRange(1, 3, [&made](int32_t, float, float) -> std::shared_ptr<CActBase> {
      ++made;
      return nullptr;
    });
    stage_ = CStageInfo();
    run_ = CIngameConstant::GetInstance();
    Map().width = width;
    // Chips are present, so it is the width and not an empty list that keeps tiles from being
    // made.
    Map().chips = Chips({1, 2, 3});
    ASSERT_TRUE(Manager().LoadMap(&stage_));
    EXPECT_EQ(made, 0);
    EXPECT_EQ(Manager().GetActorCount(), 3u);  // the walls and the kill zone still stand
  }
}

TEST_F(ActLoadMapTest, PlacementsGoToTheirFactoryWithTheValuesConverted) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The ids probe the edges of the ranges: 1 and 139 go to the enemies, 140 and 299 to the
  // objects, while 0, 305 and -1 go to neither.
  Place(1, 2, 3, -2.7f, 11, 12, 1.5f, 7, 13);
  Place(139, 0, 0, 3.9f, 0, 0, 0.0f, -4, 0);
  Place(99, 1, 1);  // the enemy family makes nothing for it
  Place(140, 4, 1, 0.99f, 1, 2, -0.5f, 1000000, 3);
  // 5e9 is above INT32_MAX (2147483647), and a plain cast of such a float is undefined in C++, so
  // the value must be limited first. The same goes for the NaN below.
  Place(299, 0, 2, 5e9f);
  Place(282, 6, 7, nan);
  Place(0, 0, 0);
  Place(305, 0, 0);
  Place(-1, 0, 0);
  ASSERT_TRUE(Manager().LoadMap(&stage_));
  const std::vector<std::string> families = {"enemy", "enemy", "object", "object", "object"};
  ASSERT_EQ(made_.size(), families.size());
  for (size_t i = 0; i < made_.size(); ++i) EXPECT_EQ(made_[i].family, families[i]) << i;

  const stMade& e = made_[0];
  EXPECT_EQ(e.id, 1);
  EXPECT_EQ(e.x, 100.0f);  // the tile's corner (80, 120) plus the enemy's offset
  EXPECT_EQ(e.y, 140.0f);
  EXPECT_EQ(e.mode, -2);  // cut toward zero
  EXPECT_EQ(e.int1, 11);
  EXPECT_EQ(e.int2, 12);
  EXPECT_EQ(e.speed, 1.5f);
  EXPECT_EQ(e.float2, 7.0f);
  EXPECT_EQ(e.int3, 13);
  EXPECT_EQ(made_[1].mode, 3);
  EXPECT_EQ(made_[1].float2, -4.0f);
  EXPECT_EQ(made_[2].mode, 0);
  // Below 2^24 a float holds whole numbers exactly, so this comparison needs no tolerance.
  EXPECT_EQ(made_[2].float2, 1000000.0f);
  EXPECT_EQ(made_[2].speed, -0.5f);
  EXPECT_EQ(made_[3].mode, INT32_MAX);  // no int holds it: pinned
  EXPECT_EQ(made_[4].mode, 0);          // NaN
  // Placement 282 also sets the camera's scroll point, at the tile's corner (6 * 40, 7 * 40)
  // without the offset its actor gets.
  EXPECT_EQ(CCameraObject::GetInstance()->GetScrollPointX(), 240.0f);
  EXPECT_EQ(CCameraObject::GetInstance()->GetScrollPointY(), 280.0f);

  // Made actors are attached after the tiles and walls, in placement order.
  std::vector<int32_t> ids;
  for (CActBase* a : Listed()) {
    if (a->GetKind() != kActorMap) ids.push_back(a->GetId());
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 139, 140, 299, 282}));
}

TEST_F(ActLoadMapTest, PlayersStartFromTheCommonStartFortyUnitsApart) {
  Players(3);
  Place(300, 5, 9);
  ASSERT_TRUE(Manager().LoadMap(&stage_));
  // The common start is the plain tile corner, 5 * 40 and 9 * 40. Player i then stands 40 * i
  // further right: 200, 240, 280.
  EXPECT_EQ(run_->position.startX, 200.0f);
  EXPECT_EQ(run_->position.startY, 360.0f);
  auto players = ListedPlayers();
  ASSERT_EQ(players.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(players[i]->GetX(), 200.0f + 40.0f * i);
    EXPECT_EQ(players[i]->GetY(), 360.0f);
    EXPECT_EQ(players[i]->GetId(), 300 + i);
    EXPECT_EQ(players[i]->GetPlayerIndex(), i);
    EXPECT_EQ(players[i]->GetColourVariant(), i);
    EXPECT_EQ(players[i]->GetCoins(), 10 * i);
    EXPECT_EQ(players[i]->GetLives(), 5);
    EXPECT_FALSE(players[i]->IsDead());
    EXPECT_EQ(CPlayerMonitor::GetInstance()->GetPlayer(i), players[i]);
  }
  EXPECT_EQ(Followed(), players);
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetPlayerCount(), 3);
}

TEST_F(ActLoadMapTest, PerPlayerStartsOverrideTheCommonOne) {
  Players(2);
  Place(300, 5, 9);
  // Placed before 301 on purpose: the id, not the order of placement, decides whose start it is.
  Place(302, 1, 2);  // player 2
  Place(301, 3, 4);  // player 1
  ASSERT_TRUE(Manager().LoadMap(&stage_));
  EXPECT_EQ(run_->position.playerStartsExist, 1);
  auto players = ListedPlayers();
  ASSERT_EQ(players.size(), 2u);
  // A player's own start adds half a tile to x, 3 * 40 + 20 = 140, unlike the common start. The y
  // stays at the tile's corner in both cases.
  EXPECT_EQ(players[0]->GetX(), 3 * 40.0f + 20.0f);
  EXPECT_EQ(players[0]->GetY(), 4 * 40.0f);
  EXPECT_EQ(players[1]->GetX(), 1 * 40.0f + 20.0f);
  EXPECT_EQ(players[1]->GetY(), 2 * 40.0f);
}

TEST_F(ActLoadMapTest, AFixedStartIsNotMovedByThePlacements) {
  Players(1);
  // With this set, the position already in the run state wins over both placements, and the flag
  // for per-player starts stays 0 as well.
  run_->startFixed = 1;
  run_->position.startX = 777.0f;
  run_->position.startY = 55.0f;
  Place(300, 5, 9);
  Place(301, 3, 4);
  ASSERT_TRUE(Manager().LoadMap(&stage_));
  EXPECT_EQ(run_->position.startX, 777.0f);
  EXPECT_EQ(run_->position.playerStartsExist, 0);
  ASSERT_EQ(ListedPlayers().size(), 1u);
  EXPECT_EQ(ListedPlayers()[0]->GetX(), 777.0f);
  EXPECT_EQ(ListedPlayers()[0]->GetY(), 55.0f);
}

TEST_F(ActLoadMapTest, PlayersWithoutLivesOrAbsentStartDeadButAreRegistered) {
  // Lives, present and power go into the run state; the expect fields are what the player must
  // have after the load.
  struct Case {
    const char* name;
    int32_t lives;
    uint8_t present;
    int32_t power;
    int32_t expectLives;
    bool expectDead;
    int32_t expectPower;
  };
  // Power 0 becomes 2 when there are lives but stays 0 when there are none. The absent player's -1
  // becomes 2 as well, although that player starts dead with 0 lives.
  const Case cases[] = {
      {"alive", 3, 1, 1, 3, false, 1},
      {"no power, lives: power 2", 3, 1, 0, 3, false, 2},
      {"no lives", 0, 1, 0, 0, true, 0},
      {"negative lives: held at 0", -2, 1, 3, 0, true, 3},
      {"absent", 4, 0, -1, 0, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset must come before SetUp, which registers the factories again and points run_ at the
    // new run state.
    acttest::ResetStage();
    SetUp();
    stage_ = CStageInfo();
    Players(1);
    run_->lives[0] = c.lives;
    run_->present[0] = c.present;
    run_->power[0] = c.power;
    ASSERT_TRUE(Manager().LoadMap(&stage_));
    auto players = ListedPlayers();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0]->GetLives(), c.expectLives);
    EXPECT_EQ(players[0]->IsDead(), c.expectDead);
    EXPECT_EQ(players[0]->GetPower(), c.expectPower);
    // The corrected power is written back to the run state, not just given to the player.
    EXPECT_EQ(run_->power[0], c.expectPower);
    EXPECT_EQ(CPlayerMonitor::GetInstance()->GetPlayerCount(), 1);
    EXPECT_EQ(CPlayerMonitor::GetInstance()->AreAllDead(), c.expectDead);
  }
}

TEST_F(ActLoadMapTest, WithoutAPlayerFamilyNoPlayerIsMade) {
  CActPlayerFactory::Entries().Clear();
  Players(2);
  ASSERT_TRUE(Manager().LoadMap(&stage_));
  EXPECT_TRUE(ListedPlayers().empty());
  // A player that could not be made must not leave an empty entry with the camera or the monitor.
  EXPECT_TRUE(Followed().empty());
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetPlayerCount(), 0);
}

TEST_F(ActLoadMapTest, AnOutOfRangePlayerCountIsHeldToFour) {
  Players(4);
  // Raised after Players(4), so only the four slots that may be used are filled.
  run_->playerCount = 9;
  ASSERT_TRUE(Manager().LoadMap(&stage_));
  EXPECT_EQ(ListedPlayers().size(), 4u);
}

TEST_F(ActLoadMapTest, WithoutFactoriesTheMapStillLoads) {
  // Removes the entries that SetUp registered. The run state has to be fetched again before the
  // first Place, which writes the map id through it.
  acttest::ResetStage();
  run_ = CIngameConstant::GetInstance();
  Place(5, 0, 0);
  Place(150, 0, 0);
  Place(282, 1, 1);
  Map().chips = Chips({1});
  Players(1);
  // The second round shows that a load leaves nothing behind that changes the next one; detaching
  // first makes the count start from zero.
  for (int load = 0; load < 2; ++load) {
    Manager().DetachAll();
    ASSERT_TRUE(Manager().LoadMap(&stage_));
    EXPECT_EQ(Manager().GetActorCount(), 4u);  // the plain tile, the walls, the kill zone
  }
}

TEST_F(ActLoadMapTest, WhatNoFactoryMakesIsLoggedOncePerId) {
  // Leaves two different reasons to report: 150 and 151 have no entry at all, while 99 has a
  // creator that returns null.
  CActObjectFactory::Entries().Clear();
  CTempDir logDir;
  VeskLog::Reset();
  VeskLog::SetFolder(logDir.Path().string());
  ASSERT_TRUE(VeskLog::SetFileName("actors.html"));
  ASSERT_TRUE(VeskLog::Open());
  Place(99, 0, 0);  // the enemy family does not make it
  Place(99, 1, 0);
  Place(150, 2, 0);  // no object family yet
  Place(151, 3, 0);
  Place(232, 4, 0);  // a hint bubble: the hint manager's, never the object factory's
  // Id 99 fails six times in all, twice per load, yet may be logged only once.
  for (int load = 0; load < 3; ++load) {
    Manager().DetachAll();
    ASSERT_TRUE(Manager().LoadMap(&stage_));
  }
  // Closed before reading, so that the whole text is in the file.
  VeskLog::Close();
  const std::string log = ReadFile(logDir.Path() / "actors.html");
  VeskLog::Reset();
  auto count = [&log](const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("CActEnemyFactory: nothing made for id 99 (its creator made nothing)"), 1u) << log;
  EXPECT_EQ(count("CActObjectFactory: nothing made for id 150 (not registered)"), 1u);
  // The space after the id keeps a longer number such as 1510 from matching.
  EXPECT_EQ(count("CActObjectFactory: nothing made for id 151 "), 1u);
  // One line each for 99, 150 and 151, so nothing else was reported.
  EXPECT_EQ(count("nothing made"), 3u);
  EXPECT_EQ(count("id 232"), 0u);
}

}  // namespace
