// The floors, blocks and the ladder against a player body: who is carried, who is pushed out, who passes,
// and the crumbling block's, the hidden block's and the fake block's frame counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "src/objects/CActObjBelt.h"
#include "src/objects/CActObjBrakeBlock.h"
#include "src/objects/CActObjBreakYuka.h"
#include "src/objects/CActObjFakeBlock.h"
#include "src/objects/CActObjHasigo.h"
#include "src/objects/CActObjIppouTuukou.h"
#include "src/objects/CActObjKakusiBlock.h"
#include "src/objects/FloorCarry.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "tests/src/objects/ObjectTestSupport.h"

namespace {

using objtest::CBodyPlayer;
using objtest::Sounds;

// Every object here stands at tile (10, 10): position (420, 420), box (400, 400) to (440, 440).
constexpr float kAt = 420.0f;

class FloorsTest : public objtest::ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    CEffectManager::GetInstance()->InitPool();
  }
  void TearDown() override {
    CEffectManager::DestroyInstance();
    ObjectFixture::TearDown();
  }
  // Fresh stage singletons for the next row of a table.
  void Restart() {
    TearDown();
    SetUp();
  }
  // A player at (x, y) that moves by `velocity` (and what it is carried) every frame.
  std::shared_ptr<CBodyPlayer> Mover(float x, float y, float vx, float vy) {
    auto p = AddPlayer(x, y);
    p->moves = true;
    p->velocity = CVector2(vx, vy);
    return p;
  }
  static stPlacement Tile(int32_t id, int32_t mode = 0, float speed = 0.0f) {
    stPlacement p = At(id, 10, 10);
    p.mode = mode;
    p.speed = speed;
    return p;
  }
  static std::vector<int32_t> Effects(int32_t kind) {
    std::vector<int32_t> out;
    CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) {
      if (e.GetKind() == kind) out.push_back(e.GetParamA());
    });
    return out;
  }
  static int Count(const std::vector<int32_t>& v, int32_t value) {
    int n = 0;
    for (int32_t x : v) n += x == value;
    return n;
  }
  // The quads one draw of an object queues on its layer.
  static std::vector<stDrawRequest> DrawnBy(CActObject& object, int32_t layer) {
    CDrawRequestQueue::DestroyInstance();
    object.Draw();
    std::vector<stDrawRequest> out;
    CDrawRequestQueue* queue = CDrawRequestQueue::GetInstance();
    for (size_t n = 0; n < queue->GetLayerSize(layer); ++n) out.push_back(*queue->GetLayerRequest(layer, n));
    return out;
  }
};

// ---- Belt.

struct stBeltRow {
  const char* what;
  float speed;
  float x, y, vx, vy;  // the player's start and own motion
  int32_t event;       // what the push-out tells it in the first frame
  bool carried;
};

TEST_F(FloorsTest, BeltCarriesOnlyABodyWhoseFeetAreAboveItsCentreLine) {
  const stBeltRow rows[] = {
      {"standing on top", 2.5f, kAt, 361.0f, 0.0f, 1.0f, kEventLanded, true},
      {"on top, moving left", -1.5f, kAt, 361.0f, 0.0f, 1.0f, kEventLanded, true},
      {"on top, speed 0", 0.0f, kAt, 361.0f, 0.0f, 1.0f, kEventLanded, true},
      // From the side: the feet one above the centre line still count, on the line not.
      {"side, feet above the line", 2.5f, 379.0f, 379.0f, 2.0f, 0.0f, kEventPushedSide, true},
      {"side, feet on the line", 2.5f, 379.0f, 380.0f, 2.0f, 0.0f, kEventPushedSide, false},
      {"head bump from below", 2.5f, kAt, 482.0f, 0.0f, -3.0f, kEventCeiling, false},
  };
  for (const stBeltRow& row : rows) {
    auto belt = Place<CActObjBelt>(Tile(176, 0, row.speed));
    ASSERT_NE(belt, nullptr);
    auto p = Mover(row.x, row.y, row.vx, row.vy);
    Frame();
    ASSERT_FALSE(p->events.empty()) << row.what;
    EXPECT_EQ(p->events[0], row.event) << row.what;
    EXPECT_EQ(p->Carry().x, row.carried ? row.speed : 0.0f) << row.what;
    EXPECT_EQ(p->Carry().y, 0.0f) << row.what;
    Restart();
  }
}

TEST_F(FloorsTest, BeltMovesAStandingPlayerEveryFrameAndShowsItsDirection) {
  auto right = Place<CActObjBelt>(Tile(177, 0, 3.0f));
  auto p = Mover(kAt, 361.0f, 0.0f, 1.0f);
  for (int i = 0; i < 10; ++i) Frame();
  // The first frame's carry moves it from the second frame on.
  EXPECT_FLOAT_EQ(p->GetX(), kAt + 9 * 3.0f);
  EXPECT_FLOAT_EQ(p->GetY(), 360.0f);
  EXPECT_EQ(p->Count(kEventLanded), 10);
  EXPECT_EQ(right->GetAnimation(), CActObjBelt::kMovingRight);
  EXPECT_TRUE(right->TestFlag(kFlagTerrain));

  for (float speed : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    auto belt = Place<CActObjBelt>(At(176, 30, 10));
    belt->ReceiveFloat(speed);
    Frame();
    EXPECT_EQ(belt->GetAnimation(), CActObjBelt::kMovingLeft) << speed;
    ASSERT_NE(belt->GetSprite(), nullptr);
    EXPECT_EQ(belt->GetSprite()->GetEntry(), CActObjBelt::kMovingLeft) << speed;
  }
}

// ---- Crumbling block.

TEST_F(FloorsTest, BrakeBlockStartsWithinReachOfItsCentre) {
  struct stRow {
    float dx, dy;
    bool starts;
  };
  const stRow rows[] = {{32, 24, true}, {-32, -24, true}, {33, 0, false}, {0, 25, false}, {0, 0, true}};
  for (const stRow& row : rows) {
    auto block = Place<CActObjBrakeBlock>(Tile(152));
    // Standing still where the block's box cannot reach it: only the approach can start it.
    AddPlayer(kAt + row.dx, kAt + row.dy);
    Manager().Update();  // the block's update alone, before any touch
    EXPECT_EQ(block->GetMode(), row.starts ? CActObjBrakeBlock::kCracking : CActObjBrakeBlock::kIntact)
        << row.dx << " " << row.dy;
    EXPECT_EQ(Count(Sounds(), CActObjBrakeBlock::kCrackSound), row.starts ? 1 : 0);
    Restart();
  }
}

TEST_F(FloorsTest, BrakeBlockCracksBreaksAndGoesStayingSolidThroughout) {
  struct stRow {
    const char* what;
    bool near;        // a second player stands within reach from the start
    int breakFrame;   // the frame whose update selects the breaking picture
    int killFrame;    // the frame of sound 15
  };
  // Near enough, the update of the first frame starts it; a player on top alone (60 above the centre)
  // starts it by its touch in the first frame's collisions, and the counting begins a frame later.
  const stRow rows[] = {{"approach", true, 101, 113}, {"touch", false, 102, 114}};
  for (const stRow& row : rows) {
    auto block = Place<CActObjBrakeBlock>(Tile(152));
    auto p = Mover(kAt, 361.0f, 0.0f, 1.0f);
    if (row.near) AddPlayer(kAt + 32.0f, kAt + 24.0f);
    int landings = 0;
    for (int frame = 1; frame <= row.killFrame; ++frame) {
      Frame();
      landings += p->Count(kEventLanded);
      p->events.clear();
      const int32_t expected = frame < row.breakFrame ? CActObjBrakeBlock::kCracking : CActObjBrakeBlock::kBreaking;
      ASSERT_EQ(block->GetMode(), expected) << row.what << " frame " << frame;
      ASSERT_EQ(block->GetAnimation(), expected) << row.what << " frame " << frame;
      ASSERT_EQ(block->IsKilled(), frame == row.killFrame) << row.what << " frame " << frame;
      ASSERT_EQ(Count(Sounds(), CActObjBrakeBlock::kBreakSound), frame == row.killFrame ? 1 : 0) << row.what;
    }
    EXPECT_EQ(landings, row.killFrame) << row.what << ": solid in every frame, the last included";
    EXPECT_EQ(Count(Sounds(), CActObjBrakeBlock::kCrackSound), 1) << row.what << ": touched again and again";
    const std::vector<int32_t> debris = Effects(CActObjBrakeBlock::kDebrisEffect);
    EXPECT_EQ(debris, (std::vector<int32_t>{10922, 21844, 32766, 43688, 54610, 65532})) << row.what;
    EXPECT_EQ(Effects(CActObjBrakeBlock::kDustEffect).size(), 1u) << row.what;
    CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) {
      EXPECT_FLOAT_EQ(e.GetX(), kAt);
      EXPECT_FLOAT_EQ(e.GetY(), kAt);
      EXPECT_EQ(e.GetParamC(), e.GetKind() == CActObjBrakeBlock::kDebrisEffect ? 4 : 0);
    });
    // Gone: the player falls through where it stood.
    Frame();
    Frame();
    EXPECT_EQ(p->Count(kEventLanded), 0) << row.what;
    EXPECT_FLOAT_EQ(p->GetY(), 362.0f) << row.what;
    Restart();
  }
}

TEST_F(FloorsTest, BrakeBlockTakesOnlyEventSevenAndOnlyWhileIntact) {
  auto block = Place<CActObjBrakeBlock>(Tile(152));
  for (int32_t code : {1, 2, 3, 4, 6, 8, 22, 23, 32}) block->OnEvent(code);
  EXPECT_EQ(block->GetMode(), CActObjBrakeBlock::kIntact);
  block->OnEvent(kEventPlayerAttack);
  EXPECT_EQ(block->GetMode(), CActObjBrakeBlock::kCracking);
  Frames(30);
  block->OnEvent(kEventPlayerAttack);
  EXPECT_EQ(block->GetAnimationCounter(), 30.0f) << "a second start would restart the count";
  EXPECT_EQ(Count(Sounds(), CActObjBrakeBlock::kCrackSound), 1);
  ASSERT_NE(block->GetSprite(), nullptr);
  EXPECT_TRUE(block->GetSprite()->IsRotated());
  EXPECT_EQ(block->GetSprite()->GetAngle(), 0);
}

// ---- Turned block.

TEST_F(FloorsTest, TurnedBlockIsPlainSolidTurnedByItsMode) {
  const std::pair<int32_t, int32_t> turns[] = {{2, 0x7ffe}, {4, 0xbffd}, {6, 0x3fff}, {8, 0}, {-5, 0}};
  for (const auto& [mode, angle] : turns) {
    auto block = std::dynamic_pointer_cast<CActObjBreakYuka>(Make(Tile(175, mode)));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->GetSprite()->IsRotated());
    EXPECT_EQ(block->GetSprite()->GetAngle(), angle) << mode;
  }
  auto block = Place<CActObjBreakYuka>(Tile(175, 2));
  auto p = Mover(kAt, 361.0f, 0.0f, 1.0f);
  Frames(5);
  EXPECT_EQ(p->Count(kEventLanded), 5);
  EXPECT_FLOAT_EQ(p->GetY(), 360.0f);
  EXPECT_EQ(p->Carry().x, 0.0f);
  EXPECT_FALSE(block->TestFlag(kFlagTerrain)) << "raises no flag of its own";
}

// ---- Hidden block.

// Notes the events it gets.
class CNotingHiddenBlock : public CActObjKakusiBlock {
 public:
  void OnEvent(int32_t code) override {
    events.push_back(code);
    CActObjKakusiBlock::OnEvent(code);
  }
  std::vector<int32_t> events;
};

TEST_F(FloorsTest, HiddenBlockShowsOnceForTwoHeadsInOneFrame) {
  auto block = std::make_shared<CNotingHiddenBlock>();
  CActFactory::SetUpPlaced(*block, kActorObject, Tile(185), CActObjectFactory::kOffset, CActObjectFactory::kOffset);
  Manager().AttachActor(block);
  EXPECT_TRUE(DrawnBy(*block, 5).empty()) << "hidden";
  // Two heads coming up into it, left and right of its centre.
  auto left = Mover(405.0f, 482.0f, 0.0f, -3.0f);
  auto right = Mover(435.0f, 482.0f, 0.0f, -3.0f);
  Frame();
  EXPECT_EQ(block->events, (std::vector<int32_t>{kEventBoxFromBelow})) << "right of the first head: 22, once";
  EXPECT_EQ(block->GetAnimation(), CActObjKakusiBlock::kShown);
  for (auto& p : {left, right}) {
    EXPECT_EQ(p->events, (std::vector<int32_t>{kEventCeiling}));
    EXPECT_FLOAT_EQ(p->GetY(), 480.0f) << "stopped under it";
  }
  EXPECT_EQ(Count(Sounds(), CActObjKakusiBlock::kRevealSound), 1);
  EXPECT_EQ(Effects(CActObjKakusiBlock::kRevealEffect).size(), 1u);
  const std::vector<stDrawRequest> drawn = DrawnBy(*block, 5);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].source.x, 280.0f);
  EXPECT_EQ(drawn[0].source.y, 360.0f);
  // Shown for good: solid, and players' shots and the arm still pass it.
  Frame();
  EXPECT_TRUE(block->TestFlag(kFlagTerrain));
  EXPECT_TRUE(block->TestFlag(kFlagNoPlayerShot));
  EXPECT_TRUE(block->TestFlag(kFlagNoArm));
  block->OnEvent(kEventBoxFromAbove);
  EXPECT_EQ(Count(Sounds(), CActObjKakusiBlock::kRevealSound), 1);
}

TEST_F(FloorsTest, HiddenBlockLetsBodiesThroughFromTheSideAndFromAbove) {
  struct stRow {
    const char* what;
    float x, y, vx, vy;
  };
  const stRow rows[] = {
      {"from the left", 370.0f, kAt, 2.0f, 0.0f},
      {"from the right", 470.0f, kAt, -2.0f, 0.0f},
      {"from above", kAt, 350.0f, 0.0f, 2.0f},
      // Its head enters from the side while it rises: its top was never below the block.
      {"rising past the side", 370.0f, 470.0f, 2.0f, -1.0f},
  };
  for (const stRow& row : rows) {
    auto block = Place<CActObjKakusiBlock>(Tile(185));
    auto p = Mover(row.x, row.y, row.vx, row.vy);
    Frames(60);
    EXPECT_TRUE(p->events.empty()) << row.what;
    EXPECT_FLOAT_EQ(p->GetX(), row.x + 60 * row.vx) << row.what;
    EXPECT_FLOAT_EQ(p->GetY(), row.y + 60 * row.vy) << row.what;
    EXPECT_EQ(block->GetAnimation(), CActObjKakusiBlock::kHidden) << row.what;
    EXPECT_FALSE(block->TestFlag(kFlagTerrain)) << row.what;
    EXPECT_TRUE(block->TestFlag(kFlagNoPlayerShot)) << row.what;
    EXPECT_TRUE(Sounds().empty()) << row.what;
    Restart();
  }
}

// ---- Fake block.

TEST_F(FloorsTest, FakeBlockFadesWhileAPlayerIsNearAndComesBack) {
  struct stRow {
    int32_t lowest;     // placement int2
    int32_t fadeTo;     // where it stops
    int fadeFrames;     // frames to get there
    int32_t backTo;     // where it stops when the player has gone
  };
  const stRow rows[] = {
      {0, 0, 128, 254},     // 255, 253, ..., 1, then 0; back by 2 from 0 it stops at 254
      {100, 99, 78, 255},   // the first value below 100
      {101, 99, 78, 255},
      {256, 255, 0, 255},   // above the current alpha: no fading at all
      {-50, 0, 128, 254},
  };
  for (const stRow& row : rows) {
    stPlacement placement = Tile(188, 151);
    placement.int1 = 100;  // reach
    placement.int2 = row.lowest;
    auto block = Place<CActObjFakeBlock>(placement);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetAlpha(), 255);
    auto p = AddPlayer(kAt + 100.0f, kAt - 100.0f);
    for (int i = 1; i <= row.fadeFrames; ++i) {
      Frame();
      ASSERT_EQ(block->GetAlpha(), std::max(0, 255 - 2 * i)) << row.lowest << " frame " << i;
    }
    Frames(50);
    EXPECT_EQ(block->GetAlpha(), row.fadeTo) << row.lowest;
    EXPECT_EQ(block->GetSprite()->GetColour(), static_cast<uint32_t>(row.fadeTo) << 24 | 0x00FFFFFFu);
    p->SetPosition(kAt + 101.0f, kAt);
    Frame();
    EXPECT_EQ(block->GetAlpha(), std::min(255, row.fadeTo + 2)) << row.lowest;
    Frames(200);
    EXPECT_EQ(block->GetAlpha(), row.backTo) << row.lowest;
    Restart();
  }
}

TEST_F(FloorsTest, FakeBlockIsNeverSolidAndShowsTheMapChipOfItsMode) {
  stPlacement placement = Tile(188, 151);
  placement.int1 = 100;
  auto block = Place<CActObjFakeBlock>(placement);
  auto p = Mover(kAt, 340.0f, 0.0f, 2.0f);
  Frames(60);
  EXPECT_TRUE(p->events.empty());
  EXPECT_FLOAT_EQ(p->GetY(), 460.0f) << "fell straight through";

  std::vector<stDrawRequest> drawn = DrawnBy(*block, 5);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].imageSlot, CActObject::kMapChipImage);
  EXPECT_EQ(drawn[0].source.x, 440.0f);
  EXPECT_EQ(drawn[0].source.y, 280.0f);
  EXPECT_EQ(drawn[0].source.width, 40.0f);
  EXPECT_EQ(drawn[0].source.height, 40.0f);
  EXPECT_EQ(drawn[0].depth, 32767.0f);
  // Modes without a picture show nothing, also when a message sets one later.
  for (int32_t mode : {-1, 360, 400, std::numeric_limits<int32_t>::max()}) {
    block->ReceiveInt(mode);
    Frame();
    EXPECT_TRUE(DrawnBy(*block, 5).empty()) << mode;
  }
  block->ReceiveInt(61);
  Frame();
  drawn = DrawnBy(*block, 5);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].source.x, 40.0f);
  EXPECT_EQ(drawn[0].source.y, 120.0f);
}

// ---- Stream.

TEST_F(FloorsTest, StreamCarriesByTheSignOfItsSpeedWhateverItsTurn) {
  const std::pair<int32_t, int32_t> turns[] = {{2, 0xc000}, {4, 0x8000}, {8, 0x4000}, {6, 0}, {0, 0}};
  for (const auto& [mode, angle] : turns) {
    auto stream = std::dynamic_pointer_cast<CActObjIppouTuukou>(Make(Tile(195, mode)));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSprite()->GetAngle(), angle) << mode;
  }
  // Turned to the left, running right. Its box reaches 60 up: (400, 360) to (440, 440).
  auto stream = Place<CActObjIppouTuukou>(Tile(195, 4, 2.0f));
  auto inside = Mover(kAt, 330.0f, 0.0f, 0.0f);
  auto above = Mover(kAt, 319.0f, 0.0f, 0.0f);
  Frames(10);
  EXPECT_EQ(inside->Count(kEventLanded), 10);
  EXPECT_EQ(inside->events.size(), 10u) << "nothing pushes it";
  EXPECT_FLOAT_EQ(inside->GetX(), kAt + 9 * 2.0f);
  EXPECT_FLOAT_EQ(inside->GetY(), 330.0f);
  EXPECT_TRUE(above->events.empty());
  EXPECT_FLOAT_EQ(above->GetX(), kAt);
}

// ---- Ladder.

TEST_F(FloorsTest, LadderTopIsAOneWayFloor) {
  struct stRow {
    const char* what;
    float y, vy;  // feet at y + 40; the ladder's top is 400
    int32_t landings;
    float endY;
  };
  const stRow rows[] = {
      {"falling onto the top", 358.0f, 3.0f, 10, 360.0f},
      // Feet within 5 of the top but coming up from inside: it passes through.
      {"rising through the top", 371.0f, -6.0f, 0, 371.0f - 60.0f},
  };
  for (const stRow& row : rows) {
    auto ladder = Place<CActObjHasigo>(Tile(197, 0, -2.0f));
    auto p = Mover(kAt, row.y, 0.0f, row.vy);
    Frames(10);
    EXPECT_EQ(p->Count(kEventLanded), row.landings) << row.what;
    EXPECT_FLOAT_EQ(p->GetY(), row.endY) << row.what;
    EXPECT_EQ(p->Carry().y, 0.0f) << row.what;
    Restart();
  }
}

TEST_F(FloorsTest, LadderHoldsAPlayerInsideBySpeedAndTellsItItStands) {
  struct stRow {
    float speed;
    float carry;  // what one ladder adds to a player carried by nothing else
  };
  const stRow rows[] = {{-2.0f, -2.0f}, {0.0f, 0.0f}, {1.5f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const stRow& row : rows) {
    Place<CActObjHasigo>(Tile(197, 0, row.speed));
    auto p = AddPlayer(kAt, 410.0f);
    for (int i = 0; i < 5; ++i) {
      Frame();
      EXPECT_EQ(p->Count(kEventLanded), i + 1) << row.speed;
      EXPECT_EQ(p->Carry().y, row.carry) << row.speed;
      EXPECT_EQ(p->Carry().x, 0.0f);
    }
    Restart();
  }
  // Two ladders one above the other: the second adds nothing once the first carries as fast.
  Place<CActObjHasigo>(At(197, 10, 10))->ReceiveFloat(-2.0f);
  Place<CActObjHasigo>(At(197, 10, 11))->ReceiveFloat(-2.0f);
  auto p = AddPlayer(kAt, 450.0f);
  Frame();
  EXPECT_EQ(p->Count(kEventLanded), 2);
  EXPECT_EQ(p->Carry().y, -2.0f);
  // Carried up by it, it climbs.
  p->moves = true;
  Frames(10);
  EXPECT_FLOAT_EQ(p->GetY(), 450.0f - 20.0f);
}

// ---- Placement values from outside.

TEST_F(FloorsTest, EveryIdRunsAndDrawsWithExtremePlacementValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  struct stValues {
    int32_t i;
    float f;
  };
  const stValues values[] = {{lo, -1e30f}, {hi, 1e30f}, {lo, nan}, {hi, inf}, {-1, -inf}, {0, 0.0f}};
  for (int32_t id : {152, 175, 176, 177, 185, 188, 195, 197}) {
    for (const stValues& v : values) {
      stPlacement placement = Tile(id);
      placement.mode = placement.int1 = placement.int2 = placement.int3 = v.i;
      placement.speed = placement.float2 = v.f;
      auto object = Place<CActObject>(placement);
      ASSERT_NE(object, nullptr) << id;
      auto p = Mover(kAt, kAt - 30.0f, 0.0f, 0.5f);
      for (int frame = 0; frame < 200; ++frame) {
        Frame();
        object->Draw();
        CDrawRequestQueue::GetInstance()->Clear();
      }
      EXPECT_TRUE(std::isfinite(p->GetX()) && std::isfinite(p->GetY())) << id << " " << v.i << " " << v.f;
      EXPECT_LE(std::fabs(p->GetX() - kAt), 200.0f * FloorCarry::kMaxCarry) << id;
      Restart();
    }
  }
}

}  // namespace
