// Ten minutes of a public game under a stranger's siege, on the admission unit's own clock (its clock wraps
// during the siege): real joiners still get into play within their minute, and the game keeps moving. The figures
// are printed for the README; bench_JoinSiege gives them for more networks and other ways to stand the game still.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/src/Network/JoinSiege.h"

namespace Network {
namespace {

using test::CJoinSiege;
using test::eStandStill;
using test::stSiege;

TEST(JoinSiege, RealJoinersGetInWithinTheirMinuteAndTheGameKeepsMoving) {
  const struct {
    int networks;
    eStandStill how;
    int inPlayAtLeast;  // of 11
    double movingAtLeast;
    bool slowJoin;  // a real copy's join times on a real link (11 s to play), not a loopback join's (3 s)
  } cases[] = {
      {0, eStandStill::kNewcomerOwes, 11, 1.0, false},  {1, eStandStill::kNewcomerOwes, 10, 0.90, false},
      {8, eStandStill::kNewcomerOwes, 10, 0.80, false}, {1, eStandStill::kNewcomerOwes, 10, 0.90, true},
      {8, eStandStill::kNewcomerOwes, 10, 0.80, true},
  };
  for (const auto& c : cases) {
    for (const uint32_t seed : {104u, 1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(std::to_string(c.networks) + " network(s), seed " + std::to_string(seed) +
                   (c.slowJoin ? ", slow joins" : ""));
      stSiege siege;
      siege.networks = c.networks;
      siege.how = c.how;
      siege.seed = seed;
      if (c.slowJoin) {
        siege.handshakeMs = 1000;
        siege.linksMs = 2000;
        siege.enterPlayMs = 8000;
      }
      const test::stSiegeResult r = CJoinSiege(siege).Run();
      std::vector<uint32_t> times = r.toPlayMs;
      std::sort(times.begin(), times.end());
      std::printf(
          "%d network(s)%s, seed %u: %d of %d real joiners in play within 60 s (median %.1f s, longest %.1f s); the "
          "game "
          "moved %.1f %% of 10 minutes (%d stand-stills, %d unfinished joins closed)\n",
          c.networks, c.slowJoin ? " (slow joins)" : "", seed, r.inPlayInTime, r.joiners,
          times.empty() ? 0.0 : times[times.size() / 2] / 1000.0, times.empty() ? 0.0 : times.back() / 1000.0,
          100.0 * r.Moving(siege.spanMs), r.standStills, r.unfinished);
      EXPECT_EQ(r.joiners, 11);
      EXPECT_EQ(r.inPlayInTime, 11);
      EXPECT_GE(r.Moving(siege.spanMs), c.movingAtLeast);
      if (c.networks > 0) {
        EXPECT_GT(r.standStills, 0) << "the stranger was never let in: the siege measured nothing";
      }
    }
  }
}

// A stranger floods join requests from 32 networks of its own, and every join it is let begin stalls in its
// handshake until the host gives its slot back: each stall gives its network a history, so after its first round
// the stranger's networks go behind every real joiner. While a real joiner waits, a handshake that stands still
// loses its slot within its round trips, so that first round passes well within the joiner's minute, whether the
// stranger's joins never probe or probe as a fast link would and then step just in time.
TEST(JoinSiege, RealJoinersGetInWithinTheirMinuteWhileStalledJoinsFloodTheHost) {
  const struct {
    int networks;
    uint32_t perSecond;
    uint32_t probeMs;
    bool stepping;
  } cases[] = {{32, 2000, 0, false}, {32, 10000, 0, false}, {32, 10000, 50, true}};
  for (const auto& c : cases) {
    for (const uint32_t seed : {104u, 1u, 2u}) {
      SCOPED_TRACE(std::to_string(c.networks) + " networks at " + std::to_string(c.perSecond) + " a second, probe " +
                   std::to_string(c.probeMs) + " ms" + (c.stepping ? ", stepping" : "") + ", seed " +
                   std::to_string(seed));
      stSiege siege;
      siege.networks = 0;
      siege.stallNetworks = c.networks;
      siege.stallAsksPerSecond = c.perSecond;
      siege.stallProbeMs = c.probeMs;
      siege.stallKeepsStepping = c.stepping;
      siege.seed = seed;
      const test::stSiegeResult r = CJoinSiege(siege).Run();
      std::vector<uint32_t> times = r.toPlayMs;
      std::sort(times.begin(), times.end());
      std::printf(
          "%d networks of stalled joins at %u a second (first probe %u ms%s), seed %u: %d of %d real joiners in "
          "play within 60 s (median %.1f s, longest %.1f s; %d gave up); %d stalled joins\n",
          c.networks, c.perSecond, c.probeMs, c.stepping ? ", stepping" : "", seed, r.inPlayInTime, r.joiners,
          times.empty() ? 0.0 : times[times.size() / 2] / 1000.0, times.empty() ? 0.0 : times.back() / 1000.0, r.gaveUp,
          r.stalled);
      EXPECT_EQ(r.joiners, 11);
      EXPECT_EQ(r.inPlayInTime, 11);
      // Every later joiner, once the stranger's networks have a history, is in play well within its minute.
      ASSERT_FALSE(r.toPlayMs.empty());
      EXPECT_LT(*std::max_element(r.toPlayMs.begin(), r.toPlayMs.end()), test::CJoinSiege::kPatienceMs);
      EXPECT_GE(r.stalled, c.networks) << "every network of the stranger stalled a join";
    }
  }
}

}  // namespace
}  // namespace Network
