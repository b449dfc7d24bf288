/*
 * Exercises the engine's block allocator and its critical section. Blocks are checked for their
 * contents, for the zero size and the null pointer, and for allocation under the log's lock. The
 * lock tests need extra threads, because a reentrant lock lets its own thread in again and so
 * shows exclusion only to others.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/VeskLog.h"
#include "engine/core/VeskMemory.h"
#include "platform/os/CCriticalSection.h"

namespace {

TEST(Memory, BlocksAreZeroFilledEvenWhenReused) {
  for (size_t size : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20}) {
    for (int round = 0; round < 3; ++round) {
      auto* p = static_cast<unsigned char*>(Vesk::MemoryAlloc(size));
      ASSERT_NE(p, nullptr);
      for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << "size " << size << " at " << i;
      // Dirties the block before freeing it, so a later round handed the same memory would find
      // 0xAB if the allocation did not clear it.
      std::memset(p, 0xAB, size);
      Vesk::MemoryFree(p);
    }
  }
}

TEST(Memory, ZeroBytesIsStillABlockAndFreeingNoneDoesNothing) {
  void* p = Vesk::MemoryAlloc(0);
  EXPECT_NE(p, nullptr);
  Vesk::MemoryFree(p);
  Vesk::MemoryFree(nullptr);
}

TEST(Memory, AllocatingWhileHoldingTheLogLockDoesNotDeadlock) {
  CScopedLock lock(VeskLog::GetLock());
  void* p = Vesk::MemoryAlloc(16);
  EXPECT_NE(p, nullptr);
  Vesk::MemoryFree(p);
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  CCriticalSection cs;
  cs.Enter();
  cs.Enter();
  // Starts true, so the checks for false need a real refusal from TryEnter.
  std::atomic<bool> otherGotIt{true};
  std::thread([&] { otherGotIt = cs.TryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);
  cs.Leave();
  std::thread([&] { otherGotIt = cs.TryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);  // still held once
  cs.Leave();
  std::thread([&] {
    otherGotIt = cs.TryEnter();
    if (otherGotIt) cs.Leave();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

TEST(CriticalSection, SerialisesAFacadesOperations) {
  CCriticalSection cs;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        CScopedLock lock(cs);
        CScopedLock again(cs);  // a facade calling itself
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  // 4 threads x 20000 rounds; an update lost between threads would leave less.
  EXPECT_EQ(counter, 80000);
}

}  // namespace
