// The lock-step over real transports on loopback: three copies join, play, and one leaves at an agreed frame;
// a client's enter mark crosses the host's guard on control entries.
#include <gtest/gtest.h>

#include "../LockStepLoop.h"

namespace Network {
namespace {

using test::Node;
using test::Player;

TEST(FrameSyncLoopback, ThreeCopiesRunTheSameFramesThroughAJoinAndALeave) {
  const uint64_t breaches = LockOrderViolations();
  Node host(true), a(false), b(false);
  ASSERT_TRUE(host.started && a.started && b.started);
  std::vector<Node*> all{&host, &a, &b};
  ASSERT_TRUE(test::Join(host, a, all));
  ASSERT_TRUE(test::Join(host, b, all));
  Player ph(host), pa(a), pb(b);
  for (Player* p : {&ph, &pa, &pb}) p->Start();
  const auto waitFor = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return pa.taken.load() > 100 && pb.taken.load() > 100; }));
  pb.leave.store(true);
  ASSERT_TRUE(waitFor([&] { return b.net.FrameSync().Left(); }));
  const int after = ph.taken.load();
  ASSERT_TRUE(waitFor([&] { return ph.taken.load() > after + 50 && pa.taken.load() > 150; }));
  for (Player* p : {&ph, &pa, &pb}) p->Stop();

  EXPECT_TRUE(test::SameFrames(ph, pa, 150));
  EXPECT_TRUE(test::SameFrames(ph, pb, 80));
  // The starts and the leave happen at the same frame on every copy that saw them.
  const auto eh = ph.Events(), ea = pa.Events();
  for (const auto& e : eh) {
    if (std::get<2>(e) == 5 || (std::get<2>(e) == 2 && std::get<1>(e) == 3)) {
      EXPECT_EQ(ea.count(e), 1u) << std::get<0>(e);
    }
  }
  EXPECT_TRUE(
      std::any_of(eh.begin(), eh.end(), [](const auto& e) { return std::get<1>(e) == 3 && std::get<2>(e) == 5; }));
  EXPECT_EQ(host.net.FrameSync().NodeList().count(3), 0u);
  EXPECT_EQ(LockOrderViolations(), breaches);
}

TEST(FrameSyncLoopback, AClientsEnterMarkReachesTheHostAndOtherControlEntriesDoNot) {
  Node host(true), client(false);
  ASSERT_TRUE(test::Join(host, client, {&host, &client}));
  auto toHost = client.net.GetAgent(1);
  ASSERT_TRUE(toHost);
  toHost->SendSystem(MakePlainMessage(kSysFrameData, stFramePacket{7, {{CFrameSync::kKindStart, "\x91\x02"}}}));
  toHost->SendSystem(MakePlainMessage(kSysFrameData, stFramePacket{8, {{CFrameSync::kKindEnter, ""}}}));
  ASSERT_TRUE(test::WaitUntil({&host, &client}, [&] { return !host.Sync().empty(); }));
  const auto got = host.Sync();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(DecodePlain<stFramePacket>(got[0].second.data(), got[0].second.size()).frame, 8u);
}

}  // namespace
}  // namespace Network
