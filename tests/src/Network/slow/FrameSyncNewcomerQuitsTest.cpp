// A newcomer that quits just as the host lets it in, at every frame of its join: every copy removes it at the
// same frame, counts it as joining over the same frames, and so applies the same input in every frame. Slow: one
// game for every frame of the window, by goodbye and by silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "tests/src/Network/LockStepLoop.h"

namespace Network {
namespace {

using test::Node;
using test::Player;
using test::RemovedAt;
using test::WaitFor;

enum class eQuit { kGoodbye, kSilence };

// The host and joiner A play; newcomer N (a round trip of 150 ms: delay 6, start 16 and input frame 22 frames
// after it is let in) connects and is ready; the host lets it in `admitAt` frames into the run and N quits
// `offset` frames after that (before it, when negative). A runs slow (20 ms of every 30), as a joiner far away
// or on a busy computer is behind its host.
void NewcomerQuits(int offset, eQuit how) {
  SCOPED_TRACE(std::string(how == eQuit::kGoodbye ? "goodbye" : "silence") + " at " + std::to_string(offset));
  const uint64_t breaches = LockOrderViolations();
  Node host(true), a(false), n(false);
  ASSERT_TRUE(host.started && a.started && n.started);
  const std::vector<Node*> all{&host, &a, &n};
  ASSERT_TRUE(test::Join(host, a, all));
  host.net.GetAgent(a.net.ownNodeId.load())->referenceRoundTrip = 30;
  Player ph(host), pa(a), pn(n);
  pa.slow = {20, 10, 1};
  pn.enterWhen = [](CFrameSync&) { return false; };  // still loading when it quits
  std::atomic<bool> armed{false};
  std::atomic<uint32_t> admitAt{0};
  std::atomic<bool> quit{false};
  const auto doQuit = [&] {
    if (quit.exchange(true)) return;
    if (how == eQuit::kGoodbye) {
      pn.leave.store(true);
      return;
    }
    // Gone without a word: nobody hears it again, and the transports' clocks run fast so that its silence is
    // noticed soon (every live link keeps talking at the same pace on the same clocks).
    pn.paused.store(true);
    host.deafTo.store(n.net.LocalPort());
    a.deafTo.store(n.net.LocalPort());
    for (Node* c : {&host, &a, &n}) c->clockSpeed.store(5);
  };
  ph.afterFrame = [&](uint32_t frame) {
    if (!armed.load()) return;
    if (admitAt.load() == 0) admitAt.store((frame + 4) | 1);
    const auto at = static_cast<int32_t>(frame - admitAt.load());
    if (at == 0) ph.admit.store(true);
    if (at == offset) doQuit();
  };
  for (Player* p : {&ph, &pa, &pn}) p->Start();
  ASSERT_TRUE(WaitFor([&] { return pa.taken.load() > 30; }, 20));
  ph.admit.store(false);
  ASSERT_TRUE(n.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitFor([&] { return n.net.AgentList().joined.load(); }, 20));
  const uint8_t idN = n.net.ownNodeId.load();
  host.net.GetAgent(idN)->referenceRoundTrip = 150;
  armed.store(true);
  ASSERT_TRUE(WaitFor([&] { return quit.load(); }, 20));
  // Settled: N is out of every list, and both copies played on well past its join.
  const auto settled = [&] {
    for (Node* c : {&host, &a}) {
      if (c->net.FrameSync().NodeList().count(idN) != 0) return false;
    }
    return !host.net.GetAgent(idN);
  };
  const bool gone = WaitFor(settled, 30);
  const int baseH = ph.taken.load(), baseA = pa.taken.load();
  const bool playedOn = gone && WaitFor([&] { return ph.taken.load() > baseH + 40 && pa.taken.load() > baseA + 40; }, 30);
  for (Player* p : {&ph, &pa, &pn}) p->Stop();
  EXPECT_TRUE(gone) << "N is still in a node list";
  EXPECT_TRUE(playedOn);
  EXPECT_EQ(RemovedAt(ph, idN), RemovedAt(pa, idN)) << "N left at another frame on each copy";
  EXPECT_FALSE(RemovedAt(ph, a.net.ownNodeId.load()).has_value()) << "A was closed";
  EXPECT_TRUE(test::SameFrames(ph, pa, 60));
  EXPECT_TRUE(test::SameFrames(ph.JoiningAt(), pa.JoiningAt(), 60)) << "a frame applied with N joining on one copy";
  EXPECT_EQ(LockOrderViolations(), breaches);
}

// From three frames before the host lets N in to past its input frame.
constexpr int kFirstOffset = -3;
constexpr int kLastOffset = 26;

TEST(FrameSyncNewcomerQuits, ByGoodbyeAtEveryFrameOfItsJoin) {
  for (int offset = kFirstOffset; offset <= kLastOffset; ++offset) NewcomerQuits(offset, eQuit::kGoodbye);
}

TEST(FrameSyncNewcomerQuits, BySilenceAtEveryFrameOfItsJoin) {
  for (int offset = kFirstOffset; offset <= kLastOffset; ++offset) NewcomerQuits(offset, eQuit::kSilence);
}

}  // namespace
}  // namespace Network
