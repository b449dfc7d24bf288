/*
 * Checks the Mersenne Twister and the random functions that the math facade builds on it. The
 * generator is compared with known outputs and with the standard library's version, and its saved
 * state must replay the same draws. To test the facade, a helper plants a chosen value as the next
 * draw, so the ends of each range can be hit at will. The facade's source is shared static state,
 * which the fixture resets around every test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "engine/math/CMersenneTwister.h"
#include "engine/math/VeskMath.h"

namespace {

// --- The generator itself.

TEST(CMersenneTwister, UnseededYieldsZero) {
  // With all words zero, regeneration and tempering both produce zeros again, so the output stays
  // 0 until a seed is given.
  CMersenneTwister mt;
  for (int i = 0; i < 1300; ++i) ASSERT_EQ(mt.Next(), 0u) << i;  // across two regenerations
}

TEST(CMersenneTwister, ReferenceValuesOfSeed5489) {
  CMersenneTwister mt(5489);
  EXPECT_EQ(mt.Next(), 3499211612u);
  // Runs 9,998 draws, which with the one before and the one after makes 10,000.
  for (int i = 2; i < 10000; ++i) mt.Next();
  EXPECT_EQ(mt.Next(), 4123659995u);  // the 10,000th output
  EXPECT_EQ(mt.GetDrawCount(), 10000u);
}

TEST(CMersenneTwister, MatchesTheStandardLibraryForManySeeds) {
  for (std::uint32_t seed : {0u, 1u, 5489u, 19650218u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    CMersenneTwister mt(seed);
    std::mt19937 reference(seed);
    // 2,000 draws use up the 624 words of state three times over, so regeneration is compared as
    // well as seeding.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(mt.Next(), reference()) << "seed " << seed << " draw " << i;
  }
}

TEST(CMersenneTwister, StateRoundTripsAndReseedingRestarts) {
  CMersenneTwister mt(42);
  // 700 draws leave the snapshot 76 words into the second block of 624, and the 700 after it run
  // into a third. The replay thus depends on the index as well as on the words.
  for (int i = 0; i < 700; ++i) mt.Next();
  const stMtState saved = mt.GetState();
  std::vector<std::uint32_t> first;
  for (int i = 0; i < 700; ++i) first.push_back(mt.Next());
  mt.SetState(saved);
  EXPECT_EQ(mt.GetDrawCount(), 700u);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(mt.Next(), first[i]) << i;

  mt.Seed(42);
  EXPECT_EQ(mt.GetDrawCount(), 0u);
  EXPECT_EQ(mt.Next(), CMersenneTwister(42).Next());
  // Reset goes back to the unseeded state, not to the last seed.
  mt.Reset();
  EXPECT_EQ(mt.Next(), 0u);
}

TEST(CMersenneTwister, RestoredIndexPastTheEndRegenerates) {
  CMersenneTwister mt(7);
  stMtState state = mt.GetState();
  state.index = 0xFFFFFFFFu;  // a damaged snapshot must not index outside the words
  mt.SetState(state);
  // A freshly seeded generator also regenerates at its first draw, so treating the large index as
  // used up gives the same value as an untouched generator.
  EXPECT_EQ(mt.Next(), CMersenneTwister(7).Next());
}

// The digest covers the whole state: the words, the index and the draw count.
TEST(CMersenneTwister, StateDigestFollowsEveryPartOfTheState) {
  CMersenneTwister a(42);
  CMersenneTwister b(42);
  EXPECT_EQ(a.StateDigest(), b.StateDigest());
  EXPECT_NE(a.StateDigest(), CMersenneTwister(43).StateDigest()) << "the seed";
  a.Next();
  EXPECT_NE(a.StateDigest(), b.StateDigest()) << "a draw";
  b.Next();
  EXPECT_EQ(a.StateDigest(), b.StateDigest());

  const stMtState base = a.GetState();
  // Each copy differs from the base in one field alone, so a digest that left that field out would
  // come out equal.
  stMtState word = base, index = base, count = base;
  word.words[623] ^= 1u;
  index.index += 1;
  count.drawCount += 1;
  for (const stMtState* changed : {&word, &index, &count}) {
    CMersenneTwister c;
    c.SetState(*changed);
    EXPECT_NE(c.StateDigest(), a.StateDigest());
  }
  // Two sources at the same point of different seeds, with the same draw count.
  CMersenneTwister x(1), y(2);
  for (int i = 0; i < 5; ++i) {
    x.Next();
    y.Next();
  }
  EXPECT_NE(x.StateDigest(), y.StateDigest());
}

// --- The facade's random functions.

// Inverts MT19937's tempering, so a test can make the next draw any value it wants.
std::uint32_t Untemper(std::uint32_t y) {
  // The tempering steps are undone in reverse order. The top 18 bits pass through this shift
  // unchanged, so applying it once more restores the others.
  y ^= y >> 18;
  // The mask leaves the low 17 bits alone, and the bits it does change depend only on those, so
  // one pass is enough.
  y ^= (y << 15) & 0xEFC60000u;
  std::uint32_t x = y;
  // The low 7 bits of x are right from the start and each pass settles the next 7, so five passes
  // cover all 32.
  for (int i = 0; i < 5; ++i) x = y ^ ((x << 7) & 0x9D2C5680u);
  y = x;
  // The same from the top: 11 bits are right at first, and each pass adds 11 more.
  for (int i = 0; i < 3; ++i) x = y ^ (x >> 11);
  return x;
}

// Index 0 makes the next draw temper word 0, which gives back the value, without regenerating. The
// draw count starts again at 0. Only one draw can be forced, as the other words are not set.
void ForceNextDraw(std::uint32_t value) {
  stMtState state;
  state.words[0] = Untemper(value);
  state.index = 0;
  VeskMath::SetRandState(state);
}

class VeskMathRandom : public ::testing::Test {
 protected:
  // Resets on both sides, so neither a state left by other tests nor one forced here affects what
  // runs next.
  void SetUp() override { VeskMath::ResetRandom(); }
  void TearDown() override { VeskMath::ResetRandom(); }
};

TEST_F(VeskMathRandom, UnseededFacadeYieldsZeroAndSeedingMatchesTheGenerator) {
  EXPECT_EQ(VeskMath::Rand(), 0u);
  VeskMath::SetRandSeed(5489);
  EXPECT_EQ(VeskMath::Rand(), 3499211612u);
  EXPECT_EQ(VeskMath::GetRandDrawCount(), 1u);
}

// Proves the planted values come out intact, which the range tables below rely on.
TEST_F(VeskMathRandom, ForcedDrawsComeOutAsGiven) {
  for (std::uint32_t v : {0u, 1u, 0x12345678u, 0x80000000u, 0xFFFFFFFFu}) {
    ForceNextDraw(v);
    EXPECT_EQ(VeskMath::Rand(), v);
  }
}

// The result is (draw mod 100000001) / 100000000, so both 0 and 1 can occur: 200000001 leaves
// 100000000 and gives 1.
TEST_F(VeskMathRandom, RandFloatEnds) {
  const struct {
    std::uint32_t draw;
    float expected;
  } rows[] = {
      {0, 0.0f}, {100000001, 0.0f}, {100000000, 1.0f}, {200000001, 1.0f}, {50000000, 0.5f},
      {0xFFFFFFFFu, 0.94967253f},  // 4294967295 mod 100000001 = 94967253
  };
  for (const auto& r : rows) {
    ForceNextDraw(r.draw);
    EXPECT_EQ(VeskMath::RandFloat(), r.expected) << r.draw;
  }
}

// The result is min + f * (max - min): a draw of 50000000 gives -2 + 0.5 * 8 = 2. Bounds in
// reverse order are not swapped, so 6 and -2 with f = 1 give -2.
TEST_F(VeskMathRandom, RandFloatRangeEnds) {
  const struct {
    std::uint32_t draw;
    float min, max, expected;
  } rows[] = {
      {0, -2.0f, 6.0f, -2.0f}, {100000000, -2.0f, 6.0f, 6.0f}, {50000000, -2.0f, 6.0f, 2.0f},
      {100000000, 5.0f, 5.0f, 5.0f}, {100000000, 6.0f, -2.0f, -2.0f},
  };
  for (const auto& r : rows) {
    ForceNextDraw(r.draw);
    EXPECT_EQ(VeskMath::RandFloatRange(r.min, r.max), r.expected) << r.draw << " " << r.min << " " << r.max;
  }
}

// The draw loses its lowest bit, is reduced by the size of the range and added to min. For -5 to
// 5, 20 becomes 10 and gives 5, while 22 becomes 11, wraps to 0 and gives -5.
TEST_F(VeskMathRandom, RandIntEndsAndBadRanges) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const struct {
    std::uint32_t draw;
    std::int32_t min, max, expected;
  } rows[] = {
      {0, -5, 5, -5}, {20, -5, 5, 5}, {22, -5, 5, -5},  // (draw >> 1) mod 11
      {0xFFFFFFFFu, 0, 0x10000, 32768},                 // 0x7FFFFFFF mod 65537
      {0xFFFFFFFFu, 3, 3, 3}, {0xFFFFFFFFu, kMax, kMax, kMax}, {0xFFFFFFFFu, kMin, kMin, kMin},
      // Spans of 2^31 and more would overflow a 32-bit size: min.
      {0xFFFFFFFFu, kMin, kMax, kMin}, {0xFFFFFFFFu, kMin, 0, kMin}, {0xFFFFFFFEu, -1, kMax, -1},
      {0xFFFFFFFFu, 0, kMax - 1, 0x7FFFFFFF % kMax},
      // max below min: min, not a division by zero (min - 1) or a result outside the range.
      {12345, 5, 4, 5}, {12345, 10, -10, 10}, {12345, kMax, kMin, kMax}, {12345, kMin + 1, kMin, kMin + 1},
  };
  for (const auto& r : rows) {
    ForceNextDraw(r.draw);
    EXPECT_EQ(VeskMath::RandInt(r.min, r.max), r.expected) << r.draw << " [" << r.min << ", " << r.max << "]";
    // Ranges that just return min must use up a draw too, or the sequence after the call would
    // depend on the bounds passed.
    EXPECT_EQ(VeskMath::GetRandDrawCount(), 1u) << "every call draws once";
  }
}

TEST_F(VeskMathRandom, RandIntCoversItsRange) {
  VeskMath::SetRandSeed(2024);
  const struct {
    std::int32_t min, max;
  } ranges[] = {{3, 3}, {0, 9}, {-10, 10}, {-24768, -8000}, {0x58F0, 0xA710}};
  for (const auto& r : ranges) {
    // Start at the opposite ends, so the first draw replaces both.
    std::int32_t low = r.max, high = r.min;
    for (int i = 0; i < 20000; ++i) {
      const std::int32_t v = VeskMath::RandInt(r.min, r.max);
      ASSERT_GE(v, r.min);
      ASSERT_LE(v, r.max);
      low = std::min(low, v);
      high = std::max(high, v);
    }
    // With 20,000 draws, a range of at most 100 values is all but certain to show both ends. The
    // wider ranges could miss one by chance, so only their bounds are checked.
    if (r.max - r.min < 100) {
      EXPECT_EQ(low, r.min);
      EXPECT_EQ(high, r.max);
    }
  }
}

TEST_F(VeskMathRandom, InjectedSourceAndStateSnapshot) {
  CMersenneTwister mine(99);
  VeskMath::SetRandomSource(&mine);
  EXPECT_EQ(VeskMath::Rand(), CMersenneTwister(99).Next());
  const stMtState saved = VeskMath::GetRandState();
  const std::uint32_t a = VeskMath::Rand();
  // Rewinds the injected generator itself: its count goes from 2 back to 1, and the repeated draw
  // makes it 2 again.
  VeskMath::SetRandState(saved);
  EXPECT_EQ(VeskMath::Rand(), a);
  EXPECT_EQ(mine.GetDrawCount(), 2u);
  // The facade holds a pointer to a local that is gone before TearDown runs, so it has to be given
  // back here.
  VeskMath::SetRandomSource(nullptr);
  EXPECT_EQ(VeskMath::Rand(), 0u) << "the engine's own source, still unseeded";
}

// What a scripted run's hashes rest on: the values and order of a long mix of draws from one seed, pinned.
TEST_F(VeskMathRandom, AMixOfDrawsFromOneSeedIsPinned) {
  VeskMath::SetRandSeed(20241215);
  std::uint64_t h = 14695981039346656037ull;
  const auto add = [&h](std::uint32_t v) {
    // Takes the bytes from the lowest up by shifting, so the hash is the same on machines of
    // either byte order.
    for (int i = 0; i < 4; ++i) {
      h ^= (v >> (8 * i)) & 0xFFu;
      h *= 1099511628211ull;
    }
  };
  for (int i = 0; i < 5000; ++i) {
    add(VeskMath::Rand());
    add(static_cast<std::uint32_t>(VeskMath::RandInt(-20, 40)));
    add(static_cast<std::uint32_t>(VeskMath::RandInt(0, 0x10000)));
    float f = VeskMath::RandFloat();
    std::uint32_t bits;
    // Hashes the bit pattern of the float, so a change in its last bit shows up.
    std::memcpy(&bits, &f, sizeof bits);
    add(bits);
    f = VeskMath::RandFloatRange(-4.0f, 4.0f);
    std::memcpy(&bits, &f, sizeof bits);
    add(bits);
  }
  // Five calls in each of 5,000 passes, one draw per call.
  EXPECT_EQ(VeskMath::GetRandDrawCount(), 25000u);
  EXPECT_EQ(h, 5744850020366650458ull);
  // Pins the state left behind as well as the values returned.
  EXPECT_EQ(VeskMath::GetRandStateDigest(), 3531009138290333931ull);
}

// The source belongs to one thread at a time; a reset hands it to whichever thread uses it next.
TEST_F(VeskMathRandom, AfterAResetAnotherThreadTakesTheSource) {
  VeskMath::SetRandSeed(1);
  VeskMath::Rand();
  // Without this reset the source would still belong to the thread that drew above, and a debug
  // build would stop the worker at its draw.
  VeskMath::ResetRandom();
  std::vector<std::uint32_t> seen;
  std::thread worker([&seen] {
    VeskMath::SetRandSeed(777);
    for (int i = 0; i < 1000; ++i) seen.push_back(VeskMath::Rand());
  });
  // The join comes before seen is read, so the vector needs no lock.
  worker.join();
  CMersenneTwister reference(777);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], reference.Next()) << i;
}

TEST_F(VeskMathRandom, DebugBuildsStopAtADrawFromASecondThread) {
#ifdef NDEBUG
  GTEST_SKIP() << "the owner check is compiled into debug builds only";
#else
  // This style runs the death test in a freshly started copy of the program instead of a plain
  // fork, which suits a statement that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The seed call ties the source to the calling thread, so the draw in the other one must end the
  // process with this text in its error output. It happens in a child process, and the source in
  // this one is untouched.
  EXPECT_DEATH(
      {
        VeskMath::SetRandSeed(5);
        std::thread other([] { VeskMath::Rand(); });
        other.join();
      },
      "second thread");
#endif
}

}  // namespace
