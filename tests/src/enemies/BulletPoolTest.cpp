// The bullet pool: order of allocation and reuse, exhaustion, and when a killed bullet may be reused.
#include <functional>
#include <string>

#include "src/shell/StateHash.h"
#include "tests/src/enemies/BulletTestSupport.h"

namespace {

using bullettest::BulletFixture;
using bullettest::kLookX;
using bullettest::kLookY;

// Checks how the fixed set of bullets is handed out, taken back and refilled. A fired bullet is
// listed with the actor manager, and killing it only marks it: a manager update must first sweep
// it off the list, and a later Recycle then puts it back at the end of the free list. Many tests
// depend on that order of kill, update and recycle. Others cover firing in the middle of an update
// pass, the end by lifetime or distance, and the hash and dump of a bullet's state.
class BulletPoolTest : public BulletFixture {};

TEST_F(BulletPoolTest, HandsOutEntriesInPoolOrderPlacedTwentyFiveOnAndConfigured) {
  for (int i = 0; i < 3; ++i) {
    // The kind given here, 7, becomes the actor's id. CreateBullet adds 25 to both coordinates,
    // while the Fire helper used elsewhere leaves the bullet exactly at the position it is given.
    auto b = pool_->CreateBullet({1, 7, 2.0f, 50, 0.5f, 3, 4.0f}, kLookX, kLookY, 0x100);
    EXPECT_EQ(b, pool_->At(i));
  }
  auto b = pool_->At(0);
  EXPECT_EQ(b->GetKind(), kActorBullet);
  EXPECT_EQ(b->GetId(), 7);
  EXPECT_FLOAT_EQ(b->GetX(), kLookX + 25.0f);
  EXPECT_FLOAT_EQ(b->GetHomeY(), kLookY + 25.0f);
  EXPECT_FLOAT_EQ(b->GetOldX(), kLookX + 25.0f);
  EXPECT_FLOAT_EQ(b->GetLifetime(), 50.0f);
  EXPECT_EQ(b->GetDamage(), 1);
  EXPECT_EQ(b->GetDamageKind(), 2);
  EXPECT_EQ(pool_->UsedCount(), 3u);
  EXPECT_TRUE(b->GetFlags() & ITask::kFlagListed);
}

// The kills go 2, then 0, but Recycle walks the pool by index and so returns 0 before 2.
TEST_F(BulletPoolTest, TheFreeListIsFirstInFirstOut) {
  for (int i = 0; i < 4; ++i) Fire(1, 1, kLookX, kLookY, 0.0f, 0);
  pool_->At(2)->Kill();
  pool_->At(0)->Kill();
  Manager().Update();  // the sweep
  pool_->Recycle();
  // Entries 4..511 were free first; then 0 and 2 in the order the walk found them.
  for (int i = 4; i < CActBulletPool::kSize; ++i) ASSERT_EQ(Fire(1, 1, kLookX, kLookY, 0.0f, 0), pool_->At(i));
  EXPECT_EQ(Fire(1, 1, kLookX, kLookY, 0.0f, 0), pool_->At(0));
  EXPECT_EQ(Fire(1, 1, kLookX, kLookY, 0.0f, 0), pool_->At(2));
}

// Pattern 9 doesn't move and the pool is filled completely, so entry 100 is the only one that
// could serve the later shots.
TEST_F(BulletPoolTest, TheFiveHundredThirteenthShotIsDroppedAndCounted) {
  for (int i = 0; i < CActBulletPool::kSize; ++i) ASSERT_TRUE(Fire(9, 1, kLookX, kLookY, 0.0f, 0));
  EXPECT_EQ(Fire(9, 1, kLookX, kLookY, 0.0f, 0), nullptr);
  EXPECT_EQ(pool_->DroppedCount(), 1u);
  pool_->At(100)->Kill();
  EXPECT_EQ(Fire(9, 1, kLookX, kLookY, 0.0f, 0), nullptr) << "not reused in the frame it was killed";
  pool_->Recycle();
  EXPECT_EQ(Fire(9, 1, kLookX, kLookY, 0.0f, 0), nullptr) << "still listed";
  Frame();  // its recycle comes before the sweep: still listed
  EXPECT_EQ(Fire(9, 1, kLookX, kLookY, 0.0f, 0), nullptr);
  pool_->Recycle();  // the next frame
  EXPECT_EQ(Fire(9, 1, kLookX, kLookY, 0.0f, 0), pool_->At(100));
  // The four refused shots above each count, including those refused while entry 100 was waiting
  // for its sweep.
  EXPECT_EQ(pool_->DroppedCount(), 4u);
}

// Killed while the actor manager does not sweep (pause, talk, death, clear, ending): the bullet stays in
// use until the sweep has unlisted it, so it is never listed twice nor moved twice a frame.
TEST_F(BulletPoolTest, AKilledBulletIsReusedOnlyOnceNoLongerListed) {
  for (int i = 0; i < CActBulletPool::kSize; ++i) Fire(9, 1, kLookX, kLookY, 0.0f, 0);
  auto victim = pool_->At(0);
  victim->Kill();
  for (int frame = 0; frame < 3; ++frame) {  // paused frames: recycle runs, the manager does not
    // Recycle must leave the victim alone here however often it runs, because the manager still
    // lists it.
    pool_->Recycle();
    EXPECT_EQ(Fire(1, 1, kLookX, kLookY, 1.0f, 0), nullptr);
  }
  pool_->Recycle();
  Manager().Update();  // the first action frame sweeps it
  pool_->Recycle();
  auto again = Fire(1, 1, kLookX, kLookY, 1.0f, 0);
  ASSERT_EQ(again, victim);
  Manager().Update();
  EXPECT_NEAR(again->GetX(), kLookX + 1.0f, 1e-4f) << "moved once";
  size_t listed = 0;
  // Counts by address: an entry reused while still listed would show up twice and move 2 instead
  // of 1.
  Manager().ForEachActor([&](CActBase& a) { listed += &a == again.get(); });
  EXPECT_EQ(listed, 1u);
}

// The manager's pass must also reach actors added while it runs. The shot therefore takes its
// first step and counts its first frame in the very update that fired it.
TEST_F(BulletPoolTest, ABulletFiredDuringTheUpdatePassMovesInThatFrame) {
  auto shooter = std::make_shared<acttest::CLogActor>(nullptr, "shooter");
  std::shared_ptr<CActBullet> shot;
  shooter->onUpdate = [&](acttest::CLogActor&) {
    if (!shot) shot = Fire(1, 1, kLookX, kLookY, 3.0f, 0);
  };
  Manager().AttachActor(shooter);
  Manager().Update();
  ASSERT_TRUE(shot);
  EXPECT_NEAR(shot->GetX(), kLookX + 3.0f, 1e-4f);
  EXPECT_FLOAT_EQ(shot->GetFrameCounter(), 1.0f);
}

// Covers the two ways a bullet ends without a hit. At 1301 from the camera kind 1 is outside its
// area and is killed before it moves, while kind 51 has a wider area and lives on.
TEST_F(BulletPoolTest, LifetimeCountsCollisionPassesAndTheAreaAroundTheCamera) {
  auto timed = Fire(9, 1, kLookX, kLookY, 0.0f, 0, 300);
  auto far = Fire(1, 1, kLookX + 1301.0f, kLookY, 1.0f, 0);
  auto farBig = Fire(1, 51, kLookX + 1301.0f, kLookY, 1.0f, 0);
  int passes = 0;
  for (int i = 0; i < 400; ++i) {
    Manager().Update();
    // Counted between the update, in which the bullet registers its attack record, and Resolve. A
    // lifetime of 300 must give exactly 300 records over the 400 frames.
    for (size_t n = 0; n < CIngameCollManager::GetInstance()->GetListCount(CCollManager::kListAttacks); ++n) {
      passes += CIngameCollManager::GetInstance()->GetListEntry(CCollManager::kListAttacks, n)->owner == timed.get();
    }
    CIngameCollManager::GetInstance()->Resolve();
    if (i == 0) {
      EXPECT_TRUE(far->IsKilled());
      EXPECT_FLOAT_EQ(far->GetX(), kLookX + 1301.0f) << "killed without moving";
      EXPECT_FALSE(farBig->IsKilled());
    }
  }
  EXPECT_EQ(passes, 300);
}

TEST_F(BulletPoolTest, ReleaseDropsThePoolAndInitMakesANewOne) {
  // Holding this pointer keeps the old bullet alive, so a new one can't get its address and the
  // comparison at the end means something.
  auto first = Fire(1, 1, kLookX, kLookY, 0.0f, 0);
  pool_->Release();
  // Recycle has to cope with a released pool, and firing then returns null.
  pool_->Recycle();
  EXPECT_FALSE(pool_->HasPool());
  EXPECT_EQ(Fire(1, 1, kLookX, kLookY, 0.0f, 0), nullptr);
  Manager().DetachAll();
  pool_->Init();
  EXPECT_EQ(pool_->FreeCount(), 512u);
  EXPECT_NE(pool_->At(0), first);
}

// Init on an existing pool keeps its bullets and rebuilds the free list in pool order from those
// not listed. Entry 1 was detached, so it comes before the never used entry 3.
TEST_F(BulletPoolTest, ResetListsKeepsBulletsStillListedInUse) {
  for (int i = 0; i < 3; ++i) Fire(1, 1, kLookX, kLookY, 0.0f, 0);
  Manager().Detach(pool_->At(1));
  pool_->Init();
  EXPECT_EQ(pool_->UsedCount(), 2u);
  EXPECT_EQ(Fire(1, 1, kLookX, kLookY, 0.0f, 0), pool_->At(1));
}

uint64_t HashOf(const CActBullet& b) {
  CStateHash hash;
  b.HashState(hash);
  return hash.Value();
}

// Each field the bullet's motion and hits depend on changes both its frame hash and its dump line.
TEST_F(BulletPoolTest, EverySimulationFieldReachesTheHashAndTheDump) {
  // Each change sets a value different from the one the bullet was fired with, or the hash could
  // not differ.
  const std::function<void(CActBullet&)> changes[] = {
      [](CActBullet& b) { b.SetSpeed(2.5f); },        [](CActBullet& b) { b.SetAcceleration(0.1f); },
      [](CActBullet& b) { b.SetAngle(77); },          [](CActBullet& b) { b.SetMoveInt(3); },
      [](CActBullet& b) { b.SetMoveFloat(3.5f); },    [](CActBullet& b) { b.SetLifetime(12.0f); },
      [](CActBullet& b) { b.SetDamage(4); },          [](CActBullet& b) { b.SetDamageKind(1); },
      [](CActBullet& b) { b.SetActiveState(1); },     [](CActBullet& b) { b.SetMovePattern(8); },
      [](CActBullet& b) { b.SetStep(5); },            [](CActBullet& b) { b.OnEvent(kEventBulletReverse); },
  };
  for (const auto& change : changes) {
    // A fresh bullet for each change, so that an earlier change can't hide a field that is left
    // out.
    auto b = Fire(1, 1, kLookX, kLookY, 1.0f, 0, 100);
    const uint64_t before = HashOf(*b);
    std::string dumpBefore;
    b->DumpState(&dumpBefore);
    change(*b);
    std::string dumpAfter;
    b->DumpState(&dumpAfter);
    EXPECT_NE(HashOf(*b), before) << dumpAfter;
    EXPECT_NE(dumpAfter, dumpBefore);
  }
  auto shooter = std::make_shared<bullettest::CTestEnemy>();
  Manager().AttachActor(shooter);
  auto b = Fire(1, 1, kLookX, kLookY, 1.0f, 0, 100);
  const uint64_t before = HashOf(*b);
  // The ignored actor decides whom the shot can hit, so it belongs in the hash as well.
  b->SetIgnoredActor(shooter);
  EXPECT_NE(HashOf(*b), before) << "the shooter it skips";
}

}  // namespace
