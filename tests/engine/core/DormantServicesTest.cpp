/*
 * Checks four engine services through their public functions: media slots, CD audio, the fiber
 * table and the sub window record. Two fakes, a media graph and a CD device, append a letter for
 * each command to a string the test owns, so a single comparison proves both which commands were
 * sent and their order. The services keep their state between calls, so the media fixture resets
 * it around each test, and the CD and fiber tests call Reset before anything else.
 */
#include "engine/core/VeskMedia.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/VeskCDDA.h"
#include "engine/core/VeskFiber.h"
#include "engine/core/VeskSubWindow.h"
#include "tests/engine/core/TempDir.h"

namespace {

// Lives in the test body, outside the graph, so `destroyed` can still be read once the slot has
// deleted its graph.
struct stGraphLog {
  std::string calls;
  std::deque<long> events;
  bool destroyed = false;
};

class CFakeGraph : public VeskMedia::IMediaGraph {
 public:
  explicit CFakeGraph(stGraphLog* log) : log_(log) {}
  // Writes through a borrowed pointer: the graph has to be gone before the test's log goes out of
  // scope.
  ~CFakeGraph() override { log_->destroyed = true; }
  void Stop() override { log_->calls += "S"; }
  void SeekToStart() override { log_->calls += "0"; }
  void Run() override { log_->calls += "R"; }
  // Hands out one queued code per call, oldest first. On an empty queue it returns false and
  // leaves `code` unwritten.
  bool TakeEvent(long* code) override {
    if (log_->events.empty()) return false;
    *code = log_->events.front();
    log_->events.pop_front();
    return true;
  }

 private:
  stGraphLog* log_;
};

class VeskMediaTest : public testing::Test {
 protected:
  void SetUp() override { VeskMedia::Reset(); }
  void TearDown() override { VeskMedia::Reset(); }
  // Occupies a slot by hand, without opening a movie. Initialize must have succeeded and the index
  // must be in range, because the result of GetSlot is used unchecked.
  VeskMedia::stMediaSlot* Fill(int index, stGraphLog* log, int references) {
    VeskMedia::stMediaSlot* slot = VeskMedia::GetSlot(index);
    slot->inUse = true;
    slot->referenceCount = references;
    slot->graph = std::make_unique<CFakeGraph>(log);
    return slot;
  }
};

TEST_F(VeskMediaTest, IndexMinusOneAndFreeSlotsDoNothing) {
  EXPECT_EQ(VeskMedia::GetSlotCount(), VeskMedia::kDefaultSlotCount);
  ASSERT_TRUE(VeskMedia::Initialize());
  // -1 and 64 lie just outside the default table of slots 0 to 63; 3 is inside it but free.
  for (int index : {-1, 64, 3}) {
    VeskMedia::Play(index, true);
    VeskMedia::Stop(index);
    VeskMedia::ClearSlot(index);
    EXPECT_FALSE(VeskMedia::Release(index));
  }
  EXPECT_EQ(VeskMedia::GetSlot(-1), nullptr);
  EXPECT_EQ(VeskMedia::GetSlot(64), nullptr);
  EXPECT_FALSE(VeskMedia::GetSlot(3)->playing);
  VeskMedia::OnGraphEvent();
  VeskMedia::Finalize();
  EXPECT_EQ(VeskMedia::GetSlot(0), nullptr);
}

TEST_F(VeskMediaTest, SlotCountIsSetBeforeInitialize) {
  VeskMedia::SetSlotCount(3);
  ASSERT_TRUE(VeskMedia::Initialize());
  EXPECT_NE(VeskMedia::GetSlot(2), nullptr);
  EXPECT_EQ(VeskMedia::GetSlot(3), nullptr);
}

TEST_F(VeskMediaTest, PlayLoopAndRelease) {
  CTempDir dir;
  const std::filesystem::path file = dir.Path() / "movie.tmp";
  std::ofstream(file) << "x";
  ASSERT_TRUE(VeskMedia::Initialize());
  stGraphLog log;
  VeskMedia::stMediaSlot* slot = Fill(5, &log, 2);
  slot->temporaryPath = file.string();
  slot->deleteFileOnRelease = true;

  VeskMedia::Play(5, true);
  EXPECT_EQ(log.calls, "S0R");
  EXPECT_TRUE(slot->playing);
  log.events = {7, VeskMedia::kEventComplete};  // another event, then the end: a looping slot plays again
  VeskMedia::OnGraphEvent();
  // Play gave the first S0R. The end of the movie adds S0, a stop and rewind, and then a complete
  // S0R for the next round.
  EXPECT_EQ(log.calls, "S0RS0S0R");
  EXPECT_TRUE(slot->playing);

  slot->loop = false;
  log.events = {VeskMedia::kEventComplete};
  VeskMedia::OnGraphEvent();
  EXPECT_FALSE(slot->playing);

  EXPECT_TRUE(VeskMedia::Release(5));  // one reference left
  EXPECT_FALSE(log.destroyed);
  EXPECT_TRUE(std::filesystem::exists(file));
  // This drops the last reference: the graph is deleted, the file removed and the slot freed. The
  // table itself stays, so `slot` may still be read below.
  EXPECT_TRUE(VeskMedia::Release(5));
  EXPECT_TRUE(log.destroyed);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(slot->inUse);
  EXPECT_FALSE(VeskMedia::Release(5));
}

TEST_F(VeskMediaTest, FinalizeReleasesEverySlotWhateverItsReferences) {
  ASSERT_TRUE(VeskMedia::Initialize());
  stGraphLog a, b;
  // Slots 0 and 63 are the two ends of the default table, so a cleanup loop that misses either end
  // fails here.
  Fill(0, &a, 5);
  Fill(63, &b, 1);
  VeskMedia::Finalize();
  EXPECT_TRUE(a.destroyed);
  EXPECT_TRUE(b.destroyed);
}

class CFakeCd : public VeskCDDA::ICdDevice {
 public:
  explicit CFakeCd(std::string* calls, bool fail = false) : calls_(calls), fail_(fail) {}
  // Records the call even when it is set to fail. The numbers are joined without a separator, so 2
  // to 4 reads "P24"; single digits keep that unambiguous.
  bool Play(int from, int to) override {
    *calls_ += "P" + std::to_string(from) + std::to_string(to);
    return !fail_;
  }
  void Stop() override { *calls_ += "S"; }

 private:
  std::string* calls_;
  bool fail_;
};

TEST(VeskCDDA, WithoutADeviceNothingPlays) {
  VeskCDDA::Reset();
  EXPECT_FALSE(VeskCDDA::Play(1, 3, true));
  EXPECT_TRUE(VeskCDDA::Stop());
  EXPECT_FALSE(VeskCDDA::OnNotify(VeskCDDA::kNotifySuccessful, 0));
  VeskCDDA::Finalize();
  EXPECT_FALSE(VeskCDDA::IsOpen());
}

TEST(VeskCDDA, LoopingPlayStartsAgainWhenItEnds) {
  VeskCDDA::Reset();
  std::string calls;
  VeskCDDA::AttachDevice(std::make_unique<CFakeCd>(&calls), 9);
  ASSERT_TRUE(VeskCDDA::Play(2, 4, true));
  EXPECT_FALSE(VeskCDDA::Play(1, 1, false));  // already playing
  // The device was attached with id 9, so a notice for 8 is refused and starts nothing.
  EXPECT_FALSE(VeskCDDA::OnNotify(VeskCDDA::kNotifySuccessful, 8));
  EXPECT_TRUE(VeskCDDA::OnNotify(VeskCDDA::kNotifySuccessful, 9));
  EXPECT_TRUE(VeskCDDA::IsPlaying());
  EXPECT_EQ(calls, "P24P24");
  VeskCDDA::Finalize();
  EXPECT_EQ(calls, "P24P24S");
  EXPECT_FALSE(VeskCDDA::IsOpen());
}

TEST(VeskCDDA, ADeviceErrorClosesTheDevice) {
  VeskCDDA::Reset();
  std::string calls;
  VeskCDDA::AttachDevice(std::make_unique<CFakeCd>(&calls, true), 1);
  EXPECT_FALSE(VeskCDDA::Play(1, 2, false));
  EXPECT_FALSE(VeskCDDA::IsOpen());
  VeskCDDA::Reset();
}

TEST(VeskFiber, TableLivesFromInitializeToFinalize) {
  VeskFiber::Reset();
  EXPECT_EQ(VeskFiber::GetTable(), nullptr);
  ASSERT_TRUE(VeskFiber::Initialize());
  ASSERT_NE(VeskFiber::GetTable(), nullptr);
  // Reading the last entry checks that the table holds the full kFiberCount entries and that they
  // start out free.
  EXPECT_FALSE(VeskFiber::GetTable()[VeskFiber::kFiberCount - 1].inUse);
  VeskFiber::Finalize();
  EXPECT_EQ(VeskFiber::GetTable(), nullptr);
}

TEST(VeskSubWindow, ClosesTheRecordedWindowOnce) {
  int closes = 0;
  Vesk::CloseSubWindow();  // none recorded
  Vesk::SetSubWindow([&closes] { ++closes; });
  EXPECT_TRUE(Vesk::HasSubWindow());
  Vesk::CloseSubWindow();
  Vesk::CloseSubWindow();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(Vesk::HasSubWindow());
}

}  // namespace
