#include "platform/os/CCriticalSection.h"

#include <gtest/gtest.h>

#include <future>

namespace {

// Another thread's view of the lock: whether it could take it at this moment.
bool FreeForAnotherThread(CCriticalSection& cs) {
  return std::async(std::launch::async, [&cs] {
           if (!cs.TryEnter()) return false;
           cs.Leave();
           return true;
         }).get();
}

// A facade may call itself while it holds its lock; other threads wait until the last Leave.
TEST(CCriticalSection, ReentrantForItsOwnerExclusiveForOthers) {
  CCriticalSection cs;
  EXPECT_TRUE(FreeForAnotherThread(cs));
  {
    CScopedLock outer(cs);
    {
      CScopedLock inner(cs);
      EXPECT_FALSE(FreeForAnotherThread(cs));
    }
    EXPECT_FALSE(FreeForAnotherThread(cs));  // still held once
  }
  EXPECT_TRUE(FreeForAnotherThread(cs));
}

}  // namespace
