#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/os/OsThread.h"

namespace {

TEST(OsThread, PriorityIsTheCallingThreadsOwn) {
  const int mine = OsThread::CurrentPriority();
  int before = 0, lowered = 0, raised = 0;
  bool loweredOk = false, raisedOk = false;
  std::string why;
  // On threads of their own, so this one keeps its priority.
  std::thread([&] {
    before = OsThread::CurrentPriority();
    loweredOk = OsThread::SetCurrentPriority(before + 1, &why);  // lowering needs no right
    lowered = OsThread::CurrentPriority();
  }).join();
  EXPECT_TRUE(loweredOk) << why;
  EXPECT_EQ(lowered, before + 1);
  EXPECT_EQ(OsThread::CurrentPriority(), mine);

  why.clear();
  std::thread([&] {
    raisedOk = OsThread::SetCurrentPriority(mine - 5, &why);
    raised = OsThread::CurrentPriority();
  }).join();
  if (raisedOk) {
    EXPECT_EQ(raised, mine - 5);
  } else {
    EXPECT_EQ(raised, mine);  // refused: nothing changed, and the reason is given
    EXPECT_FALSE(why.empty());
  }
  EXPECT_EQ(OsThread::CurrentPriority(), mine);
}

}  // namespace
