/*
 * Seeds the generator and checks its output: an exact opening sequence for seed 1, then the bounds
 * of a thousand numbers from the largest seed.
 */
#include <gtest/gtest.h>

#include "src/shell/VisualRandom.h"

// The classic linear congruential sequence: seed 1 starts 41, 18467, 6334, 26500.
TEST(VisualRandomTest, KnownSequenceAndRange) {
  SeedVisualRandom(1);
  EXPECT_EQ(VisualRand(), 41);
  EXPECT_EQ(VisualRand(), 18467);
  EXPECT_EQ(VisualRand(), 6334);
  EXPECT_EQ(VisualRand(), 26500);
  SeedVisualRandom(0xFFFFFFFFu);
  for (int i = 0; i < 1000; ++i) {
    const int v = VisualRand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 0x7FFF);
  }
}
