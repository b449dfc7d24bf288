// A copy whose transport stops in the middle of the lock-step: after the host's silence limit it is
// force-closed, and the others go on running the same frames. Slow: the silence limit is 4 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/Network/CDesyncCheck.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNetworkPlay.h"
#include "tests/src/Network/LockStepLoop.h"

namespace Network {
namespace {

using test::Node;
using test::Player;
using test::RemovedAt;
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

// The last frame a copy ran with data of node `id`.
std::optional<uint32_t> LastRunWith(Player& p, uint8_t id) {
  const std::string mark = std::to_string(id) + ":";
  std::optional<uint32_t> last;
  for (const auto& kv : p.Frames()) {
    const std::string& s = kv.second;
    if (s.rfind(mark, 0) == 0 || s.find(";" + mark) != std::string::npos) last = kv.first;
  }
  return last;
}

// Data packets from these ports never reach the copy.
void DeafTo(Node& n, const std::set<uint16_t>& ports) {
  n.SetTap([ports](const stReceivedDatagram& d, const Node::Route& route) {
    std::string address;
    uint16_t port = 0;
    if (NetSocket::SplitAddress(*d.source, &address, &port) && ports.count(port) != 0) return;
    route(d);
  });
}

enum class eAnswer {
  kHonest,
  kAhead1,
  kPastSent,
  kAhead100,
  kBeyondWindow,
  kBehindInput,
  kGap,
  kChanged,
  kNever,
  kNeverThenLost
};

struct stAnswerCase {
  const char* what;
  eAnswer answer;
  bool closed;            // the answering copy is closed for it
  size_t inputBytes = 0;  // A's inputs are this long: an answer of all the frames a copy keeps fills no packet
  // The host stops hearing A first: M and B run frames with A's packets that the host never gets.
  bool hostDeafFirst = false;
};

// Four copies play: the host, A, M and B. A falls silent; the host asks M and B which of A's frames they ran, and
// M answers as the case says (or not at all). The host and B run on; every copy still in the game removes A at
// the same frame, and M too where it is closed for its answer, with the same input in every frame.
void RemovalWithAnswer(const stAnswerCase& c) {
  SCOPED_TRACE(std::string("M answers ") + c.what);
  const uint64_t breaches = LockOrderViolations();
  Node host(true), a(false), m(false), b(false);
  ASSERT_TRUE(host.started && a.started && m.started && b.started);
  const std::vector<Node*> all{&host, &a, &m, &b};
  for (Node* n : {&a, &m, &b}) ASSERT_TRUE(test::Join(host, *n, all));
  const uint8_t idA = a.net.ownNodeId.load(), idM = m.net.ownNodeId.load();
  std::atomic<bool> asked{false};
  m.SetSyncTap([&](CAgent& from, const stMessageHeader&, uint8_t code, const uint8_t* body, size_t n) {
    if (code != kSysForceCloseQuery || n < 1 || body[0] != idA || c.answer == eAnswer::kHonest) return false;
    asked.store(true);
    if (c.answer == eAnswer::kNever || c.answer == eAnswer::kNeverThenLost) return true;
    CFrameSync& fs = m.net.FrameSync();
    const std::vector<stFramePacket> honest = fs.CollectNodeFrames(idA);
    const uint32_t hostFrame = host.net.FrameSync().CurrentFrame();
    const auto delay = static_cast<uint32_t>(fs.InputDelay());
    const auto packet = [&](uint32_t f) {
      for (const stFramePacket& p : honest) {
        if (p.frame == f) return p;
      }
      return stFramePacket{f, {{CFrameSync::kKindInput, "forged"}}};
    };
    std::vector<stFramePacket> lie;
    const auto upTo = [&](uint32_t last) {
      for (uint32_t f = last - delay; f != last + 1; ++f) lie.push_back(packet(f));
    };
    switch (c.answer) {
      case eAnswer::kAhead1:
        upTo(hostFrame + 1);
        break;
      case eAnswer::kPastSent:
        upTo(hostFrame + delay + 1);
        break;
      case eAnswer::kAhead100:
        upTo(hostFrame + 100);
        break;
      case eAnswer::kBeyondWindow:
        upTo(hostFrame + 5000);
        break;
      case eAnswer::kBehindInput:
        lie.push_back(packet(host.net.FrameSync().NodeList().at(idA).inputFrame - 1));
        break;
      case eAnswer::kGap:
        lie = {packet(hostFrame - 2), packet(hostFrame)};
        break;
      case eAnswer::kChanged:
        // A's own packets, one of them with other input under A's tag: M cannot tag it anew.
        lie = honest;
        if (!lie.empty()) lie.back().entries = {{CFrameSync::kKindInput, "changed"}};
        break;
      default:
        break;
    }
    from.SendSystemParts(CFrameSync::AnswerParts(idA, lie, from.MessageRoom()));
    return true;
  });
  Player ph(host), pa(a), pm(m), pb(b);
  pa.inputBytes = c.inputBytes;
  for (Player* p : {&ph, &pa, &pm, &pb}) p->Start();
  ASSERT_TRUE(WaitFor([&] { return pa.taken.load() > 80 && pm.taken.load() > 80 && pb.taken.load() > 80; }, 20));
  // A is gone without a word; the transports' clocks run fast so that its silence is noticed soon (every live
  // link keeps talking at the same pace on the same clocks).
  if (c.hostDeafFirst) {
    DeafTo(host, {a.net.LocalPort()});
    ASSERT_TRUE(WaitFor([&] { return pb.frame.load() > ph.frame.load() && pm.frame.load() > ph.frame.load(); }, 10));
  }
  pa.paused.store(true);
  for (Node* n : {&host, &m, &b}) DeafTo(*n, {a.net.LocalPort()});
  for (Node* n : all) n->clockSpeed.store(5);
  // The answers are waited for in real time, as on a busy computer an honest copy's may take a while.
  ASSERT_TRUE(WaitFor([&] { return host.net.FrameSync().IsNodeForceClosed(idA); }, 20));
  for (Node* n : all) n->clockSpeed.store(1);
  if (c.answer == eAnswer::kNeverThenLost) {
    // M holds the removal up, then falls silent too.
    ASSERT_TRUE(WaitFor([&] { return asked.load(); }, 20));
    pm.paused.store(true);
    for (Node* n : {&host, &b}) DeafTo(*n, {a.net.LocalPort(), m.net.LocalPort()});
  }
  const bool mGoes = c.closed || c.answer == eAnswer::kNeverThenLost;
  const auto settled = [&] {
    for (Node* n : {&host, &b}) {
      const auto nodes = n->net.FrameSync().NodeList();
      if (nodes.count(idA) != 0 || (mGoes && nodes.count(idM) != 0)) return false;
    }
    return true;
  };
  const bool gone = WaitFor(settled, 30);
  const int baseH = ph.taken.load(), baseB = pb.taken.load();
  const bool playedOn =
      gone && WaitFor([&] { return ph.taken.load() > baseH + 60 && pb.taken.load() > baseB + 60; }, 30);
  for (Player* p : {&ph, &pa, &pm, &pb}) p->Stop();
  ASSERT_TRUE(gone) << "A" << (mGoes ? " or M" : "") << " is still in a node list";
  EXPECT_TRUE(playedOn);
  const auto at = RemovedAt(ph, idA);
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(RemovedAt(pb, idA), at) << "A left at another frame on B";
  EXPECT_TRUE(test::SameFrames(ph, pb, 100));
  EXPECT_FALSE(RemovedAt(ph, b.net.ownNodeId.load()).has_value()) << "B was closed for its sound answer";
  if (mGoes) {
    EXPECT_TRUE(RemovedAt(ph, idM).has_value());
    EXPECT_EQ(RemovedAt(pb, idM), RemovedAt(ph, idM)) << "M left at another frame on B";
  } else {
    EXPECT_FALSE(RemovedAt(ph, idM).has_value()) << "M was closed for a sound answer";
    EXPECT_EQ(RemovedAt(pm, idA), at) << "A left at another frame on M";
    EXPECT_TRUE(test::SameFrames(ph, pm, 100));
  }
  if (c.answer == eAnswer::kHonest) {
    // At the frame after the last one any copy ran with A's data.
    uint32_t last = *LastRunWith(ph, idA);
    for (Player* p : {&pm, &pb}) {
      const auto l = LastRunWith(*p, idA);
      if (l && static_cast<int32_t>(*l - last) > 0) last = *l;
    }
    EXPECT_EQ(*at, last + 1);
  }
  EXPECT_EQ(LockOrderViolations(), breaches);
}

TEST(FrameSyncLoopbackSlow, NoAnswerOfAnotherCopyHoldsARemovalUp) {
  const stAnswerCase cases[] = {
      {"honestly", eAnswer::kHonest, false},
      {"honestly, of large packets", eAnswer::kHonest, false, 600},
      {"with a frame 1 past the host's that A never sent", eAnswer::kAhead1, true},
      {"with frames past the last the host sent", eAnswer::kPastSent, true},
      {"with frames 100 past the host's", eAnswer::kAhead100, true},
      {"with frames beyond the window", eAnswer::kBeyondWindow, true},
      {"with a frame before A's input frame", eAnswer::kBehindInput, true},
      {"with a frame left out", eAnswer::kGap, true},
      {"with a packet of A's it changed", eAnswer::kChanged, true},
      {"with a packet of A's it changed past the host's frames, which B ran as A sent it", eAnswer::kChanged, true, 0,
       true},
      {"never", eAnswer::kNever, true},
      {"never, and falls silent too", eAnswer::kNeverThenLost, true},
  };
  for (const stAnswerCase& c : cases) RemovalWithAnswer(c);
}

// The input alone is run: entries of other kinds reach the game, which never reads them into its state.
bool RunsInput(int8_t kind) { return kind == CFrameSync::kKindInput; }

// M's frame packets to A, rewritten by `change` as M itself would make them (tagged under M's key) before A's frame
// sync takes them: M sends A packets other than the host's.
void MisleadFromM(Node& a, Node& m, const std::function<void(stFramePacket&)>& change) {
  stHashKey key;
  ASSERT_TRUE(m.net.AgentList().HostAgent()->FrameTagKey(true, &key));
  const uint8_t idM = m.net.ownNodeId.load();
  a.SetSyncTap(
      [&a, key, idM, change](CAgent& from, const stMessageHeader&, uint8_t code, const uint8_t* body, size_t n) {
        if (code != kSysFrameData || from.nodeId != idM) return false;
        stFramePacket packet = DecodePlain<stFramePacket>(body, n);
        change(packet);
        packet.tag = CFrameSync::FrameTag(key, idM, packet, RunsInput);
        const std::string changed = EncodePlain(packet);
        a.net.FrameSync().OnFrameDataMessage(idM, reinterpret_cast<const uint8_t*>(changed.data()), changed.size());
        return true;
      });
}

// The host, A and M play; M sends A packets the game runs alike or not, as `differ` says, and then falls silent.
// Where the packets differ only in what the game does not run, nobody but M is removed and A plays on in step.
// Where A ran input the host did not, A cannot stay in step: it is closed and told why, its network charged
// nothing, and M's network waits the longest before its next join. With `roundTripMs`, A and M are let in as over
// links of that round trip (their input delay covers it: many frames in flight, an answer of many), and every
// frame carries as many bytes as the game's.
void LostNodeMisleadsACopy(bool differ, uint32_t roundTripMs = 0) {
  SCOPED_TRACE(std::string(differ ? "M sends A other input" : "M sends A an entry the game does not run") +
               ", round trip " + std::to_string(roundTripMs) + " ms");
  const uint64_t breaches = LockOrderViolations();
  test::LogLines hostLog;
  Node host(true), a(false), m(false);
  ASSERT_TRUE(host.started && a.started && m.started);
  hostLog.Attach(host.net);
  const std::vector<Node*> all{&host, &a, &m};
  for (Node* n : all) n->net.runsKind = RunsInput;
  Player ph(host), pa(a), pm(m);
  if (roundTripMs == 0) {
    for (Node* n : {&a, &m}) ASSERT_TRUE(test::Join(host, *n, all));
  } else {
    for (Player* p : {&ph, &pa, &pm}) p->inputBytes = stNetInputPacket::kButtonBytes + CDesyncCheck::kHashEntrySize;
    ph.admit.store(false);
    for (Player* p : {&ph, &pa, &pm}) p->Start();
    for (Node* n : {&a, &m}) {
      ASSERT_TRUE(n->net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
      ASSERT_TRUE(WaitFor([&] { return host.StateOf(n->net.ownNodeId.load()) == kAgentConnected; }));
      host.net.GetAgent(n->net.ownNodeId.load())->referenceRoundTrip = roundTripMs;
      ph.admit.store(true);
      ASSERT_TRUE(WaitFor([&] { return n->net.FrameSync().InGame(); }));
      ph.admit.store(false);
    }
  }
  const uint8_t idA = a.net.ownNodeId.load(), idM = m.net.ownNodeId.load();
  std::atomic<uint32_t> lieFrom{0xFFFFFFFFu};
  MisleadFromM(a, m, [&lieFrom, differ](stFramePacket& p) {
    if (static_cast<int32_t>(p.frame - lieFrom.load()) < 0) return;
    for (stFrameData& e : p.entries) {
      if (differ && e.kind == CFrameSync::kKindInput) e.data = "lie@" + std::to_string(p.frame);
    }
    if (!differ) p.entries.push_back({100, "for A alone"});
  });
  if (roundTripMs == 0) {
    for (Player* p : {&ph, &pa, &pm}) p->Start();
  }
  ASSERT_TRUE(WaitFor([&] { return pa.taken.load() > 80 && pm.taken.load() > 80; }, 20));
  // Past the frames A holds of M's already: its first frame with other input is one M sends from now on.
  lieFrom.store(pa.frame.load() + static_cast<uint32_t>(a.net.FrameSync().InputDelay()) + 20);
  // A runs frames of M's that the host does not hold, and M falls silent (its last frames, A holds still).
  ASSERT_TRUE(WaitFor([&] { return pa.frame.load() > lieFrom.load() + 10; }, 20));
  pm.paused.store(true);
  for (Node* n : {&host, &a}) DeafTo(*n, {m.net.LocalPort()});
  for (Node* n : all) n->clockSpeed.store(5);
  ASSERT_TRUE(WaitFor([&] { return host.net.FrameSync().IsNodeForceClosed(idM); }, 20));
  for (Node* n : all) n->clockSpeed.store(1);
  const auto gone = [&](uint8_t id) { return host.net.FrameSync().NodeList().count(id) == 0; };
  ASSERT_TRUE(WaitFor([&] { return gone(idM) && (!differ || gone(idA)); }, 30));
  const int base = ph.taken.load();
  EXPECT_TRUE(WaitFor([&] { return ph.taken.load() > base + 60; }, 30)) << "the host plays on";
  if (differ) {
    EXPECT_TRUE(WaitFor([&] { return a.net.refusedFor.load() == kRefusedOutOfStep; }, 10)) << "A is told why";
  } else {
    const int baseA = pa.taken.load();
    EXPECT_TRUE(WaitFor([&] { return pa.taken.load() > baseA + 60; }, 30)) << "A plays on";
  }
  for (Player* p : {&ph, &pa, &pm}) p->Stop();
  const std::vector<std::string> lines = hostLog.Lines();
  const auto said = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  const std::string a_ = "node " + std::to_string(idA) + " ", m_ = "node " + std::to_string(idM) + " ";
  EXPECT_FALSE(said(a_ + "named")) << "A's answer was believed";
  EXPECT_FALSE(said(a_ + "stood") || said(a_ + "owed") || said(a_ + "fell")) << "A stood nothing still";
  EXPECT_FALSE(gone(1));
  if (differ) {
    EXPECT_TRUE(said(a_ + "ran packets of " + m_ + "that other copies ran otherwise"));
    EXPECT_TRUE(said("its network charged nothing"));
    EXPECT_TRUE(said(m_ + "sent copies different input for one frame; its network waits 600 s before its next join"));
    EXPECT_FALSE(static_cast<bool>(test::SameFrames(ph, pa, 60))) << "A ran other frames";
  } else {
    EXPECT_FALSE(gone(idA));
    EXPECT_EQ(a.net.refusedFor.load(), kRefusedNone);
    EXPECT_FALSE(said("different input"));
    EXPECT_TRUE(test::SameFrames(ph, pa, 150));
    EXPECT_EQ(RemovedAt(pa, idM), RemovedAt(ph, idM)) << "M left at another frame on A";
  }
  EXPECT_EQ(LockOrderViolations(), breaches);
}

TEST(FrameSyncLoopbackSlow, ALostNodesOtherPacketsToOneCopyCostThatCopyNothing) {
  for (const uint32_t roundTripMs : {0u, 600u}) {
    LostNodeMisleadsACopy(false, roundTripMs);
    LostNodeMisleadsACopy(true, roundTripMs);
  }
}

}  // namespace
}  // namespace Network
