// The switches and what they drive, through the real actor manager: colour switches and blocks, the door,
// the gate, push switches, time switches with the monitor's countdowns, and the timed blocks; and what a
// block that turns solid around a player does to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "src/objects/CActObjColorBlock.h"
#include "src/objects/CActObjColorSwitch.h"
#include "src/objects/CActObjDoor.h"
#include "src/objects/CActObjGate.h"
#include "src/objects/CActObjPushSwitch.h"
#include "src/objects/CActObjTimeBlock_Appear.h"
#include "src/objects/CActObjTimeSwitch_Appear.h"
#include "src/objects/CActObjTimeSwitch_Hidden.h"
#include "src/stage/CActManager.h"
#include "src/stage/CEffectManager.h"
#include "tests/src/objects/ObjectTestSupport.h"

namespace {

using objtest::CBodyPlayer;
using objtest::Sounds;

// A switch at tile (10, 10): position (420, 420), box (400, 400) to (440, 440). A player of 40 x 80 standing
// on it has its centre at y 360.
constexpr float kAt = 420.0f;
// The player's box then ends at 401, one unit inside the top at 400. Landing sets the centre back
// to 360 and the fall of 1 brings it to 361 again, so contact is renewed in each frame.
constexpr float kOnTop = 361.0f;  // one unit into the top, falling: lands every frame

// Adds a live effect pool to the object fixture, because the switch tests count the effects a
// press makes. The helpers place objects by tile, drop players onto them and read back sounds,
// effects and waiting messages.
class SwitchesTest : public objtest::ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    CEffectManager::GetInstance()->InitPool();
  }
  // Undoes SetUp in reverse: the effect pool goes first, then the base fixture.
  void TearDown() override {
    CEffectManager::DestroyInstance();
    ObjectFixture::TearDown();
  }
  // Gives the next table row an empty stage. It ends in SetUp because gtest calls TearDown once
  // more after the test body, and that call needs something to take down.
  void Restart() {
    TearDown();
    SetUp();
  }
  // Mode, int1 and speed mean different things to different objects: for a push switch they are
  // the value, the target id and the float it sends, while a gate takes int1 as its number of
  // steps and speed as the step length.
  static stPlacement Put(int32_t id, int32_t column, int32_t row, int32_t mode = 0, int32_t int1 = 0,
                         float speed = 0.0f) {
    stPlacement p = At(id, column, row);
    p.mode = mode;
    p.int1 = int1;
    p.speed = speed;
    return p;
  }
  // A player falling one unit a frame onto whatever is below it.
  std::shared_ptr<CBodyPlayer> Faller(float x, float y) {
    auto p = AddPlayer(x, y);
    p->moves = true;
    p->velocity = CVector2(0.0f, 1.0f);
    return p;
  }
  // Off the switch for a frame, then back on it from above.
  void StepOffAndOn(CBodyPlayer& p) {
    // At y 100 the player is well clear of the switch, and the frame run there lets the switch see
    // it gone. The return is only a position: the caller's next Frame makes the contact.
    p.SetPosition(kAt, 100.0f);
    Frame();
    p.SetPosition(kAt, kOnTop);
  }
  // A frame of the action state: the monitor's countdowns first.
  void PlayFrame() {
    // The order matters for the time switches: a countdown started by a press during Frame is
    // first reduced in the following PlayFrame, so right after the press it still shows its full
    // length.
    CPlayerMonitor::GetInstance()->Tick();
    Frame();
  }
  void PlayFrames(int n) {
    for (int i = 0; i < n; ++i) PlayFrame();
  }
  static int Effects(int32_t kind) {
    int n = 0;
    // The comparison adds 1 for a live effect of the wanted kind and 0 for another.
    CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) { n += e.GetKind() == kind; });
    return n;
  }
  static int Count(const std::vector<int32_t>& v, int32_t value) {
    int n = 0;
    for (int32_t x : v) n += x == value;
    return n;
  }
  // Messages sent in the last frame stay here until the next Frame delivers them, so a test can
  // inspect them in between.
  static std::vector<stActMessage> Queued() { return Manager().GetQueuedMessages(); }
};

// ---- Colour switches and blocks.

TEST_F(SwitchesTest, PressingAnySwitchOfAColourTogglesEveryBlockAndSwitchOfItWhicheverIdTheyWerePlacedWith) {
  for (int32_t colour = 0; colour < 3; ++colour) {
    SCOPED_TRACE(colour);
    // Two neighbouring ids belong to each colour. For colour 2 the switches are 204 and 205 and
    // the blocks 224 and 225.
    const int32_t firstSwitch = 200 + 2 * colour, firstBlock = 220 + 2 * colour;
    // The switch pressed carries the colour's second id; one of each id elsewhere.
    auto pressed = Place<CActObjColorSwitch>(Put(firstSwitch + 1, 10, 10));
    auto other = Place<CActObjColorSwitch>(Put(firstSwitch, 20, 10));
    auto blockA = Place<CActObjColorBlock>(Put(firstBlock, 30, 10));
    auto blockB = Place<CActObjColorBlock>(Put(firstBlock + 1, 32, 10));
    // Another colour's block stays as it is.
    auto stranger = Place<CActObjColorBlock>(Put(colour == 0 ? 222 : 220, 34, 10));
    ASSERT_TRUE(pressed && other && blockA && blockB && stranger);
    const std::vector<std::shared_ptr<CActObjColorBlock>> blocks = {blockA, blockB};
    const std::vector<std::shared_ptr<CActObjColorSwitch>> switches = {pressed, other};

    auto p = Faller(kAt, kOnTop);
    Frame();  // pressed in this frame's collisions; the messages wait for the next frame
    EXPECT_EQ(Count(Sounds(), CActObjColorSwitch::kSound), 1);
    EXPECT_EQ(Effects(75), 1);
    EXPECT_EQ(Effects(9), 1);
    // The even animation is the off picture, still shown because the toggle is only queued.
    for (auto& b : blocks) EXPECT_EQ(b->GetAnimation(), 2 * colour);
    // Placed with the second id, the switch now answers to the first, and so does blockB below.
    // That is how one message per colour reaches objects placed with either id.
    EXPECT_EQ(pressed->GetId(), firstSwitch);
    EXPECT_EQ(blockB->GetId(), firstBlock);

    // The turns go on, off, on, so both directions are checked and the first one twice. Each turn
    // checks the result of the press made just before it and ends with a new press.
    for (int32_t turn = 1; turn <= 3; ++turn) {
      const int32_t on = turn % 2;
      Frame();
      for (auto& b : blocks) {
        EXPECT_EQ(b->GetMode(), on) << turn;
        // Animations come in off and on pairs per colour: colour 1 uses 2 and 3, colour 2 uses 4
        // and 5.
        EXPECT_EQ(b->GetAnimation(), 2 * colour + on) << turn;
        EXPECT_EQ(b->IsSolid(), on == 1) << turn;
        EXPECT_EQ(b->TestFlag(kFlagTerrain), on == 1) << turn;
        EXPECT_EQ(b->TestFlag(kFlagAppearing), on == 1) << turn;
        // Unlike the flags above, this one is expected in both states.
        EXPECT_TRUE(b->TestFlag(kFlagNoTerrain));
      }
      for (auto& s : switches) {
        EXPECT_EQ(s->GetMode(), on) << turn;
        EXPECT_EQ(s->GetAnimation(), 2 * colour + on) << turn;
        ASSERT_NE(s->GetSprite(), nullptr);
        EXPECT_EQ(s->GetSprite()->GetEntry(), 2 * colour + on);
      }
      // A message addressed to the wrong colour's id would show up here as a changed mode.
      EXPECT_EQ(stranger->GetMode(), 0);
      EXPECT_FALSE(stranger->IsSolid());
      StepOffAndOn(*p);
      Frame();  // pressed again
      // One press before the loop plus one per turn. The press of the last turn is heard, but its
      // messages are never delivered, since Restart follows.
      EXPECT_EQ(Count(Sounds(), CActObjColorSwitch::kSound), turn + 1);
    }
    Restart();
  }
}

TEST_F(SwitchesTest, ColourSwitchIsPressedOnlyByAPlayerComingFromAboveAndOnlyOnceWhileItStays) {
  // The side player starts with its right edge at 399 and steps to 401, and the one below starts
  // with its top at 442 and steps to 439, so both really enter the box and get pushed out without
  // pressing.
  struct stRow {
    const char* what;
    float x, y, vx, vy;
    int32_t event;  // the push-out's report to the player
    int presses;    // over 30 frames
  };
  const stRow rows[] = {
      {"lands and stays", kAt, kOnTop, 0.0f, 1.0f, kEventLanded, 1},
      {"from the side", 379.0f, kAt, 2.0f, 0.0f, kEventPushedSide, 0},
      {"from below", kAt, 482.0f, 0.0f, -3.0f, kEventCeiling, 0},
  };
  for (const stRow& row : rows) {
    auto sw = Place<CActObjColorSwitch>(Put(200, 10, 10));
    auto p = AddPlayer(row.x, row.y);
    p->moves = true;
    p->velocity = CVector2(row.vx, row.vy);
    Frames(30);
    ASSERT_FALSE(p->events.empty()) << row.what;
    EXPECT_EQ(p->events[0], row.event) << row.what;
    EXPECT_EQ(Count(Sounds(), CActObjColorSwitch::kSound), row.presses) << row.what;
    // One press leaves mode 1, none leaves 0. A repeated press by the standing player would show
    // in the sound count even if the mode came out the same.
    EXPECT_EQ(sw->GetMode(), row.presses % 2) << row.what;
    Restart();
  }
}

// Both presses happen while the switch is still in mode 0, so both send the value 1. The messages
// carry the mode to take, not an order to flip, and the second one therefore changes nothing.
TEST_F(SwitchesTest, TwoPlayersLandingInOneFramePressTwiceAndTheColourTogglesOnce) {
  auto sw = Place<CActObjColorSwitch>(Put(204, 10, 10));
  auto block = Place<CActObjColorBlock>(Put(225, 30, 10));
  // The two boxes, 385 to 425 and 415 to 455, both reach over the switch's top from 400 to 440.
  Faller(405.0f, kOnTop);
  Faller(435.0f, kOnTop);
  Frame();
  EXPECT_EQ(Count(Sounds(), CActObjColorSwitch::kSound), 2);
  EXPECT_EQ(Effects(75), 2);
  const std::vector<stActMessage> sent = Queued();
  ASSERT_EQ(sent.size(), 4u);
  // Each press sends to the blocks first and then to the switches, giving 224, 204, 224, 204. The
  // block placed as 225 is reached through 224.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[i].targetId, i % 2 == 0 ? 224 : 204);
    EXPECT_EQ(sent[i].intValue, 1);
    EXPECT_EQ(sent[i].flags, CActManager::kMessageInt);
  }
  // Several frames pass, not just the delivering one, to show that the colour does not flip back
  // and the standing players do not press again.
  Frames(5);
  EXPECT_EQ(sw->GetMode(), 1);
  EXPECT_EQ(block->GetAnimation(), 5);
  EXPECT_TRUE(block->IsSolid());
  EXPECT_EQ(Count(Sounds(), CActObjColorSwitch::kSound), 2);
}

// ---- Blocks that turn solid around a player.

// The block closes in the frame that delivers its message, whoever stands there: the push-out crushes a
// player whose centre it holds and moves one it only overlaps out of it; a second player far away keeps
// nothing open.
TEST_F(SwitchesTest, ABlockTurnedSolidAroundAPlayerCrushesOrPushesItOut) {
  // The block is placed in the mode in which it is open. Block 149 works the other way round from
  // the rest: it is open in mode 1 and the message 0 closes it.
  struct stBlock {
    const char* what;
    int32_t id, placedMode, message;  // the message that makes it solid
  };
  const stBlock blocks[] = {
      {"colour block", 220, 0, 1},
      {"colour block of the third colour's second id", 225, 0, 1},
      {"timed block 147", 147, 0, 1},
      {"timed block 149", 149, 1, 0},
  };
  struct stPlayer {
    const char* what;
    float x, y;
    int32_t event;  // what the push-out tells the player; 0: nothing
    float toX, toY;  // where it stands after
  };
  // The block's box is (400, 400)-(440, 440); the player's body reaches 20 to either side and 40 up and down.
  const stPlayer players[] = {
      {"centre inside", kAt, kAt, kEventKilled, kAt, kAt},
      {"centre inside, off the middle", 405.0f, 437.0f, kEventKilled, 405.0f, 437.0f},
      {"overlapping the right side", 455.0f, kAt, kEventPushedSide, 460.0f, kAt},
      {"a corner inside, below right", 455.0f, 475.0f, kEventPushedSide, 460.0f, 475.0f},
      {"overlapping the left side", 385.0f, kAt, kEventPushedSide, 380.0f, kAt},
      {"sunk into the top", kAt, 363.0f, kEventLanded, kAt, 360.0f},
      {"touching the right side", 460.0f, kAt, 0, 460.0f, kAt},
      {"standing on top", kAt, 360.0f, 0, kAt, 360.0f},
      {"nobody near", 1000.0f, kAt, 0, 1000.0f, kAt},
  };
  // Every block is run with every player position on a fresh stage, so the outcome must not depend
  // on the kind of block.
  for (const stBlock& b : blocks) {
    for (const stPlayer& row : players) {
      SCOPED_TRACE(std::string(b.what) + ", " + row.what);
      auto made = Make(Put(b.id, 10, 10, b.placedMode));
      ASSERT_NE(made, nullptr);
      Manager().AttachActor(made);
      auto bystander = AddPlayer(2000.0f, kAt);  // another living player, nowhere near
      auto p = AddPlayer(row.x, row.y);
      // The two block classes are asked separately for their solid state. A block of a third class
      // added to the table would need its own branch, as the last cast is used without a null
      // check.
      const auto solid = [&] {
        if (auto* c = dynamic_cast<CActObjColorBlock*>(made.get())) return c->IsSolid();
        return dynamic_cast<CActObjTimeBlock_Appear*>(made.get())->IsSolid();
      };
      // The open block must leave even a player in its middle alone, so that whatever the player
      // reports later comes from the closing.
      Frames(3);
      ASSERT_FALSE(solid());
      ASSERT_TRUE(p->events.empty());
      // The message has to go to the id the block answers to, which for the one placed as 225 is
      // 224. The timed blocks 147 and 149 must come through this mapping unchanged.
      Manager().SendInt(CActObjColorBlock::ColourId(b.id), b.message);
      // This single frame delivers the message, makes the block solid and pushes the player out.
      Frame();
      EXPECT_EQ(made->GetMode(), b.message);
      EXPECT_TRUE(solid());
      EXPECT_TRUE(made->TestFlag(kFlagTerrain));
      EXPECT_TRUE(made->TestFlag(kFlagAppearing));
      if (row.event == 0) {
        EXPECT_TRUE(p->events.empty());
      } else {
        ASSERT_FALSE(p->events.empty());
        EXPECT_EQ(p->events[0], row.event);
      }
      EXPECT_EQ(p->Count(kEventKilled), row.event == kEventKilled ? 1 : 0);
      // A crushed player stays where it was. One that is only overlapped moves by the overlap:
      // from x 455 its left edge is at 435, 5 inside the block, so it goes to 460.
      EXPECT_FLOAT_EQ(p->GetX(), row.toX);
      EXPECT_FLOAT_EQ(p->GetY(), row.toY);
      EXPECT_TRUE(bystander->events.empty());
      Restart();
    }
  }
}

TEST_F(SwitchesTest, TimedBlocksLookAndActByIdAndMode) {
  struct stRow {
    int32_t id, mode;
    bool solid;
    int32_t row;
  };
  // The last column is the sprite entry, which follows the id alone. Solidity follows both: 147 is
  // solid in mode 1, 149 in mode 0.
  const stRow rows[] = {{147, 0, false, 0}, {147, 1, true, 0}, {149, 0, true, 1}, {149, 1, false, 1}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.id) + " " + std::to_string(row.mode));
    auto block = Place<CActObjTimeBlock_Appear>(Put(row.id, 10, 10, row.mode));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->GetSprite()->GetEntry(), row.row);
    ASSERT_EQ(block->GetSprite()->GetLayer(), 0);
    // Resting on its top, not in it: a placed block stands solid at once.
    auto p = Faller(kAt, 360.0f);
    // The player falls one unit into a solid top and is set back in each of the three frames,
    // hence three landings. Through an open block it falls without any.
    Frames(3);
    EXPECT_EQ(block->IsSolid(), row.solid);
    EXPECT_EQ(block->GetSprite()->GetColour(), row.solid ? CActObjTimeBlock_Appear::kOpaque
                                                         : CActObjTimeBlock_Appear::kTranslucent);
    // The flags switch together with solidity: terrain when solid, the other two when open.
    EXPECT_EQ(block->TestFlag(kFlagTerrain), row.solid);
    EXPECT_EQ(block->TestFlag(kFlagNoPlayerShot), !row.solid);
    EXPECT_EQ(block->TestFlag(kFlagNoArm), !row.solid);
    EXPECT_EQ(p->Count(kEventLanded), row.solid ? 3 : 0);
    Restart();
  }
}

// ---- Door.

TEST_F(SwitchesTest, DoorIsAnUnturnedEightyUnitSolidDrawnTurnedByItsMode) {
  struct stRow {
    int32_t mode, angle;
  };
  // Mode 0 gets the same angle as mode 8. The sprite counts as rotated even then.
  const stRow rows[] = {{2, 0x7ffe}, {4, 0xbffd}, {6, 0x3fff}, {8, 0}, {0, 0}};
  for (const stRow& row : rows) {
    auto door = Place<CActObjDoor>(Put(182, 10, 10, row.mode));
    ASSERT_NE(door, nullptr);
    EXPECT_TRUE(door->GetSprite()->IsRotated()) << row.mode;
    EXPECT_EQ(door->GetSprite()->GetAngle(), row.angle) << row.mode;
    EXPECT_EQ(door->GetSprite()->GetLayer(), 0);
    // A player falling on its top 35 units right of its centre: the box is 80 x 80 whatever the turn.
    auto p = Faller(kAt + 35.0f, kAt - 40.0f - 40.0f + 1.0f);
    // The right edge starts at 381, already 1 past the door's left side at 380. Moving 2 a frame,
    // the player is pushed back to x 360 each time.
    auto side = AddPlayer(kAt - 40.0f - 19.0f, kAt + 30.0f);
    side->moves = true;
    side->velocity = CVector2(2.0f, 0.0f);
    Frames(2);
    EXPECT_EQ(p->Count(kEventLanded), 2) << row.mode;
    // The top lies 40 above the centre, at 380, and the player's half height of 40 puts its centre
    // at 340.
    EXPECT_FLOAT_EQ(p->GetY(), kAt - 80.0f) << row.mode;
    EXPECT_EQ(side->Count(kEventPushedSide), 2) << row.mode;
    EXPECT_FLOAT_EQ(side->GetX(), kAt - 60.0f) << row.mode;
    EXPECT_TRUE(door->TestFlag(kFlagTerrain));
    EXPECT_TRUE(door->TestFlag(kFlagNoPlayerShot));
    EXPECT_TRUE(door->TestFlag(kFlagNoArm));
    Restart();
  }
}

// ---- Gate.

TEST_F(SwitchesTest, GateTravelsSpeedUnitsAFrameForInt1FramesAndTurnsAroundAtOnce) {
  struct stRow {
    const char* what;
    float speed;
    int32_t frames;       // placement int1
    int32_t loweredMode;  // what the message sets
    int downFor;          // frames with that mode before the mode goes back to 0
    float lowest;         // below home after those frames
  };
  // The depth is speed times the steps taken, at most int1 of them: 2 times 5 gives 10 and the
  // gate then waits there, while 1.5 for 4 of its 10 frames gives 6. A count of zero or less, or a
  // mode other than 1, gives no travel.
  const stRow rows[] = {
      {"all the way", 2.0f, 5, 1, 10, 10.0f},
      {"turned halfway", 1.5f, 10, 1, 4, 6.0f},
      {"speed 0", 0.0f, 5, 1, 10, 0.0f},
      {"no frames", 3.0f, 0, 1, 10, 0.0f},
      {"negative frames", 3.0f, -4, 1, 10, 0.0f},
      {"mode 2 is not 1", 3.0f, 5, 2, 10, 0.0f},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    auto gate = Place<CActObjGate>(Put(277, 10, 10, 0, row.frames, row.speed));
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(gate->GetSprite()->IsRotated());
    EXPECT_EQ(gate->GetSprite()->GetAngle(), 0);
    Frame();
    EXPECT_EQ(gate->GetY(), kAt);
    Manager().SendInt(277, row.loweredMode);
    std::vector<float> path;
    for (int i = 0; i < row.downFor; ++i) {
      Frame();
      path.push_back(gate->GetY() - kAt);
      EXPECT_TRUE(gate->TestFlag(kFlagTerrain));
    }
    EXPECT_FLOAT_EQ(path.back(), row.lowest);
    if (row.lowest > 0.0f) {
      // The frame that delivers the message already makes the first step.
      EXPECT_FLOAT_EQ(path[0], row.speed);
    }
    Manager().SendInt(277, 0);
    Frame();
    // The way back also starts in the delivering frame, even in the middle of the descent: 10
    // becomes 8 and 6 becomes 4.5.
    EXPECT_FLOAT_EQ(gate->GetY() - kAt, row.lowest > 0.0f ? row.lowest - row.speed : 0.0f);
    Frames(20);
    EXPECT_FLOAT_EQ(gate->GetY(), kAt);
    // The step count must be back at 0 along with the position, or the next descent would start
    // partway.
    EXPECT_EQ(gate->GetTravel(), 0);
    Restart();
  }
}

TEST_F(SwitchesTest, GateIsSolidWhereItHasTravelled) {
  // Placed in mode 1, the gate starts down without a message and covers 10 steps of 4 in the ten
  // frames below.
  auto gate = Place<CActObjGate>(Put(276, 10, 10, 1, 10, 4.0f));
  Frames(10);
  ASSERT_FLOAT_EQ(gate->GetY(), kAt + 40.0f);
  // The 60 is the gate's half height of 20 plus the player's 40. The extra unit sinks the player
  // into the top at its lowered place.
  auto p = Faller(kAt, kAt + 40.0f - 60.0f + 1.0f);
  Frame();
  EXPECT_EQ(p->Count(kEventLanded), 1);
  EXPECT_FLOAT_EQ(p->GetY(), kAt + 40.0f - 60.0f);
}

// ---- Push switch.

TEST_F(SwitchesTest, PushSwitchPressedFromAboveOnceSendsItsIntThenItsFloatAndStaysDown) {
  struct stRow {
    int32_t id;
    float speed;
  };
  // The float message goes out for any speed other than 0, so the negative one is sent too.
  const stRow rows[] = {{254, 0.0f}, {255, 2.5f}, {256, -1.0f}, {257, 0.0f}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.id);
    // Mode 7 is the value to send and int1 9001 the id it goes to. Nothing is placed with that id,
    // so the messages can be checked without side effects.
    auto sw = Place<CActObjPushSwitch>(Put(row.id, 10, 10, 7, 9001, row.speed));
    ASSERT_NE(sw, nullptr);
    // Each of the four ids has an up and a down picture: 254 uses 0 and 1, 257 uses 6 and 7.
    const int32_t up = 2 * (row.id - 254);
    EXPECT_EQ(CActObjPushSwitch::UpAnimation(row.id), up);
    auto p = Faller(kAt, kOnTop);
    Frame();
    EXPECT_TRUE(sw->IsPressed());
    EXPECT_EQ(sw->GetAnimation(), up) << "the picture changes in the next update";
    const std::vector<stActMessage> sent = Queued();
    ASSERT_EQ(sent.size(), row.speed != 0.0f ? 2u : 1u);
    EXPECT_EQ(sent[0].targetId, 9001);
    EXPECT_EQ(sent[0].intValue, 7);
    EXPECT_EQ(sent[0].flags, CActManager::kMessageInt);
    if (sent.size() == 2) {
      EXPECT_EQ(sent[1].targetId, 9001);
      EXPECT_EQ(sent[1].floatValue, row.speed);
      EXPECT_EQ(sent[1].flags, CActManager::kMessageFloat);
    }
    EXPECT_EQ(Count(Sounds(), CActObjPushSwitch::kSound), 1);
    EXPECT_EQ(Effects(75), 1);
    EXPECT_EQ(Effects(9), 1);

    // Pressed: the box's top drops to 10 below the centre, and the standing player with it.
    Frames(40);
    EXPECT_EQ(sw->GetAnimation(), up + 1);
    // Index 1 of the body rectangle is its top, measured from the object's centre.
    EXPECT_FLOAT_EQ(sw->GetBodyRect()[1], CActObjPushSwitch::kPressedTop);
    EXPECT_FLOAT_EQ(p->GetY(), kAt + 10.0f - 40.0f);
    // Nobody presses it again: neither that player coming back nor another one landing.
    p->SetPosition(kAt, 100.0f);
    Frame();
    // Both players now end one unit inside the lowered top at 430, so they do land on the switch.
    // At the old height they would not touch it.
    p->SetPosition(kAt, kAt - 30.0f + 1.0f);
    Faller(kAt + 5.0f, kAt - 30.0f + 1.0f);
    Frames(3);
    EXPECT_EQ(Count(Sounds(), CActObjPushSwitch::kSound), 1);
    // Checked besides the sound, since a silent second press would still send its messages on.
    EXPECT_TRUE(Queued().empty());
    Restart();
  }
}

TEST_F(SwitchesTest, PushSwitchIgnoresPlayersFromTheSideOrBelow) {
  struct stRow {
    const char* what;
    float x, y, vx, vy;
  };
  const stRow rows[] = {{"side", 379.0f, kAt, 2.0f, 0.0f}, {"below", kAt, 482.0f, 0.0f, -3.0f}};
  for (const stRow& row : rows) {
    auto sw = Place<CActObjPushSwitch>(Put(254, 10, 10, 1, 276));
    auto p = AddPlayer(row.x, row.y);
    p->moves = true;
    p->velocity = CVector2(row.vx, row.vy);
    Frames(10);
    EXPECT_FALSE(p->events.empty()) << row.what << ": pushed out";
    EXPECT_FALSE(sw->IsPressed()) << row.what;
    Restart();
  }
}

// The gate is placed with speed 0 and could not move by itself. Its first step of 2.5 shows that
// the mode and the speed both arrive before it moves in that frame.
TEST_F(SwitchesTest, PushSwitchLowersAGateAtTheSpeedItSends) {
  auto sw = Place<CActObjPushSwitch>(Put(254, 10, 10, 1, 276, 2.5f));
  auto gate = Place<CActObjGate>(Put(276, 20, 5, 0, 8, 0.0f));
  const float home = gate->GetY();
  Faller(kAt, kOnTop);
  Frame();
  ASSERT_TRUE(sw->IsPressed());
  EXPECT_EQ(gate->GetY(), home);
  Frame();
  EXPECT_EQ(gate->GetMode(), 1);
  EXPECT_FLOAT_EQ(gate->GetSpeed(), 2.5f);
  EXPECT_FLOAT_EQ(gate->GetY(), home + 2.5f);
  Frames(20);
  // Eight steps of 2.5 make 20. The remaining frames add nothing.
  EXPECT_FLOAT_EQ(gate->GetY(), home + 20.0f);
  EXPECT_EQ(gate->GetTravel(), 8);
}

// ---- Time switches.

TEST_F(SwitchesTest, TimeSwitchRunsItsLengthThenSendsTheChangeBackAndCanBePressedAgain) {
  struct stRow {
    const char* what;
    int32_t switchId, blockId, blockMode;
  };
  const stRow rows[] = {{"appear", 146, 147, 0}, {"hidden", 148, 149, 0}};
  constexpr int32_t kLength = 60;
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    auto made = Make(Put(row.switchId, 10, 10, 0, kLength));
    auto* sw = dynamic_cast<CActObjTimeSwitch*>(made.get());
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->GetBlockId(), row.blockId);
    Manager().AttachActor(made);
    auto block = Place<CActObjTimeBlock_Appear>(Put(row.blockId, 30, 10, row.blockMode));
    // Block 147 is open in mode 0 and block 149 is solid. Comparing with this starting state lets
    // one set of checks serve both switches.
    const bool solidBefore = block->WantsSolid();
    // Passing through the switch presses it; it is not solid.
    auto p = AddPlayer(kAt - 60.0f, kAt);
    p->moves = true;
    p->velocity = CVector2(4.0f, 0.0f);
    int pressFrame = 0;
    // Stops at the first frame in which the switch runs, so the later frame numbers are counted
    // from the press itself.
    for (int frame = 1; frame <= 30 && pressFrame == 0; ++frame) {
      PlayFrame();
      if (sw->GetMode() == 1) pressFrame = frame;
    }
    ASSERT_GT(pressFrame, 0);
    EXPECT_TRUE(p->events.empty());
    EXPECT_EQ(sw->GetAnimation(), CActObjTimeSwitch::kRunning);
    EXPECT_EQ(Count(Sounds(), CActObjTimeSwitch::kSound), 1);
    EXPECT_EQ(Effects(75), 1);
    // The two kinds of switch count down separately, 146 on timer A and 148 on timer B.
    const int32_t timer = row.switchId == 146 ? CPlayerMonitor::GetInstance()->GetTimerA()
                                              : CPlayerMonitor::GetInstance()->GetTimerB();
    EXPECT_EQ(timer, kLength);
    // The player must be gone before the countdown ends, or it would press the switch again at
    // once.
    p->SetPosition(2000.0f, kAt);
    p->moves = false;
    // Running from the next frame through the one whose countdown reaches 0.
    for (int frame = pressFrame + 1; frame <= pressFrame + kLength; ++frame) {
      PlayFrame();
      ASSERT_EQ(block->GetMode(), 1) << frame;
      ASSERT_NE(block->IsSolid(), solidBefore) << frame;
      // Pressed in frame n, the switch is idle again in frame n + 60. The block keeps mode 1 in
      // that frame, because the message that turns it back is only delivered in the next.
      ASSERT_EQ(sw->GetMode(), frame < pressFrame + kLength ? 1 : 0) << frame;
    }
    EXPECT_EQ(sw->GetAnimation(), CActObjTimeSwitch::kIdle);
    PlayFrame();
    EXPECT_EQ(block->GetMode(), 0);
    EXPECT_EQ(block->IsSolid(), solidBefore);
    // Idle again: a new touch presses it.
    p->SetPosition(kAt, kAt);
    PlayFrame();
    EXPECT_EQ(sw->GetMode(), 1);
    EXPECT_EQ(Count(Sounds(), CActObjTimeSwitch::kSound), 2);
    Restart();
  }
}

// A press while the countdown runs adds its length instead of restarting it, and both switches
// stay in their running mode until the common end.
TEST_F(SwitchesTest, AppearSwitchesShareOneCountdownThatASecondPressLengthens) {
  auto first = Place<CActObjTimeSwitch_Appear>(Put(146, 10, 10, 0, 50));
  auto second = Place<CActObjTimeSwitch_Appear>(Put(146, 30, 10, 0, 30));
  auto p = AddPlayer(kAt, kAt);
  PlayFrame();  // frame 1: the first pressed; timer 50
  ASSERT_EQ(first->GetMode(), 1);
  p->SetPosition(2000.0f, kAt);
  PlayFrames(10);
  ASSERT_EQ(CPlayerMonitor::GetInstance()->GetTimerA(), 40);
  // This is the centre of the second switch, at column 30.
  p->SetPosition(1220.0f, kAt);
  PlayFrame();  // frame 12: 39 left, plus 30
  ASSERT_EQ(second->GetMode(), 1);
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetTimerA(), 69);
  p->SetPosition(2000.0f, kAt);
  int ends = 0;
  // The 69 left after frame 12 reach 0 in frame 81, and both switches must go idle in that frame
  // together.
  for (int frame = 13; frame <= 81; ++frame) {
    PlayFrame();
    const std::vector<stActMessage> sent = Queued();
    // Summed over all the frames, so a total of 2 also proves that nothing was sent before the
    // end.
    ends += static_cast<int>(sent.size());
    ASSERT_EQ(first->GetMode(), frame < 81 ? 1 : 0) << frame;
    ASSERT_EQ(second->GetMode(), frame < 81 ? 1 : 0) << frame;
  }
  const std::vector<stActMessage> sent = Queued();
  // Each switch sends its own end message to the blocks, and the second repeats the first without
  // harm.
  ASSERT_EQ(sent.size(), 2u);
  for (const stActMessage& m : sent) {
    EXPECT_EQ(m.targetId, 147);
    EXPECT_EQ(m.intValue, 0);
  }
  EXPECT_EQ(ends, 2);
}

TEST_F(SwitchesTest, APlayerInsideATimeSwitchWhenItEndsPressesItAgainAndTheBlocksNeverChange) {
  auto sw = Place<CActObjTimeSwitch_Appear>(Put(146, 10, 10, 0, 20));
  auto block = Place<CActObjTimeBlock_Appear>(Put(147, 30, 10, 0));
  AddPlayer(kAt, kAt);
  PlayFrame();
  ASSERT_EQ(sw->GetMode(), 1);
  // With a length of 20, the switch ends in frame 21 and the player inside it presses it again in
  // the same frame. The queue then holds 0 followed by 1, and the next frame delivers both in that
  // order, so the block is back in mode 1 when it is checked. In the reverse order it would open.
  for (int frame = 2; frame <= 60; ++frame) {
    PlayFrame();
    ASSERT_EQ(block->GetMode(), 1) << frame;
    ASSERT_TRUE(block->IsSolid()) << frame;
    ASSERT_EQ(sw->GetMode(), 1) << frame;
  }
  // Pressed in frames 1, 21 and 41: the end and the new start travel together.
  EXPECT_EQ(Count(Sounds(), CActObjTimeSwitch::kSound), 3);
}

}  // namespace
