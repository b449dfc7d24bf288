// The host's admission rules on a clock the test moves: the line of waiting joins, the bounds on joins in their
// handshake, networks, the time each step of a join may take, the wait after a copy stood the game still, and
// the cookie and answer budgets. No socket: every case runs in milliseconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CJoinAdmission.h"

namespace Network {
namespace {

using Step = CJoinAdmission::eStep;

// The public key a joiner asks with (any 32 bytes: the unit only compares them).
const std::string kKey(32, 'k');

struct Admission : ::testing::Test {
  uint32_t now = 1000000;
  CJoinAdmission unit{[this] { return now; }};
  Admission() {
    stHashKey key;
    key.bytes[0] = 7;
    unit.Reset(key);
  }
  // An address of its own network for each number.
  static std::string Address(int network, int port = 40000) {
    return "::ffff:10.0." + std::to_string(network / 250) + "." + std::to_string(network % 250 + 1) + "/" +
           std::to_string(port);
  }
  // Joins that begin at once, each from a network of its own, until the handshake limit holds.
  void FillHandshakes(int firstNetwork) {
    for (size_t i = 0; i < CJoinAdmission::kMaxJoins; ++i) {
      const std::string a = Address(firstNetwork + static_cast<int>(i));
      ASSERT_TRUE(unit.Ask(a, kKey).go) << a;
      unit.Began(static_cast<uint8_t>(100 + i), a, kKey);
    }
  }
  // Every address asks once, in the order given: the one that may begin, if any.
  std::string FirstToGo(const std::vector<std::string>& addresses) {
    std::string went;
    for (const std::string& a : addresses) {
      if (unit.Ask(a, kKey).go && went.empty()) went = a;
    }
    return went;
  }
};

// A home's IPv6 prefix is one network, whichever of its /64s an address is in.
TEST_F(Admission, NetworksAreIpv4AddressesAndIpv6Slash56s) {
  const struct {
    const char* address;
    const char* network;
  } cases[] = {
      {"::ffff:127.0.0.2/40000", "127.0.0.2"},           {"127.0.0.2/40001", "127.0.0.2"},
      {"2001:db8:1:2::5/1000", "2001:db8:1::/56"},       {"2001:db8:1:2:ffff:eeee:dddd:9/2000", "2001:db8:1::/56"},
      {"2001:db8:1:ff::5/1000", "2001:db8:1::/56"},      {"2001:db8:1:100::5/1000", "2001:db8:1:100::/56"},
      {"2001:db8:1:1ff::5/1000", "2001:db8:1:100::/56"}, {"::1/5", "::/56"},
  };
  for (const auto& c : cases) EXPECT_EQ(CJoinAdmission::NetworkOf(c.address), c.network) << c.address;
}

TEST_F(Admission, TheLineIsServedInTheOrderItCameAndOneIpv6NetworkHoldsOnePlace) {
  FillHandshakes(0);
  const std::vector<std::string> line = {Address(10), "2001:db8:1:2::5/1000", Address(11), Address(12)};
  for (size_t i = 0; i < line.size(); ++i) {
    const CJoinAdmission::stAnswer a = unit.Ask(line[i], kKey);
    EXPECT_FALSE(a.go);
    EXPECT_EQ(a.reason, kJoinWaitHandshakes);
    EXPECT_EQ(a.place, i + 1);
    EXPECT_TRUE(a.notice);
  }
  // Another address of the same /64, or another port of a waiting address: no place of its own.
  for (const std::string other : {"2001:db8:1:2:aaaa::7/3000", "2001:db8:1:2::5/1001"}) {
    const CJoinAdmission::stAnswer a = unit.Ask(other, kKey);
    EXPECT_FALSE(a.go);
    EXPECT_EQ(a.reason, kJoinWaitNetwork);
    EXPECT_EQ(a.place, 0);
  }
  EXPECT_EQ(unit.LineLength(), line.size());
  // Each join that ends lets the next in line begin, whoever of those still waiting asks first.
  for (size_t i = 0; i < line.size(); ++i) {
    unit.Ended(static_cast<uint8_t>(100 + i));
    std::vector<std::string> backwards(line.rbegin(), line.rend() - static_cast<long>(i));
    EXPECT_EQ(FirstToGo(backwards), line[i]);
    unit.Began(static_cast<uint8_t>(200 + i), line[i], kKey);
    now += 10;
  }
  EXPECT_EQ(unit.LineLength(), 0u);
}

TEST_F(Admission, AFloodFromManyPortsAndNetworksCannotOvertakeAJoinerAlreadyWaiting) {
  FillHandshakes(0);
  const std::string joiner = Address(20);
  EXPECT_EQ(unit.Ask(joiner, kKey).place, 1);
  std::vector<std::string> flood;
  for (int port = 0; port < 500; ++port) flood.push_back(Address(30, 1000 + port));
  for (int network = 40; network < 80; ++network) flood.push_back(Address(network));
  EXPECT_TRUE(FirstToGo(flood).empty());
  EXPECT_EQ(unit.LineLength(), CJoinAdmission::kLineLength);
  EXPECT_EQ(unit.Ask(Address(99), kKey).reason, kJoinWaitLineFull);
  // A slot comes free while the flood goes on: it goes to the joiner, and to nobody of the flood before it.
  unit.Ended(100);
  EXPECT_TRUE(FirstToGo(flood).empty());
  EXPECT_TRUE(unit.Ask(joiner, kKey).go);
}

TEST_F(Admission, AJoinHeldBackByItsOwnNetworkLetsTheNextGoMeanwhile) {
  const std::string first = Address(1, 1000), friendOfFirst = Address(1, 1001), other = Address(2);
  ASSERT_TRUE(unit.Ask(first, kKey).go);
  unit.Began(2, first, kKey);
  const CJoinAdmission::stAnswer waits = unit.Ask(friendOfFirst, kKey);
  EXPECT_FALSE(waits.go);
  EXPECT_EQ(waits.reason, kJoinWaitNetwork);
  EXPECT_EQ(waits.place, 1);
  EXPECT_TRUE(unit.Ask(other, kKey).go);
  unit.Began(3, other, kKey);
  unit.Observe(2, kAgentConnected);  // the first friend's handshake is through
  EXPECT_TRUE(unit.Ask(friendOfFirst, kKey).go);
}

TEST_F(Admission, AJoinerThatStopsAskingLeavesTheLineAndOnlyItsOwnGoodbyeTakesItsPlace) {
  FillHandshakes(0);
  const std::string gone = Address(10), stays = Address(11), said = Address(12);
  unit.Ask(gone, kKey);
  unit.Ask(stays, kKey);
  unit.Ask(said, kKey);
  EXPECT_FALSE(unit.LeaveLine(Address(12, 1234), kKey));  // another port of its network
  EXPECT_TRUE(unit.LeaveLine(said, kKey));
  now += CJoinAdmission::kLineSilenceMs - 1;
  EXPECT_EQ(unit.Ask(stays, kKey).place, 2);
  now += 1;
  EXPECT_EQ(unit.Ask(stays, kKey).place, 1);
  EXPECT_EQ(unit.LineLength(), 1u);
}

TEST_F(Admission, AJoinThatFindsNoSlotWaitsFirstInLineOrIsRefused) {
  const std::string head = Address(1), next = Address(2);
  ASSERT_TRUE(unit.Ask(head, kKey).go);
  const CJoinAdmission::stAnswer a = unit.NoSlot(head, kKey, true);
  EXPECT_EQ(a.reason, kJoinWaitSlots);
  EXPECT_EQ(a.place, 1);
  EXPECT_EQ(unit.Ask(next, kKey).reason, kJoinWaitTurn);
  EXPECT_TRUE(unit.Ask(head, kKey).go);  // again at its next request: the next free slot is its
  unit.NoSlot(head, kKey, false);        // none may come free: refused
  EXPECT_TRUE(unit.Ask(next, kKey).go);
}

TEST_F(Admission, EachStepOfAJoinIsTimedOnTheClockAndToldOnce) {
  const struct {
    const char* name;
    std::function<void(CJoinAdmission&)> reach;
    Step step;
    uint32_t bound;
  } cases[] = {
      {"a handshake step", [](CJoinAdmission& u) { u.Observe(5, kAgentSizeProbe); }, Step::kHandshake,
       CJoinAdmission::kStepMs},
      {"connected, no report", [](CJoinAdmission& u) { u.Observe(5, kAgentConnected); }, Step::kConnected,
       CJoinAdmission::kReportMs},
      {"in the node list, not in play",
       [](CJoinAdmission& u) {
         u.Observe(5, kAgentConnected);
         u.Reported(5);
         stSyncNode node;
         u.SeeNodeList({{5, node}});
       },
       Step::kListed, CJoinAdmission::kEnterPlayMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unit.Began(5, Address(1), kKey);
    c.reach(unit);
    now += c.bound - 1;
    EXPECT_TRUE(unit.Overdue().empty());
    now += 1;
    const std::vector<CJoinAdmission::stOverdue> late = unit.Overdue();
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].id, 5);
    EXPECT_EQ(late[0].step, c.step);
    EXPECT_EQ(late[0].ms, c.bound);
    now += 60000;
    EXPECT_TRUE(unit.Overdue().empty()) << "told once";
    unit.Ended(5);
  }
  // Reported and in play, nothing is timed.
  unit.Began(6, Address(1), kKey);
  unit.Observe(6, kAgentConnected);
  unit.Reported(6);
  now += 3600000;
  EXPECT_TRUE(unit.Overdue().empty());
  stSyncNode node;
  node.inGame = true;
  const auto entered = unit.SeeNodeList({{6, node}});
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].first, 6);
  EXPECT_TRUE(unit.WasInPlay(6));
  now += 3600000;
  EXPECT_TRUE(unit.Overdue().empty());
}

// A join on a slow link has as long for each step as its round trips need, each counted at no more than the
// game's 2 s cap: the handshake by the joiner's first size probe (one later than any honest link's answer buys
// nothing), its report, its entry into play and a newcomer's owed frames by the slowest link the step waits on,
// its own or one of the game's. Overdue a millisecond after its bound, not before.
TEST_F(Admission, EachStepOfAJoinHasTheRoundTripsItsLinksNeed) {
  using Step = CJoinAdmission::eStep;
  const struct {
    const char* name;
    uint32_t probeMs;      // its first size probe, after the answer (0: none)
    uint32_t roundTripMs;  // its clock result
    uint32_t gameMs;       // the slowest link of the game's nodes
    Step step;
    uint32_t boundMs;
  } cases[] = {
      {"a handshake with no probe yet", 0, 0, 0, Step::kHandshake, 5000},
      {"a handshake on a 1.04 s link", 1040, 0, 0, Step::kHandshake, 5000 + 5 * 1040},
      {"a handshake on a 2 s link", 2010, 0, 0, Step::kHandshake, 5000 + 5 * 2000},
      {"a handshake whose first probe came too late", 2600, 0, 0, Step::kHandshake, 5000},
      {"a report from a 1.6 s link", 0, 1600, 0, Step::kConnected, 15000 + 3 * 1600},
      {"a report from next door in a game with a 2 s link", 0, 30, 2000, Step::kConnected, 15000 + 3 * 2000},
      {"an entry from a 0.6 s link", 0, 600, 100, Step::kListed, 30000 + 10 * 600},
      {"an entry from next door in a game with a 1.04 s link", 0, 30, 1040, Step::kListed, 30000 + 10 * 1040},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t began = now;
    unit.Began(5, Address(1), kKey);
    unit.SetGameRoundTrip(c.gameMs);
    if (c.probeMs != 0) {
      now = began + c.probeMs;
      unit.Observe(5, kAgentSizeProbe, c.probeMs);
    }
    if (c.step != Step::kHandshake) {
      unit.Observe(5, kAgentConnected, c.roundTripMs);
      if (c.step == Step::kListed) {
        unit.Reported(5);
        unit.SeeNodeList({{5, stSyncNode{}}});
        EXPECT_EQ(unit.OwedLimitMs(5),
                  CJoinAdmission::kNewcomerOwedMs + 3 * std::max(c.roundTripMs, c.gameMs))
            << "a newcomer's allowance for a frame";
      }
    }
    EXPECT_EQ(unit.StepBoundMs(5), c.boundMs);
    const uint32_t from = c.step == Step::kHandshake ? began : now;
    now = from + c.boundMs - 1;
    EXPECT_TRUE(unit.Overdue().empty());
    now += 1;
    const std::vector<CJoinAdmission::stOverdue> late = unit.Overdue();
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].step, c.step);
    EXPECT_EQ(late[0].ms, c.boundMs);
    unit.Ended(5);
    now += 60000;
  }
}

TEST_F(Admission, TheHandshakeIsBoundFromItsFirstAnswerWhateverStepsItSends) {
  constexpr uint32_t kBound = CJoinAdmission::kStepMs;
  struct stSeen {
    uint32_t atMs;  // from its first answer
    int32_t state;
  };
  const struct {
    const char* name;
    std::vector<stSeen> steps;
  } cases[] = {
      {"no step", {}},
      {"its answer only", {{10, kAgentSizeProbe}}},
      {"one step just before the bound", {{10, kAgentSizeProbe}, {kBound - 300, kAgentClockProbe}}},
      {"a step every second",
       {{1000, kAgentSizeProbe}, {2000, kAgentSizeSent}, {3000, kAgentClockProbe}, {4000, kAgentClockSent}}},
      {"the last step a millisecond before the bound", {{kBound - 1, kAgentClockSent}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t began = now;
    unit.Began(5, Address(1), kKey);
    for (const stSeen& seen : c.steps) {
      now = began + seen.atMs;
      unit.Observe(5, seen.state);
      EXPECT_TRUE(unit.Overdue().empty());
    }
    now = began + kBound - 1;
    EXPECT_TRUE(unit.Overdue().empty());
    now = began + kBound;
    const std::vector<CJoinAdmission::stOverdue> late = unit.Overdue();
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].step, Step::kHandshake);
    EXPECT_EQ(late[0].ms, kBound);
    unit.Ended(5);
    now += 60000;
  }
  // Connected just before the bound: the next step has its own bound from then.
  const uint32_t began = now;
  unit.Began(6, Address(1), kKey);
  now = began + kBound - 1;
  unit.Observe(6, kAgentConnected);
  now += CJoinAdmission::kReportMs - 1;
  EXPECT_TRUE(unit.Overdue().empty());
  now += 1;
  const std::vector<CJoinAdmission::stOverdue> late = unit.Overdue();
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].step, Step::kConnected);
}

// While another join waits for its slot, a handshake keeps it only while it keeps stepping; an honest joiner's
// steps come within its round trips, on a loopback or a 2 s link alike. With nobody waiting, only the whole
// handshake's bound holds. Walked every 10 ms from the first answer, the waiting joiner asking every 100 ms.
TEST_F(Admission, AHandshakeThatStandsStillLosesItsSlotToAWaitingJoinOnly) {
  struct stSeen {
    uint32_t atMs;  // from its first answer
    int32_t state;
    uint32_t probeMs;  // its first probe's round trip, once it came (0: not yet)
  };
  const std::vector<stSeen> kTwoSecondLink = {{10, kAgentSizeProbe, 0},
                                              {2010, kAgentSizeProbe, 2010},
                                              {3250, kAgentClockProbe, 2010},
                                              {7900, kAgentConnected, 2010}};
  const struct {
    const char* name;
    std::vector<stSeen> steps;
    bool othersWait;
    uint32_t endedAtMs;  // 0: never ended
    bool stoodStill;
  } cases[] = {
      {"no probe after its answer, a join waiting", {{10, kAgentSizeProbe, 0}}, true, 2510, true},
      {"no probe after its answer, nobody waiting", {{10, kAgentSizeProbe, 0}}, false, 5000, false},
      {"a loopback join", {{1, kAgentSizeProbe, 0}, {3, kAgentSizeProbe, 2}, {60, kAgentClockProbe, 2},
                           {400, kAgentConnected, 2}}, true, 0, false},
      {"a 2 s link's join", kTwoSecondLink, true, 0, false},
      {"a fast probe, then nothing", {{1, kAgentSizeProbe, 0}, {50, kAgentSizeProbe, 50}}, true,
       50 + CJoinAdmission::kStepGapMs + 4 * 50, true},
      {"a probe after the longest round trip: no round trip counted", {{1, kAgentSizeProbe, 0},
                                                                     {2490, kAgentSizeProbe, 2600}}, true,
       2490 + CJoinAdmission::kStepGapMs, true},
      // Its path lost every large probe: no round trip, so its clock phase may wait on the longest one; the whole
      // handshake's bound, with no round trip counted, still holds.
      {"past its probes with no round trip", {{10, kAgentSizeProbe, 0}, {640, kAgentClockProbe, 0}}, true, 5000,
       false},
      // Each step just before the gap ends: the whole handshake's bound still holds.
      {"a 2 s link's steps, each as late as it may be", {{10, kAgentSizeProbe, 0}, {2000, kAgentSizeProbe, 2000},
                                                         {11490, kAgentClockProbe, 2000}}, true, 15000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t began = now;
    const std::string waiting = Address(2);
    ASSERT_TRUE(unit.Ask(Address(1), kKey).go);
    unit.Began(5, Address(1), kKey);
    if (c.othersWait) unit.NoSlot(waiting, kKey, true);
    uint32_t endedAt = 0;
    bool stoodStill = false;
    size_t next = 0;
    for (uint32_t t = 0; t <= 20000 && endedAt == 0; t += 10) {
      now = began + t;
      for (; next < c.steps.size() && c.steps[next].atMs <= t; ++next) {
        unit.Observe(5, c.steps[next].state, c.steps[next].probeMs);
      }
      if (c.othersWait && t % 100 == 0) unit.Ask(waiting, kKey);
      for (const CJoinAdmission::stOverdue& o : unit.Overdue()) {
        ASSERT_EQ(o.id, 5);
        if (o.step != Step::kHandshake) continue;
        endedAt = t;
        stoodStill = o.stoodStill;
        if (stoodStill) {
          EXPECT_EQ(o.ms, t - c.steps[next - 1].atMs) << "the gap it overstayed";
        }
      }
    }
    EXPECT_EQ(endedAt, c.endedAtMs);
    EXPECT_EQ(stoodStill, c.stoodStill);
    unit.Ended(5);
    unit.LeaveLine(waiting, kKey);
    now += 60000;
  }
  // Just woken from a stall of its own, the host has not read what came meanwhile: it judges no stand-still yet.
  const uint32_t began = now;
  ASSERT_TRUE(unit.Ask(Address(1), kKey).go);
  unit.Began(5, Address(1), kKey);
  unit.NoSlot(Address(2), kKey, true);
  now = began + CJoinAdmission::kMaxHandshakeTripMs;
  unit.Ask(Address(2), kKey);
  EXPECT_TRUE(unit.Overdue(false).empty());
  unit.Observe(5, kAgentSizeProbe, CJoinAdmission::kMaxHandshakeTripMs);
  EXPECT_TRUE(unit.Overdue().empty()) << "its probe was waiting to be read";
}

TEST_F(Admission, AGoodbyeFreesOnlyThePlaceOrSlotOfTheKeyItsJoinAskedWith) {
  // An old copy at an address and port asked with oldKey and is gone; a new copy there asks with newKey.
  const std::string address = Address(10), oldKey(32, 'o'), newKey(32, 'n');
  const struct {
    const char* name;
    std::function<void()> takePlace;
  } places[] = {
      {"first in line for a slot",
       [&] {
         ASSERT_TRUE(unit.Ask(address, newKey).go);
         EXPECT_EQ(unit.NoSlot(address, newKey, true).place, 1);
       }},
      {"in line, taken over from the old copy",
       [&] {
         unit.Began(50, Address(10, 999), kKey);  // its network's join in its handshake: it waits
         EXPECT_EQ(unit.Ask(address, oldKey).place, 1);
         EXPECT_EQ(unit.Ask(address, newKey).place, 1);
         unit.Ended(50);
       }},
  };
  for (const auto& p : places) {
    SCOPED_TRACE(p.name);
    p.takePlace();
    EXPECT_FALSE(unit.LeaveLine(address, oldKey)) << "the old copy's goodbye, replayed";
    EXPECT_EQ(unit.LineLength(), 1u);
    EXPECT_TRUE(unit.LeaveLine(address, newKey));
    EXPECT_EQ(unit.LineLength(), 0u);
  }
  // A join in its handshake: its slot is the goodbye's only with its own address and key, until it connects.
  unit.Began(7, address, newKey);
  EXPECT_EQ(unit.HandshakeOf(address, oldKey), 0);
  EXPECT_EQ(unit.HandshakeOf(Address(10, 41000), newKey), 0);
  EXPECT_EQ(unit.HandshakeOf(address, newKey), 7);
  unit.Observe(7, kAgentConnected);
  EXPECT_EQ(unit.HandshakeOf(address, newKey), 0);
}

TEST_F(Admission, ANetworkWhoseCopyStoodTheGameStillWaitsLongerEachTimeAndIsForgottenLater) {
  const std::string address = Address(1);
  uint32_t expected = CJoinAdmission::kFirstPenaltyMs;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(unit.Ask(address, kKey).go);
    unit.Began(9, address, kKey);
    EXPECT_EQ(unit.Penalize(9), expected);
    unit.Ended(9);
    const CJoinAdmission::stAnswer a = unit.Ask(Address(1, 555), kKey);
    EXPECT_FALSE(a.go);
    EXPECT_EQ(a.reason, kJoinWaitPenalty);
    EXPECT_EQ(a.place, 0);
    // Every join is braked a while, a shorter while than the network waits.
    const uint32_t braked = unit.BrakeLeftMs();
    ASSERT_GT(braked, 0u);
    ASSERT_LT(braked, expected);
    EXPECT_EQ(unit.Ask(Address(2), kKey).reason, kJoinWaitBrake);
    now += braked;
    EXPECT_TRUE(unit.Ask(Address(2), kKey).go) << "another network is not held back past the brake";
    now += expected - braked - 1;
    EXPECT_FALSE(unit.Ask(address, kKey).go);
    now += 1;
    expected = std::min(expected * 2, CJoinAdmission::kMaxPenaltyMs);
  }
  now += CJoinAdmission::kPenaltyMemoryMs;
  unit.Began(9, address, kKey);
  EXPECT_EQ(unit.Penalize(9), CJoinAdmission::kFirstPenaltyMs);
  EXPECT_EQ(unit.Penalize(77), 0u) << "not a join";
  // Across the clock's wrap, and half its span later, a wait that is over stays over.
  unit.Ended(9);
  now = 0xFFFFFFFFu - 5000;
  unit.Began(9, address, kKey);
  EXPECT_EQ(unit.Penalize(9), CJoinAdmission::kFirstPenaltyMs);
  unit.Ended(9);
  now += CJoinAdmission::kFirstPenaltyMs;
  EXPECT_TRUE(unit.Ask(address, kKey).go);
  now += 0x80000000u;
  EXPECT_TRUE(unit.Ask(address, kKey).go);
}

// A newcomer let in and not yet in play owes a frame a short while before it is closed; in play, as long as
// anyone. Its stand-still costs its network a wait until it has played kSettleMs; a settled player's drop costs
// nothing, and it may rejoin at once.
TEST_F(Admission, ANewcomerHasAShortAllowanceAndASettledPlayersDropCostsNothing) {
  const std::string address = Address(1);
  ASSERT_TRUE(unit.Ask(address, kKey).go);
  unit.Began(9, address, kKey);
  EXPECT_EQ(unit.OwedLimitMs(9), CFrameSync::kOwedFrameMs) << "not let in yet";
  stSyncNode listed;
  unit.SeeNodeList({{9, listed}});
  EXPECT_EQ(unit.OwedLimitMs(9), CJoinAdmission::kNewcomerOwedMs);
  listed.inGame = true;
  unit.SeeNodeList({{9, listed}});
  EXPECT_EQ(unit.OwedLimitMs(9), CFrameSync::kOwedFrameMs) << "in play";
  EXPECT_EQ(unit.OwedLimitMs(77), CFrameSync::kOwedFrameMs) << "not a join this unit knows";
  now += CJoinAdmission::kSettleMs - 1;
  EXPECT_EQ(unit.Penalize(9), CJoinAdmission::kFirstPenaltyMs) << "in play, but not yet settled";
  unit.Ended(9);
  now += CJoinAdmission::kPenaltyMemoryMs;  // forgotten
  ASSERT_TRUE(unit.Ask(address, kKey).go);
  unit.Began(9, address, kKey);
  unit.SeeNodeList({{9, listed}});
  now += CJoinAdmission::kSettleMs;
  EXPECT_EQ(unit.Penalize(9), 0u) << "a settled player";
  unit.Ended(9);
  EXPECT_EQ(unit.BrakeLeftMs(), 0u);
  EXPECT_TRUE(unit.Ask(Address(1, 555), kKey).go) << "it rejoins at once";
}

// Newcomers that stand the game still brake joins, whatever their networks: twice as long each time, at most
// kMaxBrakeMs, and forgotten kBrakeMemoryMs after the last (a fresh network's share of it is below).
TEST_F(Admission, NewcomersThatStandTheGameStillBrakeJoins) {
  uint32_t expected = CJoinAdmission::kFirstBrakeMs;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const std::string address = Address(10 + round);
    ASSERT_TRUE(unit.Ask(address, kKey).go);
    unit.Began(9, address, kKey);
    ASSERT_NE(unit.Penalize(9), 0u);
    unit.Ended(9);
    EXPECT_EQ(unit.BrakeLeftMs(), expected);
    const CJoinAdmission::stAnswer a = unit.Ask(Address(100 + round), kKey);
    EXPECT_FALSE(a.go);
    EXPECT_EQ(a.reason, kJoinWaitBrake);
    EXPECT_EQ(a.place, 1) << "a braked join keeps its place in line";
    now += expected;
    EXPECT_TRUE(unit.Ask(Address(100 + round), kKey).go);
    expected = std::min(expected * 2, CJoinAdmission::kMaxBrakeMs);
  }
  now += CJoinAdmission::kBrakeMemoryMs;
  ASSERT_TRUE(unit.Ask(Address(200), kKey).go);
  unit.Began(9, Address(200), kKey);
  unit.Penalize(9);
  EXPECT_EQ(unit.BrakeLeftMs(), CJoinAdmission::kFirstBrakeMs) << "forgotten";
}

// A stranger joins again and again, each time as soon as one of its networks may, and stands the game still at
// once: silent, or alive without frames (the lock-step then waits for its first frame the newcomer's allowance,
// and a force close's round trip, taken as kCloseMs here). A join takes kJoinMs from its first answer to its
// first frame, and a stranger that waits asks from every network every kAskMs. Over each span the game moves
// most of the time.
TEST_F(Admission, AStrangerThatStandsTheGameStillAgainAndAgainLeavesItMovingMostOfTheTime) {
  constexpr uint32_t kJoinMs = 1000, kCloseMs = 300, kAskMs = 100;
  struct stCase {
    int networks;
    uint32_t spanMs;
    double moving;  // at least this share of the span
  };
  for (const stCase c : {stCase{1, 180000, 0.90}, stCase{1, 600000, 0.97}, stCase{8, 180000, 0.80}}) {
    SCOPED_TRACE(std::to_string(c.networks) + " networks, " + std::to_string(c.spanMs / 1000) + " s");
    uint32_t clock = 1000000;
    CJoinAdmission u{[&clock] { return clock; }};
    stHashKey key;
    u.Reset(key);
    const uint32_t start = clock;
    uint32_t still = 0;
    int standStills = 0;
    while (clock - start < c.spanMs) {
      std::string went;
      for (int n = 0; n < c.networks && went.empty(); ++n) {
        const std::string address = Address(50 + (standStills + n) % c.networks);
        if (u.Ask(address, kKey).go) went = address;
      }
      if (went.empty()) {
        clock += kAskMs;
        continue;
      }
      u.Began(9, went, kKey);
      u.Observe(9, kAgentConnected);
      u.Reported(9);
      clock += kJoinMs;
      u.SeeNodeList({{9, stSyncNode{}}});
      const uint32_t stands = std::min(u.OwedLimitMs(9) + kCloseMs, c.spanMs - (clock - start));
      clock += stands;
      still += stands;
      ++standStills;
      u.Penalize(9);
      u.Ended(9);
    }
    const double moving = 1.0 - static_cast<double>(still) / c.spanMs;
    std::printf("%d network(s), %u s: %d stand-stills, the game moved %.1f %% of the time\n", c.networks,
                c.spanMs / 1000, standStills, moving * 100);
    EXPECT_GE(moving, c.moving) << standStills << " stand-stills";
  }
}

// Only a stand-still costs other joins anything; a join that did not finish (no report in time) stood nothing
// still and costs its own network's wait alone. Each wait says its own reason.
TEST_F(Admission, OnlyAStandStillBrakesJoinsAndEachWaitNamesItsCause) {
  const struct {
    CJoinAdmission::eCost cost;
    uint8_t networkWaits;  // its network's reason
    bool brakes;
  } cases[] = {
      {CJoinAdmission::eCost::kStoodStill, kJoinWaitPenalty, true},
      {CJoinAdmission::eCost::kUnfinished, kJoinWaitUnfinished, false},
  };
  int network = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cost));
    const std::string address = Address(network++), other = Address(network++);
    ASSERT_TRUE(unit.Ask(address, kKey).go);
    unit.Began(9, address, kKey);
    unit.Observe(9, kAgentConnected);
    EXPECT_EQ(unit.Penalize(9, c.cost), CJoinAdmission::kFirstPenaltyMs);
    unit.Ended(9);
    EXPECT_EQ(unit.Ask(Address(network - 2, 555), kKey).reason, c.networkWaits);
    EXPECT_TRUE(unit.HasHistory(address));
    EXPECT_FALSE(unit.HasHistory(other));
    EXPECT_EQ(unit.BrakeLeftMs() != 0, c.brakes);
    const CJoinAdmission::stAnswer a = unit.Ask(other, kKey);
    EXPECT_EQ(a.go, !c.brakes);
    EXPECT_EQ(a.reason, c.brakes ? kJoinWaitBrake : kJoinWaitNone);
    now += CJoinAdmission::kBrakeMemoryMs + CJoinAdmission::kMaxBrakeMs;
  }
}

// A copy that sent two copies different input for one frame put an honest copy out of its game: its network waits
// the longest, kMaxPenaltyMs, at its first such lie and however long it had played, its wait names a stand-still,
// and joins are braked as for one.
TEST_F(Admission, ALiarsNetworkWaitsTheLongestWhateverItDidBefore) {
  const struct {
    const char* what;
    uint32_t playedMs;
  } cases[] = {{"a newcomer", 0}, {"a settled player", CJoinAdmission::kSettleMs}};
  int network = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string address = Address(network++);
    ASSERT_TRUE(unit.Ask(address, kKey).go);
    unit.Began(9, address, kKey);
    stSyncNode listed;
    listed.inGame = true;
    unit.SeeNodeList({{9, listed}});
    now += c.playedMs;
    EXPECT_EQ(unit.Penalize(9, CJoinAdmission::eCost::kLied), CJoinAdmission::kMaxPenaltyMs);
    unit.Ended(9);
    EXPECT_NE(unit.BrakeLeftMs(), 0u);
    now += CJoinAdmission::kMaxPenaltyMs - 1;
    EXPECT_EQ(unit.Ask(Address(network - 1, 555), kKey).reason, kJoinWaitPenalty);
    now += CJoinAdmission::kBrakeMemoryMs + CJoinAdmission::kMaxBrakeMs;
  }
}

// A newcomer's stand-still holds back joins from networks with a history (a stranger's, once they cost the game
// something) the whole brake, and those from fresh networks a few seconds of it; whatever their places, fresh
// networks go first, and a full line makes room for them.
TEST_F(Admission, FreshNetworksGoBeforeNetworksWithAHistoryAndAreBrakedLittle) {
  // Networks 1 to 3 stood the game still once each, long enough ago that their own waits are over.
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(unit.Ask(Address(n), kKey).go);
    unit.Began(9, Address(n), kKey);
    unit.Penalize(9);
    unit.Ended(9);
    now += CJoinAdmission::kMaxPenaltyMs;
  }
  // The next stand-still, from a network of its own: the brake is at its first length again.
  ASSERT_TRUE(unit.Ask(Address(4), kKey).go);
  unit.Began(9, Address(4), kKey);
  unit.Penalize(9);
  unit.Ended(9);
  ASSERT_EQ(unit.BrakeLeftMs(), CJoinAdmission::kFirstBrakeMs);
  EXPECT_EQ(unit.BrakeLeftMs(Address(1)), CJoinAdmission::kFirstBrakeMs);
  EXPECT_EQ(unit.BrakeLeftMs(Address(50)), CJoinAdmission::kFreshBrakeMs);
  // In line: the networks with a history first, then a fresh one.
  for (int n : {1, 2, 3, 50}) EXPECT_EQ(unit.Ask(Address(n), kKey).reason, kJoinWaitBrake) << n;
  now += CJoinAdmission::kFreshBrakeMs;
  EXPECT_FALSE(unit.Ask(Address(1), kKey).go);
  EXPECT_TRUE(unit.Ask(Address(50), kKey).go) << "the fresh network is braked only a few seconds";
  unit.Began(50, Address(50), kKey);
  unit.Observe(50, kAgentConnected);
  now += CJoinAdmission::kFirstBrakeMs;
  // With the brake over, a fresh network that came last still goes before those with a history.
  FillHandshakes(100);
  for (int n : {1, 2, 3, 51}) EXPECT_FALSE(unit.Ask(Address(n), kKey).go) << n;
  for (uint8_t id = 100; id < 100 + CJoinAdmission::kMaxJoins; ++id) unit.Ended(id);
  EXPECT_EQ(unit.Ask(Address(1), kKey).reason, kJoinWaitFreshFirst);
  EXPECT_EQ(unit.Ask(Address(2), kKey).reason, kJoinWaitFreshFirst);
  EXPECT_TRUE(unit.Ask(Address(51), kKey).go);
  unit.Began(51, Address(51), kKey);
  unit.Observe(51, kAgentConnected);
  EXPECT_TRUE(unit.Ask(Address(1), kKey).go) << "with no fresh network waiting, the line's order holds";
  // A line full of networks with a history gives a fresh one a place, and its turn.
  unit.Ended(50);
  unit.Ended(51);
  for (int n = 1; n <= 3; ++n) unit.LeaveLine(Address(n), kKey);
  const int kLine = static_cast<int>(CJoinAdmission::kLineLength);
  for (int n = 200; n < 200 + kLine; ++n) {
    unit.Began(9, Address(n), kKey);
    unit.Penalize(9, CJoinAdmission::eCost::kUnfinished);
    unit.Ended(9);
  }
  now += CJoinAdmission::kFirstPenaltyMs;
  FillHandshakes(100);
  for (int n = 200; n < 200 + kLine; ++n) EXPECT_EQ(unit.Ask(Address(n), kKey).place, n - 199);
  const CJoinAdmission::stAnswer fresh = unit.Ask(Address(60), kKey);
  EXPECT_EQ(fresh.reason, kJoinWaitHandshakes);
  EXPECT_EQ(fresh.place, kLine) << "it took the last place";
  EXPECT_EQ(unit.LineLength(), CJoinAdmission::kLineLength);
  unit.Ended(100);
  EXPECT_FALSE(unit.Ask(Address(200), kKey).go);
  EXPECT_TRUE(unit.Ask(Address(60), kKey).go);
}

// A join that stalls in its handshake (or falls silent there) held a slot and stood nothing still: its network
// gets a history alone, so fresh networks go first ahead of it for an hour, but it waits for nothing and brakes
// nothing; a stand-still after it costs the first wait.
TEST_F(Admission, AStalledHandshakeGivesItsNetworkAHistoryAloneAndFreshNetworksGoFirstAheadOfIt) {
  const std::string stalled = Address(1);
  ASSERT_TRUE(unit.Ask(stalled, kKey).go);
  unit.Began(9, stalled, kKey);
  ASSERT_FALSE(unit.HasHistory(stalled));
  EXPECT_EQ(unit.Penalize(9, CJoinAdmission::eCost::kStalled), 0u);
  unit.Ended(9);
  EXPECT_TRUE(unit.HasHistory(Address(1, 555))) << "every port of its network";
  EXPECT_FALSE(unit.HasHistory(Address(2)));
  EXPECT_EQ(unit.BrakeLeftMs(), 0u);
  EXPECT_TRUE(unit.Ask(stalled, kKey).go) << "with nobody waiting, it may try again at once";
  // Behind the handshakes in flight, a fresh network that came after it goes first.
  FillHandshakes(100);
  EXPECT_EQ(unit.Ask(stalled, kKey).place, 1);
  EXPECT_EQ(unit.Ask(Address(2), kKey).place, 2);
  unit.Ended(100);
  EXPECT_EQ(unit.Ask(stalled, kKey).reason, kJoinWaitFreshFirst);
  EXPECT_TRUE(unit.Ask(Address(2), kKey).go);
  unit.Began(2, Address(2), kKey);
  unit.Observe(2, kAgentConnected);
  EXPECT_TRUE(unit.Ask(stalled, kKey).go) << "with no fresh network waiting, its turn";
  unit.Began(9, stalled, kKey);
  // A stand-still after the stall costs the first wait, as for any network; the stall's history outlasts it.
  EXPECT_EQ(unit.Penalize(9), CJoinAdmission::kFirstPenaltyMs);
  unit.Ended(9);
  // Its history ends an hour after the network last cost anything, a stall too.
  now += CJoinAdmission::kPenaltyMemoryMs - 1000;
  EXPECT_TRUE(unit.HasHistory(stalled));
  unit.Began(9, stalled, kKey);
  EXPECT_EQ(unit.Penalize(9, CJoinAdmission::eCost::kStalled), 0u);
  unit.Ended(9);
  now += CJoinAdmission::kPenaltyMemoryMs - 1000;
  EXPECT_TRUE(unit.HasHistory(stalled));
  now += 1000;
  EXPECT_FALSE(unit.HasHistory(stalled));
  EXPECT_EQ(unit.Penalize(77, CJoinAdmission::eCost::kStalled), 0u) << "not a join";
  EXPECT_FALSE(unit.HasHistory(Address(3)));
}

// A join that leaves (its goodbye, its close) in its handshake while another join waits held a slot the other
// waited for: its network has a history, as a stalled one's has, so leaving just before the host would end it
// keeps no stranger's network fresh. With nobody waiting, or once through its handshake, leaving costs nothing.
TEST_F(Admission, AJoinThatLeavesInItsHandshakeWhileAnotherWaitsGivesItsNetworkAHistory) {
  const struct {
    const char* name;
    bool othersWait;
    int32_t reached;  // the agent state it left in
    bool history;
  } cases[] = {
      {"in its handshake, a join waiting", true, kAgentSizeProbe, true},
      {"in its handshake, nobody waiting", false, kAgentClockProbe, false},
      {"connected, a join waiting", true, kAgentConnected, false},
  };
  int network = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string leaving = Address(network++), waiting = Address(network++);
    ASSERT_TRUE(unit.Ask(leaving, kKey).go);
    unit.Began(5, leaving, kKey);
    unit.Observe(5, c.reached, 20);
    if (c.othersWait) unit.NoSlot(waiting, kKey, true);
    now += 1000;
    unit.Ended(5);
    EXPECT_EQ(unit.HasHistory(leaving), c.history);
    EXPECT_FALSE(unit.HasHistory(waiting));
    EXPECT_EQ(unit.BrakeLeftMs(), 0u);
    unit.LeaveLine(waiting, kKey);
  }
}

// However many networks a stranger costs the game from, stalls or stand-stills, none of them is fresh again
// within its hour, while networks that never cost anything stay fresh. The waits themselves are kept for
// kMaxPenalties networks; histories apart, and a history leaves before its hour only when its set of the table is
// full (counted).
TEST_F(Admission, AStrangerCannotMakeItsNetworksFreshAgainByCostingFromMoreNetworksThanTheTableHolds) {
  const struct {
    int networks;
    CJoinAdmission::eCost cost;
  } cases[] = {
      {static_cast<int>(CJoinAdmission::kMaxPenalties) + 1, CJoinAdmission::eCost::kStalled},
      {static_cast<int>(CJoinAdmission::kMaxPenalties) * 2, CJoinAdmission::eCost::kUnfinished},
      {static_cast<int>(CJoinAdmission::kMaxPenalties) * 2, CJoinAdmission::eCost::kStoodStill},
      {4096, CJoinAdmission::eCost::kStalled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.networks) + " networks, cost " + std::to_string(static_cast<int>(c.cost)));
    stHashKey key;
    key.bytes[0] = 9;
    unit.Reset(key);
    for (int n = 0; n < c.networks; ++n) {
      unit.Began(9, Address(n), kKey);
      unit.Penalize(9, c.cost);
      unit.Ended(9);
      now += 100;
    }
    int fresh = 0;
    for (int n = 0; n < c.networks; ++n) fresh += unit.HasHistory(Address(n)) ? 0 : 1;
    EXPECT_LE(static_cast<uint64_t>(fresh), unit.HistoriesDropped());
    // 4096 networks fill a quarter of the table: a set of four is full for a few of them at most.
    EXPECT_LE(fresh, c.networks / 1000);
    for (int n = 0; n < 1000; ++n) {
      ASSERT_FALSE(unit.HasHistory("::ffff:10.9." + std::to_string(n / 250) + "." + std::to_string(n % 250) + "/1"))
          << "a network that never cost anything is fresh";
    }
    now += CJoinAdmission::kPenaltyMemoryMs;
    EXPECT_FALSE(unit.HasHistory(Address(0))) << "forgotten after its hour";
  }
}

// A player from a network with a history that has not settled is waited for no longer than a newcomer, and a join
// that finds every slot held waits for the slot of a copy that may be a stranger's: one on a timed step, or one
// from a network with a history that has not settled. A fresh network's player keeps the long allowance, and a
// slot held by it, by a fresh newcomer waiting to be let in, or by a settled player does not come free.
TEST_F(Admission, ACopyFromANetworkWithAHistoryIsWaitedForLittleAndItsSlotMayComeFree) {
  stSyncNode listed, playing;
  playing.inGame = true;
  const struct {
    const char* name;
    bool history;
    std::function<void(CJoinAdmission&, uint32_t&)> reach;
    uint32_t owedMs;
    bool mayComeFree;
  } cases[] = {
      {"reported, waiting to be let in, fresh", false,
       [](CJoinAdmission& u, uint32_t&) {
         u.Observe(9, kAgentConnected);
         u.Reported(9);
       },
       CFrameSync::kOwedFrameMs, false},
      {"reported, waiting to be let in, with a history", true,
       [](CJoinAdmission& u, uint32_t&) {
         u.Observe(9, kAgentConnected);
         u.Reported(9);
       },
       CFrameSync::kOwedFrameMs, true},
      {"connected, not reported", false, [](CJoinAdmission& u, uint32_t&) { u.Observe(9, kAgentConnected); },
       CFrameSync::kOwedFrameMs, true},
      {"let in", false,
       [&](CJoinAdmission& u, uint32_t&) {
         u.SeeNodeList({{9, listed}});
       },
       CJoinAdmission::kNewcomerOwedMs, true},
      {"in play, fresh", false,
       [&](CJoinAdmission& u, uint32_t&) {
         u.SeeNodeList({{9, playing}});
       },
       CFrameSync::kOwedFrameMs, false},
      {"in play, with a history", true,
       [&](CJoinAdmission& u, uint32_t&) {
         u.SeeNodeList({{9, playing}});
       },
       CJoinAdmission::kNewcomerOwedMs, true},
      {"settled, with a history", true,
       [&](CJoinAdmission& u, uint32_t& clock) {
         u.SeeNodeList({{9, playing}});
         clock += CJoinAdmission::kSettleMs;
       },
       CFrameSync::kOwedFrameMs, false},
  };
  int network = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string address = Address(network++);
    if (c.history) {
      unit.Began(8, address, kKey);
      unit.Penalize(8, CJoinAdmission::eCost::kUnfinished);
      unit.Ended(8);
      now += CJoinAdmission::kFirstPenaltyMs;
    }
    ASSERT_EQ(unit.HasHistory(address), c.history);
    unit.Began(9, address, kKey);
    c.reach(unit, now);
    EXPECT_EQ(unit.OwedLimitMs(9), c.owedMs);
    EXPECT_EQ(unit.MayComeFree(9), c.mayComeFree);
    unit.Ended(9);
  }
  EXPECT_FALSE(unit.MayComeFree(77)) << "not a join this unit knows";
}

// The brake, a network's wait and its history, a step's bound and a player's settling are kept on a 64-bit clock
// made from the unit's 32-bit one, which the agent list reads every tick: none comes back when the 32-bit clock
// wraps (every 49.7 days), and each runs its length across the wrap.
TEST_F(Admission, TheBrakeAWaitAStepAndSettlingHoldAcrossTheClocksWrap) {
  // Moves the clock on by `ms`, read at least every 2^30 ms as the ticks read it.
  const auto advance = [&](uint64_t ms) {
    while (ms > 0) {
      const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(ms, 1u << 30));
      now += step;
      ms -= step;
      unit.BrakeLeftMs();
    }
  };
  constexpr uint64_t kWrap = uint64_t{1} << 32;
  const std::string address = Address(1), other = Address(2);
  now = 0xFFFFFFFFu - 999;  // a second before the wrap
  unit.BrakeLeftMs();
  ASSERT_TRUE(unit.Ask(address, kKey).go);
  unit.Began(9, address, kKey);
  unit.Observe(9, kAgentConnected);
  EXPECT_EQ(unit.Penalize(9), CJoinAdmission::kFirstPenaltyMs);
  unit.Ended(9);
  // Across the wrap, each runs its length.
  advance(2000);
  EXPECT_EQ(unit.BrakeLeftMs(), CJoinAdmission::kFirstBrakeMs - 2000);
  EXPECT_EQ(unit.Ask(address, kKey).reason, kJoinWaitPenalty);
  advance(CJoinAdmission::kFirstBrakeMs - 2000);
  EXPECT_EQ(unit.BrakeLeftMs(), 0u);
  EXPECT_TRUE(unit.Ask(other, kKey).go);
  advance(CJoinAdmission::kFirstPenaltyMs - CJoinAdmission::kFirstBrakeMs - 1);
  EXPECT_FALSE(unit.Ask(address, kKey).go);
  advance(1);
  EXPECT_TRUE(unit.Ask(address, kKey).go);
  // A whole span of the 32-bit clock later, at the very reading it had then, none is back, and the history is
  // forgotten.
  advance(kWrap - CJoinAdmission::kFirstPenaltyMs);
  EXPECT_EQ(unit.BrakeLeftMs(), 0u);
  EXPECT_FALSE(unit.HasHistory(address));
  EXPECT_TRUE(unit.Ask(address, kKey).go);
  EXPECT_TRUE(unit.Ask(other, kKey).go);
  // A handshake begun before the wrap overstays its bound after it, once.
  now = 0xFFFFFFFFu - 999;
  unit.BrakeLeftMs();
  unit.Began(10, Address(3), kKey);
  advance(CJoinAdmission::kStepMs - 1);
  EXPECT_TRUE(unit.Overdue().empty());
  advance(1);
  EXPECT_EQ(unit.Overdue().size(), 1u);
  unit.Ended(10);
  // A player that entered play before the wrap is settled after it, and stays settled a span later.
  unit.Began(11, Address(4), kKey);
  stSyncNode playing;
  playing.inGame = true;
  unit.SeeNodeList({{11, playing}});
  advance(CJoinAdmission::kSettleMs - 1);
  EXPECT_EQ(unit.MayComeFree(11), false);
  advance(1);
  advance(kWrap - CJoinAdmission::kSettleMs);
  EXPECT_EQ(unit.Penalize(11), 0u) << "a settled player's drop costs nothing";
  EXPECT_EQ(unit.BrakeLeftMs(), 0u);
}

TEST_F(Admission, CookiesHoldForTheirSlotAndTheNextForTheirAddressAndKeyOnly) {
  const std::string address = Address(1), key(32, 'k');
  const uint64_t cookie = unit.Cookie(address, key);
  EXPECT_NE(cookie, 0u);
  EXPECT_TRUE(unit.CookieHolds(address, key, cookie));
  EXPECT_FALSE(unit.CookieHolds(Address(1, 40001), key, cookie));
  EXPECT_FALSE(unit.CookieHolds(address, std::string(32, 'j'), cookie));
  EXPECT_FALSE(unit.CookieHolds(address, key, 0));
  now += CJoinAdmission::kCookieSlotMs;
  EXPECT_TRUE(unit.CookieHolds(address, key, cookie));
  now += CJoinAdmission::kCookieSlotMs;
  EXPECT_FALSE(unit.CookieHolds(address, key, cookie));
  stHashKey other;
  other.bytes[0] = 8;
  const uint64_t fresh = unit.Cookie(address, key);
  unit.Reset(other);
  EXPECT_FALSE(unit.CookieHolds(address, key, fresh)) << "another game's";
}

TEST_F(Admission, CookiesHoldForTheirSlotAndTheNextAcrossTheClocksWrap) {
  const std::string address = Address(1);
  constexpr int64_t kSlot = CJoinAdmission::kCookieSlotMs;
  // Moments from the wrap (0: the clock's 2^32nd millisecond, which it reads as 0).
  const auto at = [](int64_t fromWrap) { return static_cast<uint32_t>(fromWrap); };
  const struct {
    int64_t drawn, checked;
    bool holds;
  } moments[] = {
      {-200, 0, true},  // drawn just before the wrap, checked 200 ms later
      {-1, 0, true},
      {-1, kSlot - 1, true},
      {-1, kSlot, false},
      {-kSlot, -1, true},
      {-kSlot, kSlot - 1, true},
      {-kSlot, kSlot, false},
      {-kSlot - 1, -kSlot, true},  // from the slot before the last into the last
      {-kSlot - 1, 0, false},
      {-2 * kSlot, -1, true},
      {-2 * kSlot, 0, false},
      {0, 2 * kSlot - 1, true},
      {0, 2 * kSlot, false},
  };
  for (const auto& m : moments) {
    SCOPED_TRACE(std::to_string(m.drawn) + " -> " + std::to_string(m.checked));
    now = at(m.drawn);
    const uint64_t cookie = unit.Cookie(address, kKey);
    now = at(m.checked);
    EXPECT_EQ(unit.CookieHolds(address, kKey, cookie), m.holds);
  }
  // Every slot is as long, the last before the wrap too.
  now = at(-kSlot);
  const uint64_t last = unit.Cookie(address, kKey);
  now = at(-1);
  EXPECT_EQ(unit.Cookie(address, kKey), last);
  now = at(-kSlot - 1);
  EXPECT_NE(unit.Cookie(address, kKey), last);
  now = at(0);
  EXPECT_NE(unit.Cookie(address, kKey), last);
}

TEST_F(Admission, AnswersToStrangersAreBudgetedPerNetworkAndInAll) {
  const std::string flooded = Address(1);
  int answered = 0;
  for (int i = 0; i < 1000; ++i) answered += unit.MayAnswer(Address(1, 1000 + i));
  EXPECT_EQ(answered, static_cast<int>(CJoinAdmission::kNetworkBurst));
  EXPECT_TRUE(unit.MayAnswer(Address(2))) << "another network's first request is answered at once";
  // A second later its budget holds a burst again, no more; past it, a port that keeps asking is answered once.
  now += 1000;
  answered = 0;
  for (int i = 0; i < 1000; ++i) answered += unit.MayAnswer(flooded);
  EXPECT_EQ(answered, static_cast<int>(CJoinAdmission::kNetworkBurst) + 1);
  // A joiner asking every 10 ms behind a flood from other ports of its network that comes ahead of each of its
  // requests: the flood takes the network's budget, the joiner is still answered every kSteadyGapMs.
  int joiner = 0, flood = 0;
  for (int tick = 0; tick < 200; ++tick) {
    now += 10;
    for (int i = 0; i < 10; ++i) flood += unit.MayAnswer(Address(1, 2000 + (tick * 10 + i) % 40000));
    joiner += unit.MayAnswer(Address(1, 39999));
  }
  EXPECT_GE(joiner, 2000 / static_cast<int>(CJoinAdmission::kSteadyGapMs) - 1);
  EXPECT_LE(flood + joiner, 2 * static_cast<int>(CJoinAdmission::kNetworkPerSecond) +
                                static_cast<int>(CJoinAdmission::kNetworkBurst) + 2 * 2);
  // A forged flood of 100,000 requests a second from ever new sources of many networks: the host answers no
  // more than its budgets, and the joiner that keeps asking still gets its answers.
  joiner = flood = 0;
  for (int tick = 0; tick < 300; ++tick) {
    now += 10;
    for (int i = 0; i < 1000; ++i) flood += unit.MayAnswer(Address((tick * 1000 + i) % 9000 + 10, 1000 + tick % 50000));
    joiner += unit.MayAnswer(Address(9999, 40000));
  }
  EXPECT_GE(joiner, 3000 / static_cast<int>(CJoinAdmission::kSteadyGapMs) - 1);
  EXPECT_LE(flood + joiner, 3 * static_cast<int>(CJoinAdmission::kAllPerSecond + CJoinAdmission::kSteadyPerSecond) +
                                static_cast<int>(CJoinAdmission::kAllBurst + CJoinAdmission::kSteadyBurst));
  // A flood from many networks: the whole is bounded too, a second at a time.
  for (int second = 0; second < 2; ++second) {
    now += 1000;
    answered = 0;
    for (int i = 0; i < 5000; ++i) answered += unit.MayAnswer(Address(100 + 5000 * second + i));
    EXPECT_EQ(answered, static_cast<int>(CJoinAdmission::kAllBurst));
  }
}

}  // namespace
}  // namespace Network
