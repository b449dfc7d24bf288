/*
 * Checks the state that stage actors share, using a bare subclass so that no family's behaviour
 * gets in the way. Much of it works by comparison: a fresh actor gives a reference hash and dump,
 * one thing is changed on another, and the results must differ. The player, object and map classes
 * then show that their own fields join the same hash. The last test goes up to the whole actor
 * list, where HashActors and DumpActors read what the manager holds.
 */
#include "src/stage/CActBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/shell/StateHash.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActObject.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/StageState.h"
#include "tests/src/stage/ActTestSupport.h"

namespace {

// Adds nothing but an empty Update, so what the tests see is the base class's own state.
class CPlainActor : public CActBase {
 public:
  using CActBase::CActBase;
  void Update() override {}
};

// Takes the base type but reaches a family's own HashState through the virtual call, with a new
// CStateHash each time so that results can be compared directly.
uint64_t HashOf(const CActBase& actor) {
  CStateHash hash;
  actor.HashState(hash);
  return hash.Value();
}

TEST(ActBaseTest, StartsAtRest) {
  CPlainActor actor;
  EXPECT_EQ(actor.GetKind(), -1);
  EXPECT_EQ(actor.GetId(), -1);
  EXPECT_EQ(actor.GetStatusByte(), 0);
  EXPECT_EQ(actor.GetActorFlags(), 0u);
  EXPECT_EQ(actor.GetEventBits(), 0u);
  EXPECT_FALSE(actor.IsActive());
  EXPECT_FALSE(actor.IsKilled());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(actor.GetBodyRect()[i], 0.0f);
    EXPECT_EQ(actor.GetSubRect()[i], 0.0f);
  }
}

TEST(ActBaseTest, KeepsSeventeenFlagBitsAndIgnoresTheRest) {
  CPlainActor actor;
  for (uint32_t bit = 0; bit <= 16; ++bit) {
    actor.ClearFlags();
    actor.SetFlag(bit);
    EXPECT_EQ(actor.GetActorFlags(), 1u << bit) << bit;
    // Going up to 40 catches a shift count that wraps at 32: with bit 1 set, TestFlag(33) must
    // still be false.
    for (uint32_t other = 0; other <= 40; ++other) EXPECT_EQ(actor.TestFlag(other), other == bit) << bit << "/" << other;
  }
  actor.ClearFlags();
  // 17 and 31 would fit a 32-bit word but are still dropped; from 32 on, a plain shift would be
  // undefined in C++.
  for (uint32_t bit : {17u, 31u, 32u, 100u, 0xFFFFFFFFu}) {
    actor.SetFlag(bit);
    EXPECT_EQ(actor.GetActorFlags(), 0u) << bit;
    EXPECT_FALSE(actor.TestFlag(bit)) << bit;
  }
}

TEST(ActBaseTest, StoresWhatItIsGiven) {
  CPlainActor actor;
  actor.SetPosition(1.0f, 2.0f);
  actor.SetOldPosition(3.0f, 4.0f);
  actor.SetHomePosition(5.0f, 6.0f);
  actor.SetStatusByte(1);
  actor.SetKind(kActorEnemy);
  actor.SetId(417);
  EXPECT_EQ(actor.GetX(), 1.0f);
  EXPECT_EQ(actor.GetY(), 2.0f);
  EXPECT_EQ(actor.GetOldX(), 3.0f);
  EXPECT_EQ(actor.GetOldY(), 4.0f);
  EXPECT_EQ(actor.GetHomeX(), 5.0f);
  EXPECT_EQ(actor.GetHomeY(), 6.0f);
  EXPECT_EQ(actor.GetStatusByte(), 1);
  EXPECT_EQ(actor.GetKind(), kActorEnemy);
  EXPECT_EQ(actor.GetId(), 417);
  actor.Kill();
  EXPECT_TRUE(actor.IsKilled());
}

TEST(ActBaseTest, EventsTheReceiverDoesNotKnowChangeNothing) {
  CActPlayer player;
  const uint64_t before = HashOf(player);
  for (int32_t code : {7, 10, 11, 12, 18, 19, 20, 21, 22, 23, 31, 35, 42, 44, 47, -1, 1000}) player.OnEvent(code);
  EXPECT_EQ(HashOf(player), before);
  EXPECT_FALSE(player.IsDead());
  // A code the player does know must still act, otherwise the unchanged hash above would prove
  // nothing.
  player.OnEvent(kEventStartDead);
  EXPECT_TRUE(player.IsDead());
}

TEST(ActBaseTest, EverySimulationFieldReachesTheHashAndTheDump) {
  struct Change {
    const char* name;
    std::function<void(CActBase&)> apply;
  };
  // Some values are picked to be easily lost: 1e-30f vanishes if rounded to a few decimals, and
  // -0.0f equals 0.0f under == although its sign bit differs.
  const std::vector<Change> changes = {
      {"kind", [](CActBase& a) { a.SetKind(2); }},
      {"id", [](CActBase& a) { a.SetId(7); }},
      {"position", [](CActBase& a) { a.SetPosition(0.0f, 0.5f); }},
      {"old position", [](CActBase& a) { a.SetOldPosition(0.25f, 0.0f); }},
      {"home position", [](CActBase& a) { a.SetHomePosition(0.0f, -1.0f); }},
      {"held", [](CActBase& a) { a.SetStatusByte(1); }},
      {"carry", [](CActBase& a) { a.AddCarryVelocity(0.0f, 1e-30f); }},
      {"impulse", [](CActBase& a) { a.SetImpulse(3.0f, 0.0f); }},
      {"flags", [](CActBase& a) { a.SetFlag(16); }},
      {"body", [](CActBase& a) { a.GetBodyRect()[3] = 40.0f; }},
      {"sub", [](CActBase& a) { a.GetSubRect()[0] = -1.0f; }},
      {"negative zero", [](CActBase& a) { a.SetPosition(-0.0f, 0.0f); }},
      {"killed", [](CActBase& a) { a.Kill(); }},
      {"active", [](CActBase& a) { a.SetActive(true); }},
      {"suspended", [](CActBase& a) { a.SetSuspended(true); }},
      {"task flags", [](CActBase& a) { a.SetFlags(0x10); }},
      {"serial", [](CActBase& a) { a.NoteAttached(nullptr, 1); }},
  };
  CPlainActor rest;
  const uint64_t restHash = HashOf(rest);
  std::string restDump;
  rest.DumpState(&restDump);
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // A new actor for each change, so the difference can come from that change alone.
    CPlainActor actor;
    change.apply(actor);
    EXPECT_NE(HashOf(actor), restHash);
    std::string dump;
    actor.DumpState(&dump);
    EXPECT_NE(dump, restDump);
    // DumpActors starts the next actor on a new line, so one actor's dump must not contain a line
    // break.
    EXPECT_EQ(dump.find('\n'), std::string::npos);
  }
  CPlainActor other(3);  // the task id too
  EXPECT_NE(HashOf(other), restHash);
}

TEST(ActBaseTest, TheDumpWritesFloatsExactly) {
  CPlainActor actor;
  actor.SetKind(1);
  actor.SetId(150);
  actor.SetPosition(0.1f, -2.5f);
  std::string dump;
  actor.DumpState(&dump);
  EXPECT_EQ(dump.rfind("kind 1 id 150 ", 0), 0u) << dump;
  // The hexadecimal form keeps the exact float: 0x1.4p+1 is 1.25 * 2 = 2.5. The rounded decimal
  // follows in brackets.
  EXPECT_NE(dump.find("pos 0x1.99999ap-4(0.100),-0x1.4p+1(-2.500)"), std::string::npos) << dump;
}

TEST(ActBaseTest, FamiliesAddTheirFieldsToTheHash) {
  CActObject object;
  const uint64_t objectRest = HashOf(object);
  object.ReceiveFloat(2.0f);
  EXPECT_NE(HashOf(object), objectRest);

  CActPlayer player;
  const uint64_t playerRest = HashOf(player);
  player.SetCoins(1);
  EXPECT_NE(HashOf(player), playerRest);

  // The two chips differ only in the second argument, the tile class, so that alone must change
  // the hash.
  auto wall = CActMap::Make(1000, 5, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  auto zone = CActMap::Make(1000, 6, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_NE(HashOf(*wall), HashOf(*zone));
}

class ActStateTest : public acttest::StageFixture {};

TEST_F(ActStateTest, HashesAndDumpsTheActorsInListOrder) {
  CStateHash none;
  HashActors(none);  // no manager: no actors, and none is made
  EXPECT_FALSE(CActManager::HasInstance());
  EXPECT_EQ(DumpActors(), "");

  auto a = CActMap::Make(1, 0, 0.0f, 0.0f, 0.0f, 0.0f, 40.0f, 40.0f);
  auto b = CActMap::Make(2, 0, 40.0f, 0.0f, 0.0f, 0.0f, 40.0f, 40.0f);
  auto hashNow = [] {
    CStateHash hash;
    HashActors(hash);
    return hash.Value();
  };
  // Both chips exist by now but are not attached, so this is the hash of an empty list.
  const uint64_t empty = hashNow();
  Manager().AttachActor(a);
  Manager().AttachActor(b);
  const uint64_t ab = hashNow();
  const std::string dump = DumpActors();
  EXPECT_NE(ab, empty);
  // The leading number is the place in the list, not the id: the actor with id 1 stands at place
  // 0.
  EXPECT_EQ(dump.rfind("0 kind 0 id 1 ", 0), 0u) << dump;
  EXPECT_NE(dump.find("\n1 kind 0 id 2 "), std::string::npos) << dump;
  EXPECT_EQ(dump.back(), '\n');

  // The local shared pointers keep both actors alive, so they can be attached again after this.
  Manager().DetachAll();
  Manager().AttachActor(b);
  Manager().AttachActor(a);
  EXPECT_NE(hashNow(), ab);  // order matters
}

}  // namespace
