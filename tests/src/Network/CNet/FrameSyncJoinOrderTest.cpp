// The lock-step over real transports on loopback, through the legal but unusual orders of a game on the
// internet: newcomers whose joins overlap, a delay that grows while a link loses a burst of packets or a copy
// stands still, and a copy that owes its frames while its link lives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/src/Network/LockStepLoop.h"

namespace Network {
namespace {

using test::Node;
using test::Player;
using test::WaitFor;

bool Removed(Player& p, uint8_t id) {
  const auto events = p.Events();
  return std::any_of(events.begin(), events.end(),
                     [id](const auto& e) { return std::get<1>(e) == id && std::get<2>(e) == 5; });
}

// The frame at which `p` saw node `id` enter play (event 4), if it did.
std::optional<uint32_t> EnteredAt(Player& p, uint8_t id) {
  for (const auto& e : p.Events()) {
    if (std::get<1>(e) == id && std::get<2>(e) == 4) return std::get<0>(e);
  }
  return std::nullopt;
}

struct stOverlap {
  int copies;
  int enterOffset;  // A's entry, in frames from the frame before B's start (or from B's readiness)
};

// Newcomer A is on its way in (started, loading its start data) when the host is asked to admit B and, with
// four copies, C; B's round trip grows the delay from 3 to 9. A enters play at frames on both sides of the one
// B's start would fall on were B admitted at once: a frame or two before it, its enter mark lands between B's
// start and input frames; on the frame before it, on the first frame the growing delay skips. Every copy must
// end with every newcomer in play, nobody closed, and the same frames run.
void OverlappingJoins(const stOverlap& c, bool slowed) {
  SCOPED_TRACE(std::to_string(c.copies) + " copies, A enters at " + std::to_string(c.enterOffset));
  const uint64_t breaches = LockOrderViolations();
  Node host(true), a(false), b(false), cNode(false);
  ASSERT_TRUE(host.started && a.started && b.started && cNode.started);
  std::vector<Node*> all{&host, &a, &b};
  if (c.copies == 4) all.push_back(&cNode);
  Player ph(host), pa(a), pb(b), pc(cNode);
  std::vector<Player*> players{&ph, &pa, &pb};
  if (c.copies == 4) players.push_back(&pc);
  if (slowed) {
    // The host stands still now and then; each newcomer does its frames' work twice over, and runs 15 ms of
    // every 150 or so, as on a busy computer: long enough for the host to reach its input frame meanwhile.
    ph.slow = {40, 10, 1};
    uint32_t stallMs = 120;
    for (Player* p : players) {
      if (p == &ph) continue;
      p->slow = {15, stallMs, 2};
      stallMs += 15;
    }
  }
  ph.admit.store(false);
  // Every newcomer loads start data from the host, as in the game, and enters no sooner than it has it.
  host.net.syncValue = [](CAgent* agent) {
    return agent->QueueStream(std::make_shared<const std::vector<uint8_t>>(CAgent::kStreamSize, 0x5A));
  };
  for (Player* p : {&pa, &pb, &pc}) {
    p->node.net.frameDataReceived = [p](const uint8_t*, uint32_t, std::vector<FrameResult>& held) {
      p->RecordHeld(held);
    };
  }
  const auto loaded = [](Player& p) {
    const uint8_t own = p.node.net.ownNodeId.load();
    const auto events = p.Events();
    return std::any_of(events.begin(), events.end(),
                       [own](const auto& e) { return std::get<1>(e) == own && std::get<2>(e) == 3; });
  };
  for (Player* p : {&pb, &pc}) p->enterWhen = [p, loaded](CFrameSync& fs) { return fs.MaySend() && loaded(*p); };
  std::atomic<uint8_t> idB{0};
  std::atomic<uint32_t> readyAt{0};  // A's frame when B was ready on the host, 0 before
  pa.enterWhen = [&](CFrameSync& fs) {
    if (!fs.MaySend() || !loaded(pa)) return false;
    const uint8_t id = idB.load();
    if (id == 0) return false;
    const auto nodes = fs.NodeList();
    const auto nb = nodes.find(id);
    if (nb != nodes.end() && nb->second.startArmed) {
      return static_cast<int32_t>(fs.CurrentFrame() - (nb->second.startFrame - 1)) >= c.enterOffset;
    }
    // B is not admitted while A is on its way in: A enters some frames after B is ready, as it may.
    const uint32_t at = readyAt.load();
    return at != 0 && static_cast<int32_t>(fs.CurrentFrame() - at) >= 20 + c.enterOffset;
  };
  for (Player* p : players) p->Start();
  ASSERT_TRUE(a.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitFor([&] { return host.StateOf(a.net.ownNodeId.load()) == kAgentConnected; }));
  host.net.GetAgent(a.net.ownNodeId.load())->referenceRoundTrip = 40;  // delay 3
  ph.admit.store(true);
  ASSERT_TRUE(WaitFor([&] { return a.net.FrameSync().MaySend(); }));
  ph.admit.store(false);
  std::vector<Node*> later{&b};
  if (c.copies == 4) later.push_back(&cNode);
  for (Node* n : later) {
    ASSERT_TRUE(n->net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
    ASSERT_TRUE(WaitFor([&] { return host.StateOf(n->net.ownNodeId.load()) == kAgentConnected; }));
  }
  host.net.GetAgent(b.net.ownNodeId.load())->referenceRoundTrip = 250;  // delay 9
  if (c.copies == 4) host.net.GetAgent(cNode.net.ownNodeId.load())->referenceRoundTrip = 100;
  idB.store(b.net.ownNodeId.load());
  ph.admit.store(true);
  readyAt.store(pa.frame.load() | 1);
  const auto inPlayEverywhere = [&] {
    for (Node* n : all) {
      const auto nodes = n->net.FrameSync().NodeList();
      if (nodes.size() != all.size()) return false;
      for (const auto& kv : nodes) {
        if (!kv.second.inGame) return false;
      }
    }
    return true;
  };
  // Slowed copies standing still out of step with each other run few frames a second, fewer still under the
  // thread sanitizer: their waits allow more time, and they play on fewer frames.
  const int waitSeconds = slowed ? 120 : 20;
  const bool entered = WaitFor(inPlayEverywhere, waitSeconds);
  std::vector<int> base;
  for (Player* p : players) base.push_back(p->taken.load());
  const int more = slowed ? 20 : 60;
  const auto playedOnEverywhere = [&] {
    for (size_t i = 0; i < players.size(); ++i) {
      if (players[i]->taken.load() <= base[i] + more) return false;
    }
    return true;
  };
  const bool playedOn = entered && WaitFor(playedOnEverywhere, waitSeconds);
  for (Player* p : players) p->Stop();
  EXPECT_TRUE(entered) << "a newcomer is not in play on every copy";
  EXPECT_TRUE(playedOn);
  for (Player* p : players) {
    EXPECT_TRUE(p->Joining().empty()) << "node " << int(p->node.net.ownNodeId.load()) << " counts a node joining";
    for (Node* n : all) EXPECT_FALSE(Removed(*p, n->net.ownNodeId.load()));
  }
  const uint8_t idA = a.net.ownNodeId.load();
  ASSERT_TRUE(EnteredAt(ph, idA).has_value());
  EXPECT_EQ(EnteredAt(ph, idA), EnteredAt(pa, idA)) << "A enters at the same frame on the host and itself";
  for (Player* p : players) {
    if (p != &ph) {
      EXPECT_TRUE(test::SameFrames(ph, *p, std::min(more, 40))) << int(p->node.net.ownNodeId.load());
    }
  }
  EXPECT_EQ(LockOrderViolations(), breaches);
}

TEST(FrameSyncJoinOrder, OverlappingJoinsEnterOnEveryCopy) {
  for (const stOverlap& c : {stOverlap{3, -12}, stOverlap{3, -4}, stOverlap{3, -2}, stOverlap{3, -1}, stOverlap{3, 0},
                             stOverlap{3, 1}, stOverlap{4, -2}, stOverlap{4, 0}}) {
    OverlappingJoins(c, false);
  }
}

// The same with every copy slow, so that newcomers fall behind the host before they are let in, and are put level
// with it at or past their input frames.
TEST(FrameSyncJoinOrder, OverlappingJoinsEnterOnEveryCopyWhenEveryCopyIsSlow) {
  for (const stOverlap& c : {stOverlap{3, -1}, stOverlap{4, -2}, stOverlap{4, 0}}) OverlappingJoins(c, true);
}

// With three and four copies, one joiner's game thread stands still while its transport goes on: its link lives,
// but its frames stop. The host closes that copy alone once it owes a frame for the limit (its clock runs ten
// times as fast here, so no test waits that long); every other copy plays on with the same frames, told that
// the one who owed left.
TEST(FrameSyncJoinOrder, OnlyTheCopyThatOwesAFrameIsClosed) {
  for (const int copies : {3, 4}) {
    SCOPED_TRACE(std::to_string(copies) + " copies");
    const uint64_t breaches = LockOrderViolations();
    Node host(true), a(false), b(false), c(false);
    ASSERT_TRUE(host.started && a.started && b.started && c.started);
    std::vector<Node*> all{&host, &a, &b};
    if (copies == 4) all.push_back(&c);
    for (size_t i = 1; i < all.size(); ++i) ASSERT_TRUE(test::Join(host, *all[i], all));
    std::vector<std::unique_ptr<Player>> players;
    for (Node* n : all) players.push_back(std::make_unique<Player>(*n));
    for (auto& p : players) p->Start();
    const auto allTook = [&](int n) {
      return std::all_of(players.begin(), players.end(), [n](auto& p) { return p->taken.load() > n; });
    };
    ASSERT_TRUE(WaitFor([&] { return allTook(60); }));
    Player& stalled = *players.back();
    const uint8_t owing = stalled.node.net.ownNodeId.load();
    stalled.paused.store(true);
    host.clockSpeed.store(10);
    ASSERT_TRUE(WaitFor([&] { return host.net.FrameSync().NodeList().count(owing) == 0; }));
    std::vector<int> at;
    for (auto& p : players) at.push_back(p->taken.load());
    const bool playedOn = WaitFor([&] {
      for (size_t i = 0; i + 1 < players.size(); ++i) {
        if (players[i]->taken.load() < at[i] + 60) return false;
      }
      return true;
    });
    for (auto& p : players) p->Stop();
    EXPECT_TRUE(playedOn);
    Player& ph = *players[0];
    for (const auto& e : ph.Events()) {
      if (std::get<2>(e) == 8) {
        EXPECT_EQ(std::get<1>(e), owing) << "the host names an innocent node as owing";
      }
    }
    for (size_t i = 0; i + 1 < players.size(); ++i) {
      Player& p = *players[i];
      const uint8_t id = p.node.net.ownNodeId.load();
      EXPECT_TRUE(Removed(p, owing)) << int(id) << " was not told";
      for (size_t j = 0; j + 1 < players.size(); ++j) {
        EXPECT_FALSE(Removed(p, players[j]->node.net.ownNodeId.load())) << int(id);
      }
      if (i != 0) {
        EXPECT_TRUE(test::SameFrames(ph, p, 100)) << int(id);
      }
    }
    EXPECT_EQ(LockOrderViolations(), breaches);
  }
}

// A delay of 11 (round trips of about 330 ms) that a newcomer raises to 12, while a copy in play loses every
// packet from the host for 350 ms across the change, or while the host's game thread stands still for 2 s
// right after it admitted the newcomer. The frames held back then come together, those before the skipped
// frame with the first one after it; every copy takes them all and plays on, and the newcomer enters.
TEST(FrameSyncJoinOrder, ADelayThatGrowsAcrossALossBurstOrAStallIsTakenByEveryCopy) {
  enum class eTrouble { kLossBurst, kHostStall };
  for (const eTrouble trouble : {eTrouble::kLossBurst, eTrouble::kHostStall}) {
    SCOPED_TRACE(trouble == eTrouble::kLossBurst ? "a loss burst" : "the host stalls");
    const uint64_t breaches = LockOrderViolations();
    Node host(true), a(false), b(false);
    ASSERT_TRUE(host.started && a.started && b.started);
    const std::vector<Node*> all{&host, &a, &b};
    Player ph(host), pa(a), pb(b);
    ph.admit.store(false);
    for (Player* p : {&ph, &pa, &pb}) p->Start();
    const auto admit = [&](Node& n, uint32_t roundTripMs) {
      if (!n.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false)) return false;
      if (!WaitFor([&] { return host.StateOf(n.net.ownNodeId.load()) == kAgentConnected; })) return false;
      host.net.GetAgent(n.net.ownNodeId.load())->referenceRoundTrip = roundTripMs;
      ph.admit.store(true);
      return true;
    };
    ASSERT_TRUE(admit(a, 330));
    ASSERT_TRUE(WaitFor([&] {
      return a.net.FrameSync().InGame() && host.net.FrameSync().NodeList().at(a.net.ownNodeId.load()).inGame;
    }));
    ASSERT_EQ(host.net.FrameSync().InputDelay(), 11);
    ph.admit.store(false);
    const int before = pa.taken.load();
    ASSERT_TRUE(admit(b, 360));
    const uint8_t idB = b.net.ownNodeId.load();
    if (trouble == eTrouble::kLossBurst) {
      ASSERT_TRUE(WaitFor([&] { return a.net.FrameSync().NodeList().count(idB) == 1; }));
      a.deafTo.store(host.net.LocalPort());
      std::this_thread::sleep_for(std::chrono::milliseconds(350));  // the burst's length, not a wait for an event
      a.deafTo.store(0);
    } else {
      ASSERT_TRUE(WaitFor([&] { return host.net.FrameSync().NodeList().count(idB) == 1; }));
      ph.paused.store(true);
      std::this_thread::sleep_for(std::chrono::seconds(2));  // the stall's length
      ph.paused.store(false);
    }
    const auto inPlay = [&] {
      for (Node* n : all) {
        const auto nodes = n->net.FrameSync().NodeList();
        if (nodes.size() != 3 || !std::all_of(nodes.begin(), nodes.end(), [](auto& kv) { return kv.second.inGame; }))
          return false;
      }
      return true;
    };
    const bool entered = WaitFor(inPlay);
    const int base = pa.taken.load();
    const bool playedOn = entered && WaitFor([&] { return pa.taken.load() > base + 60 && pb.taken.load() > 60; });
    for (Player* p : {&ph, &pa, &pb}) p->Stop();
    EXPECT_TRUE(entered);
    EXPECT_TRUE(playedOn);
    EXPECT_GT(pa.taken.load(), before);
    EXPECT_EQ(host.net.FrameSync().InputDelay(), 12);
    for (Player* p : {&ph, &pa, &pb}) {
      for (Node* n : all) EXPECT_FALSE(Removed(*p, n->net.ownNodeId.load()));
    }
    EXPECT_TRUE(test::SameFrames(ph, pa, 100));
    EXPECT_TRUE(test::SameFrames(ph, pb, 40));
    EXPECT_EQ(LockOrderViolations(), breaches);
  }
}

// Every joiner leaves, the host plays on alone, and a newcomer joins: with one, two and three joiners before.
// The departures leave nothing behind that holds the newcomer up: it enters, and both play on alike.
TEST(FrameSyncJoinOrder, ANewcomerJoinsAfterEveryoneElseLeft) {
  for (const int joiners : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(joiners) + " joiners left");
    const uint64_t breaches = LockOrderViolations();
    Node host(true), newcomer(false);
    std::vector<std::unique_ptr<Node>> before;
    for (int i = 0; i < joiners; ++i) before.push_back(std::make_unique<Node>(false));
    std::vector<Node*> all{&host};
    for (auto& n : before) all.push_back(n.get());
    for (size_t i = 1; i < all.size(); ++i) ASSERT_TRUE(test::Join(host, *all[i], all));
    Player ph(host), pn(newcomer);
    std::vector<std::unique_ptr<Player>> leavers;
    for (auto& n : before) leavers.push_back(std::make_unique<Player>(*n));
    ph.Start();
    for (auto& p : leavers) p->Start();
    ASSERT_TRUE(WaitFor(
        [&] { return std::all_of(leavers.begin(), leavers.end(), [](auto& p) { return p->taken.load() > 60; }); }));
    for (auto& p : leavers) p->leave.store(true);
    ASSERT_TRUE(WaitFor([&] { return host.net.FrameSync().NodeList().size() == 1; }));
    const int alone = ph.taken.load();
    ASSERT_TRUE(WaitFor([&] { return ph.taken.load() > alone + 30; }));
    pn.Start();
    ASSERT_TRUE(newcomer.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
    ASSERT_TRUE(WaitFor([&] { return newcomer.net.ownNodeId.load() != 0; }));
    const uint8_t id = newcomer.net.ownNodeId.load();
    const bool entered = WaitFor([&] {
      const auto nodes = host.net.FrameSync().NodeList();
      return newcomer.net.FrameSync().InGame() && nodes.count(id) == 1 && nodes.at(id).inGame;
    });
    const int base = ph.taken.load();
    const bool playedOn = entered && WaitFor([&] { return ph.taken.load() > base + 60 && pn.taken.load() > 60; });
    ph.Stop();
    pn.Stop();
    for (auto& p : leavers) p->Stop();
    EXPECT_TRUE(entered);
    EXPECT_TRUE(playedOn);
    EXPECT_FALSE(Removed(ph, id));
    EXPECT_TRUE(test::SameFrames(ph, pn, 40));
    EXPECT_EQ(LockOrderViolations(), breaches);
  }
}

// Host, X and Y play; newcomer N joins and takes a while to load (it enters play 40 frames after its start);
// X leaves at frames around N's join as the host sees it: before N's start, between its start and input
// frames, and while N loads; or its link closes between N's start and input frames, and the host force-closes
// it. Both complete on every copy: N is in play everywhere, X is gone everywhere, and nobody else is closed.
TEST(FrameSyncJoinOrder, AJoinBesideADepartureCompletes) {
  enum class eWhen { kBeforeStart, kBetweenStartAndInput, kWhileLoading, kLostBetweenStartAndInput };
  for (const eWhen when :
       {eWhen::kBeforeStart, eWhen::kBetweenStartAndInput, eWhen::kWhileLoading, eWhen::kLostBetweenStartAndInput}) {
    SCOPED_TRACE(when == eWhen::kBeforeStart            ? "before the start"
                 : when == eWhen::kBetweenStartAndInput ? "between start and input"
                 : when == eWhen::kWhileLoading         ? "while loading"
                                                        : "lost between start and input");
    const uint64_t breaches = LockOrderViolations();
    Node host(true), x(false), y(false), n(false);
    ASSERT_TRUE(host.started && x.started && y.started && n.started);
    const std::vector<Node*> all{&host, &x, &y, &n};
    ASSERT_TRUE(test::Join(host, x, all));
    ASSERT_TRUE(test::Join(host, y, all));
    Player ph(host), px(x), py(y), pn(n);
    std::atomic<uint32_t> startedAt{0};
    pn.enterWhen = [&](CFrameSync& fs) {
      if (!fs.MaySend()) return false;
      if (startedAt.load() == 0) startedAt.store(fs.CurrentFrame() | 1);
      return fs.CurrentFrame() >= startedAt.load() + 40;
    };
    for (Player* p : {&ph, &px, &py, &pn}) p->Start();
    ASSERT_TRUE(WaitFor([&] { return px.taken.load() > 60 && py.taken.load() > 60; }));
    ph.admit.store(false);
    ASSERT_TRUE(n.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
    ASSERT_TRUE(WaitFor(
        [&] { return n.net.ownNodeId.load() != 0 && host.StateOf(n.net.ownNodeId.load()) == kAgentConnected; }));
    const uint8_t idN = n.net.ownNodeId.load(), idX = x.net.ownNodeId.load();
    host.net.GetAgent(idN)->referenceRoundTrip = 100;  // delay 4: start 14 frames on, input 18
    ph.admit.store(true);
    ASSERT_TRUE(WaitFor([&] { return host.net.FrameSync().NodeList().count(idN) == 1; }));
    const stSyncNode entry = host.net.FrameSync().NodeList().at(idN);
    const auto hostAt = [&](uint32_t frame) {
      return WaitFor([&] { return static_cast<int32_t>(host.net.FrameSync().CurrentFrame() - frame) >= 0; });
    };
    const uint32_t leaveAt = when == eWhen::kBeforeStart    ? entry.startFrame - 8
                             : when == eWhen::kWhileLoading ? entry.inputFrame + 10
                                                            : entry.startFrame + 1;
    ASSERT_TRUE(hostAt(leaveAt));
    if (when == eWhen::kLostBetweenStartAndInput) {
      // X stops dead, and the host hears its link close at once (a close notice from its address).
      px.Stop();
      test::HearCloseNoticeOnce(host, idX, host.net.GetAgent(idX)->addressKey, false);
    } else {
      px.leave.store(true);
    }
    const auto settled = [&] {
      for (Node* c : {&host, &y, &n}) {
        const auto nodes = c->net.FrameSync().NodeList();
        if (nodes.count(idX) != 0 || nodes.count(idN) == 0 || !nodes.at(idN).inGame) return false;
      }
      return true;
    };
    const bool done = WaitFor(settled);
    std::vector<int> at;
    for (Player* p : {&ph, &py, &pn}) at.push_back(p->taken.load());
    const bool playedOn =
        done && WaitFor([&] {
          return ph.taken.load() > at[0] + 60 && py.taken.load() > at[1] + 60 && pn.taken.load() > at[2] + 60;
        });
    host.SetTap(nullptr);
    for (Player* p : {&ph, &px, &py, &pn}) p->Stop();
    EXPECT_TRUE(done) << "N is not in play or X not gone on every copy";
    EXPECT_TRUE(playedOn);
    for (Player* p : {&ph, &py, &pn}) {
      for (uint8_t id : {uint8_t{1}, y.net.ownNodeId.load(), idN}) {
        EXPECT_FALSE(Removed(*p, id)) << int(id);
      }
    }
    EXPECT_TRUE(test::SameFrames(ph, py, 100));
    EXPECT_TRUE(test::SameFrames(ph, pn, 40));
    EXPECT_EQ(LockOrderViolations(), breaches);
  }
}

// A newcomer leaves while it loads (started, not yet in play); the next newcomer then joins, enters, and plays
// on with the host.
TEST(FrameSyncJoinOrder, ANewcomerThatQuitsWhileLoadingLeavesRoomForTheNext) {
  const uint64_t breaches = LockOrderViolations();
  Node host(true), quitter(false), next(false);
  ASSERT_TRUE(host.started && quitter.started && next.started);
  Player ph(host), pq(quitter), pn(next);
  pq.enterWhen = [](CFrameSync&) { return false; };  // it never gets as far as entering
  for (Player* p : {&ph, &pq, &pn}) p->Start();
  ASSERT_TRUE(quitter.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitFor([&] { return quitter.net.FrameSync().MaySend(); }));
  const uint8_t idQ = quitter.net.ownNodeId.load();
  pq.leave.store(true);
  ASSERT_TRUE(WaitFor([&] { return host.net.FrameSync().NodeList().count(idQ) == 0; }));
  ASSERT_TRUE(next.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  const bool entered = WaitFor([&] {
    const uint8_t id = next.net.ownNodeId.load();
    const auto nodes = host.net.FrameSync().NodeList();
    return id != 0 && next.net.FrameSync().InGame() && nodes.count(id) == 1 && nodes.at(id).inGame;
  });
  const int base = ph.taken.load();
  const bool playedOn = entered && WaitFor([&] { return ph.taken.load() > base + 60 && pn.taken.load() > 60; });
  for (Player* p : {&ph, &pq, &pn}) p->Stop();
  EXPECT_TRUE(entered);
  EXPECT_TRUE(playedOn);
  EXPECT_TRUE(Removed(ph, idQ));
  EXPECT_FALSE(Removed(ph, next.net.ownNodeId.load()));
  EXPECT_TRUE(test::SameFrames(ph, pn, 40));
  EXPECT_EQ(LockOrderViolations(), breaches);
}

// Copies keep their own pace (headless). A newcomer linked and level with the host falls out of step before it
// is let in: it counts on while the host's game stands still (busy, or waiting on a slow link), or it stands
// still itself while the host lets it in and runs on to the newcomer's input frame. The newcomer is put level
// with the host again when its node list comes: ahead, it enters within a few dozen of the host's frames
// instead of catching up on the hundreds it counted, which the host has not run; behind, it is moved to its
// input frame or past it, sends every frame it owes there and then, and enters. Nobody is closed.
TEST(FrameSyncJoinOrder, ANewcomerOutOfStepWithItsHostIsPutLevelWithItAndEnters) {
  for (const bool newcomerAhead : {true, false}) {
    SCOPED_TRACE(newcomerAhead ? "the host stands still" : "the newcomer stands still");
    const uint64_t breaches = LockOrderViolations();
    Node host(true), newcomer(false);
    ASSERT_TRUE(host.started && newcomer.started);
    Player ph(host), pn(newcomer);
    ph.admit.store(false);
    for (Player* p : {&ph, &pn}) p->Start();
    ASSERT_TRUE(newcomer.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
    ASSERT_TRUE(WaitFor([&] {
      const uint8_t id = newcomer.net.ownNodeId.load();
      return id != 0 && host.StateOf(id) == kAgentConnected && newcomer.StateOf(1) == kAgentConnected;
    }));
    const uint8_t id = newcomer.net.ownNodeId.load();
    if (newcomerAhead) {
      ph.paused.store(true);
      const uint32_t from = pn.frame.load();
      ASSERT_TRUE(WaitFor([&] { return pn.frame.load() > from + 300; }));
      ph.paused.store(false);
      ph.admit.store(true);
    } else {
      pn.paused.store(true);
      ph.admit.store(true);
      // The host waits in the newcomer's input frame, the first it owes.
      ASSERT_TRUE(WaitFor([&] {
        CFrameSync& fs = host.net.FrameSync();
        const auto nodes = fs.NodeList();
        return nodes.count(id) == 1 && fs.Waiting() && fs.CurrentFrame() == nodes.at(id).inputFrame;
      }));
      pn.paused.store(false);
    }
    const bool entered = WaitFor([&] { return EnteredAt(ph, id).has_value(); });
    const bool playedOn = entered && WaitFor([&] { return pn.taken.load() > 60; });
    for (Player* p : {&ph, &pn}) p->Stop();
    ASSERT_TRUE(entered);
    EXPECT_TRUE(playedOn);
    for (Player* p : {&ph, &pn}) {
      for (const auto& e : p->Events()) {
        EXPECT_NE(std::get<2>(e), 5) << "node " << int(std::get<1>(e)) << " left";
        EXPECT_NE(std::get<2>(e), 8) << "node " << int(std::get<1>(e)) << " owed a frame";
      }
    }
    std::optional<uint32_t> started;
    for (const auto& e : ph.Events()) {
      if (std::get<1>(e) == id && std::get<2>(e) == 2) started = std::get<0>(e);
    }
    ASSERT_TRUE(started.has_value());
    EXPECT_LT(*EnteredAt(ph, id) - *started, 150u) << "the host ran that many frames before the newcomer entered";
    EXPECT_TRUE(test::SameFrames(ph, pn, 40));
    EXPECT_EQ(LockOrderViolations(), breaches);
  }
}

// A newcomer let in that falls silent at once (gone without a word) stands the game still only its short
// allowance, not the silence limit, and costs its network a wait: the next join from there waits, and hears why.
TEST(FrameSyncJoinOrder, ANewcomerThatFallsSilentOnceLetInIsClosedSoonAndItsNetworkWaits) {
  test::LogLines log;
  Node host(true), a(false), stranger(false), again(false);
  ASSERT_TRUE(host.started && a.started && stranger.started && again.started);
  log.Attach(host.net);
  ASSERT_TRUE(test::Join(host, a, {&host, &a}));
  Player ph(host), pa(a), ps(stranger);
  ps.enterWhen = [](CFrameSync&) { return false; };
  for (Player* p : {&ph, &pa, &ps}) p->Start();
  ASSERT_TRUE(WaitFor([&] { return pa.taken.load() > 30; }));
  ASSERT_TRUE(stranger.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitFor([&] { return stranger.net.ownNodeId.load() != 0; }));
  const uint8_t id = stranger.net.ownNodeId.load();
  ASSERT_TRUE(WaitFor([&] { return host.net.FrameSync().NodeList().count(id) == 1; }));
  ps.paused.store(true);
  for (Node* n : {&host, &a}) n->deafTo.store(stranger.net.LocalPort());
  const bool closed = WaitFor([&] { return host.net.FrameSync().NodeList().count(id) == 0; });
  ASSERT_TRUE(closed);
  const auto lines = log.Lines();
  const std::string head = "network: node " + std::to_string(id) + " owed a frame ";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.rfind(head, 0) == 0 && l.find("; its network waits 15 s before its next join") != std::string::npos;
  })) << "closed for owing its frames within its allowance, before the silence limit";
  ASSERT_TRUE(again.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  const bool waited = WaitFor([&] { return again.net.joinWait.load() != 0; });
  const int base = pa.taken.load();
  const bool playedOn = WaitFor([&] { return pa.taken.load() > base + 30; });
  for (Player* p : {&ph, &pa, &ps}) p->Stop();
  EXPECT_TRUE(waited);
  EXPECT_EQ(again.net.joinWait.load() >> 16, kJoinWaitPenalty);
  EXPECT_TRUE(playedOn);
  EXPECT_FALSE(Removed(ph, a.net.ownNodeId.load()));
}

// The host ends the game while a joiner runs far behind it (10 ms of every 100, as on a busy computer): the
// joiner runs the host's leave frame, or hears the host's link close before it gets there; either way it knows
// that the host left, which the game then says.
TEST(FrameSyncJoinOrder, ASlowedJoinerWhoseHostEndsTheGameKnowsTheHostLeft) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Node host(true), a(false);
    ASSERT_TRUE(host.started && a.started);
    const std::vector<Node*> all{&host, &a};
    ASSERT_TRUE(test::Join(host, a, all));
    Player ph(host), pa(a);
    pa.slow = {10, 90, 1};
    for (Player* p : {&ph, &pa}) p->Start();
    ASSERT_TRUE(WaitFor([&] { return pa.taken.load() > 20; }));
    ph.leave.store(true);
    const bool ended = WaitFor([&] { return a.net.stopFlag.load() || a.net.FrameSync().Left(); });
    for (Player* p : {&ph, &pa}) p->Stop();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(Removed(pa, 1) || a.net.hostGone.load()) << "the joiner does not know that its host left";
  }
}

// A joiner that quits by itself hears its host close the link as it leaves: it is not told that its host left,
// whether it keeps pace or runs far behind.
TEST(FrameSyncJoinOrder, AJoinerThatQuitsIsNotToldItsHostLeft) {
  for (const bool slowed : {false, true}) {
    SCOPED_TRACE(slowed ? "slowed" : "at pace");
    Node host(true), a(false);
    ASSERT_TRUE(host.started && a.started);
    const std::vector<Node*> all{&host, &a};
    ASSERT_TRUE(test::Join(host, a, all));
    Player ph(host), pa(a);
    if (slowed) pa.slow = {10, 90, 1};
    for (Player* p : {&ph, &pa}) p->Start();
    ASSERT_TRUE(WaitFor([&] { return pa.taken.load() > 20; }));
    pa.leave.store(true);
    const uint8_t id = a.net.ownNodeId.load();
    const bool ended = WaitFor([&] { return a.net.stopFlag.load() && !host.net.GetAgent(id); });
    for (Player* p : {&ph, &pa}) p->Stop();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(a.net.hostGone.load()) << "told that its host left, though it quit itself";
  }
}

}  // namespace
}  // namespace Network

namespace Network {
namespace {

// A newcomer let in that never enters play (it keeps its link and runs its frames, but sends no enter mark)
// holds up every later join only for the bound: the host closes it with the reason, which it reads, and the
// next newcomer is let in and enters. The next one's log says when its handshake began and when it was let in.
TEST(FrameSyncJoinOrder, ANewcomerNeverInPlayIsClosedAfterTheBoundAndTheNextJoinCompletes) {
  test::LogLines log, nextLog;
  Node host(true), stuck(false), next(false);
  log.Attach(host.net);
  nextLog.Attach(next.net);
  host.net.AgentList().Admission().enterPlayMs = 1500;
  Player ph(host), ps(stuck), pn(next);
  ps.enterWhen = [](CFrameSync&) { return false; };
  ph.Start();
  ps.Start();
  ASSERT_TRUE(stuck.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitFor([&] { return stuck.net.ownNodeId.load() != 0; }));
  const uint8_t stuckId = stuck.net.ownNodeId.load();
  ASSERT_TRUE(WaitFor([&] { return host.net.FrameSync().NodeList().count(stuckId) == 1; }));
  pn.Start();
  ASSERT_TRUE(next.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitFor([&] { return next.net.ownNodeId.load() != 0; }));
  const uint8_t nextId = next.net.ownNodeId.load();
  const bool entered = WaitFor([&] {
    const auto nodes = host.net.FrameSync().NodeList();
    return next.net.FrameSync().InGame() && nodes.count(nextId) == 1 && nodes.at(nextId).inGame;
  });
  const bool closed = WaitFor([&] { return stuck.net.stopFlag.load(); });
  ph.Stop();
  ps.Stop();
  pn.Stop();
  EXPECT_TRUE(entered);
  EXPECT_TRUE(closed);
  EXPECT_EQ(stuck.net.refusedFor.load(), kRefusedTooSlow);
  EXPECT_EQ(host.net.FrameSync().NodeList().count(stuckId), 0u);
  EXPECT_TRUE(log.Has("network: node " + std::to_string(stuckId) +
                      " was not in play 1 s after it was let in; closing it (15 s before its network's next join; "
                      "joins from fresh networks wait 2 s, from networks with a history 5 s)"));
  const std::vector<std::string> lines = nextLog.Lines();
  const auto begun = std::find(lines.begin(), lines.end(),
                               "network: the host answered this copy's join with its key; the handshake begins (node " +
                                   std::to_string(nextId) + ")");
  const auto letIn =
      std::find(lines.begin(), lines.end(),
                "network: the host's node list came; this copy is in the lock-step as node " + std::to_string(nextId));
  EXPECT_NE(begun, lines.end());
  EXPECT_NE(letIn, lines.end());
  EXPECT_LT(begun, letIn);
}

// A newcomer let in (it has the node list) that quits before it is in play says goodbye: the host frees its
// slot at once (not after its silence), says so, and the next newcomer is let in.
TEST(FrameSyncJoinOrder, ANewcomerThatQuitsBeforeItIsInPlayFreesItsSlotAtOnce) {
  test::LogLines log;
  Node host(true), quitter(false), next(false);
  log.Attach(host.net);
  // One player slot besides the host's, as a game of two.
  host.net.admitNode = [&](uint8_t, const CAgent*) { return host.net.AgentList().CountNodes() < 1; };
  Player ph(host), pq(quitter), pn(next);
  pq.enterWhen = [](CFrameSync&) { return false; };
  ph.Start();
  pq.Start();
  ASSERT_TRUE(quitter.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitFor([&] { return quitter.net.FrameSync().MaySend(); }));
  const uint8_t quitterId = quitter.net.ownNodeId.load();
  const auto left = std::chrono::steady_clock::now();
  pq.leave.store(true);
  ASSERT_TRUE(WaitFor([&] { return !host.net.GetAgent(quitterId); }));
  // At once: well inside the silence that would free the slot without the goodbye.
  EXPECT_LT(std::chrono::steady_clock::now() - left, std::chrono::milliseconds(CAgentList::kSilenceMs));
  pn.Start();
  ASSERT_TRUE(next.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  const bool entered = WaitFor([&] { return next.net.FrameSync().InGame(); });
  ph.Stop();
  pq.Stop();
  pn.Stop();
  EXPECT_TRUE(entered);
  EXPECT_EQ(next.net.refusedFor.load(), kRefusedNone);
  EXPECT_TRUE(
      log.Has("network: node " + std::to_string(quitterId) + " said goodbye before it was in play; its slot is free"));
}

}  // namespace
}  // namespace Network
