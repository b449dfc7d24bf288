/*
 * Steps pooled effects by hand and checks what comes out: positions, ages, queued quads, creation
 * counts and state hashes. Effects are made through the manager, an Update ages the live ones by
 * one frame, and Draw turns them into requests on the draw queue. An effect that ends keeps its
 * pool entry until the next Update sweeps it, so several expected values depend on which side of
 * that Update they are read. The pool, the draw queue and the two random sources are shared state,
 * so tests that compare runs rebuild or reseed them first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/math/VeskMath.h"
#include "src/shell/StateHash.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "tests/src/stage/EffectTestSupport.h"

namespace {

using effecttest::EffectFixture;

class EffectTest : public EffectFixture {
 protected:
  // The effect has no owner and starts at (100, 100), which the position checks below count from.
  // The result is null when the pool is missing or full, or during a draw pass.
  static CEffectBase* Make(int32_t kind, int32_t parameter = 0x4000, int32_t c = 3) {
    return Effects().CreateEffect(100.0f, 100.0f, kind, parameter, c, std::shared_ptr<CActBase>());
  }
  // Compares addresses only, so a swept effect whose entry has been reused would count as live
  // again.
  static bool IsLive(const CEffectBase* effect) {
    bool found = false;
    Effects().ForEachLive([&](const CEffectBase& e) { found = found || &e == effect; });
    return found;
  }
  // Quads the effect alone queues now.
  static size_t OwnQuads(CEffectBase* effect) {
    // Emptying the queue first and drawing this one effect keeps the quads of anything it has
    // spawned out of the count.
    Queue().Clear();
    effect->Draw();
    return Queue().GetLayerSize(CEffectBase::kLayer);
  }
};

struct stKindRow {
  int32_t kind;
  int32_t endsAt;  // 0: never ends
  size_t quads;    // drawn every frame of its life
  // Leaves out the effect itself: kind 10 ends with 15 creations and has 14 here.
  uint32_t spawned;
};

// Every kind, made with parameter 0x4000 and C 3 and stepped until it ends: the frame it ends in (it is drawn
// in that frame too, and gone from the next), what it draws, and how many effects it makes over its life.
TEST_F(EffectTest, EveryKindRunsToItsEnd) {
  const std::vector<stKindRow> rows = {
      {0, 14, 1, 0},  {1, 0, 1, 0},   {2, 24, 1, 0},  {3, 10, 1, 0},  {4, 24, 1, 0},  {5, 0, 0, 0},
      {6, 0, 0, 0},   {7, 16, 1, 0},  {8, 26, 1, 0},  {9, 26, 1, 0},  {10, 5, 0, 14}, {11, 86, 1, 0},
      {12, 20, 1, 0}, {13, 20, 1, 0}, {14, 5, 0, 8},  {15, 18, 1, 0}, {16, 5, 0, 10}, {17, 20, 1, 0},
      {18, 10, 1, 0}, {19, 6, 0, 3},  {20, 45, 1, 0}, {21, 20, 1, 0}, {22, 27, 1, 0}, {23, 5, 1, 0},
      {24, 30, 1, 0}, {25, 0, 0, 0},  {26, 15, 1, 0}, {27, 0, 0, 0},  {28, 234, 1, 0}, {29, 40, 1, 0},
      {30, 5, 0, 10}, {31, 0, 0, 0},  {32, 0, 0, 0},  {33, 39, 1, 0}, {34, 10, 1, 0}, {35, 16, 1, 0},
      {36, 24, 1, 0}, {37, 0, 0, 0},  {38, 0, 0, 0},  {39, 0, 0, 0},  {40, 24, 1, 0}, {41, 36, 1, 0},
      {42, 0, 0, 0},  {43, 12, 1, 0}, {44, 0, 0, 0},  {45, 14, 1, 0}, {46, 60, 0, 0}, {47, 30, 1, 0},
      {48, 30, 1, 0}, {49, 30, 1, 0}, {50, 10, 1, 0}, {51, 0, 0, 0},  {52, 34, 1, 0}, {53, 5, 1, 0},
      {54, 0, 0, 0},  {55, 0, 1, 0},  {56, 17, 1, 0}, {57, 82, 1, 0}, {58, 0, 0, 0},  {59, 180, 1, 0},
      {60, 14, 1, 0}, {61, 0, 0, 0},  {62, 22, 1, 0}, {63, 0, 0, 0},  {64, 30, 1, 0}, {65, 0, 0, 0},
      {66, 0, 0, 0},  {67, 0, 0, 0},  {68, 40, 1, 0}, {69, 10, 1, 0}, {70, 6, 0, 0},  {71, 40, 1, 0},
      {72, 20, 1, 0}, {73, 0, 0, 0},  {74, 0, 0, 0},  {75, 7, 0, 15}, {76, 7, 1, 0},  {77, 7, 1, 0},
      {78, 7, 1, 0},  {79, 7, 1, 0},  {80, 7, 1, 0},  {81, 20, 1, 0}, {82, 10, 1, 0}, {83, 0, 0, 0},
      {84, 60, 1, 0}, {85, 6, 2, 0},  {86, 6, 2, 0},  {87, 60, 0, 0}, {88, 0, 0, 0},  {1000, 0, 0, 0},
  };
  for (const stKindRow& row : rows) {
    SCOPED_TRACE(row.kind);
    Effects().InitPool();
    // Taken after the pool is set up and used only as a difference, so the row does not depend on
    // what earlier rows created.
    const uint32_t createdBefore = Effects().GetCreatedCount();
    CEffectBase* effect = Make(row.kind);
    ASSERT_NE(effect, nullptr);
    int32_t endedAt = 0;
    // For a kind that never ends, 300 frames stand in for forever; the longest finite life in the
    // table is 234.
    const int32_t frames = row.endsAt ? row.endsAt : 300;
    for (int32_t frame = 1; frame <= frames; ++frame) {
      Effects().Update();
      ASSERT_TRUE(IsLive(effect)) << "frame " << frame;
      ASSERT_EQ(effect->GetAge(), static_cast<float>(frame));
      ASSERT_EQ(OwnQuads(effect), row.quads) << "frame " << frame;
      // Keeps the first ended frame only. It stays 0 for a kind that does not end, which is the
      // table's own mark for that.
      if (effect->IsEnded() && endedAt == 0) endedAt = frame;
    }
    EXPECT_EQ(endedAt, row.endsAt);
    // One Update past the end is what sweeps an ended effect; up to here the loop required it to
    // be live.
    Effects().Update();
    EXPECT_EQ(IsLive(effect), row.endsAt == 0);
    EXPECT_EQ(Effects().GetCreatedCount() - createdBefore - 1, row.spawned);
  }
}

TEST_F(EffectTest, ABurstMakesTwelveSparksAroundItAndTwoFlashes) {
  CEffectBase* burst = Effects().CreateEffect(50.0f, 60.0f, 10, 0, 0, std::shared_ptr<CActBase>());
  Effects().Update();
  std::vector<std::pair<int32_t, int32_t>> made;  // kind, parameter
  // The comparison below includes order, so the visit must yield the pieces in the order the burst
  // made them.
  Effects().ForEachLive([&](const CEffectBase& e) {
    if (&e != burst) made.emplace_back(e.GetKind(), e.GetParamB());
  });
  std::vector<std::pair<int32_t, int32_t>> want;
  // Twelfths of a 0x10000 turn, rounded down: k = 3 gives 16383, one short of the quarter turn
  // 0x4000, and k = 12 gives 65532 rather than 65536.
  for (int k = 1; k <= 12; ++k) want.emplace_back(8, 0x1555 * k);
  want.emplace_back(9, 0);
  EXPECT_EQ(made, want);
  for (int frame = 2; frame <= 4; ++frame) Effects().Update();
  // The burst, twelve sparks and the first flash make 14. The fifth update adds the second flash
  // and ends the burst.
  EXPECT_EQ(Effects().GetCreatedCount(), 14u);
  Effects().Update();
  EXPECT_EQ(Effects().GetCreatedCount(), 15u);
  EXPECT_TRUE(burst->IsEnded());
}

TEST_F(EffectTest, AMovingSparkFollowsItsAngleAtItsSpeed) {
  // Angle 0x4000 points straight along positive y and C is the speed, so x stays at 100 while y
  // grows by 3 a frame, reaching 172 at frame 24, the last of this kind's life.
  CEffectBase* spark = Make(2, 0x4000, 3);
  for (int frame = 1; frame <= 24; ++frame) {
    Effects().Update();
    EXPECT_NEAR(spark->GetX(), 100.0f, 1e-4f);
    EXPECT_NEAR(spark->GetY(), 100.0f + 3.0f * frame, 1e-3f);
  }
}

TEST_F(EffectTest, AlphaFallsToZeroAndStaysThere) {
  CEffectBase* ring = Make(24);
  for (int frame = 1; frame <= 30; ++frame) {
    Frame();
    // The ring still queues its quad in the frames where its alpha is already 0.
    ASSERT_EQ(Queue().GetLayerSize(5), 1u);
    const uint32_t alpha = Queue().GetLayerRequest(5, 0)->colour >> 24;
    // Frame 23 gives 255 - 253 = 2. Frame 24 would give -9, which has to be held at 0, because a
    // negative value wrapped into the top byte would show as nearly opaque.
    EXPECT_EQ(alpha, frame < 24 ? static_cast<uint32_t>(255 - 11 * frame) : 0u) << frame;
  }
  EXPECT_TRUE(ring->IsEnded());
}

TEST_F(EffectTest, DrawsAtItsPositionMinusTheCameraOnLayerFiveWithTheEffectSheet) {
  CCameraObject::GetInstance()->SetPosition(40.0f, 10.0f);
  // With C 0 the spark stands still, so its place after one frame is its starting point less the
  // camera and a further 12 on each axis: (48, 78).
  Make(2, 0, 0);
  Make(85, 0, 0);
  Frame();
  // One quad from the spark and two from kind 85. They are read back in the order they were
  // queued, which here is the order the effects were made.
  ASSERT_EQ(Queue().GetLayerSize(5), 3u);
  const stDrawRequest* spark = Queue().GetLayerRequest(5, 0);
  EXPECT_EQ(spark->type, 0);
  EXPECT_EQ(spark->imageSlot, 50);
  EXPECT_EQ(spark->destination.x, 100.0f - 40.0f - 12.0f);
  EXPECT_EQ(spark->destination.y, 100.0f - 10.0f - 12.0f);
  EXPECT_EQ(spark->colour, 0xDCFFFFFFu);
  const stDrawRequest* flame = Queue().GetLayerRequest(5, 1);
  EXPECT_EQ(flame->type, 1);
  EXPECT_EQ(flame->imageSlot, 49);
}

TEST_F(EffectTest, ThePoolRunsOutAtFiveHundredTwelveAndReusesTheLongestFree) {
  CEffectBase* early = Make(53);  // ends at 5
  CEffectBase* late = Make(3);    // ends at 10
  // Kind 1 never ends, so once these fill the pool only the two effects above can give entries
  // back.
  for (int i = 2; i < CEffectManager::kPoolSize; ++i) ASSERT_NE(Make(1), nullptr);
  EXPECT_EQ(Make(1), nullptr);
  EXPECT_EQ(Effects().GetExhaustedCount(), 1u);
  for (int frame = 1; frame <= 5; ++frame) Effects().Update();
  EXPECT_TRUE(early->IsEnded());
  EXPECT_EQ(Make(1), nullptr) << "an ended effect waits for the next sweep";
  // Update 6 sweeps the effect that ended at 5 and update 11 the one that ended at 10, so the
  // early entry has been free longer and must be handed out first.
  for (int frame = 6; frame <= 11; ++frame) Effects().Update();  // the last one sweeps the later one
  EXPECT_EQ(Effects().GetLiveCount(), CEffectManager::kPoolSize - 2);
  CEffectBase* first = Make(7);
  CEffectBase* second = Make(7);
  EXPECT_EQ(first, early);
  EXPECT_EQ(second, late);
  // A reused entry must start afresh; an age or ended flag left from its last life would cut the
  // new effect short.
  EXPECT_EQ(first->GetAge(), 0.0f);
  EXPECT_FALSE(first->IsEnded());
  EXPECT_EQ(first->GetKind(), 7);
}

TEST_F(EffectTest, RemovingAllReturnsEveryEntryAndClearAllDropsThePool) {
  for (int i = 0; i < 5; ++i) Make(1);
  Effects().RemoveAllTasks();
  EXPECT_EQ(Effects().GetLiveCount(), 0);
  // The last place in the free list is filled only when no entry is in use.
  EXPECT_NE(Effects().GetFree(CEffectManager::kPoolSize - 1), nullptr);
  Effects().ClearAll();
  EXPECT_FALSE(Effects().HasPool());
  // Creation does not bring a dropped pool back; InitPool has to be called before effects can be
  // made again.
  EXPECT_EQ(Make(1), nullptr);
}

TEST_F(EffectTest, AnOwnedAuraFollowsItsOwnerWhileItsActionIsASpecialOne) {
  auto owner = std::make_shared<CActPlayer>();
  owner->SetAction(30);
  owner->SetPosition(300.0f, 200.0f);
  CEffectBase* aura = Effects().CreateEffect(0.0f, 0.0f, 82, 0, 0, std::static_pointer_cast<CActBase>(owner));
  // Twenty updates are twice the ten frames this kind lives without an owner.
  for (int frame = 1; frame <= 20; ++frame) Effects().Update();
  EXPECT_FALSE(aura->IsEnded()) << "with an owner in its state the aura outlives ten frames";
  EXPECT_EQ(aura->GetX(), 300.0f);
  owner->SetAction(kActionDead);
  Effects().Update();
  EXPECT_TRUE(aura->IsEnded());

  // A killed owner is forgotten: the aura then ends at ten like one without an owner.
  owner->SetAction(30);
  CEffectBase* second = Effects().CreateEffect(0.0f, 0.0f, 82, 0, 0, std::static_pointer_cast<CActBase>(owner));
  Effects().Update();
  // The test still holds its reference here, so it is the kill, not destruction, that makes the
  // effect let go of its owner.
  owner->Kill();
  for (int frame = 2; frame <= 9; ++frame) Effects().Update();
  EXPECT_EQ(second->GetOwner(), nullptr);
  EXPECT_FALSE(second->IsEnded());
  Effects().Update();
  EXPECT_TRUE(second->IsEnded());
}

TEST_F(EffectTest, AnOwnerThatIsDestroyedLeavesNoDanglingPointer) {
  CEffectBase* glow = nullptr;
  {
    auto owner = std::make_shared<CActPlayer>();
    // The block's end releases the test's reference. The effect must not keep the actor alive by
    // itself, or the owner would still be found below.
    glow = Effects().CreateEffect(0.0f, 0.0f, 84, 0, 0, std::static_pointer_cast<CActBase>(owner));
  }
  Effects().Update();
  EXPECT_EQ(glow->GetOwner(), nullptr);
}

// Every actor has task id 0: owners are the actors themselves, told apart in the hash by their serials.
TEST_F(EffectTest, AnEffectFollowsTheActorThatOwnsItAndHashesByWhoThatIs) {
  std::vector<std::shared_ptr<acttest::CLogActor>> actors;
  for (const char* name : {"first", "second"}) {
    actors.push_back(std::make_shared<acttest::CLogActor>(nullptr, name));
    Manager().AttachActor(actors.back());
  }
  actors[0]->SetPosition(10.0f, 20.0f);
  actors[1]->SetPosition(300.0f, 200.0f);
  auto poolHash = [] {
    CStateHash hash;
    Effects().HashSimulation(hash);
    return hash.Value();
  };
  uint64_t hashes[2] = {};
  for (int owner = 0; owner < 2; ++owner) {
    SCOPED_TRACE(owner);
    // Removes the previous round's glow, so each hash covers a pool with a single effect in it.
    Effects().RemoveAllTasks();
    // This overload takes a plain pointer, and the effect still ends up with the attached shared
    // actor as its owner.
    CEffectBase* glow = Effects().CreateEffect(0.0f, 0.0f, 84, 0, 0, actors[owner].get());
    EXPECT_EQ(glow->GetOwner(), actors[owner]);
    Effects().Update();
    EXPECT_EQ(glow->GetX(), actors[owner]->GetX());
    // The glow sits 60 below its owner in y: (10, 80) for the first actor and (300, 260) for the
    // second.
    EXPECT_EQ(glow->GetY(), actors[owner]->GetY() + 60.0f);
    hashes[owner] = poolHash();
  }
  EXPECT_NE(hashes[0], hashes[1]);
  EXPECT_NE(Effects().DumpState().find("owner 2"), std::string::npos) << Effects().DumpState();

  // An actor never attached is known to nobody: the effect has no owner.
  acttest::CLogActor stray(nullptr, "stray");
  EXPECT_EQ(Effects().CreateEffect(0.0f, 0.0f, 84, 0, 0, &stray)->GetOwner(), nullptr);
}

// Kind 75 draws the game's random source fifteen times in its first update, in order, as its pieces' angles.
TEST_F(EffectTest, TheDebrisBurstDrawsTheGameRandomSourceFifteenTimes) {
  VeskMath::SetRandSeed(7);
  std::vector<int32_t> want;
  for (int i = 0; i < 15; ++i) want.push_back(VeskMath::RandInt(0, 0x10000));
  // The sixteenth draw serves as a marker: after reseeding, the source gives this value next only
  // if the burst drew exactly fifteen numbers.
  const uint32_t nextWant = VeskMath::Rand();

  VeskMath::SetRandSeed(7);
  Make(75);
  Effects().Update();
  EXPECT_EQ(VeskMath::Rand(), nextWant);
  std::vector<int32_t> angles;
  std::vector<int32_t> kinds;
  Effects().ForEachLive([&](const CEffectBase& e) {
    // The burst itself is still live after one update and is not one of its own pieces.
    if (e.GetKind() == 75) return;
    angles.push_back(e.GetParamB());
    kinds.push_back(e.GetKind());
  });
  EXPECT_EQ(angles, want);
  EXPECT_EQ(kinds, (std::vector<int32_t>{76, 77, 78, 79, 80, 76, 77, 78, 79, 80, 76, 77, 78, 79, 80}));
}

// The effects a scripted stretch of play makes, frame by frame; with or without drawing.
std::vector<uint64_t> RunScript(uint32_t visualSeed, bool draw, bool wholeState) {
  CEffectManager::DestroyInstance();
  CEffectManager& effects = *CEffectManager::GetInstance();
  effects.InitPool();
  SeedVisualRandom(visualSeed);
  VeskMath::SetRandSeed(99);
  std::vector<uint64_t> hashes;
  const int32_t kinds[] = {16, 26, 28, 75, 10, 59, 57, 36, 19, 70, 30, 14};
  for (int frame = 0; frame < 150; ++frame) {
    // The actors' part: effects made in the update, more of them than the pool holds at the peak.
    for (int k = 0; k < 6; ++k) {
      const int32_t kind = kinds[(frame + k) % 12];
      effects.CreateEffect(10.0f * k, 5.0f * frame, kind, 0x1000 * k, k % 2, std::shared_ptr<CActBase>());
    }
    effects.Update();
    if (draw) {
      // Nothing flushes the queue in this script, so without clearing it would fill up over the
      // frames.
      CDrawRequestQueue::GetInstance()->Clear();
      effects.Draw();
      // An actor trying to make an effect in its draw is refused.
      CEffectManager::SetDrawPass(true);
      // Kind 10 spawns further effects, so if this creation got through, runs with and without
      // drawing would no longer hash alike.
      effects.CreateEffect(0.0f, 0.0f, 10, 0, 0, std::shared_ptr<CActBase>());
      CEffectManager::SetDrawPass(false);
    }
    CStateHash hash;
    if (wholeState)
      effects.HashState(hash);
    else
      effects.HashSimulation(hash);
    // Catches a stray draw from the game's random source even in a frame where the pool itself
    // looks the same.
    hash.AddRandomSource();
    hashes.push_back(hash.Value());
  }
  return hashes;
}

TEST_F(EffectTest, TwoRunsWithTheSameSeedsHaveTheSamePoolEveryFrame) {
  EXPECT_EQ(RunScript(5, true, true), RunScript(5, true, true));
  // The count belongs to the second run alone, since RunScript destroys the manager before it
  // starts.
  EXPECT_GT(Effects().GetExhaustedCount(), 0u) << "the script should run the pool dry at times";
}

// What the simulation sees of the pool (which effects live, their ages, the game random draws of kind 75)
// does not depend on the visual generator nor on whether frames were drawn.
TEST_F(EffectTest, ThePoolsSimulationShareIgnoresLooksAndSkippedDraws) {
  const std::vector<uint64_t> reference = RunScript(5, true, false);
  EXPECT_EQ(RunScript(12345, true, false), reference);
  EXPECT_EQ(RunScript(5, false, false), reference);
  // Shows that the visual seed really reaches the pool's state; otherwise the equalities above
  // would hold without proving anything.
  EXPECT_NE(RunScript(12345, true, true), RunScript(5, true, true));
}

TEST_F(EffectTest, CreationsDuringADrawPassAreRefusedAndCounted) {
  CEffectManager::SetDrawPass(true);
  EXPECT_EQ(Make(2), nullptr);
  EXPECT_EQ(Effects().GetRefusedInDrawCount(), 1u);
  CEffectManager::SetDrawPass(false);
  EXPECT_NE(Make(2), nullptr);
}

// An effect whose quads do not all fit in the queue is left out of the frame whole, and counted.
TEST_F(EffectTest, AnEffectThatDoesNotFitIsDroppedWholeAndCounted) {
  // Made first, so it is drawn first and meets the last free record before the spark does.
  Make(85);  // two quads
  Make(2);   // one quad
  Effects().Update();
  Queue().Clear();
  const stRect2D r{0.0f, 0.0f, 1.0f, 1.0f};
  // Leaves exactly one shared record free. The two-quad effect must not take it for half of
  // itself, so the spark still fits and the only request on layer 5 carries its slot, 50.
  for (uint32_t i = 0; i + 1 < CDrawRequestQueue::kMaxSprites; ++i) Queue().PushSprite(0, 13, &r, &r, 0.0f, 0u);
  Effects().Draw();
  EXPECT_EQ(Queue().GetLayerSize(5), 1u);
  EXPECT_EQ(Queue().GetLayerRequest(5, 0)->imageSlot, 50);
  EXPECT_EQ(Effects().GetDrawsDroppedCount(), 1u);
}

}  // namespace
