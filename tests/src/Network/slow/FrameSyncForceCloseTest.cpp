// A copy whose transport stops in the middle of the lock-step: after the host's silence limit it is
// force-closed, and the others go on running the same frames. Slow: the silence limit is 4 s.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "tests/src/Network/LockStepLoop.h"

namespace Network {
namespace {

using test::Node;
using test::Player;
using test::WaitFor;

TEST(FrameSyncLoopbackSlow, AStoppedCopyIsForceClosedAndTheOthersGoOn) {
  const uint64_t breaches = LockOrderViolations();
  Node host(true), a(false), b(false);
  ASSERT_TRUE(host.started && a.started && b.started);
  std::vector<Node*> all{&host, &a, &b};
  ASSERT_TRUE(test::Join(host, a, all));
  ASSERT_TRUE(test::Join(host, b, all));
  const uint8_t lost = a.net.ownNodeId.load();
  Player ph(host), pa(a), pb(b);
  for (Player* p : {&ph, &pa, &pb}) p->Start();
  ASSERT_TRUE(WaitFor([&] { return pa.taken.load() > 80 && pb.taken.load() > 80; }, 8));
  pa.Stop();
  a.net.Close();  // gone without a word
  const int before = ph.taken.load();
  ASSERT_TRUE(
      WaitFor([&] { return ph.taken.load() > before + 60 && host.net.FrameSync().NodeList().count(lost) == 0; }, 9));
  ASSERT_TRUE(WaitFor([&] { return pb.taken.load() > before + 40; }, 2));
  for (Player* p : {&ph, &pb}) p->Stop();

  EXPECT_TRUE(test::SameFrames(ph, pb, 100));
  EXPECT_TRUE(test::SameFrames(ph, pa, 60));
  // Removed at the same frame on both copies that went on.
  const auto eh = ph.Events(), eb = pb.Events();
  const auto removal =
      std::find_if(eh.begin(), eh.end(), [&](const auto& e) { return std::get<1>(e) == lost && std::get<2>(e) == 5; });
  ASSERT_NE(removal, eh.end());
  EXPECT_EQ(eb.count(*removal), 1u);
  EXPECT_EQ(LockOrderViolations(), breaches);
}

}  // namespace
}  // namespace Network
