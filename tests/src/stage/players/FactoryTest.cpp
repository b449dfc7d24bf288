// The characters' creator: kinds, Setup values, and the stage builder handing it the run's choices.
#include <gtest/gtest.h>

#include <typeinfo>

#include "engine/file/VeskFile.h"
#include "src/stage/CSpriteAct.h"
#include "src/stage/CStageInfo.h"
#include "src/stage/CUnitCtrlPlayer.h"
#include "tests/engine/file/FileTestUtil.h"
#include "tests/src/stage/players/PlayerTestSupport.h"

namespace playertest {
namespace {

// Players are made in two ways here: directly through CActPlayerFactory, and by loading a stage
// whose builder reads the choices in CIngameConstant. SetUp registers the characters after the
// base fixture is ready. The numbering links the tests: character c is kind 300 + c and owns four
// image slots from 15 + 4 * c. The stage tests must open the sample pack before loading the stage,
// fill in the choices before LoadMap, and close the pack at the end.
class FactoryTest : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    PlayerCharacters::Register();
  }
};

TEST_F(FactoryTest, KindsMakeTheirCharacters) {
  struct {
    int32_t kind;
    // Held by reference because type_info cannot be copied; the object typeid refers to lasts
    // until the program ends.
    const std::type_info& type;
    const stCharacterTuning& tuning;
  } const cases[] = {
      {300, typeid(CActPlayerKettra), KettraTuning()},
      {301, typeid(CActPlayerOrvie), OrvieTuning()},
      {302, typeid(CActPlayerHuxen), HuxenTuning()},
      {303, typeid(CActPlayerPemlow), PemlowTuning()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Player index 2 and colour 1 differ, so swapping the last two arguments would fail the checks
    // below.
    std::shared_ptr<CActPlayer> p = CActPlayerFactory::Create(c.kind, 120.0f, 340.0f, 2, 1);
    ASSERT_TRUE(p);
    // typeid on the object compares the exact class, so a class derived from the expected one
    // would not pass.
    EXPECT_EQ(typeid(*p), c.type);
    EXPECT_EQ(p->GetKind(), kActorPlayer);
    EXPECT_EQ(p->GetId(), c.kind);
    EXPECT_EQ(p->GetColourVariant(), 1);
    EXPECT_EQ(p->GetPlayerIndex(), 2);
    ASSERT_TRUE(p->GetController());
    EXPECT_EQ(p->GetController()->GetPlayerIndex(), 2);
    // Current, old and home position all start at the given point, so a new player shows no
    // movement from an earlier place.
    for (float v : {p->GetX(), p->GetOldX(), p->GetHomeX()}) EXPECT_FLOAT_EQ(v, 120.0f);
    for (float v : {p->GetY(), p->GetOldY(), p->GetHomeY()}) EXPECT_FLOAT_EQ(v, 340.0f);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p->GetBodyRect()[i], c.tuning.body[i]);
    EXPECT_FLOAT_EQ(p->GetGaugeMax(), 100.0f);
    EXPECT_EQ(p->GetAction(), 0);
  }
}

// The sheet is the character's first slot + the colour variant, variant 0's for one outside 0..3; the layer
// is the player number + 1.
TEST_F(FactoryTest, SheetsByColourVariant) {
  // The four slot ranges touch: character 2 with variant 3 uses 23 + 3 = 26, one below the next
  // character's 27. Variant 4 must therefore fall back to 23, as adding it would pick another
  // character's sheet.
  const int32_t firsts[] = {15, 19, 23, 27};
  for (int32_t c = 0; c < 4; ++c) {
    for (int32_t variant : {0, 1, 2, 3, 4, -1, 1000}) {
      SCOPED_TRACE(testing::Message() << "character " << c << " variant " << variant);
      std::shared_ptr<CActPlayer> p = CActPlayerFactory::Create(300 + c, 0, 0, 1, variant);
      ASSERT_TRUE(p && p->GetSprite());
      EXPECT_EQ(p->GetSprite()->GetImage(), firsts[c] + (variant >= 0 && variant <= 3 ? variant : 0));
      EXPECT_EQ(p->GetSprite()->GetLayer(), 2);
      EXPECT_EQ(p->GetSprite()->GetCount(), kPlayerAnimationCount);
      EXPECT_EQ(p->GetSprite()->GetColour(), 0xFFFFFFFFu);
    }
  }
}

// Entry e of the shared animation table is cell e of the sheets (tools/kvtools/playersheet.py).
TEST_F(FactoryTest, AnimationTableMatchesTheSheetLayout) {
  const stAnimEntry* table = PlayerAnimationTable();
  for (int32_t e = 0; e < kPlayerAnimationCount; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(table[e].number, e);
    EXPECT_EQ(table[e].frameCount, 1);
    // Cells run twelve to a row: entry 14 is column 2 of row 1, so its source is x 80, y 64.
    EXPECT_FLOAT_EQ(table[e].sourceX, static_cast<float>(e % 12 * 40));
    EXPECT_FLOAT_EQ(table[e].sourceY, static_cast<float>(e / 12 * 64));
    EXPECT_FLOAT_EQ(table[e].cellWidth, 40.0f);
    EXPECT_FLOAT_EQ(table[e].cellHeight, 64.0f);
    EXPECT_EQ(table[e].depth, 32767);
    // The limit leaves six rows of 64, so entry 71 (row 5, ending at 320 + 64 = 384) is the last
    // that fits.
    EXPECT_LE(table[e].sourceY + table[e].cellHeight, 384.0f) << "clear of the arm's cells on the last sheets";
  }
}

TEST_F(FactoryTest, OtherKindsMakeNothing) {
  // 299 and 304 are the neighbours of the valid range 300 to 303, and 0 and 1 show that a bare
  // character number is not accepted as a kind.
  for (int32_t kind : {-1, 0, 1, 299, 304, 305, 1000}) {
    EXPECT_FALSE(CActPlayerFactory::Create(kind, 0, 0, 0, 0)) << kind;
  }
}

// The tuning tables as the characters' numbers give them (a few spot values per table kind).
TEST_F(FactoryTest, TuningValues) {
  // The arrays below run parallel to this one, in character order 0 to 3.
  const stCharacterTuning* all[] = {&KettraTuning(), &OrvieTuning(), &HuxenTuning(), &PemlowTuning()};
  const float drops[] = {19, 20, 24, 24};
  const float limits[] = {5, 4.6f, 4.9f, 6};
  const int32_t pauses[] = {20, 40, 60, 50};
  const int32_t slots[] = {15, 19, 23, 27};
  // Upward speeds are negative, because y grows downwards.
  const float jumpStarts[] = {-8, -8, -6, -8.5f};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const stCharacterTuning& t = *all[i];
    EXPECT_FLOAT_EQ(t.crouchCircleDrop, drops[i]);
    EXPECT_FLOAT_EQ(t.doubleJumpSpeedLimit, limits[i]);
    EXPECT_EQ(t.pauseLength, pauses[i]);
    EXPECT_EQ(t.firstImageSlot, slots[i]);
    EXPECT_EQ(t.jump.count, 10);
    EXPECT_FLOAT_EQ(t.jump.start, jumpStarts[i]);
    EXPECT_EQ(t.jump.startFlag, 1);
    EXPECT_EQ(t.doubleJump.count, 7);
    EXPECT_EQ(t.heavyDoubleJump.startFlag, 0);
    EXPECT_EQ(t.run.startFlag, 0);
    EXPECT_EQ(t.diveH.startFlag, 1);
    EXPECT_FLOAT_EQ(t.diveH.max, 0.0f);
  }
  EXPECT_FLOAT_EQ(HuxenTuning().air.min, -100.0f);
  EXPECT_EQ(HuxenTuning().diveV.count, 4);
  EXPECT_FLOAT_EQ(PemlowTuning().diveV.min, 8.0f);
  EXPECT_FLOAT_EQ(OrvieTuning().jump.gravity, 0.39f);
}

// The stage builder makes each player the character and colour the run chose for it.
TEST_F(FactoryTest, TheStageBuilderPassesTheRunsChoices) {
  ASSERT_TRUE(VeskFile::Initialize(kvtest::Sample().c_str()));
  VeskFile::SetPackFile(1, "data", "data.bin");
  CStageInfo stage;
  std::string error;
  ASSERT_TRUE(LoadStageFile(&stage, "stage/1_1.dsm", &error)) << error;
  // Emptying these two tables leaves the map's enemies and objects without registered creators;
  // the characters are registered separately and stay available.
  CActEnemyFactory::Entries().Clear();
  CActObjectFactory::Entries().Clear();
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->playerCount = 4;
  // Characters and colours follow different orders, so a builder that mixes up the two arrays, or
  // uses the player index for either, fails.
  const int32_t characters[] = {3, 0, 2, 1};
  const int32_t colours[] = {2, 0, 3, 1};
  for (int i = 0; i < 4; ++i) {
    run->character[i] = characters[i];
    run->colour[i] = colours[i];
    run->present[i] = 1;
    run->lives[i] = 3;
  }
  // The players are made inside this call, so the choices above must already be in place.
  ASSERT_TRUE(Manager().LoadMap(&stage));
  std::vector<CActPlayer*> players;
  Manager().ForEachActor([&](CActBase& a) {
    if (a.GetKind() == kActorPlayer) players.push_back(dynamic_cast<CActPlayer*>(&a));
  });
  ASSERT_EQ(players.size(), 4u);
  // The comparison by position also relies on the manager visiting the players in index order.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(players[i]->GetId(), 300 + characters[i]);
    EXPECT_EQ(players[i]->GetColourVariant(), colours[i]);
    EXPECT_EQ(players[i]->GetPlayerIndex(), i);
  }
  EXPECT_TRUE(dynamic_cast<CActPlayerPemlow*>(players[0]));
  EXPECT_TRUE(dynamic_cast<CActPlayerOrvie*>(players[3]));
  VeskFile::Finalize();
}

// A character the factory does not make (kind 304) leaves that player out; the builder goes on.
TEST_F(FactoryTest, AnUnknownCharacterIsSkipped) {
  ASSERT_TRUE(VeskFile::Initialize(kvtest::Sample().c_str()));
  VeskFile::SetPackFile(1, "data", "data.bin");
  CStageInfo stage;
  std::string error;
  ASSERT_TRUE(LoadStageFile(&stage, "stage/1_1.dsm", &error)) << error;
  CActEnemyFactory::Entries().Clear();
  CActObjectFactory::Entries().Clear();
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->playerCount = 3;
  // The unknown character sits in the middle, so the result shows both that the loop goes on and
  // that the last player keeps index 2 instead of moving up to 1.
  const int32_t characters[] = {0, 4, 2};
  for (int i = 0; i < 3; ++i) {
    run->character[i] = characters[i];
    run->present[i] = 1;
    run->lives[i] = 3;
  }
  ASSERT_TRUE(Manager().LoadMap(&stage));
  std::vector<int32_t> made;
  Manager().ForEachActor([&](CActBase& a) {
    // A cast to a reference throws on the wrong class, where the pointer form would give null.
    if (a.GetKind() == kActorPlayer) made.push_back(dynamic_cast<CActPlayer&>(a).GetPlayerIndex());
  });
  EXPECT_EQ(made, (std::vector<int32_t>{0, 2}));
  VeskFile::Finalize();
}

}  // namespace
}  // namespace playertest
