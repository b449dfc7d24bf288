// The lock-step on one copy, fed by hand: the frame counter, completeness, the join timeline, entering,
// leaving, the late node list and the force close of a silent node.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "platform/os/KeyExchange.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CFrameSync.h"
#include "src/Network/CNet/CNet.h"

namespace Network {
namespace {

struct FakeClock : INetFrameClock {
  std::atomic<int64_t> delay{0};
  std::atomic<uint64_t> frames{0};
  std::mutex lock;
  std::vector<int64_t> added, adjusted;
  int64_t GetDelayFrameCount() override { return delay.load(); }
  uint32_t GetFrameRate() override { return 60; }
  uint64_t GetBaseCounter() override { return 0x1234'5678'9ABCull; }
  uint64_t GetCounterFrequency() override { return 6000; }
  uint64_t GetFrameCount() override { return frames.load(); }
  void GetFrameTime(uint64_t counter, uint64_t* frame, uint64_t* remainder, uint64_t* base) override {
    *frame = counter / 100;
    *remainder = counter % 100;
    *base = GetBaseCounter();
  }
  void AdjustTime(int64_t delta) override {
    std::lock_guard<std::mutex> l(lock);
    adjusted.push_back(delta);
  }
  void AddFrameCount(int64_t n) override {
    std::lock_guard<std::mutex> l(lock);
    added.push_back(n);
  }
  uint32_t NowMs() override { return 0; }
};

std::string Input(uint8_t node, uint32_t frame) { return std::to_string(node) + ":" + std::to_string(frame); }

// One copy without a socket: its peers' packets are stored by hand.
struct Copy {
  CNet net;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  CFrameSync& fs;
  uint8_t id;
  std::vector<stNetEvent> events;
  // Peers whose next packet carries their enter mark.
  std::set<uint8_t> entering;

  explicit Copy(uint8_t nodeId) : fs(net.FrameSync()), id(nodeId) {
    net.isHost = nodeId == 1;
    net.ownNodeId.store(nodeId);
    net.stopFlag.store(false);
    fs.Counter().SetClock(clock);
    // Fed by hand: a frame not complete when it is taken never will be, so the wait gives up at once.
    fs.abandonWait = [] { return true; };
    if (nodeId == 1) {
      net.AgentList().joined.store(true);
      fs.StartAsHost();
    }
  }
  uint32_t Delay() { return static_cast<uint32_t>(fs.InputDelay()); }
  // One game frame. `peers` store their packets for the frame this copy sends for; `beforeStep` runs between
  // the input and the frame step.
  bool Frame(FrameResult* out, const std::vector<uint8_t>& peers = {},
             const std::function<void(uint32_t)>& beforeStep = nullptr) {
    fs.Update();
    const uint32_t f = fs.CurrentFrame();
    if (fs.CanSendInput()) fs.AddFrameData(1, Input(id, f + Delay()), f + Delay());
    // A peer sends only for frames it is expected in, as a real one does.
    const auto nodes = fs.NodeList();
    const uint32_t at = f + Delay();
    for (uint8_t p : peers) {
      auto n = nodes.find(p);
      if (n == nodes.end()) continue;
      const stSyncNode& e = n->second;
      if (e.inputArmed && static_cast<int32_t>(at - e.inputFrame) < 0) continue;
      if (e.leaveArmed && static_cast<int32_t>(at - e.leaveFrame) >= 0) continue;
      std::vector<stFrameData> entries{{1, Input(p, at)}};
      if (entering.erase(p) != 0) entries.insert(entries.begin(), {CFrameSync::kKindEnter, ""});
      fs.StoreFrameData(p, stFramePacket{at, entries});
    }
    if (beforeStep) beforeStep(f);
    net.AgentList().StepFrame();
    const bool got = fs.GetFrameData(out);
    for (const stNetEvent& e : net.TakeEvents()) events.push_back(e);
    return got;
  }
  void Feed(uint8_t node, uint32_t frame, int8_t kind, const std::string& data) {
    fs.StoreFrameData(node, stFramePacket{frame, {{kind, data}}});
  }
  bool HasEvent(uint8_t node, int32_t kind) {
    return std::any_of(events.begin(), events.end(),
                       [&](const stNetEvent& e) { return e.nodeId == node && e.kind == kind; });
  }
  // A client that got the host's list {frame, delay, nodes} and its announcement.
  void ReceiveList(uint32_t frame, uint32_t delay, const std::map<uint8_t, stSyncNode>& nodes) {
    net.AgentList().joined.store(true);
    stSyncNodeListMessage m{frame, delay, nodes};
    const std::string body = EncodeCompressed(m);
    fs.OnNodeListMessage(1, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    fs.SetListPending();
  }
  // Relayed agents in state 6 for nodes: what a request to them queues goes nowhere.
  void AddAgents(const std::vector<uint8_t>& nodes) {
    std::vector<stConnectionTarget> targets;
    for (uint8_t n : nodes) {
      stConnectionTarget t;
      t.nodeId = n;
      targets.push_back(t);
    }
    net.AgentList().OnWelcomeTargets(targets);
  }
};

stSyncNode Armed(uint32_t start, uint32_t input) {
  stSyncNode n;
  n.startFrame = start;
  n.startArmed = true;
  n.inputFrame = input;
  n.inputArmed = true;
  return n;
}

TEST(FrameCounter, StepsLagAndClockCorrections) {
  auto clock = std::make_shared<FakeClock>();
  clock->frames = 500;
  CFrameCounter c(clock);
  uint32_t frame;
  uint64_t remainder;
  uint32_t base;
  EXPECT_FALSE(c.GetFrameTime(1234, &frame, &remainder, &base));
  c.AddLag(3);  // not started: ignored
  EXPECT_EQ(c.Step(), 500u);
  EXPECT_EQ(c.Step(), 501u);
  c.AddLag(4);
  ASSERT_TRUE(c.GetFrameTime(1234, &frame, &remainder, &base));
  EXPECT_EQ(frame, 12u - 4u);
  EXPECT_EQ(remainder, 34u);
  EXPECT_EQ(base, 0x5678'9ABCu);
  EXPECT_EQ(c.Step(), 502u);
  EXPECT_EQ(clock->added, std::vector<int64_t>({4}));
  // The whole frames lower the frame number; the fraction moves the engine clock at the next step.
  c.SetClockOffset(3, 0.25);
  EXPECT_EQ(c.AccumulatedLag(), 3);
  EXPECT_EQ(c.Frame(), 499u);
  EXPECT_EQ(c.Step(), 500u);
  EXPECT_EQ(clock->adjusted, std::vector<int64_t>({6000 / 4 / 60}));
  // A negative fraction takes one from the whole part.
  c.SetClockOffset(0, -0.25);
  EXPECT_EQ(c.AccumulatedLag(), -1);
  EXPECT_EQ(c.Frame(), 501u);
  c.AddClockOffset(2, 1.5);
  EXPECT_EQ(c.AccumulatedLag(), 2);
  c.Step();
  EXPECT_EQ(clock->added, std::vector<int64_t>({4, 3}));
  c.Reset();
  EXPECT_FALSE(c.Started());
}

// A copy paced by itself (headless): its frame time is the frame it runs, however long it ran or waits, and no
// more than a period into it; a newcomer that takes the host's frame time as its offset counts the host's frames.
TEST(FrameCounter, AStepTakenClockGivesTheFrameRunAndSetsANewcomerToTheHosts) {
  CFrameCounter host(MakeSteppedNetFrameClock(4)), newcomer(MakeSteppedNetFrameClock(4));
  for (int i = 0; i < 5000; ++i) host.Step();
  for (int i = 0; i < 20; ++i) newcomer.Step();
  const auto now = [] {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  };
  uint32_t hostFrame, ownFrame, base;
  uint64_t hostInto, ownInto;
  // An hour on, a copy that waits is still in its frame, at most one period into it.
  ASSERT_TRUE(host.GetFrameTime(now() + 3600ull * 1000000000ull, &hostFrame, &hostInto, &base));
  EXPECT_EQ(hostFrame, host.Frame());
  EXPECT_LT(hostInto, 4000000u);
  ASSERT_TRUE(newcomer.GetFrameTime(now(), &ownFrame, &ownInto, &base));
  EXPECT_EQ(ownFrame, newcomer.Frame());
  EXPECT_EQ(host.Clock().GetDelayFrameCount(), 0);  // never late: no lag to report
  newcomer.SetClockOffset(static_cast<int64_t>(ownFrame) - static_cast<int64_t>(hostFrame), 0);
  EXPECT_EQ(newcomer.Frame(), host.Frame());
  EXPECT_EQ(newcomer.Step(), host.Step());
  ASSERT_TRUE(newcomer.GetFrameTime(now(), &ownFrame, &ownInto, &base));
  EXPECT_EQ(ownFrame, host.Frame()) << "its frame time follows the new number";
}

TEST(FrameCounter, IsTheTransportsFrameClock) {
  Copy host(1);
  uint32_t frame, base;
  uint64_t remainder;
  EXPECT_FALSE(host.net.GetFrameTime(4321, &frame, &remainder, &base));  // bytes 7 to 20 stay 0 until it runs
  host.fs.Update();
  host.fs.Counter().AddLag(2);
  ASSERT_TRUE(host.net.GetFrameTime(4321, &frame, &remainder, &base));
  EXPECT_EQ(frame, 43u - 2u);
  EXPECT_EQ(remainder, 21u);
  EXPECT_EQ(host.net.inputDelay(), 0);
}

// Lag reports and clock corrections move this copy's frame time; one further than the frame window is no
// lateness a copy of the game reports (the host reports a long stall a window at a time): it changes nothing.
// Several that come before one step move it by the window at most, either way.
TEST(FrameCounter, ALagOrCorrectionBeyondTheFrameWindowChangesNothing) {
  const int64_t window = CFrameSync::kMaxFramesAhead;
  struct stCase {
    const char* what;
    std::function<void(CFrameCounter&)> state;
    int64_t lag;  // what the counter takes on: 0 when the number is ignored
  };
  for (const stCase& c : {
           stCase{"a lag of the window", [&](CFrameCounter& k) { k.AddLag(window); }, window},
           stCase{"a lag past the window", [&](CFrameCounter& k) { k.AddLag(window + 1); }, 0},
           stCase{"a lag of 2^32 - 1", [](CFrameCounter& k) { k.AddLag(0xFFFFFFFFll); }, 0},
           stCase{"a correction of 2^31", [](CFrameCounter& k) { k.AddClockOffset(1ll << 31, 0); }, 0},
           stCase{"a correction of minus 2^31", [](CFrameCounter& k) { k.AddClockOffset(-(1ll << 31), 0); }, 0},
           stCase{"three lags of the window",
                  [&](CFrameCounter& k) {
                    for (int i = 0; i < 3; ++i) k.AddLag(window);
                  },
                  window},
           stCase{"a lag and a correction past the window",
                  [&](CFrameCounter& k) {
                    k.AddLag(window - 5);
                    k.AddClockOffset(10, 0.5);
                  },
                  window},
           stCase{"corrections past minus the window",
                  [&](CFrameCounter& k) {
                    k.AddClockOffset(-window, 0);
                    k.AddClockOffset(-1, 0);
                  },
                  -window},
           stCase{"lags past the window, then a correction back",
                  [&](CFrameCounter& k) {
                    k.AddLag(window);
                    k.AddLag(7);
                    k.AddClockOffset(-7, 0);
                  },
                  window - 7},
       }) {
    SCOPED_TRACE(c.what);
    auto clock = std::make_shared<FakeClock>();
    clock->frames = 500;
    CFrameCounter counter(clock);
    counter.Step();
    c.state(counter);
    EXPECT_EQ(counter.AccumulatedLag(), c.lag);
    EXPECT_EQ(counter.Step(), 501u);
    EXPECT_EQ(clock->added, c.lag == 0 ? std::vector<int64_t>{} : std::vector<int64_t>{c.lag});
  }
}

// A joiner is put level with the host by the host's lead, and owes heartbeats for the frames between the node
// list's frame and its own. A lead or a list frame further than the frame window is no copy of the game's: it
// moves no frame and queues nothing (not a heartbeat for each of 2^31 frames).
TEST(FrameSyncClient, AHostLeadOrListFrameBeyondTheFrameWindowQueuesNothing) {
  const double window = CFrameSync::kMaxFramesAhead;
  struct stCase {
    const char* what;
    double lead;
    uint32_t listBehind;  // the list's frame, this many before the host's
    int64_t shift;        // how far this copy's frame moves
    bool applied;         // the list is applied
  };
  for (const stCase& c :
       {stCase{"a lead a stalled host shows", 300, 20, 300, true},
        stCase{"a lead of the window", window, 20, CFrameSync::kMaxFramesAhead, true},
        stCase{"a lead past the window", window + 1, 20, 0, true}, stCase{"a lead of 2^31", 2147483648.0, 20, 0, true},
        stCase{"a lead of minus 2^31", -2147483648.0, 20, 0, true},
        stCase{"a lead just short of minus 2^31", -2147483548.0, 20, 0, true},
        stCase{"a list frame 2^31 behind", 0, 0x80000000u, 0, false}}) {
    SCOPED_TRACE(c.what);
    Copy client(2);
    client.net.AgentList().joined.store(true);
    for (int i = 0; i < 5000; ++i) client.fs.Update();
    const uint32_t own = client.fs.CurrentFrame();
    const uint32_t start = own - static_cast<uint32_t>(c.shift) - c.listBehind;
    client.fs.NoteHostLead(c.lead);
    client.ReceiveList(start, 2, {{1, stSyncNode{}}, {2, stSyncNode{}}});
    client.net.AgentList().StepFrame();
    EXPECT_EQ(client.fs.CurrentFrame(), own - static_cast<uint32_t>(c.shift));
    EXPECT_EQ(client.fs.NodeList().size(), c.applied ? 2u : 0u);
    // The heartbeats owed since the list's frame went out into this copy's own store, and no more.
    EXPECT_LE(client.fs.StoredFrameCount(), c.applied ? c.listBehind + 3 : 0u);
  }
}

TEST(FrameSyncHost, AloneTakesEveryFrameAtOnceAndOnlyDataFramesAreTrue) {
  Copy host(1);
  for (int i = 0; i < 6; ++i) {
    host.fs.Update();
    const uint32_t f = host.fs.CurrentFrame();
    const bool data = i % 2 == 0;
    host.fs.AddFrameData(data ? 1 : 0, data ? Input(1, f) : std::string(), f);
    host.net.AgentList().StepFrame();
    FrameResult out;
    EXPECT_EQ(host.fs.GetFrameData(&out), data) << i;
    EXPECT_FALSE(host.fs.FrameMissing());
    if (data) {
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[1].entries.size(), 1u);
      EXPECT_EQ(out[1].entries[0].data, Input(1, f));
    }
  }
  EXPECT_LE(host.fs.StoredFrameCount(), 1u);  // taken frames go once the delay has passed
  // A peer cannot fill the stores: frames already run, and frames too far ahead, are refused.
  const uint32_t f = host.fs.CurrentFrame();
  host.Feed(2, f, 1, "old");
  host.Feed(2, f + CFrameSync::kMaxFramesAhead + 1, 1, "far");
  EXPECT_LE(host.fs.StoredFrameCount(), 1u);
  for (uint32_t i = 1; i <= CFrameSync::kMaxFramesAhead + 10; ++i) host.Feed(2, f + i, 1, "x");
  EXPECT_LE(host.fs.StoredFrameCount(), static_cast<size_t>(CFrameSync::kMaxFramesAhead) + 1);
}

TEST(FrameSyncClient, HostControlEntriesAloneDoNotCompleteAFrame) {
  Copy client(2);
  client.ReceiveList(0, 0, {{1, stSyncNode{}}, {2, stSyncNode{}}});
  FrameResult out;
  client.fs.Update();
  client.net.AgentList().StepFrame();  // applies the list and sends its heartbeat for frame 0
  const uint32_t f = client.fs.CurrentFrame();
  client.fs.StoreFrameData(1, stFramePacket{f, {{CFrameSync::kKindStart, EncodePlain(stByteRecord{7})}}});
  EXPECT_FALSE(client.fs.GetFrameData(&out));
  EXPECT_TRUE(client.fs.FrameMissing());
  client.fs.StoreFrameData(1, stFramePacket{f, {{CFrameSync::kKindStart, EncodePlain(stByteRecord{7})}, {1, "h"}}});
  ASSERT_TRUE(client.fs.GetFrameData(&out));
  EXPECT_EQ(out.at(1).entries.size(), 1u);  // the control entry is gone before the game sees the frame
  EXPECT_EQ(out.count(2), 0u);              // a heartbeat alone is no entry for the game
}

// A copy the host removed leaves at the frame its close notice names: it runs no frame from there on, though the
// others' packets of those frames came before the word did (the others run them without it).
TEST(FrameSyncClient, ARemovedCopyRunsNoFrameFromItsLeaveFrame) {
  Copy client(2);
  client.ReceiveList(0, 0, {{1, stSyncNode{}}, {2, stSyncNode{}}, {3, stSyncNode{}}});
  FrameResult out;
  client.Frame(&out);
  ASSERT_TRUE(client.Frame(&out, {1, 3}));
  const uint32_t leave = client.fs.CurrentFrame() + 3;
  for (uint32_t f = client.fs.CurrentFrame(); f != leave + 4; ++f) {
    for (uint8_t p : {1, 3}) client.fs.StoreFrameData(p, stFramePacket{f, {{1, Input(p, f)}}});
  }
  client.fs.SetOwnLeaveFrame(leave);
  for (int i = 0; i < 6; ++i) {
    uint32_t f = 0;
    const bool got = client.Frame(&out, {}, [&f](uint32_t frame) { f = frame; });
    EXPECT_EQ(got, static_cast<int32_t>(f - leave) < 0) << "frame " << f << ", leave frame " << leave;
  }
}

// A frame whose wait was given up (the game stops, a close runs out of time) is still taken before the next one
// when the host's packet of it holds control entries: here this copy's own start, which would otherwise act
// nowhere.
TEST(FrameSyncClient, AFrameWhoseWaitWasGivenUpIsTakenBeforeTheNextWithItsControlEntries) {
  Copy client(2);
  client.ReceiveList(0, 0, {{1, stSyncNode{}}, {2, stSyncNode{}}, {3, stSyncNode{}}});
  FrameResult out;
  client.Frame(&out);  // applies the list
  ASSERT_TRUE(client.Frame(&out, {1, 3}));
  const uint32_t missed = client.fs.CurrentFrame() + 1;
  client.fs.StoreFrameData(1,
                           stFramePacket{missed, {{CFrameSync::kKindStart, EncodePlain(stByteRecord{2})}, {1, "h"}}});
  EXPECT_FALSE(client.Frame(&out));  // node 3's data of this frame comes after the wait
  EXPECT_TRUE(client.fs.FrameMissing());
  EXPECT_FALSE(client.HasEvent(2, 3));
  client.Feed(3, missed, 0, "");
  ASSERT_TRUE(client.Frame(&out, {1, 3}));
  EXPECT_FALSE(client.fs.FrameMissing());
  EXPECT_TRUE(client.HasEvent(2, 3)) << "the start in the frame the wait gave up on";
  ASSERT_EQ(out.count(1), 1u);
  EXPECT_EQ(out.at(1).entries.at(0).data, Input(1, client.fs.CurrentFrame()));
  ASSERT_TRUE(client.Frame(&out, {1, 3}));  // and on as usual
}

TEST(FrameSyncJoin, DelayFromTheRoundTrip) {
  struct Case {
    uint32_t rtt;
    uint32_t delay;
  } cases[] = {{0, 1}, {16, 2}, {33, 2}, {100, 4}, {2000, 61}};
  for (const Case& c : cases) {
    Copy host(1);
    FrameResult out;
    host.Frame(&out);
    const uint32_t f = host.fs.CurrentFrame() + 1;
    host.fs.QueueJoin(2, c.rtt);
    host.Frame(&out);
    const stSyncNode n = host.fs.NodeList().at(2);
    EXPECT_EQ(n.startFrame, f + c.delay + 10) << c.rtt;
    EXPECT_EQ(n.inputFrame, f + 2 * c.delay + 10) << c.rtt;
  }
}

TEST(FrameSyncJoin, TimelineWithDelayTwoAndARoundTripOf100Ms) {
  Copy host(1);
  FrameResult out;
  // A first joiner (rtt 33 ms) brings the delay to 2.
  host.Frame(&out);
  host.fs.QueueJoin(2, 33);
  for (int i = 0; i < 40; ++i) host.Frame(&out, {2});
  host.entering.insert(2);
  ASSERT_EQ(host.Delay(), 2u);
  for (int i = 0; i < 3; ++i) host.Frame(&out, {2});
  host.events.clear();
  // The join under test: queued before frame F's step.
  const uint32_t f = host.fs.CurrentFrame() + 1;
  host.fs.QueueJoin(3, 100);
  std::map<uint32_t, bool> taken;
  for (uint32_t g = f; g != f + 22; ++g) {
    const bool got = host.Frame(&out, {2, 3});
    ASSERT_EQ(host.fs.CurrentFrame(), g);
    taken[g] = got;
    if (g == f) {
      const stSyncNode n = host.fs.NodeList().at(3);
      EXPECT_EQ(n.startFrame, f + 14);
      EXPECT_EQ(n.inputFrame, f + 18);
    }
    EXPECT_EQ(host.Delay(), g - f >= 14 ? 4u : 2u) << g - f;
    EXPECT_EQ(host.HasEvent(3, 2), g - f >= 14) << g - f;
  }
  EXPECT_TRUE(host.HasEvent(1, 7));
  for (uint32_t g = f; g != f + 22; ++g) {
    const bool skipped = g == f + 16 || g == f + 17;
    EXPECT_EQ(taken[g], !skipped) << g - f;
  }
}

// The host admits one newcomer at a time, and the next only once the last is in play: an enter mark can then
// fall neither between a newcomer's start and input frames (that newcomer would never see it) nor on the frames
// its join's delay growth skips (no copy would). A newcomer that leaves before it enters lets the next one in.
TEST(FrameSyncJoin, TheNextNewcomerWaitsUntilTheLastIsInPlayOrGone) {
  for (const bool leaves : {false, true}) {
    SCOPED_TRACE(leaves ? "the first leaves" : "the first enters");
    Copy host(1);
    FrameResult out;
    host.Frame(&out);
    host.fs.QueueJoin(2, 33);
    host.fs.QueueJoin(3, 100);
    for (int i = 0; i < 60; ++i) host.Frame(&out, {2});
    ASSERT_FALSE(host.fs.NodeList().at(2).inputArmed);
    EXPECT_EQ(host.fs.NodeList().count(3), 0u) << "admitted while node 2 is on its way in";
    if (leaves) {
      host.fs.OnLeaveRequest(2);
    } else {
      host.entering.insert(2);
    }
    uint32_t cleared = 0;  // the frame in which node 2 was in play or gone
    for (int i = 0; i < 20 && host.fs.NodeList().count(3) == 0; ++i) {
      host.Frame(&out, {2});
      const auto nodes = host.fs.NodeList();
      if (cleared == 0 && (nodes.count(2) == 0 || nodes.at(2).inGame)) cleared = host.fs.CurrentFrame();
    }
    ASSERT_NE(cleared, 0u);
    ASSERT_EQ(host.fs.NodeList().count(3), 1u);
    // A leave acts as its frame begins, an enter mark once its frame is taken: the newcomer is admitted in the
    // same frame or the next (its start frame then 4 + 10 on: delay 4).
    EXPECT_EQ(host.fs.NodeList().at(3).startFrame, cleared + (leaves ? 0 : 1) + 4 + 10);
  }
}

TEST(FrameSyncClient, EnterMarkIsOneFrameLaterAfterTheStep) {
  for (const bool afterStep : {false, true}) {
    Copy client(2);
    client.ReceiveList(0, 0, {{1, stSyncNode{}}, {2, stSyncNode{}}});
    FrameResult out;
    client.Frame(&out, {1});
    client.events.clear();
    uint32_t entered = 0;
    client.fs.Update();
    entered = client.fs.CurrentFrame();
    client.Feed(1, entered, 1, "h");
    if (!afterStep) {
      EXPECT_TRUE(client.fs.EnterGame());
    }
    client.net.AgentList().StepFrame();
    if (afterStep) {
      EXPECT_TRUE(client.fs.EnterGame());
    }
    client.fs.GetFrameData(&out);
    for (const stNetEvent& e : client.net.TakeEvents()) client.events.push_back(e);
    EXPECT_EQ(client.HasEvent(2, 4), !afterStep);
    client.Frame(&out, {1});
    EXPECT_TRUE(client.HasEvent(2, 4));
    EXPECT_FALSE(client.fs.EnterGame());  // once
  }
}

// A copy that enters play right after its frame step, in the frame before a newcomer's start, places its enter
// mark one frame on: on the first frame the newcomer's larger delay skips. No copy runs that frame, so the mark
// goes with the first frame that runs, and the copy is in play there as everywhere else.
TEST(FrameSyncClient, AnEnterMarkOnAFrameTheDelaySkipsGoesToTheFirstFrameRun) {
  Copy client(2);
  stSyncNode inPlay;
  inPlay.inGame = true;
  client.ReceiveList(0, 2, {{1, inPlay}, {2, stSyncNode{}}});
  FrameResult out;
  for (int i = 0; i < 3; ++i) client.Frame(&out, {1});
  ASSERT_EQ(client.Delay(), 2u);
  // The host admits node 3 with a delay of 4: its entry comes in the host's packet of the next frame sent.
  const uint32_t start = client.fs.CurrentFrame() + 20, input = start + 4;
  client.Frame(&out, {}, [&](uint32_t f) {
    const uint32_t at = f + client.Delay();
    client.fs.StoreFrameData(
        1, stFramePacket{
               at,
               {{CFrameSync::kKindNodeAdded, EncodePlain(stNodeAdded{3, Armed(start, input), 4})}, {1, Input(1, at)}}});
  });
  while (client.fs.CurrentFrame() + 1 != start - 1) client.Frame(&out, {1, 3});
  client.events.clear();
  client.Frame(&out, {1, 3});
  ASSERT_EQ(client.fs.CurrentFrame(), start - 1);
  ASSERT_TRUE(client.fs.EnterGame());  // after the step: its mark is for start - 1 + 2 + 1, the first skipped
  std::optional<uint32_t> enteredAt;
  while (client.fs.CurrentFrame() != input + 4) {
    client.Frame(&out, {1, 3});
    if (!enteredAt && client.HasEvent(2, 4)) enteredAt = client.fs.CurrentFrame();
  }
  EXPECT_EQ(client.Delay(), 4u);
  EXPECT_EQ(enteredAt, std::optional<uint32_t>(start + 4)) << "in play in the first frame after the skip";
  EXPECT_TRUE(client.fs.NodeList().at(2).inGame);
}

// A leave asked for while a newcomer is on its way in is put off to the newcomer's input frame, the first it
// runs: there it removes the leaver as every other copy does.
TEST(FrameSyncLeave, WaitsForAJoinersInputFrameAndActsOnce) {
  Copy host(1);
  FrameResult out;
  host.Frame(&out);
  host.fs.QueueJoin(2, 0);
  for (int i = 0; i < 30; ++i) host.Frame(&out, {2});
  ASSERT_FALSE(host.fs.NodeList().at(2).inputArmed);
  host.entering.insert(2);
  for (int i = 0; i < 5; ++i) host.Frame(&out, {2});
  host.fs.QueueJoin(3, 100);
  host.Frame(&out, {2});
  const uint32_t input = host.fs.NodeList().at(3).inputFrame;
  host.fs.OnLeaveRequest(2);
  host.Frame(&out, {2});
  EXPECT_EQ(host.fs.NodeList().at(2).leaveFrame, input);
  EXPECT_TRUE(host.fs.NodeList().at(2).leaveArmed);
  while (host.fs.CurrentFrame() != input) host.Frame(&out, {2});
  EXPECT_EQ(host.fs.NodeList().count(2), 0u);
  EXPECT_TRUE(host.HasEvent(2, 5));

  // The host's own leave: once.
  EXPECT_TRUE(host.fs.Leave());
  EXPECT_FALSE(host.fs.Leave());
}

TEST(FrameSyncClient, ALateNodeListCatchesUpEveryFrameUpToTheCurrentOne) {
  Copy client(2);
  client.net.AgentList().joined.store(true);
  for (int i = 0; i < 50; ++i) client.fs.Update();
  const uint32_t now = client.fs.CurrentFrame();  // 49
  const uint32_t start = now - 30, input = start + 4;
  for (uint32_t f = input; f != now + 10; ++f) {
    std::vector<stFrameData> e{{1, Input(1, f)}};
    // A start announcement on the frame just before the current one.
    if (f == now) e.insert(e.begin(), {CFrameSync::kKindStart, EncodePlain(stByteRecord{2})});
    client.fs.StoreFrameData(1, stFramePacket{f, e});
  }
  client.ReceiveList(start, 2, {{1, stSyncNode{}}, {2, Armed(start, input)}});
  FrameResult out;
  client.fs.Update();  // now + 1
  client.net.AgentList().StepFrame();
  ASSERT_TRUE(client.fs.GetFrameData(&out));
  EXPECT_EQ(out.at(1).entries[0].data, Input(1, now + 1));
  client.events = client.net.TakeEvents();
  EXPECT_TRUE(client.HasEvent(2, 7));
  EXPECT_TRUE(client.HasEvent(2, 3));  // frame now (F - 1) was taken and applied
  EXPECT_EQ(client.Delay(), 2u);
  EXPECT_TRUE(client.fs.MaySend());
}

// A newcomer that counted behind its host (slow, or busy) is put level with it when its node list comes: at its
// input frame, or past it. It owes its frames from the start on, and sends them in that same step, among them
// those its own catch-up and the current frame wait for; every frame from the input frame on reaches the game,
// those before the current one with the start (here one without start data, so they come with no bytes).
TEST(FrameSyncClient, ANewcomerPutLevelAtOrPastItsInputFrameSendsWhatItOwesAndHandsOnEveryFrame) {
  for (const uint32_t past : {0u, 1u, 20u}) {
    SCOPED_TRACE("put level " + std::to_string(past) + " frames past its input frame");
    Copy client(2);
    std::vector<uint32_t> handed;
    uint32_t handedBytes = 1;
    client.net.frameDataReceived = [&](const uint8_t*, uint32_t size, std::vector<FrameResult>& held) {
      handedBytes = size;
      for (const FrameResult& r : held) handed.push_back(r.at(1).frame);
    };
    client.net.AgentList().joined.store(true);
    for (int i = 0; i < 50; ++i) client.fs.Update();
    const uint32_t own = client.fs.CurrentFrame() + 1;  // the frame of the step that applies the list
    const uint32_t start = own + 5, input = start + 2, level = input + past;
    for (uint32_t f = input; f != level + 10; ++f) {
      std::vector<stFrameData> e{{1, Input(1, f)}};
      if (f == input) e.insert(e.begin(), {CFrameSync::kKindStart, EncodePlain(stByteRecord{2})});
      client.fs.StoreFrameData(1, stFramePacket{f, e});
    }
    stSyncNode host;
    host.inGame = true;
    client.ReceiveList(start, 2, {{1, host}, {2, Armed(start, input)}});
    client.fs.NoteHostLead(-static_cast<double>(level - own));
    FrameResult out;
    ASSERT_TRUE(client.Frame(&out)) << "the newcomer waits for a frame it owes itself";
    EXPECT_FALSE(client.fs.FrameMissing());
    EXPECT_EQ(client.fs.CurrentFrame(), level);
    EXPECT_EQ(out.at(1).entries.at(0).data, Input(1, level));
    std::vector<uint32_t> before;
    for (uint32_t f = input; f != level; ++f) before.push_back(f);
    EXPECT_EQ(handed, before) << "the frames the catch-up took";
    if (!before.empty()) {
      EXPECT_EQ(handedBytes, 0u);
    }
    EXPECT_TRUE(client.HasEvent(2, 3));
    ASSERT_TRUE(client.Frame(&out));
    EXPECT_EQ(out.at(1).entries.at(0).data, Input(1, level + 1));
  }
}

// Before its first frame is taken a copy cannot tell how far ahead a frame is, and stores what comes; once it
// takes one, every frame run already or beyond the frame window goes, as it would have been refused then.
TEST(FrameSyncClient, FramesStoredBeforeTheFirstTakeGoOnceOutsideTheWindow) {
  Copy client(2);
  client.net.AgentList().joined.store(true);
  client.fs.Update();
  const uint32_t now = client.fs.CurrentFrame();
  for (uint32_t ahead : {100000u, 0x7FFFFFFFu, static_cast<uint32_t>(CFrameSync::kMaxFramesAhead) + 5}) {
    client.Feed(1, now + ahead, 1, "far");
    client.Feed(3, now + ahead, 1, "far");
  }
  client.Feed(1, now - 5, 1, "old");
  client.ReceiveList(now, 0, {{1, stSyncNode{}}, {2, stSyncNode{}}});
  FrameResult out;
  for (int i = 0; i < 3; ++i) client.Frame(&out, {1});
  EXPECT_LE(client.fs.StoredFrameCount(), 1u);
  // A force close's result is held to the same window, and so is the leave frame it names.
  const uint32_t next = client.fs.CurrentFrame() + 1;
  client.fs.ApplyForceCloseResult(3, {stFramePacket{client.fs.CurrentFrame() + 0x7FFFFFFFu, {{1, "far"}}}}, next);
  EXPECT_LE(client.fs.StoredFrameCount(), 1u);
  client.fs.ApplyForceCloseResult(1, {}, next + CFrameSync::kMaxFramesAhead + 1);
  EXPECT_FALSE(client.fs.NodeList().at(1).leaveArmed) << "a leave frame no copy will run";
}

// The delay and the frames of a join, in the host's node-added entry or in the node list a joiner gets, drive
// heartbeats, skipped frames and the catch-up on every copy: beyond the frame window they are refused.
TEST(FrameSyncClient, AJoinStatingFramesBeyondTheWindowIsRefused) {
  const uint32_t window = CFrameSync::kMaxFramesAhead;
  struct stCase {
    const char* what;
    uint32_t delay;
    uint32_t startAhead;  // of the packet's frame
    uint32_t inputAhead;
    bool taken;
  };
  for (const stCase& c :
       {stCase{"a join as the host makes it", 3, 13, 16, true}, stCase{"a delay of the window", window, 13, 16, true},
        stCase{"a delay past the window", window + 1, 13, 16, false},
        stCase{"a delay of 2^31", 0x80000000u, 13, 16, false},
        stCase{"an input frame 2^31 on", 3, 13, 0x80000000u, false},
        stCase{"an input frame a window past the start", 3, 13, window + 14, false}}) {
    SCOPED_TRACE(c.what);
    const uint32_t at = 100, start = at + c.startAhead, input = at + c.inputAhead;
    const stNodeAdded added{3, Armed(start, input), c.delay};
    const std::string body = EncodePlain(stFramePacket{at, {{CFrameSync::kKindNodeAdded, EncodePlain(added)}}});
    Copy client(2);
    stFramePacket packet;
    EXPECT_EQ(client.fs.CheckFrameData(1, reinterpret_cast<const uint8_t*>(body.data()), body.size(), &packet),
              c.taken);
    client.ReceiveList(start, c.delay, {{1, stSyncNode{}}, {2, Armed(start, input)}});
    EXPECT_EQ(client.fs.Started(), c.taken);
  }
}

TEST(FrameSyncClient, LeaveAndEnterGameActOnce) {
  Copy client(2);
  client.ReceiveList(0, 0, {{1, stSyncNode{}}, {2, stSyncNode{}}});
  FrameResult out;
  client.Frame(&out, {1});
  EXPECT_TRUE(client.fs.EnterGame());
  EXPECT_FALSE(client.fs.EnterGame());
  EXPECT_TRUE(client.fs.Leave());
  EXPECT_FALSE(client.fs.Leave());
}

// No copy ran a frame with the lost newcomer's data: it leaves at its input frame, the first frame no copy can
// run without it, on the host and on a copy that applies the same result, and counts as on its way in until then
// on both.
TEST(FrameSyncForceClose, NobodyRanTheLostNodesFramesSoItGoesAtItsInputFrameOnEveryCopy) {
  Copy host(1), client(3);
  host.fs.StartAsHost();
  FrameResult out;
  host.Frame(&out);
  host.fs.QueueJoin(2, 0);
  host.Frame(&out);
  const stSyncNode entry = host.fs.NodeList().at(2);
  ASSERT_TRUE(host.fs.ForceClose(2));
  host.fs.UpdateForceClose();
  ASSERT_EQ(host.fs.NodeList().count(2), 1u) << "not at once";
  EXPECT_EQ(host.fs.NodeList().at(2).leaveFrame, entry.inputFrame);
  client.ReceiveList(0, 0, {{1, stSyncNode{}}, {2, entry}, {3, stSyncNode{}}});
  client.Frame(&out, {1});
  client.fs.ApplyForceCloseResult(2, {}, entry.inputFrame);
  for (Copy* c : {&host, &client}) {
    SCOPED_TRACE(c == &host ? "host" : "client");
    c->events.clear();
    while (static_cast<int32_t>(c->fs.CurrentFrame() - entry.inputFrame) < 0) {
      c->Frame(&out, c == &host ? std::vector<uint8_t>{} : std::vector<uint8_t>{1});
      const bool reached = c->fs.CurrentFrame() == entry.inputFrame;
      EXPECT_EQ(c->fs.NodeList().count(2), reached ? 0u : 1u) << "frame " << c->fs.CurrentFrame();
      EXPECT_EQ(c->HasEvent(2, 5), reached) << "frame " << c->fs.CurrentFrame();
    }
  }
  EXPECT_FALSE(host.fs.ForceClose(9));  // not in the list: the agent list removes it itself
}

// The result of a force close can overtake, on a copy running behind, the host's entry that adds the lost
// newcomer: the leave frame it names is kept, and armed when the entry comes. One named for an earlier node of
// the same id (before this one's input frame) is dropped.
TEST(FrameSyncForceClose, AResultAheadOfTheNodesEntryIsArmedWhenTheEntryComes) {
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "named for an earlier node" : "named for this one");
    Copy client(2);
    client.ReceiveList(0, 0, {{1, stSyncNode{}}, {2, stSyncNode{}}});
    FrameResult out;
    client.Frame(&out);  // applies the list
    const uint32_t at = client.fs.CurrentFrame() + 1, start = at + 11, input = at + 12;
    client.fs.ApplyForceCloseResult(3, {}, earlier ? input - 5 : input);
    EXPECT_EQ(client.fs.NodeList().count(3), 0u);
    client.fs.StoreFrameData(
        1, stFramePacket{
               at,
               {{CFrameSync::kKindNodeAdded, EncodePlain(stNodeAdded{3, Armed(start, input), 1})}, {1, Input(1, at)}}});
    ASSERT_TRUE(client.Frame(&out));
    ASSERT_EQ(client.fs.CurrentFrame(), at);
    const auto nodes = client.fs.NodeList();
    ASSERT_EQ(nodes.count(3), 1u);
    EXPECT_EQ(nodes.at(3).leaveArmed, !earlier);
    if (!earlier) {
      EXPECT_EQ(nodes.at(3).leaveFrame, input);
    }
  }
}

// A newcomer whose agent is gone before the host lets it in is not let in: nobody would ever send its frames or
// close it.
TEST(FrameSyncJoin, AJoinWhoseAgentIsGoneLeavesTheQueue) {
  Copy host(1);
  FrameResult out;
  host.Frame(&out);
  host.fs.QueueJoin(2, 0);
  host.fs.DropQueuedJoin(2);
  host.Frame(&out);
  EXPECT_EQ(host.fs.NodeList().count(2), 0u);
}

// A frame is never given up for lateness, which would leave this copy one frame short of the others: the wait
// lasts until the frame completes, here by the force close of the node whose data never came.
TEST(FrameSyncForceClose, AFrameIsWaitedForUntilTheForceCloseOfAGoneNodeCompletesIt) {
  Copy host(1);
  FrameResult out;
  host.Frame(&out);
  host.fs.QueueJoin(2, 0);
  for (int i = 0; i < 14; ++i) host.Frame(&out, {2});
  ASSERT_FALSE(host.fs.NodeList().at(2).inputArmed);
  ASSERT_TRUE(host.Frame(&out)) << "node 2 sent this frame's data with the last one";
  ASSERT_EQ(out.count(2), 1u);
  // Node 2 is gone: its data of the next frame never comes. The game thread waits; each poll of the game's
  // reason to stop is one slice of the wait.
  std::atomic<int> polls{0};
  host.fs.abandonWait = [&] {
    ++polls;
    return false;
  };
  std::atomic<bool> done{false};
  bool got = false;
  std::thread game([&] {
    got = host.Frame(&out);
    done.store(true);
  });
  while (polls.load() < 25 && !done.load()) std::this_thread::yield();  // half a second of waiting, and on
  EXPECT_FALSE(done.load());
  ASSERT_TRUE(host.fs.ForceClose(2));
  host.fs.UpdateForceClose();
  game.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(out.count(2), 0u);
  EXPECT_EQ(out.at(1).entries.at(0).data, Input(1, host.fs.CurrentFrame()));
  EXPECT_TRUE(host.HasEvent(2, 5));
  EXPECT_FALSE(host.fs.FrameMissing());
}

TEST(FrameSyncForceClose, MergeKeepsOnePacketPerFrameInFrameOrderAcrossTheWrap) {
  const auto p = [](uint32_t f, const char* d) { return stFramePacket{f, {{1, d}}}; };
  const auto merged = CFrameSync::MergeNodeFrames(
      {{p(0xFFFFFFFE, "a"), p(0xFFFFFFFF, "a"), p(0, "a")}, {p(0xFFFFFFFF, "b"), p(1, "b")}});
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_EQ(merged[0].frame, 0xFFFFFFFEu);
  EXPECT_EQ(merged[1].frame, 0xFFFFFFFFu);
  EXPECT_EQ(merged[1].entries[0].data, "a");
  EXPECT_EQ(merged[2].frame, 0u);
  EXPECT_EQ(merged[3].frame, 1u);
}

TEST(FrameSyncForceClose, AFrameNotYetRunWaitsAgainAndCompletesWithTheAgreedPacket) {
  for (const bool withPacket : {false, true}) {
    Copy client(3);
    client.ReceiveList(0, 0, {{1, stSyncNode{}}, {2, stSyncNode{}}, {3, stSyncNode{}}});
    FrameResult out;
    client.Frame(&out);  // applies the list
    ASSERT_TRUE(client.Frame(&out, {1, 2}));
    ASSERT_TRUE(client.Frame(&out, {1, 2}));
    const uint32_t next = client.fs.CurrentFrame() + 1;
    client.Feed(1, next, 1, "h");
    client.Feed(2, next, 1, "lost");
    client.Feed(3, next, 0, "");
    ASSERT_EQ(client.fs.StoredFrameCount(), 2u);  // `next` is complete, not yet run
    // The query takes the lost node's data out: the frame before is reported (taken), `next` waits again.
    const auto used = client.fs.CollectNodeFrames(2);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].frame, next - 1);
    std::vector<stFramePacket> agreed = used;
    if (withPacket) agreed.push_back(stFramePacket{next, {{1, "lost"}}});
    client.fs.ApplyForceCloseResult(2, agreed, agreed.back().frame + 1);
    client.fs.Update();
    client.net.AgentList().StepFrame();
    ASSERT_TRUE(client.fs.GetFrameData(&out));
    EXPECT_EQ(out.count(2), withPacket ? 1u : 0u);
    EXPECT_EQ(out.at(1).entries[0].data, "h");
  }
}

// The result comes while this copy waits for the first frame the lost node leaves at, its step already past:
// the node still goes in that frame, as on a copy that stepped into it after the result.
TEST(FrameSyncForceClose, ALeaveAgreedWhileWaitingForItsFrameActsInThatFrame) {
  Copy client(3);
  client.ReceiveList(0, 0, {{1, stSyncNode{}}, {2, stSyncNode{}}, {3, stSyncNode{}}});
  FrameResult out;
  client.Frame(&out);
  ASSERT_TRUE(client.Frame(&out, {1, 2}));
  client.fs.Update();
  const uint32_t frame = client.fs.CurrentFrame();
  client.fs.AddFrameData(1, Input(3, frame), frame);
  client.Feed(1, frame, 1, "h");
  client.net.AgentList().StepFrame();
  // The lost node's packet of `frame` never came; the agreed list ends before it.
  const std::vector<stFramePacket> used = client.fs.CollectNodeFrames(2);
  ASSERT_FALSE(used.empty());
  client.fs.ApplyForceCloseResult(2, used, used.back().frame + 1);
  ASSERT_TRUE(client.fs.GetFrameData(&out));
  EXPECT_EQ(client.fs.NodeList().count(2), 0u);
  client.events = client.net.TakeEvents();
  EXPECT_TRUE(client.HasEvent(2, 5));
  EXPECT_EQ(out.count(2), 0u);
}

TEST(FrameSyncForceClose, AForceClosedReplierDoesNotHoldUpTheResult) {
  Copy host(1);
  FrameResult out;
  host.Frame(&out);
  host.fs.QueueJoin(2, 0);
  for (int i = 0; i < 14; ++i) host.Frame(&out, {2});
  host.entering.insert(2);
  for (int i = 0; i < 2; ++i) host.Frame(&out, {2});
  host.fs.QueueJoin(3, 0);
  for (int i = 0; i < 14; ++i) host.Frame(&out, {2, 3});
  ASSERT_FALSE(host.fs.NodeList().at(3).inputArmed);
  host.AddAgents({2, 3});
  ASSERT_TRUE(host.fs.ForceClose(2));
  host.fs.UpdateForceClose();
  EXPECT_EQ(host.fs.NodeList().count(2), 1u);  // node 3 was asked and has not answered
  ASSERT_TRUE(host.fs.ForceClose(3));
  host.fs.UpdateForceClose();
  for (int i = 0; i < 3; ++i) host.Frame(&out);
  EXPECT_EQ(host.fs.NodeList().size(), 1u);
  EXPECT_TRUE(host.HasEvent(2, 5));
  EXPECT_TRUE(host.HasEvent(3, 5));
  // Their agents are closed: the agent list removes them at its next pass.
  EXPECT_EQ(host.net.GetAgent(2)->State(), kAgentClosed);
  EXPECT_EQ(host.net.GetAgent(3)->State(), kAgentClosed);
}

// An answer about the lost node's frames is believed only where its copy can have run them: in order, no frame
// left out but those no copy runs, none before the lost node's input frame, none past what the host has sent,
// each packet one the lost node could have sent. Its packets at or after the node's leave frame are dropped: a
// copy that has not run the host's remove entry yet may hold them, and no copy needs them.
TEST(FrameSyncForceClose, AnAnswerNamesOnlyFramesItsCopyCanHaveRun) {
  const uint32_t hostFrame = 1000, delay = 4;
  const auto run = [](uint32_t from, uint32_t to) {
    std::vector<stFramePacket> frames;
    for (uint32_t f = from; f != to + 1; ++f) frames.push_back(stFramePacket{f, {{1, "in"}}});
    return frames;
  };
  const auto without = [](std::vector<stFramePacket> frames, uint32_t frame) {
    frames.erase(std::remove_if(frames.begin(), frames.end(), [&](const stFramePacket& p) { return p.frame == frame; }),
                 frames.end());
    return frames;
  };
  stSyncNode settled;
  settled.inputFrame = 500;  // reached long ago
  stSyncNode newcomer = Armed(990, 996);
  stSyncNode leaving = settled;
  leaving.leaveArmed = true;
  leaving.leaveFrame = 999;
  std::vector<stFramePacket> control = run(996, 998);
  control[1].entries.push_back({CFrameSync::kKindRemove, EncodePlain(stByteRecord{3})});
  std::vector<stFramePacket> badKind = run(996, 998);
  badKind[2].entries[0].kind = static_cast<int8_t>(200);
  struct stCase {
    const char* what;
    stSyncNode lost;
    std::vector<stFramePacket> frames;
    uint32_t skipFrom, skipTo;
    bool believed;
  };
  const stCase cases[] = {
      {"none", settled, {}, 0, 0, true},
      {"the frames the host ran", settled, run(995, 999), 0, 0, true},
      {"ahead of the host by 1", settled, run(997, 1001), 0, 0, true},
      {"ahead by the delay", settled, run(1000, 1004), 0, 0, true},
      {"ahead by the delay + 1", settled, run(1001, 1005), 0, 0, false},
      {"ahead by 100", settled, run(1096, 1100), 0, 0, false},
      {"beyond the frame window", settled, run(hostFrame + 5000, hostFrame + 5002), 0, 0, false},
      {"more frames than the delay keeps (a join raised it on that copy)", settled, run(990, 999), 0, 0, true},
      {"from the input frame on", newcomer, run(996, 999), 0, 0, true},
      {"behind the input frame", newcomer, run(995, 998), 0, 0, false},
      {"a frame left out", settled, without(run(995, 999), 997), 0, 0, false},
      {"only skipped frames left out", settled, without(run(995, 999), 997), 997, 998, true},
      {"a frame twice", settled, {run(997, 997)[0], run(997, 997)[0]}, 0, 0, false},
      {"frames out of order", settled, {run(998, 998)[0], run(997, 997)[0]}, 0, 0, false},
      {"up to the leave frame", leaving, run(996, 998), 0, 0, true},
      {"at and after the leave frame", leaving, run(997, 1001), 0, 0, true},
      {"after the leave frame, and ahead", leaving, run(1001, 1005), 0, 0, true},
      {"a control entry, which only the host sends", settled, control, 0, 0, false},
      {"an entry of no kind", settled, badKind, 0, 0, false},
  };
  for (const stCase& c : cases) {
    std::vector<stFramePacket> frames = c.frames;
    const std::string why =
        CFrameSync::CheckForceCloseAnswer(2, c.lost, &frames, hostFrame, delay, c.skipFrom, c.skipTo);
    EXPECT_EQ(why.empty(), c.believed) << c.what << ": " << why;
    for (const stFramePacket& p : frames) {
      EXPECT_FALSE(c.lost.leaveArmed && static_cast<int32_t>(p.frame - c.lost.leaveFrame) >= 0)
          << c.what << ": frame " << p.frame << " kept";
    }
  }
}

// Every answer the host believes holds the lost node's tags, so two that differ on a frame were both sent by it.
// The host keeps its own packet, else the first met in node order; a copy that ran another cannot stay in step.
// Only what the game runs is compared: entries it never reads into its state put nobody out of step.
TEST(FrameSyncForceClose, ACopyThatRanAnotherPacketThanTheOneKeptIsOutOfStep) {
  const auto p = [](uint32_t f, const char* d) { return stFramePacket{f, {{1, d}}, {}}; };
  const auto withNote = [](uint32_t f, const char* d, const char* note) {
    return stFramePacket{f, {{1, d}, {100, note}}, {}};
  };
  const auto runsInput = [](int8_t kind) { return kind == CFrameSync::kKindInput; };
  struct stCase {
    const char* what;
    std::map<uint8_t, std::vector<stFramePacket>> answers;
    std::set<uint8_t> outOfStep;
  };
  const stCase cases[] = {
      {"all alike where they meet",
       {{1, {p(10, "a"), p(11, "b")}}, {3, {p(11, "b"), p(12, "c")}}, {4, {p(12, "c")}}},
       {}},
      {"one against the host", {{1, {p(10, "a"), p(11, "b")}}, {3, {p(11, "x")}}, {4, {p(11, "b")}}}, {3}},
      {"two against each other past the host's: the first met is kept",
       {{1, {p(10, "a")}}, {3, {p(11, "x")}}, {4, {p(11, "b")}}},
       {4}},
      {"one packet with a run entry more",
       {{1, {p(10, "a")}}, {3, {stFramePacket{10, {{1, "a"}, {1, "a"}}, {}}}}},
       {3}},
      {"a heartbeat where the host ran input", {{1, {p(10, "a")}}, {3, {stFramePacket{10, {{0, ""}}, {}}}}}, {3}},
      {"only entries the game does not run differ",
       {{1, {withNote(10, "a", "1"), p(11, "b")}}, {3, {withNote(10, "a", "2"), withNote(11, "b", "3")}}},
       {}},
  };
  for (const stCase& c : cases) {
    EXPECT_EQ(CFrameSync::OutOfStepRepliers(c.answers, 1, runsInput), c.outOfStep) << c.what;
  }
  // A game that runs every kind compares every entry.
  EXPECT_EQ(CFrameSync::OutOfStepRepliers(cases[5].answers, 1), std::set<uint8_t>{3});
}

// A node's tag holds for the packet it made, whatever entries the game does not run it carries, and for nothing
// else: another frame, node, run entry or key, or a tag cut short or missing.
TEST(FrameSyncTags, ATagHoldsForWhatTheGameRunsOfItsPacketAlone) {
  ASSERT_TRUE(SodiumReady());
  stHashKey key, other;
  for (size_t i = 0; i < stHashKey::kSize; ++i) {
    key.bytes[i] = static_cast<uint8_t>(i);
    other.bytes[i] = static_cast<uint8_t>(i + 1);
  }
  const auto runsInput = [](int8_t kind) { return kind == CFrameSync::kKindInput; };
  stFramePacket sent{40, {{CFrameSync::kKindInput, "buttons"}, {3, "hash"}}, {}};
  sent.tag = CFrameSync::FrameTag(key, 2, sent, runsInput);
  ASSERT_EQ(sent.tag.size(), CFrameSync::kTagSize);
  struct stCase {
    const char* what;
    std::function<void(stFramePacket&, uint8_t&, stHashKey&)> change;
    bool holds;
  };
  const stCase cases[] = {
      {"as sent", [](stFramePacket&, uint8_t&, stHashKey&) {}, true},
      {"a diagnostic entry changed", [](stFramePacket& q, uint8_t&, stHashKey&) { q.entries[1].data = "other"; }, true},
      {"an entry of an unknown kind added",
       [](stFramePacket& q, uint8_t&, stHashKey&) {
         q.entries.push_back({100, "x"});
       },
       true},
      {"another frame", [](stFramePacket& q, uint8_t&, stHashKey&) { q.frame = 41; }, false},
      {"another node", [](stFramePacket&, uint8_t& n, stHashKey&) { n = 3; }, false},
      {"the input changed", [](stFramePacket& q, uint8_t&, stHashKey&) { q.entries[0].data = "buttonz"; }, false},
      {"an input added",
       [](stFramePacket& q, uint8_t&, stHashKey&) {
         q.entries.push_back({1, ""});
       },
       false},
      {"a control entry added",
       [](stFramePacket& q, uint8_t&, stHashKey&) {
         q.entries.push_back({CFrameSync::kKindEnter, ""});
       },
       false},
      {"under another key", [&](stFramePacket&, uint8_t&, stHashKey& k) { k = other; }, false},
      {"its tag cut short", [](stFramePacket& q, uint8_t&, stHashKey&) { q.tag.pop_back(); }, false},
      {"without a tag", [](stFramePacket& q, uint8_t&, stHashKey&) { q.tag.clear(); }, false},
  };
  for (const stCase& c : cases) {
    stFramePacket q = sent;
    uint8_t node = 2;
    stHashKey k = key;
    c.change(q, node, k);
    EXPECT_EQ(CFrameSync::TagHolds(k, node, q, runsInput), c.holds) << c.what;
  }
}

// The host checks a client's tags as its packets come: one whose tag does not hold is dropped, as if never sent,
// so the host runs only what the node itself sent.
TEST(FrameSyncTags, TheHostDropsAPacketWhoseTagDoesNotHold) {
  Copy host(1);
  host.net.runsKind = [](int8_t kind) { return kind == CFrameSync::kKindInput; };
  FrameResult out;
  host.Frame(&out);
  host.fs.QueueJoin(2, 0);
  host.Frame(&out);
  const stSyncNode entry = host.fs.NodeList().at(2);
  stHashKey key;
  key.bytes[0] = 7;
  const auto send = [&](uint32_t f, bool forged) {
    stFramePacket p{f, {{CFrameSync::kKindInput, Input(2, f)}}, {}};
    p.tag = CFrameSync::FrameTag(key, 2, p, host.net.runsKind);
    if (forged) p.entries[0].data = "forged";
    const std::string body = EncodePlain(p);
    host.fs.OnFrameDataMessage(2, reinterpret_cast<const uint8_t*>(body.data()), body.size(), &key);
  };
  const size_t before = host.fs.StoredFrameCount();  // the host's own frames
  send(entry.inputFrame, true);
  EXPECT_EQ(host.fs.StoredFrameCount(), before) << "the forged packet is not held";
  send(entry.inputFrame, false);
  EXPECT_EQ(host.fs.StoredFrameCount(), before + 1);
}

// The host and players 2 and 3, both in play; `extra` joins too, without entering. The host's last frame ran with
// both players' data.
void PlayWithTwo(Copy& host, std::vector<uint8_t> extra = {}) {
  FrameResult out;
  host.Frame(&out);
  host.fs.QueueJoin(2, 100);  // a round trip of 100 ms: the input delay becomes 4
  for (int i = 0; i < 22; ++i) host.Frame(&out, {2});
  host.entering.insert(2);
  for (int i = 0; i < 2; ++i) host.Frame(&out, {2});
  host.fs.QueueJoin(3, 0);
  for (int i = 0; i < 22; ++i) host.Frame(&out, {2, 3});
  host.entering.insert(3);
  for (int i = 0; i < 8; ++i) host.Frame(&out, {2, 3});
  ASSERT_EQ(host.Delay(), 4u);
  ASSERT_FALSE(host.fs.NodeList().at(3).inputArmed);
  ASSERT_EQ(out.count(2), 1u);
  ASSERT_EQ(out.count(3), 1u);
  std::vector<uint8_t> agents{2, 3};
  agents.insert(agents.end(), extra.begin(), extra.end());
  host.AddAgents(agents);
}

// The parts of an answer as a link of `room` bytes a message carries them, each with its code byte.
void Answer(Copy& host, uint8_t replier, uint8_t lost, const std::vector<stFramePacket>& frames,
            size_t room = CAgent::kLargePacket - CAgent::kMessageOverhead) {
  const std::vector<std::string> parts = CFrameSync::AnswerParts(lost, frames, room);
  ASSERT_FALSE(parts.empty());
  for (const std::string& part : parts) {
    ASSERT_EQ(static_cast<uint8_t>(part[0]), kSysForceCloseAnswer);
    host.fs.OnForceCloseReply(replier, reinterpret_cast<const uint8_t*>(part.data()) + 1, part.size() - 1);
  }
}

// Whether a node counts in a frame (the game registers who is present) is judged on what the game runs alone:
// a packet that carries nothing but a heartbeat and entries the game does not run counts as a heartbeat does, and
// what a copy says it ran of a node leaves those entries out.
TEST(FrameSyncHost, ANodeCountsInAFrameByWhatTheGameRunsOfItsPacket) {
  struct stCase {
    const char* what;
    std::vector<stFrameData> entries;
    bool counts;
  };
  const stCase cases[] = {
      {"input", {{1, "i"}}, true},
      {"a heartbeat", {{0, ""}}, false},
      {"a heartbeat and an entry of an unknown kind", {{0, ""}, {100, "x"}}, false},
      {"an entry of an unknown kind alone", {{100, "x"}}, false},
      {"input and an entry of an unknown kind", {{1, "i"}, {100, "x"}}, true},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.what);
    Copy host(1);
    host.net.runsKind = [](int8_t kind) { return kind == CFrameSync::kKindInput; };
    PlayWithTwo(host);
    FrameResult out;
    uint32_t at = 0;
    host.Frame(&out, {2}, [&](uint32_t f) {
      at = f + host.Delay();
      host.fs.StoreFrameData(3, stFramePacket{at, c.entries, {}});
    });
    while (host.fs.CurrentFrame() != at) ASSERT_TRUE(host.Frame(&out, {2, 3}));
    EXPECT_EQ(out.count(3), c.counts ? 1u : 0u);
    EXPECT_EQ(out.count(2), 1u);
    // Asked which of 3's frames it ran, the host names what the game ran of them: the rest crowds no answer.
    const std::vector<stFramePacket> ran = host.fs.CollectNodeFrames(3);
    const auto packet = std::find_if(ran.begin(), ran.end(), [at](const stFramePacket& p) { return p.frame == at; });
    ASSERT_NE(packet, ran.end());
    for (const stFrameData& e : packet->entries) EXPECT_NE(e.kind, 100);
  }
}

// Player 2 falls silent; player 3 answers the host's question about 2's frames. Whatever 3 says or leaves unsaid,
// the removal completes: an answer that names frames 3 cannot have run, or none within the bound, puts 3 at fault
// (reported once, for the agent list to close it) and the removal goes on without it. 2 leaves after the last
// frame that a believed answer names (the frames after the host's last that nobody holds run without 2's data),
// and the host runs every frame up to that one and on.
TEST(FrameSyncForceClose, ARemovalCompletesWhateverAnotherCopyAnswers) {
  enum class eAnswer { kNone, kFrames, kForged, kUndecodable };
  struct stCase {
    const char* what;
    eAnswer answer;
    // The frames named, from `first` to `last` past the host's frame, less `leftOut` (when not 0).
    int32_t first, last, leftOut;
    bool atFault;
  };
  // The host ran its frame H and sent its data up to H + 4, the input delay.
  const stCase cases[] = {
      {"the frames the host ran", eAnswer::kFrames, -4, 0, 0, false},
      {"ahead of the host by 1", eAnswer::kFrames, -3, 1, 0, false},
      {"ahead by the delay", eAnswer::kFrames, 0, 4, 0, false},
      {"from past the frame the host waits for", eAnswer::kFrames, 3, 4, 0, false},
      {"ahead by the delay + 1", eAnswer::kFrames, 1, 5, 0, true},
      {"ahead by 100", eAnswer::kFrames, 96, 100, 0, true},
      {"beyond the frame window", eAnswer::kFrames, 5000, 5002, 0, true},
      {"with a frame left out", eAnswer::kFrames, -2, 2, 1, true},
      {"packets other than those the host ran", eAnswer::kForged, -1, 1, 0, true},
      {"something that does not decode", eAnswer::kUndecodable, 0, 0, 0, true},
      {"nothing", eAnswer::kNone, 0, 0, 0, true},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::string("player 3 answers ") + c.what);
    Copy host(1);
    std::atomic<uint32_t> now{70000};
    host.net.msClock = [&now] { return now.load(); };
    PlayWithTwo(host);
    const uint32_t hostFrame = host.fs.CurrentFrame(), frame = hostFrame + 1;  // the host waits for `frame` next
    ASSERT_TRUE(host.fs.ForceClose(2));
    std::vector<stFramePacket> frames;
    std::set<uint32_t> named;
    const bool listed = c.answer == eAnswer::kFrames || c.answer == eAnswer::kForged;
    for (int32_t i = c.first; listed && i <= c.last; ++i) {
      const uint32_t f = hostFrame + static_cast<uint32_t>(i);
      if (c.leftOut != 0 && i == c.leftOut) continue;
      frames.push_back(stFramePacket{f, {{1, c.answer == eAnswer::kForged ? "forged" : Input(2, f)}}});
      if (!c.atFault) named.insert(f);
    }
    if (c.answer == eAnswer::kUndecodable) {
      const uint8_t junk[] = {0xFF, 0x00, 0x13};
      host.fs.OnForceCloseReply(3, junk, sizeof junk);
    } else if (listed) {
      Answer(host, 3, 2, frames);
    }
    std::vector<CFrameSync::stReplierFault> faults = host.fs.UpdateForceClose();
    if (c.answer == eAnswer::kNone) {
      EXPECT_TRUE(faults.empty());
      EXPECT_FALSE(host.fs.NodeList().at(2).leaveArmed) << "3 has time to answer yet";
      now += CFrameSync::kForceCloseAnswerMs - 1;
      EXPECT_TRUE(host.fs.UpdateForceClose().empty());
      EXPECT_FALSE(host.fs.NodeList().at(2).leaveArmed);
      now += 1;
      faults = host.fs.UpdateForceClose();
    }
    ASSERT_EQ(faults.size(), c.atFault ? 1u : 0u);
    if (c.atFault) {
      EXPECT_EQ(faults[0].replier, 3u);
      EXPECT_EQ(faults[0].lostNode, 2u);
      EXPECT_FALSE(faults[0].why.empty());
    }
    EXPECT_TRUE(host.fs.UpdateForceClose().empty()) << "reported once";
    const uint32_t last =
        named.empty() || static_cast<int32_t>(*named.rbegin() - frame) < 0 ? frame - 1 : *named.rbegin();
    const auto nodes = host.fs.NodeList();
    ASSERT_EQ(nodes.count(2), 1u);
    ASSERT_TRUE(nodes.at(2).leaveArmed);
    EXPECT_EQ(nodes.at(2).leaveFrame, last + 1);
    // The host runs on: every frame up to the leave frame with 2's agreed packet (nothing of 2's where nobody
    // held its packet), the leave frame and after without 2.
    FrameResult out;
    for (uint32_t f = frame; f != last + 4; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      ASSERT_TRUE(host.Frame(&out, {3}));
      ASSERT_EQ(host.fs.CurrentFrame(), f);
      EXPECT_EQ(out.count(2), named.count(f));
      EXPECT_EQ(host.fs.NodeList().count(2), static_cast<int32_t>(f - last) <= 0 ? 1u : 0u);
    }
    EXPECT_EQ(host.fs.NodeList().count(2), 0u);
    EXPECT_TRUE(host.HasEvent(2, 5));
    EXPECT_EQ(host.fs.NodeList().count(3), 1u) << "3 is closed by the agent list, not here";
  }
}

// The agent list closes a copy found at fault as one that stood the game still: its removal is begun (its agent
// drops), the host's log says why, and the first removal does not wait for it.
TEST(FrameSyncForceClose, ACopyThatNeverAnswersIsClosedAndTheRemovalGoesOn) {
  Copy host(1);
  std::atomic<uint32_t> now{90000};
  host.net.msClock = [&now] { return now.load(); };
  std::vector<std::string> log;
  host.net.logLine = [&log](const std::string& line) { log.push_back(line); };
  PlayWithTwo(host);
  ASSERT_TRUE(host.fs.ForceClose(2));
  const auto tick = [&host] { host.net.AgentList().TickAgents(); };
  tick();
  EXPECT_FALSE(host.fs.IsNodeForceClosed(3));
  now += CFrameSync::kForceCloseAnswerMs;
  tick();
  EXPECT_TRUE(host.fs.IsNodeForceClosed(3));
  EXPECT_EQ(host.net.GetAgent(3)->State(), kAgentDropping);
  EXPECT_TRUE(host.fs.NodeList().at(2).leaveArmed);
  const bool said = std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.find("node 3 did not answer in 4 s when asked which frames of node 2 it ran; closing it") !=
           std::string::npos;
  });
  EXPECT_TRUE(said);
  // 3's own removal asks nobody else and completes; the host plays on alone.
  tick();
  FrameResult out;
  for (int i = 0; i < 4; ++i) host.Frame(&out);
  EXPECT_EQ(host.fs.NodeList().size(), 1u);
  EXPECT_TRUE(host.HasEvent(2, 5));
  EXPECT_TRUE(host.HasEvent(3, 5));
}

// Each copy's answer is waited for from the host's question as long as its own link needs: the question and the
// answer each go out behind the messages queued on that link (the game sends alike both ways), a round trip for
// every packet of them, each counted at no more than the 2 s the game sizes its delay for. Not a millisecond
// less: an honest copy on a slow or busy link is never at fault; and no more than the ceiling.
TEST(FrameSyncForceClose, AnAnswerIsWaitedForAsLongAsItsLinkNeeds) {
  const struct {
    const char* what;
    uint32_t roundTripMs;
    int queued;  // messages of a packet each queued toward the replier
    uint32_t boundMs;
  } cases[] = {
      {"next door", 0, 0, 4000},
      {"on a 0.6 s link", 600, 0, 4000 + 2 * 600},
      {"on a 2 s link", 2000, 0, 4000 + 2 * 2000},
      {"on a link slower than the cap", 5000, 0, 4000 + 2 * 2000},
      {"on a 1.04 s link with three packets queued", 1040, 3, 4000 + 8 * 1040},
      {"on a 2 s link with ten packets queued", 2000, 10, 4000 + 8 * 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Copy host(1);
    std::atomic<uint32_t> now{70000};
    host.net.msClock = [&now] { return now.load(); };
    PlayWithTwo(host);
    const auto replier = host.net.GetAgent(3);
    ASSERT_TRUE(replier);
    replier->referenceRoundTrip = c.roundTripMs;
    const std::string big(static_cast<size_t>(CAgent::kSmallPacket) - 40, 'x');
    for (int i = 0; i < c.queued; ++i) ASSERT_TRUE(replier->SendSystem(big));
    ASSERT_TRUE(host.fs.ForceClose(2));
    now += c.boundMs - 1;
    EXPECT_TRUE(host.fs.UpdateForceClose().empty());
    EXPECT_FALSE(host.fs.NodeList().at(2).leaveArmed) << "3 has time to answer yet";
    now += 1;
    const std::vector<CFrameSync::stReplierFault> faults = host.fs.UpdateForceClose();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].replier, 3u);
    EXPECT_EQ(faults[0].why, "did not answer in " + std::to_string((c.boundMs + 999) / 1000) + " s");
  }
}

// A removal stands the game still on every copy: a frame that a copy could not send meanwhile is not owed. The
// host waits for a frame of player 3 while 3's answer about lost player 2 comes over a slow, busy link (longer than
// the game waits on a player); 3 is not closed for it, and owes the frame only once the removal's result can have
// reached every copy and their frames come back (a few round trips of the slowest link after its end). A client
// asked about a lost player waits on its host's frames through the longest removal, and from its result on as
// long as ever.
TEST(FrameSyncOwedFrame, TheFramesARemovalKeptFromACopyAreNotOwed) {
  const uint32_t limit = CFrameSync::kOwedFrameMs;
  {
    SCOPED_TRACE("the host, owed by a copy whose answer is on its way");
    Copy host(1);
    std::atomic<uint32_t> now{70000};
    host.net.msClock = [&now] { return now.load(); };
    PlayWithTwo(host);
    const auto replier = host.net.GetAgent(3);
    replier->referenceRoundTrip = 2000;
    const std::string big(static_cast<size_t>(CAgent::kSmallPacket) - 40, 'x');
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(replier->SendSystem(big));
    FrameResult out;
    for (uint32_t i = 0; i < host.Delay(); ++i) ASSERT_TRUE(host.Frame(&out));  // their data came before
    host.fs.abandonWait = [] { return false; };
    std::atomic<bool> done{false};
    std::thread game([&] {
      host.Frame(&out);  // 3's data of this frame never comes
      done.store(true);
    });
    while (!host.fs.Waiting()) std::this_thread::yield();
    const auto tick = [&host] { host.net.AgentList().TickAgents(); };
    ASSERT_TRUE(host.fs.ForceClose(2));
    now += limit + 2000;
    tick();
    EXPECT_FALSE(host.HasEvent(3, 8));
    EXPECT_FALSE(host.fs.IsNodeForceClosed(3)) << "closed for frames the removal kept from it";
    Answer(host, 3, 2, {});
    tick();  // the removal ends; its result reaches the copies, and their frames come back, over 3's slow link
    now += CFrameSync::kResumeTrips * 2000 + limit - 1;
    tick();
    EXPECT_FALSE(host.fs.IsNodeForceClosed(3));
    now += 1;
    tick();
    EXPECT_TRUE(host.fs.IsNodeForceClosed(3)) << "owed from the removal's end";
    host.net.stopFlag.store(true);
    host.fs.WakeWaiter();
    game.join();
    for (const stNetEvent& e : host.net.TakeEvents()) host.events.push_back(e);
    EXPECT_TRUE(host.HasEvent(3, 8));
  }
  {
    SCOPED_TRACE("a client, asked about a lost player, owed by the host");
    Copy copy(2);
    std::atomic<uint32_t> now{50000};
    copy.net.msClock = [&now] { return now.load(); };
    copy.ReceiveList(0, 0, {{1, stSyncNode{}}, {2, stSyncNode{}}, {3, stSyncNode{}}});
    FrameResult out;
    copy.Frame(&out);
    ASSERT_TRUE(copy.Frame(&out, {1, 3}));
    const auto hostLink = std::make_shared<CAgent>("", &copy.net, true, 1);
    copy.fs.abandonWait = [] { return false; };
    std::atomic<bool> done{false};
    std::thread game([&] {
      copy.Frame(&out, {});
      done.store(true);
    });
    while (!copy.fs.Waiting()) std::this_thread::yield();
    const auto tick = [&copy] { copy.net.AgentList().TickAgents(); };
    copy.fs.OnForceCloseQuery(*hostLink, 3);
    now += CFrameSync::kLongestRemovalMs + limit - 1;
    tick();
    EXPECT_FALSE(copy.net.stopFlag.load()) << "left while its host waited on the removal";
    copy.fs.ApplyForceCloseResult(3, {}, CFrameSync::kNoFrame);
    now += limit - 1;
    tick();
    EXPECT_FALSE(copy.net.stopFlag.load());
    now += 1;
    tick();
    EXPECT_TRUE(copy.net.stopFlag.load()) << "owed from the removal's result on";
    game.join();
    EXPECT_TRUE(done.load());
  }
}

// A frame owed far longer than any lateness on a link that lives ends the wait as silence would, on the
// transport's clock (a fake one here: no real time passes). The host force-closes the node that owes it and
// plays on; a client whose host owes it leaves at once, and one owed by another client leaves a grace later
// (the host, waiting on that node too, closes it first). Each gets event 8 for the node that owes the frame.
TEST(FrameSyncOwedFrame, AFrameOwedPastTheLimitEndsTheWaitAsSilenceWould) {
  struct stCase {
    const char* what;
    uint8_t own;
    uint8_t owing;
    uint32_t actsAfterMs;
    bool playsOn;  // the host goes on without the node; a client stops
  };
  const uint32_t limit = CFrameSync::kOwedFrameMs, grace = CFrameSync::kOwedGraceMs;
  for (const stCase& c : {stCase{"the host, owed by a client", 1, 2, limit, true},
                          stCase{"a client, owed by the host", 2, 1, limit, false},
                          stCase{"a client, owed by another client", 2, 3, limit + grace, false}}) {
    SCOPED_TRACE(c.what);
    Copy copy(c.own);
    std::atomic<uint32_t> now{50000};
    copy.net.msClock = [&now] { return now.load(); };
    FrameResult out;
    std::vector<uint8_t> peers;
    if (c.own == 1) {
      copy.AddAgents({2});
      copy.Frame(&out);
      copy.fs.QueueJoin(2, 0);
      for (int i = 0; i < 14; ++i) copy.Frame(&out, {2});
      ASSERT_FALSE(copy.fs.NodeList().at(2).inputArmed);
      ASSERT_TRUE(copy.Frame(&out));  // node 2's data of this frame came with the last one's
    } else {
      copy.ReceiveList(0, 0, {{1, stSyncNode{}}, {2, stSyncNode{}}, {3, stSyncNode{}}});
      copy.Frame(&out);
      ASSERT_TRUE(copy.Frame(&out, {1, 3}));
      for (uint8_t p : {1, 3}) {
        if (p != c.owing) peers.push_back(p);
      }
    }
    copy.fs.abandonWait = [] { return false; };
    std::atomic<bool> done{false};
    bool got = false;
    std::thread game([&] {
      got = copy.Frame(&out, peers);
      done.store(true);
    });
    while (!copy.fs.Waiting()) std::this_thread::yield();
    const auto tick = [&copy] { copy.net.AgentList().TickAgents(); };  // a pass of the tick thread
    now += c.actsAfterMs - 1;
    tick();
    EXPECT_FALSE(done.load()) << "still waiting a millisecond before its limit";
    now += 1;
    tick();
    if (c.playsOn) tick();  // the force close finishes on the next pass
    game.join();
    EXPECT_EQ(got, c.playsOn);
    EXPECT_TRUE(copy.HasEvent(c.owing, 8));
    EXPECT_EQ(copy.net.stopFlag.load(), !c.playsOn);
    if (c.playsOn) {
      EXPECT_TRUE(copy.HasEvent(c.owing, 5)) << "the others are told it left";
      EXPECT_EQ(copy.fs.NodeList().count(c.owing), 0u);
      EXPECT_FALSE(copy.fs.FrameMissing());
    }
  }
}

// ---- lists of frames at every input delay the game sets ----

// What one message of a 512- and of a 1024-byte link carries.
constexpr size_t kSmallRoom = CAgent::kSmallPacket - CAgent::kMessageOverhead;
constexpr size_t kLargeRoom = CAgent::kLargePacket - CAgent::kMessageOverhead;
// The largest input delay: a round trip of 2 s, half of it in frames, and one.
constexpr uint32_t kLargestDelay = CAgent::kMaxReportedRoundTrip * 30 / 1000 + 1;

// Frames of the game's size (its input and its state hash, about 20 bytes), or of 600 bytes that compress as the
// game's do, or of 600 bytes that do not compress at all.
enum class eFrameSize { kGame, kLarge, kNoise };
stFramePacket GameFrame(uint8_t node, uint32_t frame, eFrameSize size) {
  uint32_t x = frame * 2654435761u + node;
  const auto bytes = [&x](size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      out += static_cast<char>(x);
    }
    return out;
  };
  switch (size) {
    case eFrameSize::kGame:
      return stFramePacket{frame, {{1, Input(node, frame) + bytes(4)}, {2, bytes(8)}}};
    case eFrameSize::kLarge:
      return stFramePacket{frame, {{1, Input(node, frame) + std::string(600, static_cast<char>('a' + frame % 7))}}};
    default:
      return stFramePacket{frame, {{1, bytes(600)}}};
  }
}

const char* SizeName(eFrameSize size) {
  return size == eFrameSize::kGame ? "of the game's size" : size == eFrameSize::kLarge ? "of 600 bytes" : "of noise";
}

// The frames the parts of a list carry, in order, each part a message the link carries and every receiver
// decodes whole.
template <class Part>
::testing::AssertionResult Reassemble(const std::vector<std::string>& parts, uint8_t code, size_t room,
                                      std::vector<stFramePacket>* frames) {
  frames->clear();
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p.size() > room) return ::testing::AssertionFailure() << "part " << i << " has " << p.size() << " bytes";
    if (static_cast<uint8_t>(p[0]) != code) return ::testing::AssertionFailure() << "part " << i << ": code";
    Part part;
    try {
      part = DecodeCompressed<Part>(p.data() + 1, p.size() - 1);
    } catch (...) {
      return ::testing::AssertionFailure() << "part " << i << " does not decode";
    }
    if (part.index != i || part.count != parts.size() || part.lostNode != 2) {
      return ::testing::AssertionFailure() << "part " << i << " is numbered " << part.index << " of " << part.count;
    }
    frames->insert(frames->end(), part.frames.begin(), part.frames.end());
  }
  return ::testing::AssertionSuccess();
}

bool SameFrameList(const std::vector<stFramePacket>& a, const std::vector<stFramePacket>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return x.frame == y.frame && EncodePlain(x) == EncodePlain(y);
         });
}

// An answer names at most the frames its copy keeps (the delay and one), a result those and as many again: at
// every delay, on either link, every frame reaches the receiver in messages it decodes. Frames that no message of
// a link can carry (noise on a 512-byte link) cannot have come over it as frame data either.
TEST(FrameSyncForceClose, AnswersAndResultsGoWholeAtEveryInputDelay) {
  for (const eFrameSize size : {eFrameSize::kGame, eFrameSize::kLarge, eFrameSize::kNoise}) {
    for (const size_t room : {kSmallRoom, kLargeRoom}) {
      for (uint32_t delay = 1; delay <= kLargestDelay; ++delay) {
        SCOPED_TRACE(std::string("frames ") + SizeName(size) + ", a room of " + std::to_string(room) + ", delay " +
                     std::to_string(delay));
        std::vector<stFramePacket> frames;
        for (uint32_t f = 0; f != 2 * delay + 2; ++f) frames.push_back(GameFrame(2, 0xFFFFFFF0u + f, size));
        const std::vector<stFramePacket> kept(frames.begin(), frames.begin() + delay + 1);
        const std::vector<std::string> answer = CFrameSync::AnswerParts(2, kept, room);
        const std::vector<std::string> result = CFrameSync::ResultParts(2, frames, 0xFFFFFFF0u + 2 * delay + 2, room);
        if (size == eFrameSize::kNoise && room == kSmallRoom) {
          EXPECT_GT(MakePlainMessage(kSysFrameData, frames[0]).size(), room);
          EXPECT_TRUE(answer.empty());
          EXPECT_TRUE(result.empty());
          continue;
        }
        std::vector<stFramePacket> got;
        ASSERT_TRUE(Reassemble<stForceCloseAnswer>(answer, kSysForceCloseAnswer, room, &got));
        EXPECT_TRUE(SameFrameList(got, kept));
        ASSERT_TRUE(Reassemble<stForceCloseResult>(result, kSysForceCloseResult, room, &got));
        EXPECT_TRUE(SameFrameList(got, frames));
        if (size == eFrameSize::kGame && delay < 10) {
          EXPECT_EQ(answer.size(), 1u) << "a short list goes in one message";
        }
      }
    }
  }
  // Nothing to say is said too, in one message.
  std::vector<stFramePacket> got;
  EXPECT_TRUE(Reassemble<stForceCloseAnswer>(CFrameSync::AnswerParts(2, {}, kSmallRoom), kSysForceCloseAnswer,
                                             kSmallRoom, &got));
  EXPECT_EQ(CFrameSync::AnswerParts(2, {}, kSmallRoom).size(), 1u);
}

// The host believes an answer in parts once its last part is in, each in its turn; the time to answer runs from
// the last part, so an answer of many parts on a slow link is waited for while it comes. Frames past the host's
// own that the answer holds run with the lost node's packets on the host, never empty.
TEST(FrameSyncForceClose, AnAnswerInPartsIsBelievedOnceWholeAndInTurn) {
  enum class eOrder { kInTurn, kTwice, kLeftOut, kLate, kSlow, kTooMany };
  struct stCase {
    const char* what;
    eOrder order;
    bool atFault;
  };
  const stCase cases[] = {
      {"in turn", eOrder::kInTurn, false},
      {"with a part twice", eOrder::kTwice, true},
      {"with a part left out", eOrder::kLeftOut, true},
      {"with a part late", eOrder::kLate, true},
      // Each part in time, the whole past twice the bound: a copy cannot hold a removal up part by part.
      {"part by part, each just in time", eOrder::kSlow, true},
      {"claiming more parts than a list has", eOrder::kTooMany, true},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::string("player 3 answers ") + c.what);
    Copy host(1);
    std::atomic<uint32_t> now{70000};
    host.net.msClock = [&now] { return now.load(); };
    PlayWithTwo(host);
    const uint32_t hostFrame = host.fs.CurrentFrame();
    ASSERT_TRUE(host.fs.ForceClose(2));
    // 3 ran the frames the host ran and the four after them, which the host holds no packet of.
    std::vector<stFramePacket> frames;
    for (uint32_t f = hostFrame - 4; f != hostFrame + 1; ++f) frames.push_back(stFramePacket{f, {{1, Input(2, f)}}});
    for (uint32_t f = hostFrame + 1; f != hostFrame + 5; ++f) frames.push_back(GameFrame(2, f, eFrameSize::kLarge));
    std::vector<std::string> parts = CFrameSync::AnswerParts(2, frames, kSmallRoom);
    ASSERT_GE(parts.size(), 4u);
    if (c.order == eOrder::kTwice) parts.insert(parts.begin() + 2, parts[1]);
    if (c.order == eOrder::kLeftOut) parts.erase(parts.begin() + 1);
    if (c.order == eOrder::kTooMany) {
      const std::string bomb = MakeCompressedMessage(
          kSysForceCloseAnswer, stForceCloseAnswer{2, 0, CFrameSync::kMaxListParts + 1, {frames[0]}});
      parts.insert(parts.begin(), bomb);
    }
    std::vector<CFrameSync::stReplierFault> faults;
    for (size_t i = 0; i < parts.size(); ++i) {
      uint32_t step = 100;
      if (c.order == eOrder::kSlow) step = CFrameSync::kForceCloseAnswerMs - 1;
      if (c.order == eOrder::kLate && i == 1) step = CFrameSync::kForceCloseAnswerMs;
      now += step;
      for (const auto& f : host.fs.UpdateForceClose()) faults.push_back(f);
      if (!faults.empty()) break;
      EXPECT_FALSE(host.fs.NodeList().at(2).leaveArmed) << "before part " << i;
      const std::string& p = parts[i];
      host.fs.OnForceCloseReply(3, reinterpret_cast<const uint8_t*>(p.data()) + 1, p.size() - 1);
    }
    for (const auto& f : host.fs.UpdateForceClose()) faults.push_back(f);
    ASSERT_EQ(faults.size(), c.atFault ? 1u : 0u);
    ASSERT_TRUE(host.fs.NodeList().at(2).leaveArmed);
    if (c.atFault) {
      EXPECT_EQ(faults[0].replier, 3u);
      EXPECT_EQ(host.fs.NodeList().at(2).leaveFrame, hostFrame + 1);
      continue;
    }
    EXPECT_EQ(host.fs.NodeList().at(2).leaveFrame, hostFrame + 5);
    FrameResult out;
    for (uint32_t f = hostFrame + 1; f != hostFrame + 7; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      ASSERT_TRUE(host.Frame(&out, {3}));
      if (static_cast<int32_t>(f - (hostFrame + 5)) < 0) {
        ASSERT_EQ(out.count(2), 1u) << "a frame 3 ran with 2's packet was filled empty";
        EXPECT_EQ(EncodePlain(out.at(2)), EncodePlain(GameFrame(2, f, eFrameSize::kLarge)));
      } else {
        EXPECT_EQ(out.count(2), 0u);
      }
    }
  }
}

// A copy `behind` frames behind the host when the host asks: the query takes the lost node's packets of the
// frames it has not run yet, and the host's result, in as many parts as it takes on a 512-byte link, gives them
// all back. It runs every frame up to the leave frame with the same packets of the lost node as before, at every
// delay. A result whose parts do not follow each other is not applied.
TEST(FrameSyncForceClose, ACopyBehindTheHostGetsEveryFrameItNeedsAtEveryDelay) {
  for (const eFrameSize size : {eFrameSize::kGame, eFrameSize::kLarge}) {
    for (uint32_t delay = 1; delay <= kLargestDelay; ++delay) {
      for (const uint32_t behind : {1u, delay}) {
        SCOPED_TRACE(std::string("frames ") + SizeName(size) + ", delay " + std::to_string(delay) + ", " +
                     std::to_string(behind) + " behind");
        Copy client(3);
        client.ReceiveList(0, delay, {{1, stSyncNode{}}, {2, stSyncNode{}}, {3, stSyncNode{}}});
        FrameResult out;
        const auto feed = [&](uint32_t f) { client.fs.StoreFrameData(2, GameFrame(2, f + delay, size)); };
        for (uint32_t i = 0; i != delay + 3; ++i) client.Frame(&out, {1}, feed);
        ASSERT_TRUE(client.Frame(&out, {1}, feed));
        const uint32_t ran = client.fs.CurrentFrame(), hostRan = ran + behind;
        const std::vector<stFramePacket> answer = client.fs.CollectNodeFrames(2);
        ASSERT_FALSE(answer.empty());
        ASSERT_EQ(answer.back().frame, ran);
        // The host ran its frames up to hostRan with the lost node's packets, and merges.
        std::vector<stFramePacket> host;
        for (uint32_t f = hostRan - delay; f != hostRan + 1; ++f) host.push_back(GameFrame(2, f, size));
        const std::vector<stFramePacket> agreed = CFrameSync::MergeNodeFrames({host, answer});
        std::vector<std::string> parts = CFrameSync::ResultParts(2, agreed, hostRan + 1, kSmallRoom);
        ASSERT_FALSE(parts.empty());
        const auto apply = [&](const std::string& p) {
          client.fs.OnForceCloseResult(reinterpret_cast<const uint8_t*>(p.data()) + 1, p.size() - 1);
        };
        if (parts.size() > 1) {
          // Out of turn: nothing of it acts, and the whole list in turn still does afterwards.
          apply(parts[1]);
          apply(parts.back());
          EXPECT_FALSE(client.fs.NodeList().at(2).leaveArmed);
        }
        for (size_t i = 0; i < parts.size(); ++i) {
          EXPECT_FALSE(client.fs.NodeList().at(2).leaveArmed) << "before part " << i;
          apply(parts[i]);
        }
        ASSERT_TRUE(client.fs.NodeList().at(2).leaveArmed);
        EXPECT_EQ(client.fs.NodeList().at(2).leaveFrame, hostRan + 1);
        for (uint32_t f = ran + 1; f != hostRan + 3; ++f) {
          SCOPED_TRACE("frame " + std::to_string(f));
          ASSERT_TRUE(client.Frame(&out, {1}));
          ASSERT_EQ(client.fs.CurrentFrame(), f);
          if (static_cast<int32_t>(f - hostRan) <= 0) {
            ASSERT_EQ(out.count(2), 1u);
            EXPECT_EQ(EncodePlain(out.at(2)), EncodePlain(GameFrame(2, f, size)));
          } else {
            EXPECT_EQ(out.count(2), 0u);
            EXPECT_EQ(client.fs.NodeList().count(2), 0u);
          }
        }
      }
    }
  }
}

// A newcomer whose node list comes a whole delay or more past its input frame (a slow link: the list took half a
// round trip, and the delay covers that) takes every frame from its input frame on and hands them all to the game
// with its start, at every delay, whatever the size of the frames.
TEST(FrameSyncClient, ANewcomerCatchesUpOnEveryFrameAtEveryDelay) {
  for (const eFrameSize size : {eFrameSize::kGame, eFrameSize::kLarge}) {
    for (uint32_t delay = 1; delay <= kLargestDelay; ++delay) {
      SCOPED_TRACE(std::string("frames ") + SizeName(size) + ", delay " + std::to_string(delay));
      Copy client(2);
      std::vector<stFramePacket> handed;
      client.net.frameDataReceived = [&](const uint8_t*, uint32_t, std::vector<FrameResult>& held) {
        for (const FrameResult& r : held) handed.push_back(r.at(1));
      };
      client.net.AgentList().joined.store(true);
      for (int i = 0; i < 50; ++i) client.fs.Update();
      const uint32_t own = client.fs.CurrentFrame() + 1;
      const uint32_t start = own + delay + 10, input = start + delay, level = input + delay + 1;
      std::vector<stFramePacket> sent;
      for (uint32_t f = input; f != level + delay + 1; ++f) {
        stFramePacket p = GameFrame(1, f, size);
        if (f == input) p.entries.insert(p.entries.begin(), {CFrameSync::kKindStart, EncodePlain(stByteRecord{2})});
        client.fs.StoreFrameData(1, p);
        sent.push_back(p);
      }
      stSyncNode host;
      host.inGame = true;
      client.ReceiveList(start, delay, {{1, host}, {2, Armed(start, input)}});
      client.fs.NoteHostLead(-static_cast<double>(level - own));
      FrameResult out;
      ASSERT_TRUE(client.Frame(&out));
      ASSERT_EQ(client.fs.CurrentFrame(), level);
      ASSERT_EQ(handed.size(), level - input);
      for (size_t i = 0; i < handed.size(); ++i) {
        // The start entry acts in its frame and is not handed on.
        stFramePacket want = sent[i];
        if (i == 0) want.entries.erase(want.entries.begin());
        EXPECT_EQ(EncodePlain(handed[i]), EncodePlain(want)) << "frame " << input + i;
      }
      EXPECT_EQ(EncodePlain(out.at(1)), EncodePlain(sent[level - input]));
    }
  }
}

// The node list a joiner gets holds every node's entry at most: at any delay, with the widest frame numbers, it
// goes in one message of the smallest link.
TEST(FrameSyncJoinList, TheNodeListFitsOneMessageOfTheSmallestLink) {
  for (uint32_t delay = 1; delay <= kLargestDelay; ++delay) {
    stSyncNodeListMessage m{0xFFFFFFF0u, delay, {}};
    for (uint8_t id = 1; id <= 16; ++id) {
      m.nodes[id] = stSyncNode{0xFFFFFFF0u, true, 0xFFFFFFF1u + delay, true, 0xFFFFFFF2u + delay, true, true};
    }
    EXPECT_TRUE(FitsMessage(MakeCompressedMessage(kSysFrameSyncList, m).size(), EncodePlain(m).size(), kSmallRoom))
        << "delay " << delay;
  }
}

}  // namespace
}  // namespace Network
