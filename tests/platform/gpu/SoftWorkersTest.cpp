// A call drawn by several threads, each in its band of rows, gives the pixels one thread gives: large scenes of
// turned and upright quads (the fast paths and the general path, every blend the engine uses, quads across the
// bands' edges and vertices that are not numbers), the helpers run each piece of a call once, a helper held up in
// one piece holds up no other, and calls it made slow are drawn by fewer threads for a while, longer when its team
// lost what its try won.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "platform/gpu/soft/CSoftImage.h"
#include "platform/gpu/soft/CSoftRasterizer.h"
#include "platform/gpu/soft/SoftWorkers.h"
#include "tests/TestSeed.h"
#include "tests/platform/gpu/SoftTestUtil.h"

namespace {

constexpr int kW = 400, kH = 300;

std::vector<uint32_t> DrawScene(uint32_t seed) {
  std::mt19937 rng(seed);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  auto device = MakeSoftDevice(kW, kH);
  device->Clear(0, nullptr, Gpu::ClearTarget, rng(), 1, 0);
  device->SetRenderState(Gpu::RsAlphaBlendEnable, 1);
  static const uint32_t kBlends[][2] = {{Gpu::BlendSrcAlpha, Gpu::BlendInvSrcAlpha},
                                        {Gpu::BlendSrcAlpha, Gpu::BlendOne},
                                        {Gpu::BlendOne, Gpu::BlendOne},
                                        {Gpu::BlendOne, Gpu::BlendZero}};
  for (int call = 0; call < 6; ++call) {
    const int side = 1 << (5 + pick(3));
    device->SetTexture(0, MakeTexture(*device, side, side, NoiseImage(side, side, rng())));
    const uint32_t address = pick(3) ? Gpu::AddrWrap : Gpu::AddrClamp;
    device->SetSamplerState(0, Gpu::SampAddressU, address);
    device->SetSamplerState(0, Gpu::SampAddressV, address);
    const uint32_t filter = pick(4) ? Gpu::FilterLinear : Gpu::FilterPoint;
    device->SetSamplerState(0, Gpu::SampMagFilter, filter);
    device->SetSamplerState(0, Gpu::SampMinFilter, filter);
    const uint32_t* blend = kBlends[pick(4)];
    device->SetRenderState(Gpu::RsSrcBlend, blend[0]);
    device->SetRenderState(Gpu::RsDestBlend, blend[1]);
    std::vector<stTestVertex> list;
    for (int q = 0; q < 80; ++q) {
      const float size = uni(4, 120), cx = uni(-30, kW + 30), cy = uni(-30, kH + 30);
      const float angle = pick(3) ? uni(-3.2f, 3.2f) : 0.0f, c = std::cos(angle), s = std::sin(angle);
      const uint32_t color = pick(2) ? 0xC0FFFFFFu : uint32_t(rng());
      auto corner = [&](float dx, float dy, float u, float v) {
        return stTestVertex{cx + dx * c - dy * s, cy + dx * s + dy * c, 0, 1, color, u, v};
      };
      const float h = size / 2, u0 = float(pick(4)) * 0.25f, v0 = float(pick(4)) * 0.25f;
      stTestVertex tl = corner(-h, -h, u0, v0), tr = corner(h, -h, u0 + 0.25f, v0),
                   br = corner(h, h, u0 + 0.25f, v0 + 0.25f), bl = corner(-h, h, u0, v0 + 0.25f);
      if (pick(40) == 0) tl.y = std::numeric_limits<float>::quiet_NaN();
      list.insert(list.end(), {tl, tr, br, br, bl, tl});
    }
    device->DrawPrimitiveUP(Gpu::PrimTriangleList, uint32_t(list.size() / 3), list.data(), sizeof(stTestVertex));
  }
  return ReadBackBuffer(*device);
}

class SoftWorkersTest : public testing::Test {
 protected:
  void TearDown() override {
    SoftWorkers::SetThreads(0);
    CSoftRasterizer::SetFastPaths(true);
    CSoftImage::SetEagerTexelPairs(false);
  }
};

}  // namespace

TEST_F(SoftWorkersTest, ACallDrawnInBandsGivesThePixelsOfOneThread) {
  const CTestSeed seed;
  for (uint32_t scene = 0; scene < 8; ++scene) {
    const bool fast = scene % 4 != 3;
    CSoftRasterizer::SetFastPaths(fast);
    CSoftImage::SetEagerTexelPairs(scene % 2 == 0);
    SoftWorkers::SetThreads(1);
    const std::vector<uint32_t> alone = DrawScene(seed.Value() + scene);
    for (int threads : {2, 4}) {
      SoftWorkers::SetThreads(threads);
      const uint64_t shared = SoftWorkers::SharedCalls();
      const std::vector<uint32_t> together = DrawScene(seed.Value() + scene);
      EXPECT_GT(SoftWorkers::SharedCalls(), shared) << "no call of scene " << scene << " was shared";
      for (size_t i = 0; i < alone.size(); ++i) {
        ASSERT_EQ(together[i], alone[i]) << threads << " threads, scene " << scene << (fast ? "" : " (general path)")
                                         << ", pixel " << i % kW << "," << i / kW;
      }
    }
  }
}

TEST_F(SoftWorkersTest, EveryPieceRunsOnceBeforeTheCallReturns) {
  SoftWorkers::SetThreads(SoftWorkers::kMaxHelpers + 1);
  std::atomic<int> runs[SoftWorkers::kMaxPieces];
  for (int call = 0; call < 2000; ++call) {
    const int pieces = 2 + call % (SoftWorkers::kMaxPieces - 1);
    for (auto& r : runs) r = 0;
    auto job = [&](int piece) { ++runs[piece]; };
    SoftWorkers::Run(pieces, job);
    for (int p = 0; p < SoftWorkers::kMaxPieces; ++p) {
      ASSERT_EQ(runs[p].load(), p < pieces ? 1 : 0) << "call " << call << ", piece " << p;
    }
    if (call % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // helpers asleep meanwhile
  }
}

// A helper held up inside its first piece (as one taken off its processor would be) holds up no other piece: the
// caller and the other helpers draw all the rest before it goes on. With a fixed share for each thread, the held
// helper's other pieces would wait for it, and the wait below would run out.
TEST_F(SoftWorkersTest, TheRestOfAHeldHelpersShareIsDrawnByTheOthers) {
  for (int threads : {2, SoftWorkers::kMaxHelpers + 1}) {
    SoftWorkers::SetThreads(threads);
    const int pieces = threads * SoftWorkers::PiecesPerThread();
    const std::thread::id caller = std::this_thread::get_id();
    int held = 0;
    // Until a helper took a piece (the caller alone may take them all while the helpers wake).
    for (int call = 0; call < 1000 && held == 0; ++call) {
      std::atomic<bool> holding{false};
      std::atomic<int> othersDone{0};
      std::atomic<bool> othersDoneFirst{false};
      auto job = [&](int) {
        if (std::this_thread::get_id() != caller && !holding.exchange(true)) {
          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (othersDone.load() < pieces - 1 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
          othersDoneFirst = othersDone.load() == pieces - 1;
          return;
        }
        // A little work, so that the helpers come in before the caller has taken every piece.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) {
        }
        ++othersDone;
      };
      SoftWorkers::Run(pieces, job);
      if (holding.load()) {
        ++held;
        EXPECT_TRUE(othersDoneFirst.load()) << threads << " threads: the other pieces waited for the held helper";
      }
    }
    EXPECT_GT(held, 0) << threads << " threads: no helper ever took a piece";
    EXPECT_EQ(SoftWorkers::Threads(), threads) << "the count set was changed";
  }
}

// Waits, a bounded while, until the default count offers `threads` (a spell ran out and one thread more is tried).
bool Offered(int threads) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (SoftWorkers::Threads() < threads && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return SoftWorkers::Threads() >= threads;
}

using Clock = std::chrono::steady_clock;

// Runs calls until a helper took a piece of one (the caller alone may take them all while the helpers wake), and
// holds that helper in it, once every other piece ran `work`, until the time `until` gives for the call's start and
// the other pieces' times. False if no helper ever took a piece.
template <typename Work, typename Until>
bool HoldAHelperUntil(Work work, Until until) {
  const std::thread::id caller = std::this_thread::get_id();
  for (int call = 0; call < 1000; ++call) {
    const int pieces = SoftWorkers::Pieces();
    const Clock::time_point start = Clock::now();
    std::atomic<bool> holding{false};
    std::atomic<int> othersDone{0};
    std::vector<std::chrono::nanoseconds> took(size_t(pieces), std::chrono::nanoseconds::max());  // the held one's
    auto job = [&](int piece) {
      if (std::this_thread::get_id() != caller && !holding.exchange(true)) {
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (othersDone.load() < pieces - 1 && Clock::now() < end) std::this_thread::yield();
        std::this_thread::sleep_until(until(start, took));
        return;
      }
      const Clock::time_point began = Clock::now();
      work();
      took[size_t(piece)] = Clock::now() - began;
      ++othersDone;
    };
    SoftWorkers::Run(pieces, job);
    if (holding.load()) return true;
  }
  return false;
}

// Holds a helper, in a call of pieces that work 20 us, for many times what the rest of the call took: far longer
// than the whole call alone, a sure loss.
bool HoldAHelper() {
  auto work = [] {
    const auto until = Clock::now() + std::chrono::microseconds(20);
    while (Clock::now() < until) {
    }
  };
  return HoldAHelperUntil(work, [](Clock::time_point start, const std::vector<std::chrono::nanoseconds>& took) {
    return start + (Clock::now() - start) * 2 * int(took.size() + 1);
  });
}

// A call that more threads finish sooner. Its pieces wait rather than work, so that it wins on a machine too busy
// for drawing to gain from the helpers.
void WinningCall() {
  auto job = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  SoftWorkers::Run(SoftWorkers::Pieces(), job);
}

// Runs winning calls, a bounded while, until the default count keeps `threads`.
bool KeepsAfterWinningCalls(int threads) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (SoftWorkers::KeptThreads() < threads && std::chrono::steady_clock::now() < end) WinningCall();
  return SoftWorkers::KeptThreads() >= threads;
}

// With the default count, a call that a held helper made slower than the caller alone would have drawn it has the
// next calls drawn by one thread fewer (the machine is too busy for that many to pay), not by the caller alone while
// other helpers may still pay; after a spell one thread more is tried, and a try that wins keeps it. A count set by
// SetThreads is never changed (the test above holds helpers under one).
TEST_F(SoftWorkersTest, ACallAHeldHelperMadeSlowIsFollowedByOneThreadFewerForASpell) {
  SoftWorkers::SetThreads(0);
  const int all = SoftWorkers::Threads();
  if (all < 2) GTEST_SKIP() << "one processor: no helpers to hold";
  ASSERT_EQ(SoftWorkers::KeptThreads(), all);
  const uint64_t spells = SoftWorkers::Spells();
  ASSERT_TRUE(HoldAHelper()) << "no helper ever took a piece";
  EXPECT_EQ(SoftWorkers::KeptThreads(), all - 1) << "the slow call of every thread did not leave one fewer";
  EXPECT_EQ(SoftWorkers::Spells(), spells + 1);
  ASSERT_TRUE(Offered(all)) << "every thread was never tried again";
  // A try is not judged on one call (its helpers may have slept through the spell); it ends when its calls lost.
  ASSERT_TRUE(HoldAHelper());
  EXPECT_EQ(SoftWorkers::Spells(), spells + 1) << "one call ended the try";
  EXPECT_EQ(SoftWorkers::Threads(), all);
  for (int call = 0; call < 100 && SoftWorkers::Spells() == spells + 1; ++call) ASSERT_TRUE(HoldAHelper());
  EXPECT_EQ(SoftWorkers::Spells(), spells + 2) << "a try whose calls lost never ended";
  EXPECT_EQ(SoftWorkers::KeptThreads(), all - 1);
  EXPECT_TRUE(KeepsAfterWinningCalls(all)) << "tries of every thread that won did not keep them";
}

// Helpers that keep losing take the team down one thread at a time, to the caller alone only after a loss of the
// caller and one helper (a machine loaded beyond its processors); once calls win again, tries bring it back up to
// every thread.
TEST_F(SoftWorkersTest, TheTeamGoesDownToTheCallerAloneAndBackOneThreadAtATime) {
  SoftWorkers::SetThreads(0);
  const int all = SoftWorkers::Threads();
  if (all < 2) GTEST_SKIP() << "one processor: no helpers to hold";
  for (int loss = 0; loss < 100 && SoftWorkers::KeptThreads() > 1; ++loss) {
    const int kept = SoftWorkers::KeptThreads();
    ASSERT_TRUE(HoldAHelper()) << "no helper ever took a piece";
    // A lost try of one thread more than the kept team leaves it as it was.
    EXPECT_GE(SoftWorkers::KeptThreads(), kept - 1) << "a loss of " << kept << " threads left fewer than one less";
  }
  EXPECT_EQ(SoftWorkers::KeptThreads(), 1) << "the team never came down to the caller alone";
  EXPECT_TRUE(KeepsAfterWinningCalls(all)) << "the team never grew back to every thread";
}

// Runs winning calls, a bounded while, until `calls` of them in a row were drawn by `all` threads with no loss: the
// team kept since then has gained far more than LoseACall loses.
bool GainsWith(int all, int calls) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int run = 0; run < calls;) {
    if (std::chrono::steady_clock::now() > end || !KeepsAfterWinningCalls(all)) return false;
    const uint64_t spells = SoftWorkers::Spells();
    WinningCall();
    run = SoftWorkers::Spells() == spells ? run + 1 : 0;
  }
  return true;
}

// Holds a helper, in a call of pieces that wait 1 ms like WinningCall's, until the call has taken twice what the
// caller alone would have: a sure loss, of about what a winning call gains.
bool LoseACall() {
  auto work = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  return HoldAHelperUntil(work, [](Clock::time_point start, std::vector<std::chrono::nanoseconds> took) {
    // The estimate alone is the median piece's time for each piece; the held one is the longest.
    std::sort(took.begin(), took.end());
    return start + 2 * int(took.size()) * took[took.size() / 2];
  });
}

// Helpers on a busy processor can win a try, freshly woken, and lose the time back on their next call. A team that
// has lost more than it gained since its try won waits as long as a lost try would before the next one, else such
// tries come back every few calls; a team that paid for itself starts over from the first spell.
TEST_F(SoftWorkersTest, ATeamThatLostWhatItsTryWonWaitsLongerBeforeTheNextTry) {
  SoftWorkers::SetThreads(0);
  const int all = SoftWorkers::Threads();
  if (all < 2) GTEST_SKIP() << "one processor: no helpers to hold";
  ASSERT_TRUE(GainsWith(all, 16));
  ASSERT_TRUE(LoseACall()) << "no helper ever took a piece";
  EXPECT_EQ(SoftWorkers::LastSpellMs(), SoftWorkers::kFirstSpellMs) << "a team that paid for itself";
  // The try of every thread wins, and the kept team's first call loses. The try would have started a spell twice
  // the last one (lost tries on a busy machine may have made that longer than the first).
  ASSERT_TRUE(Offered(all));
  ASSERT_TRUE(KeepsAfterWinningCalls(all));
  const int tried = SoftWorkers::LastSpellMs();
  ASSERT_TRUE(LoseACall());
  EXPECT_EQ(SoftWorkers::LastSpellMs(), std::min(2 * tried, SoftWorkers::kLongestSpellMs)) << "a try won by chance";
  ASSERT_TRUE(GainsWith(all, 16));
  ASSERT_TRUE(LoseACall());
  EXPECT_EQ(SoftWorkers::LastSpellMs(), SoftWorkers::kFirstSpellMs)
      << "a team that paid for itself after a longer spell";
}

// Whole clears (a fill of every pixel, or a refill of what the draws since wrote) and large partial ones are
// shared with the helpers; every pixel must hold the value after each, whatever rows the draws touched.
TEST_F(SoftWorkersTest, AClearSharedWithTheHelpersFillsEveryPixel) {
  const CTestSeed seed;
  std::mt19937 rng(seed.Value());
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  for (int threads : {2, 4}) {
    SoftWorkers::SetThreads(threads);
    auto device = MakeSoftDevice(kW, kH);
    std::shared_ptr<IGpuSurface> target, copy;
    device->GetBackBuffer(&target);
    // Read through the device's copy: a lock would count as a write and hide a refill that skipped rows.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(kW, kH, Gpu::FmtX8R8G8B8, Gpu::PoolSystemMem, &copy), Gpu::Ok);
    device->SetTexture(0, MakeTexture(*device, 16, 16, NoiseImage(16, 16, rng())));
    uint32_t value = 0xFF102030u;
    for (int frame = 0; frame < 24; ++frame) {
      for (int q = frame % 4 * 3; q > 0; --q) {
        const float x = uni(-50, kW), y = uni(-50, kH);
        DrawQuad(*device, x, y, x + uni(1, 300), y + uni(1, 200), 0, 0, 1, 1, uint32_t(rng()));
      }
      if (frame % 5 == 0) value = rng() | 0xFF000000u;
      const uint64_t shared = SoftWorkers::SharedCalls();
      if (frame % 7 == 6) {
        const stGpuRect r{int32_t(rng() % 40), int32_t(rng() % 40), kW - int32_t(rng() % 40), kH};
        device->Clear(1, &r, Gpu::ClearTarget, value, 1, 0);
        EXPECT_GT(SoftWorkers::SharedCalls(), shared) << "a large partial clear was not shared";
        device->Clear(0, nullptr, Gpu::ClearTarget, value, 1, 0);
      } else {
        device->Clear(0, nullptr, Gpu::ClearTarget, value, 1, 0);
      }
      ASSERT_EQ(device->GetRenderTargetData(target.get(), copy.get()), Gpu::Ok);
      const std::vector<uint32_t> pixels = ReadSurface(*copy);
      for (size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(pixels[i], value) << threads << " threads, frame " << frame << ", pixel " << i % kW << ","
                                    << i / kW;
      }
    }
  }
}
