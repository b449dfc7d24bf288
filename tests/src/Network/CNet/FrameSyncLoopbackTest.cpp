// The lock-step over real transports on loopback: three copies join, play, and one leaves at an agreed frame;
// packets of a client's whose layout is wrong leave it playing, and a client whose link closes is force-closed;
// a client's enter mark crosses the host's guard on control entries; a newcomer hears of every node still on
// its way in.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/src/Network/LockStepLoop.h"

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

// Three copies admitted in successive joins while the first two still catch up: their clocks run far ahead
// of the host's, so each sent its frames past the next joiner's start before it knew that joiner, and took
// the next joins' entries (a start, an enter mark, a delay that grows) only while catching up.
TEST(FrameSyncLoopback, CopiesJoiningTogetherWithTheirClocksAheadAllReachPlay) {
  struct stCase {
    const char* name;
    uint32_t lastRoundTripMs;  // the last joiner's: 200 ms raises the input delay with its join
  };
  for (const stCase& c : {stCase{"near", 0}, stCase{"far", 200}}) {
    SCOPED_TRACE(c.name);
    const uint64_t breaches = LockOrderViolations();
    Node host(true), a(false), b(false), last(false);
    ASSERT_TRUE(host.started && a.started && b.started && last.started);
    std::vector<Node*> all{&host, &a, &b, &last};
    for (Node* n : {&a, &b, &last}) ASSERT_TRUE(test::Join(host, *n, all));
    for (Node* n : {&a, &b}) {
      for (int i = 0; i < 300; ++i) n->net.FrameSync().Counter().Step();
    }
    if (c.lastRoundTripMs != 0) host.net.GetAgent(last.net.ownNodeId.load())->referenceRoundTrip = c.lastRoundTripMs;
    Player ph(host), pa(a), pb(b), pl(last);
    const std::vector<Player*> players{&ph, &pa, &pb, &pl};
    // The engine's clock, which does not run in a test, shows every copy level with the host: nothing puts the
    // first two back, and they stay as far ahead as they counted.
    for (Player* p : players) p->node.net.FrameSync().Counter().SetClock(MakeEngineNetFrameClock());
    for (Player* p : players) p->Start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    const auto allPlay = [&] {
      return std::all_of(players.begin(), players.end(), [](Player* p) { return p->taken.load() > 150; });
    };
    while (!allPlay() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (Player* p : players) p->Stop();
    for (Player* p : {&pa, &pb, &pl}) EXPECT_TRUE(test::SameFrames(ph, *p, 100));
    for (Node* n : {&a, &b, &last}) EXPECT_TRUE(n->net.FrameSync().InGame());
    // Every start comes before the same node's enter mark: the game counts no node as joining for ever.
    for (Player* p : players) EXPECT_TRUE(p->Joining().empty()) << int(p->node.net.ownNodeId.load());
    if (c.lastRoundTripMs != 0) {
      EXPECT_GT(host.net.FrameSync().InputDelay(), 1);
    }
    EXPECT_EQ(LockOrderViolations(), breaches);
  }
}

bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// Routes a datagram as if it came from where `d` came from, with other bytes.
void RouteAs(const stReceivedDatagram& d, const std::vector<uint8_t>& bytes, const Node::Route& route) {
  stReceivedDatagram copy = d;
  copy.data = bytes.data();
  copy.length = bytes.size();
  route(copy);
}

// A client's packets reach the host together with damaged copies from the client's own address: its header cut
// to 21 bytes with the kind byte changed (a message packet turned close notice, clock probe, size probe), the
// kind byte changed in place, a message length or count flipped. Every copy is counted and dropped whole; the
// client plays on.
TEST(FrameSyncLoopback, DamagedCopiesOfAClientsPacketsFromItsAddressAreDroppedAndItPlaysOn) {
  const uint64_t breaches = LockOrderViolations();
  Node host(true), a(false);
  ASSERT_TRUE(host.started && a.started);
  ASSERT_TRUE(test::Join(host, a, {&host, &a}));
  const uint8_t id = a.net.ownNodeId.load();
  const std::string from = host.net.GetAgent(id)->addressKey;
  Player ph(host), pa(a);
  for (Player* p : {&ph, &pa}) p->Start();
  ASSERT_TRUE(WaitFor([&] { return pa.taken.load() > 60; }));
  // By value: the tap may run until the transport stops, after this scope's locals are gone.
  host.SetTap([from](const stReceivedDatagram& d, const Node::Route& route) {
    route(d);
    if (*d.key != from || d.length < 22) return;
    const std::vector<uint8_t> real(d.data, d.data + d.length);
    for (const uint8_t flip : {0x04, 0x05, 0x02}) {
      std::vector<uint8_t> cut(real.begin(), real.begin() + 21);
      cut[0] ^= flip;
      RouteAs(d, cut, route);
    }
    std::vector<uint8_t> kind = real;
    kind[0] ^= 0x03;
    RouteAs(d, kind, route);
    std::vector<uint8_t> body = real;
    body[21] ^= 0x02;  // the message count
    RouteAs(d, body, route);
    if (real[0] == kPacketMessage && real.size() > 28) {
      body = real;
      body[26] ^= 0x10;  // the first message's length
      RouteAs(d, body, route);
    }
  });
  const int before = ph.taken.load();
  EXPECT_TRUE(WaitFor([&] { return ph.taken.load() > before + 200 && host.net.DamagedPackets() > 500; }))
      << "host frames " << ph.taken.load() - before << ", damaged " << host.net.DamagedPackets();
  host.SetTap(nullptr);
  for (Player* p : {&ph, &pa}) p->Stop();
  EXPECT_EQ(host.net.FrameSync().NodeList().count(id), 1u);
  EXPECT_EQ(host.StateOf(id), kAgentConnected);
  for (const auto& e : ph.Events()) EXPECT_FALSE(std::get<1>(e) == id && std::get<2>(e) == 5) << "the client left";
  EXPECT_TRUE(test::SameFrames(ph, pa, 200));
  EXPECT_EQ(LockOrderViolations(), breaches);
}

// A client in the lock-step whose link to the host closes (here a close notice from its address) is force-closed
// as a silent one is: it leaves at a frame every copy agrees on, and the others play on.
TEST(FrameSyncLoopback, AClientWhoseLinkClosesIsForceClosedAndTheOthersPlayOn) {
  const uint64_t breaches = LockOrderViolations();
  Node host(true), a(false), b(false);
  ASSERT_TRUE(host.started && a.started && b.started);
  std::vector<Node*> all{&host, &a, &b};
  ASSERT_TRUE(test::Join(host, a, all));
  ASSERT_TRUE(test::Join(host, b, all));
  const uint8_t lost = a.net.ownNodeId.load();
  Player ph(host), pa(a), pb(b);
  for (Player* p : {&ph, &pa, &pb}) p->Start();
  ASSERT_TRUE(WaitFor([&] { return pa.taken.load() > 80 && pb.taken.load() > 80; }));
  test::HearCloseNoticeOnce(host, lost, host.net.GetAgent(lost)->addressKey, true);
  ASSERT_TRUE(WaitFor([&] { return host.net.FrameSync().NodeList().count(lost) == 0; }));
  const int hostAt = ph.taken.load(), otherAt = pb.taken.load();
  ASSERT_TRUE(WaitFor([&] { return ph.taken.load() > hostAt + 60 && pb.taken.load() > otherAt + 60; }));
  host.SetTap(nullptr);
  for (Player* p : {&ph, &pa, &pb}) p->Stop();

  EXPECT_TRUE(test::SameFrames(ph, pb, 100));
  const auto eh = ph.Events(), eb = pb.Events();
  const auto removal =
      std::find_if(eh.begin(), eh.end(), [&](const auto& e) { return std::get<1>(e) == lost && std::get<2>(e) == 5; });
  ASSERT_NE(removal, eh.end());
  EXPECT_EQ(eb.count(*removal), 1u) << "left at the same frame on both";
  EXPECT_EQ(LockOrderViolations(), breaches);
}

TEST(FrameSyncLoopback, AJoinerGetsTheHostsStartDataWithTheFramesHeldMeanwhile) {
  Node host(true), a(false);
  std::vector<Node*> all{&host, &a};
  ASSERT_TRUE(test::Join(host, a, all));
  Player ph(host), pa(a);
  host.net.syncValue = [](CAgent* agent) {
    return agent->QueueStream(std::make_shared<const std::vector<uint8_t>>(CAgent::kStreamSize, 0x5A));
  };
  std::atomic<uint32_t> startSize{0};
  std::atomic<bool> startBytesRight{false};
  a.net.frameDataReceived = [&](const uint8_t* data, uint32_t size, std::vector<FrameResult>& held) {
    startBytesRight.store(size == CAgent::kStreamSize && data[0] == 0x5A && data[size - 1] == 0x5A);
    pa.RecordHeld(held);
    startSize.store(size);
  };
  ph.Start();
  pa.Start();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (pa.taken.load() < 60 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ph.Stop();
  pa.Stop();
  EXPECT_EQ(startSize.load(), CAgent::kStreamSize);
  EXPECT_TRUE(startBytesRight.load());
  EXPECT_TRUE(test::SameFrames(ph, pa, 50));
  // The joiner's start is complete (event 3) once its data is there.
  const auto events = pa.Events();
  const uint8_t id = a.net.ownNodeId.load();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                          [&](const auto& e) { return std::get<1>(e) == id && std::get<2>(e) == 3; }));
}

// A newcomer whose node list comes after its input frame catches up on the frames before the current one. Its
// start data came before the catch-up (it completes in the first frame taken), or comes after it: either way
// every frame from the input frame on reaches the game once, in order, those before the hand-over with the start
// data and the others returned.
TEST(FrameSyncLoopback, ACatchUpAcrossTheStartDatasCompletionHandsOnEveryFrame) {
  for (const bool dataFirst : {true, false}) {
    SCOPED_TRACE(dataFirst ? "start data before the catch-up" : "start data after it");
    Node host(true), a(false);
    const std::vector<Node*> all{&host, &a};
    ASSERT_TRUE(test::Join(host, a, all));
    const uint8_t id = a.net.ownNodeId.load();
    auto toA = host.net.GetAgent(id);
    ASSERT_TRUE(toA);
    const uint16_t stream = toA->QueueStream(std::make_shared<const std::vector<uint8_t>>(CAgent::kStreamSize, 0x5A));
    ASSERT_NE(stream, 0);
    // The host sends chunks only of a stream the newcomer took the start of, and keeps it until the newcomer
    // says it is complete.
    auto chunkCame = std::make_shared<std::atomic<bool>>(false);
    a.SetTap([chunkCame](const stReceivedDatagram& d, const Node::Route& route) {
      route(d);
      if (d.length > 0 && d.data[0] == kPacketStream) chunkCame->store(true);
    });
    const auto sendStartData = [&] {
      return toA->AnnounceStream(stream) &&
             test::WaitUntil(all, [&] { return chunkCame->load() && !toA->HasStreamWork(); });
    };
    if (dataFirst) {
      ASSERT_TRUE(sendStartData());
    }
    // From here this copy's frames are run by hand: the host's frames of them are stored as they would come.
    a.driveFrames = false;
    CFrameSync& fs = a.net.FrameSync();
    fs.abandonWait = [] { return true; };
    std::vector<uint32_t> handed;
    uint32_t startBytes = 0;
    a.net.frameDataReceived = [&](const uint8_t*, uint32_t size, std::vector<FrameResult>& held) {
      startBytes = size;
      for (const FrameResult& r : held) {
        if (!r.empty()) handed.push_back(r.begin()->second.frame);
      }
    };
    fs.Update();
    const uint32_t now = fs.CurrentFrame() + 1;  // the frame of the step that applies the list
    const uint32_t start = now - 30, input = start + 4;
    for (uint32_t f = input; f != now + 40; ++f) {
      std::vector<stFrameData> e{{1, std::to_string(f)}};
      if (f == input) e.insert(e.begin(), {CFrameSync::kKindStartData, EncodePlain(stStartData{id, stream})});
      fs.StoreFrameData(1, stFramePacket{f, e});
    }
    stSyncNode inPlay;
    inPlay.inGame = true;
    stSyncNodeListMessage list{start, 2, {{1, inPlay}, {id, stSyncNode{}}}};
    list.nodes[id].startFrame = start;
    list.nodes[id].startArmed = true;
    list.nodes[id].inputFrame = input;
    list.nodes[id].inputArmed = true;
    const std::string body = EncodeCompressed(list);
    fs.OnNodeListMessage(1, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    fs.SetListPending();
    const auto frame = [&] {
      fs.Update();
      a.net.AgentList().StepFrame();
      FrameResult out;
      const bool got = fs.GetFrameData(&out);
      EXPECT_FALSE(fs.FrameMissing()) << fs.CurrentFrame();
      if (got) handed.push_back(out.at(1).frame);
      return got;
    };
    if (dataFirst) {
      EXPECT_TRUE(frame());
    } else {
      EXPECT_FALSE(frame()) << "held while the start data is on its way";
      ASSERT_TRUE(sendStartData());
      EXPECT_FALSE(frame()) << "handed over with the start data";
    }
    const uint32_t last = fs.CurrentFrame();
    ASSERT_EQ(fs.CurrentFrame(), dataFirst ? now : now + 1) << "not put level: the lead on this clock is under 2";
    EXPECT_TRUE(frame());
    std::vector<uint32_t> every;
    for (uint32_t f = input; f != last + 2; ++f) every.push_back(f);
    EXPECT_EQ(handed, every);
    EXPECT_EQ(startBytes, CAgent::kStreamSize);
  }
}

TEST(FrameSyncLoopback, TheHostsLatenessReachesItsClientsAsLag) {
  struct LateClock : INetFrameClock {
    int64_t GetDelayFrameCount() override { return 6; }
    uint32_t GetFrameRate() override { return 60; }
    uint64_t GetBaseCounter() override { return 77; }
    uint64_t GetCounterFrequency() override { return 6000; }
    uint64_t GetFrameCount() override { return 0; }
    void GetFrameTime(uint64_t, uint64_t* frame, uint64_t* remainder, uint64_t* base) override {
      *frame = *remainder = *base = 0;
    }
    void AdjustTime(int64_t) override {}
    void AddFrameCount(int64_t) override {}
    uint32_t NowMs() override { return 0; }
  };
  Node host(true), a(false);
  ASSERT_TRUE(test::Join(host, a, {&host, &a}));
  const int64_t before = a.net.FrameSync().Counter().AccumulatedLag();
  host.driveFrames = false;
  host.net.FrameSync().Counter().SetClock(std::make_shared<LateClock>());
  const int64_t hostBefore = host.net.FrameSync().Counter().AccumulatedLag();
  host.net.FrameSync().Update();
  EXPECT_EQ(host.net.FrameSync().Counter().AccumulatedLag(), hostBefore + 6);
  EXPECT_TRUE(test::WaitUntil({&host, &a}, [&] { return a.net.FrameSync().Counter().AccumulatedLag() == before + 6; }));
}

// A client's enter mark reaches the host's store; any other control entry from a client is no entry a copy
// sends: the message that carries it is dropped alone, and what the client sends next is taken.
TEST(FrameSyncLoopback, AClientsEnterMarkReachesTheHostAndOtherControlEntriesDoNot) {
  Node host(true), client(false);
  ASSERT_TRUE(test::Join(host, client, {&host, &client}));
  auto toHost = client.net.GetAgent(1);
  ASSERT_TRUE(toHost);
  CFrameSync& fs = host.net.FrameSync();
  const size_t before = fs.StoredFrameCount();
  // Tagged as the client tags its packets: the host takes no other.
  stHashKey key;
  ASSERT_TRUE(toHost->FrameTagKey(true, &key));
  const uint8_t id = client.net.ownNodeId.load();
  const auto send = [&](stFramePacket p) {
    p.tag = CFrameSync::FrameTag(key, id, p, nullptr);
    toHost->SendSystem(MakePlainMessage(kSysFrameData, p));
  };
  send(stFramePacket{8, {{CFrameSync::kKindEnter, ""}}});
  send(stFramePacket{9, {{CFrameSync::kKindStart, "\x91\x02"}}});
  send(stFramePacket{10, {{1, "x"}}});
  ASSERT_TRUE(test::WaitUntil({&host, &client}, [&] { return host.Sync().size() == 3; }));
  EXPECT_EQ(fs.StoredFrameCount(), before + 2) << "frames 8 and 10, not 9";
  EXPECT_EQ(host.net.DamagedPackets(), 0u);
}

// Every copy applies what a node was announced with at that node's entry into play, so a newcomer linked
// after an announcement still gets it when the node is not in play yet; of a node in play it hears nothing.
TEST(FrameSyncLoopback, ANewcomerHearsOfTheNodesStillOnTheirWayInButNotOfThoseInPlay) {
  const uint64_t breaches = LockOrderViolations();
  // Declared before the transports: their threads call into these until they stop.
  std::mutex lock;
  std::map<Node*, std::vector<std::pair<uint8_t, std::string>>> heard;
  Node host(true), a(false), b(false), c(false);
  ASSERT_TRUE(host.started && a.started && b.started && c.started);
  host.net.nodeText = [](CAgent* agent) { return "text of " + std::to_string(agent->nodeId); };
  for (Node* n : {&b, &c}) {
    n->net.nodeAnnounced = [&lock, &heard, n](uint8_t id, const std::string& text) {
      std::lock_guard<std::mutex> l(lock);
      heard[n].emplace_back(id, text);
    };
  }
  const std::vector<Node*> all{&host, &a, &b, &c};
  ASSERT_TRUE(test::Join(host, a, all));
  const uint8_t idA = a.net.ownNodeId.load();
  Player ph(host), pa(a);
  for (Player* p : {&ph, &pa}) p->Start();
  const auto inPlay = [&] {
    const auto nodes = host.net.FrameSync().NodeList();
    const auto it = nodes.find(idA);
    return it != nodes.end() && it->second.inGame;
  };
  ASSERT_TRUE(test::WaitUntil(all, inPlay));
  ASSERT_TRUE(test::Join(host, b, all));  // b is ready, and never enters play here
  ASSERT_TRUE(test::Join(host, c, all));
  const auto heardOf = [&](Node* n) {
    std::lock_guard<std::mutex> l(lock);
    return heard[n];
  };
  ASSERT_TRUE(test::WaitUntil(all, [&] { return heardOf(&b).size() >= 2; }));
  for (Player* p : {&ph, &pa}) p->Stop();
  const uint8_t idB = b.net.ownNodeId.load(), idC = c.net.ownNodeId.load();
  const auto text = [](uint8_t id) { return "text of " + std::to_string(id); };
  const std::vector<std::pair<uint8_t, std::string>> both{{idB, text(idB)}, {idC, text(idC)}};
  EXPECT_EQ(heardOf(&b), both);
  // b's announcement went out before c was linked: c gets it before its own.
  EXPECT_EQ(heardOf(&c), both);
  EXPECT_EQ(LockOrderViolations(), breaches);
}

}  // namespace
}  // namespace Network
