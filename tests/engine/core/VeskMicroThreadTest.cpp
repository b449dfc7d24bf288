/*
 * Drives a cooperative thread layer through its static calls and checks the linked ring of
 * records, the switching, the shutdown and the close permission. Apart from the close permission
 * test, each test calls Initialize and then StartMain before the calls it is about. The layer and
 * the log keep static state, so the fixture resets both around each test. The log goes to a
 * temporary folder, and tests read it back to see results that no getter is asked for.
 */
#include "engine/core/VeskMicroThread.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/VeskLog.h"
#include "tests/engine/core/TempDir.h"

namespace {

int64_t g_now = 0;
// Advances on each read, so the measured time depends only on how many reads the layer makes. At a
// frequency of 1000000000 one step is 0.5 s, which is 30 frames at 60 frames per second.
int64_t FakeNow() { return g_now += 500000000; }  // half a second per read

class VeskMicroThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    VeskMicroThread::Reset();
    VeskLog::Reset();
    VeskLog::SetFolder(dir_.Path().string());
    VeskLog::SetFileName("log.html");
    ASSERT_TRUE(VeskLog::Open());
  }
  void TearDown() override {
    VeskMicroThread::Reset();
    VeskLog::Reset();
  }
  std::string Log() const { return ReadFile(dir_.Path() / "log.html"); }

  CTempDir dir_;
};

TEST_F(VeskMicroThreadTest, TheRingHoldsTheMainRecordAlone) {
  ASSERT_TRUE(VeskMicroThread::Initialize());
  VeskMicroThread::StartMain();
  const VeskMicroThread::stMicroThread* main = VeskMicroThread::GetRecord(-1);
  ASSERT_EQ(main, VeskMicroThread::GetRecord(VeskMicroThread::kMainIndex));
  EXPECT_TRUE(main->hasThread);
  EXPECT_TRUE(main->running);
  EXPECT_TRUE(main->handOff);
  // With one record in the ring, both links of the main record point back to itself.
  EXPECT_EQ(main->next, 32);
  EXPECT_EQ(main->previous, 32);
  for (int i = 0; i < VeskMicroThread::kMaxThreads; ++i) EXPECT_FALSE(VeskMicroThread::GetRecord(i)->hasThread);
  EXPECT_EQ(VeskMicroThread::GetRecord(33), nullptr);
  EXPECT_NE(Log().find("<B><FONT color=\"BLUE\">VeskMicroThread::UpdateList</FONT></B>　[32] -> [32]"),
            std::string::npos);
}

TEST_F(VeskMicroThreadTest, EndAllWithOnlyTheMainRecordClosesItsSemaphore) {
  VeskMicroThread::Initialize();
  VeskMicroThread::StartMain();
  VeskMicroThread::EndAll();
  const VeskMicroThread::stMicroThread* main = VeskMicroThread::GetRecord(-1);
  // EndAll clears handOff but keeps the record in use; hasThread turns false only at Finalize.
  EXPECT_FALSE(main->handOff);
  EXPECT_TRUE(main->hasThread);
  EXPECT_NE(Log().find("VeskMicroThread::全マイクロスレッドの終了"), std::string::npos);
  EXPECT_EQ(Log().find("VeskMicroThread::Exit"), std::string::npos);
  VeskMicroThread::Switch(-1);  // nothing to hand over to, and no semaphore: returns at once
  VeskMicroThread::Finalize();
  EXPECT_FALSE(VeskMicroThread::GetRecord(-1)->hasThread);
}

TEST_F(VeskMicroThreadTest, SwitchAloneMeasuresTheFramesAway) {
  g_now = 0;
  VeskMicroThread::stClock clock;
  clock.now = FakeNow;
  clock.frequency = 1000000000;
  clock.frameRate = 60.0f;
  VeskMicroThread::SetClock(clock);
  VeskMicroThread::Initialize();
  VeskMicroThread::StartMain();
  VeskMicroThread::Switch(-1);
  VeskMicroThread::Switch(-1);  // resumed at one read, switched out at the next: half a second
  EXPECT_FLOAT_EQ(VeskMicroThread::GetRecord(-1)->framesAway, 30.0f);
  EXPECT_TRUE(VeskMicroThread::GetRecord(-1)->running);
  VeskMicroThread::Switch(7);  // no thread there: nothing
  EXPECT_EQ(VeskMicroThread::GetRecord(7)->switchOutCounter, 0);
}

TEST_F(VeskMicroThreadTest, ExitAcceptsOnlyMicroThreads) {
  VeskMicroThread::Initialize();
  VeskMicroThread::StartMain();
  VeskMicroThread::Exit(32);
  VeskMicroThread::Exit(3);
  EXPECT_TRUE(VeskMicroThread::GetRecord(-1)->running);
  const std::string log = Log();
  // Index 32 is the main record and is refused. Index 3 holds no thread here, yet the log still
  // reports success for it.
  EXPECT_NE(log.find(" : [32] : <B><FONT color=\"RED\">Error</FONT></B><BR>\n"), std::string::npos);
  EXPECT_NE(log.find(" : [03] : <B><FONT color=\"GREEN\">Success!</FONT></B><BR>\n"), std::string::npos);
}

TEST_F(VeskMicroThreadTest, ClosePermission) {
  EXPECT_TRUE(VeskMicroThread::CanClose());
  int polls = 0;
  VeskMicroThread::SetClosePermission([&polls] { return ++polls >= 3; });
  EXPECT_FALSE(VeskMicroThread::CanClose());
  EXPECT_FALSE(VeskMicroThread::CanClose());
  EXPECT_TRUE(VeskMicroThread::CanClose());
  EXPECT_TRUE(VeskMicroThread::CanClose());  // given once, then forgotten
  // The fourth CanClose does not call the function again, so the count stays at 3.
  EXPECT_EQ(polls, 3);
}

}  // namespace
