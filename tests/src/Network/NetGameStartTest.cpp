// How a network game begins: the start data a joiner receives, the host's node table with its per-node random
// value, and the host's and joiners' transport callbacks over loopback.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/SecureRandom.h"
#include "src/Network/CNet/CNetCodec.h"
#include "src/Network/CNet/CNetGlue.h"
#include "src/Network/CNetGameStart.h"
#include "src/Network/CNetworkService.h"
#include "src/shell/CNamedScopedLock.h"
#include "src/shell/SaveData.h"
#include "tests/src/Network/NetLoopback.h"
#include "tests/src/Network/NetworkPlayTestSupport.h"

namespace {

using netplaytest::stRunState;

std::vector<uint8_t> SlotBytes(const stSlotSave& slot) {
  std::vector<uint8_t> out(kSlotSaveSize);
  EncodeSlotSave(slot, out.data());
  return out;
}

std::map<uint16_t, uint8_t> Slots(CIngameConstant& run) {
  NET_LOCK_AS(lock, run.networkInfoLock, "NetworkInfoCS");
  return run.nodeSlots;
}

std::map<uint16_t, uint32_t> Seeds(CIngameConstant& run) {
  NET_LOCK_AS(lock, run.networkInfoLock, "NetworkInfoCS");
  return run.nodeSeeds;
}

std::vector<uint8_t> Taken(CIngameConstant& run) {
  NET_LOCK_AS(lock, run.networkInfoLock, "NetworkInfoCS");
  return std::vector<uint8_t>(run.slotTaken, run.slotTaken + kRunPlayers);
}

// Runs the two transports' frame steps as a game loop would until the joiner is in the game (at most 10 s).
void WaitJoined(Network::CNet& host, Network::CNet& joiner) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!joiner.AgentList().joined.load() && std::chrono::steady_clock::now() < end) {
    for (Network::CNet* n : {&host, &joiner}) {
      n->FrameSync().Update();
      n->WakeTick();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class NetGameStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DestroySaveData();
    ResetSaveData(host);
    host.currentSlot = NetGameStart::kHostSaveSlot;
    stSlotSave& slot = host.slots[NetGameStart::kHostSaveSlot];
    slot.cleared[11] = 1;
    slot.clearedAltGoal[12] = 1;
    slot.mapWorld = 3;
    slot.mapColumn = 6;
    slot.mapRow = 2;
    for (int i = 0; i < kSavePlayerCount; ++i) {
      slot.lives[i] = 7 + i;
      slot.coins[i] = 40 + i;
      slot.continues[i] = i;
    }
    slot.playFrames = 123456;
    slot.bestTimeSolo[11] = 999;
    slot.noticeShown = 1;
    hostRun.playMode = 1;
    for (int i = 0; i < kRunPlayers; ++i) {
      hostRun.character[i] = 1 + i;
      hostRun.colour[i] = 3 - i;
    }
    guestRun.playerCount = kRunPlayers;
  }
  void TearDown() override { DestroySaveData(); }

  stSaveData host{};
  stRunState hostRun;
  stRunState guestRun;
};

// The joiner plays on its copy of the host's current slot (slot 3, from no play time) with the host's looks.
TEST_F(NetGameStartTest, StartDataCarriesTheHostsSlotAndLooks) {
  const std::vector<uint8_t> data = NetGameStart::BuildStartData(host, hostRun);
  ASSERT_EQ(data.size(), NetGameStart::kStartDataSize);

  stSaveData& guest = GetSaveData();
  ResetSaveData(guest);
  guest.currentSlot = 0;
  const std::vector<uint8_t> ownSlot = SlotBytes(guest.slots[0]);
  ASSERT_TRUE(NetGameStart::ApplyStartData(data.data(), data.size(), guest, guestRun));

  EXPECT_EQ(guest.currentSlot, NetGameStart::kGuestSaveSlot);
  stSlotSave expected = host.slots[NetGameStart::kHostSaveSlot];
  expected.playFrames = 0;
  EXPECT_EQ(SlotBytes(guest.slots[NetGameStart::kGuestSaveSlot]), SlotBytes(expected));
  EXPECT_EQ(SlotBytes(guest.slots[0]), ownSlot) << "the joiner's own slots stay";
  EXPECT_EQ(guestRun.playMode, 1);
  for (int i = 0; i < kRunPlayers; ++i) {
    EXPECT_EQ(guestRun.character[i], 1 + i) << i;
    EXPECT_EQ(guestRun.colour[i], 3 - i) << i;
    EXPECT_EQ(guestRun.lives[i], 7 + i) << "the run plays from the received slot";
    EXPECT_EQ(guestRun.coins[i], 40 + i);
  }

  // A host without a current slot still sends a whole block; any non-zero mode byte is battle play.
  host.currentSlot = -1;
  hostRun.playMode = 0;
  std::vector<uint8_t> empty = NetGameStart::BuildStartData(host, hostRun);
  ASSERT_EQ(empty.size(), NetGameStart::kStartDataSize);
  EXPECT_EQ(std::vector<uint8_t>(empty.begin(), empty.begin() + kSlotSaveSize), std::vector<uint8_t>(kSlotSaveSize, 0));
  empty[kSlotSaveSize] = 0x80;
  ASSERT_TRUE(NetGameStart::ApplyStartData(empty.data(), empty.size(), guest, guestRun));
  EXPECT_EQ(guestRun.playMode, 1);
}

TEST_F(NetGameStartTest, StartDataOfAnotherSizeChangesNothing) {
  std::vector<uint8_t> data = NetGameStart::BuildStartData(host, hostRun);
  data.push_back(0);
  stSaveData& guest = GetSaveData();
  ResetSaveData(guest);
  guest.currentSlot = 1;
  const std::vector<uint8_t> before = SlotBytes(guest.slots[NetGameStart::kGuestSaveSlot]);
  const std::string runBefore = guestRun.DumpState();
  for (size_t size : {size_t{0}, NetGameStart::kStartDataSize - 1, NetGameStart::kStartDataSize + 1}) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(NetGameStart::ApplyStartData(data.data(), size, guest, guestRun));
    EXPECT_EQ(guest.currentSlot, 1);
    EXPECT_EQ(SlotBytes(guest.slots[NetGameStart::kGuestSaveSlot]), before);
    EXPECT_EQ(guestRun.DumpState(), runBefore);
  }
  EXPECT_FALSE(NetGameStart::ApplyStartData(nullptr, NetGameStart::kStartDataSize, guest, guestRun));
  EXPECT_EQ(guest.currentSlot, 1);

  // The joiner's stream callback hands only a whole block on.
  Network::CNet net;
  NetGameStart::InstallJoinCallbacks(net, guestRun);
  std::vector<Network::FrameResult> held;
  net.frameDataReceived(data.data(), static_cast<uint32_t>(data.size()), held);
  net.frameDataReceived(data.data(), 100, held);
  net.frameDataReceived(nullptr, 0, held);
  EXPECT_EQ(guest.currentSlot, 1);
  net.frameDataReceived(data.data(), static_cast<uint32_t>(NetGameStart::kStartDataSize), held);
  EXPECT_EQ(guest.currentSlot, NetGameStart::kGuestSaveSlot);
}

// The host's table replaces the joiner's node map and slot flags, and the node's random value waits for its
// entry into play.
TEST_F(NetGameStartTest, NodeTextReplacesTheNodeMapAndKeepsTheNodesSeed) {
  Network::SetNodeSlot(hostRun, 1, 0);
  Network::SetNodeSlot(hostRun, 2, 1);
  Network::SetNodeSlot(hostRun, 7, 3);
  {
    NET_LOCK_AS(lock, hostRun.networkInfoLock, "NetworkInfoCS");
    hostRun.nodeSlots[9] = kRunPlayers;  // a node the host found no slot for
  }
  const std::string text = NetGameStart::EncodeNodeText(hostRun, 0xDEADBEEFu);

  Network::SetNodeSlot(guestRun, 5, 2);  // what the joiner believed before
  guestRun.nodeSeeds[2] = 77;
  ASSERT_TRUE(NetGameStart::ApplyNodeText(text, 7, guestRun));
  EXPECT_EQ(Slots(guestRun), (std::map<uint16_t, uint8_t>{{1, 0}, {2, 1}, {7, 3}, {9, kRunPlayers}}));
  EXPECT_EQ(Taken(guestRun), (std::vector<uint8_t>{1, 1, 0, 1}));
  EXPECT_EQ(guestRun.GetPlayerSlot(9), -1);
  EXPECT_EQ(Seeds(guestRun), (std::map<uint16_t, uint32_t>{{2, 77}, {7, 0xDEADBEEFu}}));
  uint32_t seed = 0;
  ASSERT_TRUE(guestRun.TakeNodeSeed(7, &seed));
  EXPECT_EQ(seed, 0xDEADBEEFu);
  EXPECT_FALSE(guestRun.TakeNodeSeed(7, &seed)) << "taken once";
}

TEST_F(NetGameStartTest, NodeTextThatIsNoTableChangesNothing) {
  Network::SetNodeSlot(guestRun, 1, 0);
  Network::SetNodeSlot(guestRun, 3, 2);
  guestRun.nodeSeeds[3] = 5;
  const std::string valid = NetGameStart::EncodeNodeText(guestRun, 1);
  const std::string cases[] = {
      "",
      std::string("\xC1", 1),
      std::string("\x92\x80", 2),                            // the random value missing
      std::string("\x92\x81\x01\xA1x\x00", 6),               // a slot that is text
      std::string("\x92\x90\x01", 3),                        // a list where the map belongs
      valid.substr(0, valid.size() - 1),                     // cut short
      Network::EncodePlain(Network::stLagReport{70000, 3}),  // another record
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_FALSE(NetGameStart::ApplyNodeText(text, 3, guestRun));
    EXPECT_EQ(Slots(guestRun), (std::map<uint16_t, uint8_t>{{1, 0}, {3, 2}}));
    EXPECT_EQ(Taken(guestRun), (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(Seeds(guestRun), (std::map<uint16_t, uint32_t>{{3, 5}}));
  }
}

// The host's callbacks one by one: a slot per node in order, none once all four are taken, and a node
// announced twice keeps its slot (announced with a fresh value, which every copy then applies).
TEST_F(NetGameStartTest, TheHostGivesEachNodeOneSlot) {
  Network::CNet net;
  Network::SetNodeSlot(hostRun, 1, 0);
  NetGameStart::InstallHostCallbacks(net, hostRun);
  uint32_t draws = 0;
  net.secureRandom = CSecureRandom([&draws](void* out, size_t size) {
    for (size_t i = 0; i < size; ++i) static_cast<uint8_t*>(out)[i] = static_cast<uint8_t>(++draws);
    return static_cast<long>(size);
  });
  std::map<uint8_t, uint32_t> announced;
  std::vector<std::unique_ptr<Network::CAgent>> agents;
  for (uint8_t id : {2, 3, 4, 5}) agents.push_back(std::make_unique<Network::CAgent>("", &net, false, id));
  struct stCase {
    size_t agent;
    int32_t slot;  // -1 none
    std::vector<uint8_t> taken;
  };
  const stCase cases[] = {
      {0, 1, {1, 1, 0, 0}}, {1, 2, {1, 1, 1, 0}}, {0, 1, {1, 1, 1, 0}}, {2, 3, {1, 1, 1, 1}}, {3, -1, {1, 1, 1, 1}},
  };
  for (const stCase& c : cases) {
    Network::CAgent& agent = *agents[c.agent];
    SCOPED_TRACE(static_cast<int>(agent.nodeId));
    const std::string text = net.nodeText(&agent);
    EXPECT_EQ(hostRun.GetPlayerSlot(agent.nodeId), c.slot);
    EXPECT_EQ(Taken(hostRun), c.taken);
    const auto table = Network::DecodePlain<Network::stNodeSlotTable>(text.data(), text.size());
    const std::map<uint16_t, uint8_t> slots = Slots(hostRun);
    EXPECT_EQ(table.slots, (std::map<uint8_t, uint8_t>(slots.begin(), slots.end())));
    EXPECT_EQ(table.random, Seeds(hostRun).at(agent.nodeId)) << "the host keeps the value it announced";
    EXPECT_NE(table.random, announced[agent.nodeId]);
    announced[agent.nodeId] = table.random;
  }
  EXPECT_EQ(net.syncValue(agents[0].get()), 0) << "no start data before the node is connected";
}

// The command line's start: the host plays slot 0 on save slot 2 (every player with player 1's lives and
// coins) and is in play at once; a joiner waits in the entry screens and gets its slot from the host.
TEST_F(NetGameStartTest, HostingAndJoiningStartTheTransports) {
  stRunState joinRun, otherRun;  // declared before the transports, whose threads use them
  Network::CNet hostNet, joinNet, other;
  stSaveData& save = GetSaveData();
  ResetSaveData(save);
  save.slots[NetGameStart::kHostSaveSlot] = host.slots[NetGameStart::kHostSaveSlot];
  save.currentSlot = 0;
  Network::SetNodeSlot(hostRun, 5, 3);  // left from an earlier game
  hostRun.ownSlot = 2;
  hostRun.playerCount = kRunPlayers;
  std::string error;
  ASSERT_TRUE(NetGameStart::StartHosting(hostNet, hostRun, 0, u"Hoster", &error)) << error;
  EXPECT_TRUE(hostNet.IsRunning());
  EXPECT_TRUE(hostNet.isHost);
  EXPECT_EQ(hostRun.network, 1);
  EXPECT_EQ(hostRun.networkPhase, CIngameConstant::kNetPlaying);
  EXPECT_EQ(Slots(hostRun), (std::map<uint16_t, uint8_t>{{1, 0}}));
  EXPECT_EQ(Taken(hostRun), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(hostRun.present, hostRun.present + kRunPlayers), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(hostRun.ownSlot, 0);
  EXPECT_EQ(hostRun.playerName[0], "Hoster");
  EXPECT_EQ(save.currentSlot, NetGameStart::kHostSaveSlot);
  const stSlotSave& slot = save.slots[NetGameStart::kHostSaveSlot];
  EXPECT_EQ(slot.playFrames, 0);
  for (int i = 0; i < kRunPlayers; ++i) {
    EXPECT_EQ(slot.lives[i], 7) << i;
    EXPECT_EQ(slot.coins[i], 40) << i;
    EXPECT_EQ(hostRun.lives[i], 7) << i;
  }

  ASSERT_TRUE(NetGameStart::StartJoining(joinNet, joinRun, "127.0.0.1", hostNet.LocalPort(), 0, u"Guest", &error))
      << error;
  EXPECT_EQ(joinRun.network, 1);
  EXPECT_EQ(joinRun.networkPhase, CIngameConstant::kNetScreens);
  EXPECT_EQ(joinNet.ownNodeInfo.localIpv4, "127.0.0.1") << "the address it reaches the host from";
  EXPECT_EQ(joinNet.ownNodeInfo.globalIpv4Port, joinNet.LocalPort());
  WaitJoined(hostNet, joinNet);
  ASSERT_TRUE(joinNet.AgentList().joined.load());
  const uint8_t id = joinNet.ownNodeId.load();
  EXPECT_EQ(Slots(joinRun), (std::map<uint16_t, uint8_t>{{1, 0}, {id, 1}}));
  EXPECT_EQ(Seeds(joinRun), Seeds(hostRun));
  EXPECT_EQ(Seeds(joinRun).size(), 1u);

  EXPECT_FALSE(NetGameStart::StartHosting(other, otherRun, hostNet.LocalPort(), u"x", &error));
  EXPECT_EQ(error, "the network could not start (no UDP socket on port " + std::to_string(hostNet.LocalPort()) + ": " +
                       std::strerror(EADDRINUSE) + ")")
      << "with the system's reason";
  EXPECT_FALSE(NetGameStart::StartJoining(other, otherRun, "localhost", 5000, 0, u"x", &error));
  EXPECT_EQ(error, "'localhost' is no numeric address");
  // After a NAT check began, another port is refused with a message (the service keeps its port).
  Network::CNetworkService::GetInstance().Setting().natCheckState = 5;
  EXPECT_FALSE(NetGameStart::StartHosting(other, otherRun, 10999, u"x", &error));
  EXPECT_EQ(error, "the port cannot change after the NAT check (port 10999)");
  Network::CNetworkService::GetInstance().Setting().natCheckState = 0;
  EXPECT_FALSE(other.IsRunning());
  EXPECT_EQ(otherRun.network, 0);
  joinNet.Close();
  hostNet.Close();
}

// `--join [::1]:PORT`: a joiner reaches the host over IPv6 as over IPv4 (where the machine has IPv6 loopback).
TEST_F(NetGameStartTest, AJoinerReachesTheHostOverIpv6) {
  {
    NetSocket::CUdpSocket probe;
    NetSocket::stUdpAddress self;
    if (!probe.Open(0, true) || !NetSocket::ParseNumericAddress("::1", probe.LocalPort(), true, &self) ||
        !probe.SendTo("x", 1, self) || probe.Wait(2000) != NetSocket::CUdpSocket::eWait::Readable) {
      GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
  }
  stRunState joinRun;  // declared before the transports, whose threads use it
  Network::CNet hostNet, joinNet;
  std::string error;
  ASSERT_TRUE(NetGameStart::StartHosting(hostNet, hostRun, 0, u"Hoster", &error)) << error;
  ASSERT_TRUE(NetGameStart::StartJoining(joinNet, joinRun, "::1", hostNet.LocalPort(), 0, u"Guest", &error)) << error;
  WaitJoined(hostNet, joinNet);
  EXPECT_TRUE(joinNet.AgentList().joined.load());
  joinNet.Close();
  hostNet.Close();
}

// A host and three joiners on loopback with the game's callbacks: each joiner gets its own slot, every copy
// ends with the host's node map and the same random value per node, and a fourth joiner is refused.
TEST(NetGameStartLoopback, TheHostHandsOutSlotsAndSeedsAndRefusesAFifthPlayer) {
  using Network::test::Node;
  const uint64_t breaches = Network::LockOrderViolations();
  // Declared before the transports: their threads call into these until they stop.
  stRunState hostRun, extraRun;
  stRunState runs[3];
  Node host(true);
  NetGameStart::ResetForNetworkGame(hostRun);
  Network::SetNodeSlot(hostRun, 1, 0);
  NetGameStart::InstallHostCallbacks(host.net, hostRun);

  Node a(false), b(false), c(false), extra(false);
  Node* joiners[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    NetGameStart::ResetForNetworkGame(runs[i]);
    NetGameStart::InstallJoinCallbacks(joiners[i]->net, runs[i]);
  }
  NetGameStart::InstallJoinCallbacks(extra.net, extraRun);
  ASSERT_TRUE(host.started && a.started && b.started && c.started && extra.started);
  const std::vector<Node*> all{&host, &a, &b, &c, &extra};
  for (Node* j : joiners) ASSERT_TRUE(Network::test::Join(host, *j, all));

  std::map<uint16_t, uint8_t> expected{{1, 0}};
  std::set<uint16_t> ids;
  for (int i = 0; i < 3; ++i) {
    const uint8_t id = joiners[i]->net.ownNodeId.load();
    ids.insert(id);
    expected[id] = static_cast<uint8_t>(i + 1);
  }
  EXPECT_EQ(Slots(hostRun), expected);
  EXPECT_EQ(Taken(hostRun), (std::vector<uint8_t>(kRunPlayers, 1)));
  {
    NET_LOCK_AS(lock, hostRun.addingNodesLock, "AddingNodeListCS");
    EXPECT_EQ(std::set<uint16_t>(hostRun.addingNodes.begin(), hostRun.addingNodes.end()), ids);
  }
  // The later announcements reach the earlier joiners too, and the earlier ones the later joiners.
  EXPECT_TRUE(Network::test::WaitUntil(all, [&] {
    for (stRunState& run : runs) {
      if (Slots(run) != expected || Seeds(run).size() != 3) return false;
    }
    return true;
  }));
  const std::map<uint16_t, uint32_t> hostSeeds = Seeds(hostRun);
  ASSERT_EQ(hostSeeds.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Slots(runs[i]), expected);
    EXPECT_EQ(Taken(runs[i]), (std::vector<uint8_t>(kRunPlayers, 1)));
    EXPECT_EQ(runs[i].GetPlayerSlot(joiners[i]->net.ownNodeId.load()), i + 1);
    // A joiner knows the value of every node not yet in play, each the host's: every copy sets it at that
    // node's entry, a joiner linked after the node was announced too.
    EXPECT_EQ(Seeds(runs[i]), hostSeeds);
  }

  ASSERT_TRUE(extra.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  EXPECT_TRUE(Network::test::WaitUntil(all, [&] { return extra.net.stopFlag.load(); })) << "refused";
  EXPECT_FALSE(extra.net.AgentList().joined.load());
  EXPECT_EQ(host.net.AgentList().CountNodes(), 3u);
  EXPECT_EQ(Slots(hostRun), expected);
  EXPECT_EQ(Seeds(hostRun), hostSeeds);
  EXPECT_TRUE(Slots(extraRun).empty());
  EXPECT_EQ(Network::LockOrderViolations(), breaches);
}

}  // namespace
