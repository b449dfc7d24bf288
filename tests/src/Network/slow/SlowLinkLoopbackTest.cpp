// A player on a slow link (a round trip of up to the 2 s the game sizes its input delay for) joins, sees another
// player fall silent and be removed, or quit, as a player next door does. The slow copy's every path goes through
// a relay that holds each datagram half the round trip each way; the others sit on loopback. Slow: a join at a 2 s
// round trip takes ten seconds or more.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/Network/CNet/CAgent.h"
#include "tests/src/Network/LockStepLoop.h"
#include "tests/src/Network/NetDelayRelay.h"

namespace Network {
namespace {

using test::DelayRelay;
using test::Node;
using test::Player;
using test::RemovedAt;
using test::WaitFor;

int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// The bytes of an input and a state hash, as the game's frames carry.
constexpr size_t kGameInputBytes = 16;

enum class eEnd { kSilent, kQuits };

struct stSlowCase {
  uint32_t roundTripMs;
  eEnd end;
};

std::string CaseName(const testing::TestParamInfo<stSlowCase>& info) {
  return "RoundTrip" + std::to_string(info.param.roundTripMs) +
         (info.param.end == eEnd::kSilent ? "ACopyFallsSilent" : "ACopyQuits");
}

class SlowLink : public testing::TestWithParam<stSlowCase> {};

// The host has `n` in play.
bool InPlay(Node& host, Node& n) {
  const auto nodes = host.net.FrameSync().NodeList();
  const auto it = nodes.find(n.net.ownNodeId.load());
  return it != nodes.end() && it->second.inGame;
}

// Drops every datagram from `port` that reaches `n`.
void DeafTo(Node& n, uint16_t port) {
  n.SetTap([port](const stReceivedDatagram& d, const Node::Route& route) {
    std::string address;
    uint16_t p = 0;
    if (NetSocket::SplitAddress(*d.source, &address, &p) && p == port) return;
    route(d);
  });
}

// The host H, then S on the slow link (its every path goes through the host, so the relay slows them all), then A
// and B next door. Then A falls silent (its game stops and nothing of it reaches the others, nor of theirs it) and
// is removed, or A quits: H, S and B run the same frames and remove A at the same frame.
TEST_P(SlowLink, AJoinAndAnotherPlayersEndHoldAsNextDoor) {
  const stSlowCase c = GetParam();
  const uint64_t breaches = LockOrderViolations();
  test::LogLines log;
  Node host(true), s(false, false), a(false), b(false);
  ASSERT_TRUE(host.started && s.started && a.started && b.started);
  for (Node* n : {&host, &s, &a, &b}) log.Attach(n->net);
  struct stSay {
    test::LogLines& log;
    ~stSay() {
      for (const std::string& line : log.Lines()) std::printf("  %s\n", line.c_str());
    }
  } say{log};
  DelayRelay slow(host.net.LocalPort(), c.roundTripMs / 2);
  Player ph(host), ps(s), pa(a), pb(b);
  for (Player* p : {&ph, &ps, &pa, &pb}) p->inputBytes = kGameInputBytes;
  ph.Start();
  const auto joinAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(s.net.ConnectToHost("127.0.0.1", slow.FrontPort(), false));
  ps.Start();
  ASSERT_TRUE(WaitFor([&] { return InPlay(host, s); }, 90));
  const auto joinMs = MsSince(joinAt);
  for (auto* n : {&a, &b}) ASSERT_TRUE(n->net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  pa.Start();
  pb.Start();
  ASSERT_TRUE(WaitFor([&] { return InPlay(host, a) && InPlay(host, b); }, 120));
  const int baseS = ps.taken.load();
  ASSERT_TRUE(WaitFor([&] { return ps.taken.load() > baseS + 30; }, 60));
  const uint8_t idA = a.net.ownNodeId.load();
  const auto endAt = std::chrono::steady_clock::now();
  if (c.end == eEnd::kSilent) {
    pa.paused.store(true);
    a.deafTo.store(host.net.LocalPort());
    for (Node* n : {&host, &s, &b}) DeafTo(*n, a.net.LocalPort());
  } else {
    pa.leave.store(true);
  }
  const auto gone = [&](Node& n) { return n.net.FrameSync().NodeList().count(idA) == 0; };
  const bool removed = WaitFor([&] { return gone(host) && gone(s) && gone(b); }, 90);
  const auto stillMs = MsSince(endAt);
  std::printf("round trip %u ms: in play %lld ms after its join; A's %s stood the game still %lld ms\n",
              c.roundTripMs, static_cast<long long>(joinMs), c.end == eEnd::kSilent ? "silence" : "quit",
              static_cast<long long>(stillMs));
  const int hs = ph.taken.load(), ss = ps.taken.load(), bs = pb.taken.load();
  const bool playedOn =
      removed &&
      WaitFor([&] { return ph.taken.load() > hs + 30 && ps.taken.load() > ss + 30 && pb.taken.load() > bs + 30; }, 60);
  for (Player* p : {&ph, &ps, &pa, &pb}) p->Stop();
  ASSERT_TRUE(removed);
  EXPECT_TRUE(playedOn);
  const auto at = RemovedAt(ph, idA);
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(RemovedAt(ps, idA), at);
  EXPECT_EQ(RemovedAt(pb, idA), at);
  EXPECT_TRUE(test::SameFrames(ph, ps, 60));
  EXPECT_TRUE(test::SameFrames(ph, pb, 60));
  EXPECT_EQ(LockOrderViolations(), breaches);
}

// A copy that cannot be heard (its datagrams are lost on the way; it hears the others) is removed for its silence
// and told so by the host's close notice, with the frame it leaves at: it says why, never that the host left.
TEST(SlowLinkRemoval, ACopyRemovedForItsSilenceIsToldWhy) {
  const uint64_t breaches = LockOrderViolations();
  Node host(true), a(false), b(false);
  ASSERT_TRUE(host.started && a.started && b.started);
  const std::vector<Node*> all{&host, &a, &b};
  ASSERT_TRUE(test::Join(host, a, all));
  ASSERT_TRUE(test::Join(host, b, all));
  Player ph(host), pa(a), pb(b);
  for (Player* p : {&ph, &pa, &pb}) p->Start();
  ASSERT_TRUE(WaitFor([&] { return pa.taken.load() > 60 && pb.taken.load() > 60; }, 20));
  const uint8_t idA = a.net.ownNodeId.load();
  for (Node* n : {&host, &b}) DeafTo(*n, a.net.LocalPort());
  ASSERT_TRUE(WaitFor([&] { return a.net.stopFlag.load(); }, 30));
  for (Player* p : {&ph, &pa, &pb}) p->Stop();
  EXPECT_EQ(a.net.refusedFor.load(), kRemovedSilent);
  EXPECT_FALSE(a.net.hostGone.load()) << "A was told the host left";
  EXPECT_EQ(host.net.FrameSync().NodeList().count(idA), 0u);
  EXPECT_EQ(RemovedAt(ph, idA), RemovedAt(pb, idA));
  EXPECT_EQ(LockOrderViolations(), breaches);
}

// While another join from its network waits in line for its slot, a joiner on a slow link keeps its own slot
// through its whole handshake, whose steps each wait on its round trips: it is in play, and then the other.
TEST(SlowLinkJoin, ASlowJoinersHandshakeKeepsItsSlotWhileAnotherJoinWaits) {
  for (const uint32_t roundTripMs : {1040u, 2000u}) {
    SCOPED_TRACE("round trip " + std::to_string(roundTripMs) + " ms");
    test::LogLines log;
    Node host(true), s(false, false), b(false);
    ASSERT_TRUE(host.started && s.started && b.started);
    for (Node* n : {&host, &s, &b}) log.Attach(n->net);
    DelayRelay slow(host.net.LocalPort(), roundTripMs / 2);
    Player ph(host), ps(s), pb(b);
    for (Player* p : {&ph, &ps, &pb}) p->inputBytes = kGameInputBytes;
    ph.Start();
    ASSERT_TRUE(s.net.ConnectToHost("127.0.0.1", slow.FrontPort(), false));
    ps.Start();
    ASSERT_TRUE(WaitFor([&] { return host.net.AgentList().CountNodes() == 1; }, 30)) << "S's join began";
    ASSERT_TRUE(b.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
    pb.Start();
    ASSERT_TRUE(WaitFor([&] { return b.net.joinWait.load() != 0; }, 30)) << "B waits behind S";
    ASSERT_TRUE(WaitFor([&] { return InPlay(host, s); }, 90));
    ASSERT_TRUE(WaitFor([&] { return InPlay(host, b); }, 90));
    for (Player* p : {&ph, &ps, &pb}) p->Stop();
    EXPECT_EQ(s.net.refusedFor.load(), kRefusedNone);
    for (const std::string& line : log.Lines()) {
      EXPECT_EQ(line.find("its slot is free"), std::string::npos) << line;
    }
  }
}

// The README's table is measured here: each case prints how long its join and its removal took.
INSTANTIATE_TEST_SUITE_P(RoundTrips, SlowLink,
                         testing::Values(stSlowCase{600, eEnd::kSilent}, stSlowCase{600, eEnd::kQuits},
                                         stSlowCase{1040, eEnd::kSilent}, stSlowCase{1040, eEnd::kQuits},
                                         stSlowCase{1600, eEnd::kSilent}, stSlowCase{1600, eEnd::kQuits},
                                         stSlowCase{2000, eEnd::kSilent}, stSlowCase{2000, eEnd::kQuits}),
                         CaseName);

}  // namespace
}  // namespace Network
