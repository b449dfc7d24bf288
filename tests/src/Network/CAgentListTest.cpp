// Copies of the game on loopback: the handshake from join to ready, reliable order between every pair, the
// host's relay, the goodbye, and hostile datagrams that must not change who is in the game.
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "src/Network/CNet/CNetText.h"
#include "tests/src/Network/NetLoopback.h"
#include "tests/src/Network/NetSealed.h"

namespace Network {
namespace {

using test::Join;
using test::Node;
using test::WaitUntil;

std::vector<stNetEvent> Drain(Node& n) { return n.net.TakeEvents(); }

bool HasEvent(const std::vector<stNetEvent>& events, uint8_t node, int32_t kind) {
  return std::any_of(events.begin(), events.end(),
                     [&](const stNetEvent& e) { return e.nodeId == node && e.kind == kind; });
}

TEST(NetHandshake, TwoCopiesReachReadyAndAgreeOnIdsAndToken) {
  const uint64_t breaches = LockOrderViolations();
  Node host(true), client(false);
  ASSERT_TRUE(host.started && client.started);
  ASSERT_TRUE(Join(host, client, {&host, &client}));
  EXPECT_EQ(client.net.ownNodeId.load(), 2);
  EXPECT_EQ(host.StateOf(2), kAgentConnected);
  EXPECT_EQ(client.StateOf(1), kAgentConnected);
  EXPECT_EQ(client.net.connectionToken, host.net.connectionToken);
  // A loopback path carries the large packets: the probe settles 1024 bytes on both ends.
  EXPECT_EQ(client.net.GetAgent(1)->packetSizeLimit.load(), 1024);
  EXPECT_EQ(host.net.GetAgent(2)->packetSizeLimit.load(), 1024);
  EXPECT_EQ(host.net.GetAgent(2)->peerUserName, u"guest");
  EXPECT_EQ(client.net.GetAgent(1)->peerUserName, u"host");
  const auto hostEvents = Drain(host);
  EXPECT_TRUE(HasEvent(hostEvents, 2, 0));
  EXPECT_TRUE(HasEvent(hostEvents, 2, 1));
  EXPECT_TRUE(HasEvent(Drain(client), 2, 1));
  EXPECT_EQ(LockOrderViolations(), breaches);
}

TEST(NetHandshake, WrongProductIsRefusedAndTheJoinerStops) {
  Node host(true), client(false);
  client.net.productCode = test::kProduct + 1;
  ASSERT_TRUE(client.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitUntil({&host, &client}, [&] { return client.net.stopFlag.load(); }));
  EXPECT_EQ(host.net.AgentList().Agents().size(), 0u);
  EXPECT_FALSE(HasEvent(Drain(host), 2, 0));
}

TEST(NetHandshake, AdmitCallbackRefusesAndTheIdReturnsToThePool) {
  Node host(true), client(false);
  host.net.admitNode = [](uint8_t, const CAgent*) { return false; };
  ASSERT_TRUE(client.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitUntil({&host, &client}, [&] { return client.net.stopFlag.load(); }));
  EXPECT_TRUE(host.net.AgentList().Agents().empty());
  // Every refused attempt gave its id back: all 254 are free.
  for (int i = 0; i < 254; ++i) ASSERT_NE(host.net.AllocateNodeId(), 0);
}

// Sends `count` numbered frame-data messages from one copy to another.
// Frames first .. first + count - 1: a node's frames go on in order over a link.
void SendNumbered(Node& from, uint8_t to, int count, uint32_t first = 0) {
  auto agent = from.net.GetAgent(to);
  ASSERT_TRUE(agent);
  for (int i = 0; i < count; ++i) {
    const std::string payload = MakePlainMessage(kSysFrameData, stFramePacket{first + static_cast<uint32_t>(i), {}});
    ASSERT_TRUE(agent->SendSystem(payload));
  }
}

std::vector<uint32_t> FramesFrom(Node& n, uint8_t sender) {
  std::vector<uint32_t> frames;
  for (const auto& m : n.Sync()) {
    if (m.first != sender) continue;
    frames.push_back(DecodePlain<stFramePacket>(m.second.data(), m.second.size()).frame);
  }
  return frames;
}

std::vector<uint32_t> Iota(int n) {
  std::vector<uint32_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
  return v;
}

class NetFourCopies : public ::testing::TestWithParam<bool> {};

TEST_P(NetFourCopies, EveryPairDeliversInOrderExactlyOnce) {
  const bool direct = GetParam();
  const uint64_t breaches = LockOrderViolations();
  Node host(true), a(false, direct), b(false, direct), c(false, direct);
  std::vector<Node*> all{&host, &a, &b, &c};
  ASSERT_TRUE(Join(host, a, all));
  ASSERT_TRUE(Join(host, b, all));
  ASSERT_TRUE(Join(host, c, all));
  Node* clients[] = {&a, &b, &c};
  ASSERT_TRUE(WaitUntil(all, [&] {
    for (Node* n : all) {
      for (uint8_t id = 1; id <= 4; ++id) {
        if (id != n->net.ownNodeId.load() && n->StateOf(id) != kAgentConnected) return false;
      }
    }
    return true;
  }));
  for (Node* n : clients) {
    for (uint8_t id = 2; id <= 4; ++id) {
      if (id == n->net.ownNodeId.load()) continue;
      EXPECT_EQ(n->net.GetAgent(id)->relayed.load() != 0, !direct) << int(id);
    }
  }
  constexpr int kCount = 300;  // several packets' worth, so ordering spans packets
  for (Node* n : all) {
    for (uint8_t id = 1; id <= 4; ++id) {
      if (id != n->net.ownNodeId.load()) SendNumbered(*n, id, kCount);
    }
  }
  const bool arrived = WaitUntil(all, [&] {
    for (Node* n : all) {
      for (uint8_t id = 1; id <= 4; ++id) {
        if (id != n->net.ownNodeId.load() && n->Sync().size() < 3u * kCount) return false;
      }
    }
    return true;
  });
  if (!arrived) {
    for (Node* n : all) {
      for (uint8_t id = 1; id <= 4; ++id) {
        if (id == n->net.ownNodeId.load()) continue;
        ADD_FAILURE() << "node " << int(n->net.ownNodeId.load()) << " has " << FramesFrom(*n, id).size() << " from "
                      << int(id) << ", link state " << n->StateOf(id);
      }
    }
    return;
  }
  for (Node* n : all) {
    for (uint8_t id = 1; id <= 4; ++id) {
      if (id == n->net.ownNodeId.load()) continue;
      EXPECT_EQ(FramesFrom(*n, id), Iota(kCount)) << int(id);
    }
  }
  EXPECT_EQ(LockOrderViolations(), breaches);
}

INSTANTIATE_TEST_SUITE_P(DirectAndRelayed, NetFourCopies, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Direct" : "RelayedThroughHost"; });

TEST(NetGoodbye, ALeavingClientIsRemovedByTheHostAndStops) {
  Node host(true), client(false);
  ASSERT_TRUE(Join(host, client, {&host, &client}));
  Drain(host);
  client.net.Disconnect();
  ASSERT_TRUE(WaitUntil({&host, &client}, [&] { return client.net.stopFlag.load() && host.StateOf(2) == -1; }));
  EXPECT_TRUE(HasEvent(Drain(host), 2, 6));
  EXPECT_FALSE(host.net.stopFlag.load());
}

TEST(NetGoodbye, ASilentClientIsDroppedAfterFourSeconds) {
  Node host(true);
  auto client = std::make_unique<Node>(false);
  ASSERT_TRUE(Join(host, *client, {&host, client.get()}));
  Drain(host);
  client.reset();  // gone without a word
  ASSERT_TRUE(WaitUntil({&host}, [&] { return host.StateOf(2) == -1; }));
  EXPECT_TRUE(HasEvent(Drain(host), 2, 6));
}

TEST(NetGoodbye, AClientWhoseHostFallsSilentStopsAndSaysWhy) {
  std::mutex lock;  // before the copies: their threads call into the log until they stop
  std::vector<std::string> lines;
  auto host = std::make_unique<Node>(true);
  Node client(false);
  client.net.logLine = [&](const std::string& line) {
    std::lock_guard<std::mutex> l(lock);
    lines.push_back(line);
  };
  ASSERT_TRUE(Join(*host, client, {host.get(), &client}));
  host.reset();  // gone without a word
  ASSERT_TRUE(WaitUntil({&client}, [&] { return client.net.stopFlag.load(); }));
  std::lock_guard<std::mutex> l(lock);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "network: nothing usable came from the host for 4 s; leaving the game");
}

// A raw sender on loopback that writes whatever a test asks, hashed under `key` as a copy of the game would.
struct Intruder {
  NetSocket::CUdpSocket socket;
  stHashKey key = CNet::PublicKey();
  Intruder() { socket.Open(0, false); }
  void SendTo(Node& n, const std::vector<uint8_t>& bytes) { SendRaw(n, test::Sealed(bytes, key)); }
  void SendRaw(Node& n, const std::vector<uint8_t>& bytes) {
    NetSocket::stUdpAddress to;
    NetSocket::ParseNumericAddress("127.0.0.1", n.net.LocalPort(), false, &to);
    socket.SendTo(bytes.data(), bytes.size(), to);
  }
};

std::vector<uint8_t> MessagePacket(uint16_t seq, uint8_t dest, uint8_t src, const std::string& payload, uint16_t id = 1,
                                   uint16_t replyTo = 0) {
  std::vector<uint8_t> p(28 + payload.size(), 0);
  const uint16_t lf = static_cast<uint16_t>(payload.size() | 0x8000);
  p[0] = kPacketMessage;
  p[1] = static_cast<uint8_t>(seq);
  p[2] = static_cast<uint8_t>(seq >> 8);
  p[5] = dest;
  p[6] = src;
  p[21] = 1;
  p[22] = static_cast<uint8_t>(id);
  p[23] = static_cast<uint8_t>(id >> 8);
  p[24] = static_cast<uint8_t>(replyTo);
  p[25] = static_cast<uint8_t>(replyTo >> 8);
  p[26] = static_cast<uint8_t>(lf);
  p[27] = static_cast<uint8_t>(lf >> 8);
  for (size_t i = 0; i < payload.size(); ++i) p[28 + i] = static_cast<uint8_t>(payload[i]);
  return p;
}

TEST(NetHostile, ForeignDatagramsNeverChangeWhoIsInTheGame) {
  Node host(true), a(false), b(false);
  std::vector<Node*> all{&host, &a, &b};
  ASSERT_TRUE(Join(host, a, all));
  ASSERT_TRUE(Join(host, b, all));
  ASSERT_TRUE(WaitUntil(all, [&] { return a.StateOf(3) == kAgentConnected && b.StateOf(2) == kAgentConnected; }));
  Drain(host);
  Drain(a);
  Drain(b);

  // One that even holds the game's key: only the addresses tell it from the nodes.
  Intruder x;
  x.key = host.net.GameKey();
  const std::string removeNode3 = MakeCompressedMessage(kSysNodeRemoved, stByteRecord{3});
  const std::string removeNode2 = MakeCompressedMessage(kSysNodeRemoved, stByteRecord{2});
  for (uint16_t seq = 60000; seq < 60050; ++seq) {
    // Spoofed: claims to be the host (node 1) or node 3, from an address that is neither.
    x.SendTo(a, MessagePacket(seq, 2, 1, removeNode3, static_cast<uint16_t>(seq - 59990)));
    x.SendTo(a, MessagePacket(seq, 2, 3, std::string(1, char(kSysClose)), static_cast<uint16_t>(seq - 59990)));
    // A relay request from a stranger: the host relays only for the node's own address.
    x.SendTo(host, MessagePacket(seq, 3, 2, removeNode3, static_cast<uint16_t>(seq - 59990)));
    // Close notices for somebody else's link.
    std::vector<uint8_t> close(21, 0);
    close[0] = kPacketClose;
    close[5] = 2;
    close[6] = 1;
    x.SendTo(a, close);
    close[5] = 1;
    close[6] = 2;
    x.SendTo(host, close);
    // Truncated headers, empty and oversized messages, bad counts.
    x.SendTo(host, std::vector<uint8_t>(21, 1));
    auto cut = MessagePacket(seq, 1, 0, removeNode2);
    cut.resize(30);
    x.SendTo(host, cut);
    auto many = MessagePacket(seq, 1, 0, "");
    many[21] = 255;
    x.SendTo(host, many);
    x.SendTo(host, std::vector<uint8_t>(1024, 3));
  }
  // Code 15 from a client (node 2 to node 3, on its real link) is the host's to send: ignored.
  ASSERT_TRUE(a.net.GetAgent(3)->SendSystem(removeNode3));
  ASSERT_TRUE(a.net.GetAgent(3)->SendSystem(MakeCompressedMessage(kSysNodeRemoved, stByteRecord{2})));
  // A flood of noise on every port.
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> noise(static_cast<size_t>(21 + i % 600), static_cast<uint8_t>(i));
    noise[0] = static_cast<uint8_t>(1 + i % 5);
    x.SendTo(*all[static_cast<size_t>(i % 3)], noise);
  }
  // The links still carry messages, and every copy still has everybody.
  SendNumbered(a, 3, 20);
  SendNumbered(b, 1, 20);
  ASSERT_TRUE(WaitUntil(all, [&] { return FramesFrom(b, 2).size() >= 20 && FramesFrom(host, 3).size() >= 20; }));
  EXPECT_EQ(FramesFrom(b, 2), Iota(20));
  for (Node* n : all) {
    EXPECT_FALSE(n->net.stopFlag.load());
    for (uint8_t id = 1; id <= 3; ++id) {
      if (id == n->net.ownNodeId.load()) continue;
      EXPECT_EQ(n->StateOf(id), kAgentConnected) << int(id);
    }
    for (const stNetEvent& e : Drain(*n)) EXPECT_NE(e.kind, 6) << "node " << int(e.nodeId) << " lost";
  }
  EXPECT_EQ(host.net.AgentList().Agents().size(), 2u);
}

TEST(NetHostile, StrangersCannotJoinAsAnotherNodeOrGetASecondId) {
  Node host(true), client(false);
  ASSERT_TRUE(Join(host, client, {&host, &client}));
  Intruder x;
  stJoinRequest request;
  request.productCode = test::kProduct;
  request.version = CNet::kNetworkFormat;
  request.userName = std::string(1000, 'n');  // oversized: must not reach the welcome or kill a thread
  const std::string join = MakeCompressedMessage(kSysJoinRequest, request);
  for (uint16_t seq = 1; seq < 5; ++seq) x.SendTo(host, MessagePacket(seq, 1, 0, join));
  // A peer-connect request at the host creates nothing.
  x.SendTo(host, MessagePacket(9, 1, 5, MakeCompressedMessage(kSysPeerConnectRequest, request)));
  ASSERT_TRUE(WaitUntil({&host, &client}, [&] { return host.net.AgentList().Agents().size() == 2; }));
  auto stranger = host.net.GetAgent(3);
  ASSERT_TRUE(stranger);
  EXPECT_LE(ConvertToUtf8(stranger->peerUserName).size(), CAgent::kMaxUserName);
  EXPECT_FALSE(host.net.GetAgent(4));  // the repeats reached the same agent
  EXPECT_EQ(client.StateOf(1), kAgentConnected);
}

// A joiner of the network format before the hash (its join request has none) is refused in that format: a bare
// close notice, which such a copy takes as a refusal, and the host's log says why. One of this format with
// another version of the game is refused under the public key, the reason logged too; neither gets an agent.
TEST(NetFormat, AJoinerOfAnotherFormatOrVersionIsRefusedWithTheReason) {
  struct {
    const char* what;
    uint32_t version;
    uint64_t product;
    bool hashed;
    const char* reason;
  } rows[] = {
      {"format 0, no hash", 0, test::kProduct, false,
       "it speaks network format 0, this copy 1 (another version of the game)"},
      {"this format, another version", CNet::kNetworkFormat, test::kProduct + 1, true, "another version of the game"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Node host(true);
    std::mutex lock;
    std::vector<std::string> lines;
    host.net.logLine = [&](const std::string& line) {
      std::lock_guard<std::mutex> l(lock);
      lines.push_back(line);
    };
    stJoinRequest request;
    request.productCode = r.product;
    request.version = r.version;
    request.userName = "old";
    const std::vector<uint8_t> join = MessagePacket(1, 1, 0, MakeCompressedMessage(kSysJoinRequest, request));
    Intruder joiner;
    if (r.hashed) {
      joiner.SendTo(host, join);
    } else {
      joiner.SendRaw(host, join);
    }
    ASSERT_EQ(joiner.socket.Wait(5000), NetSocket::CUdpSocket::eWait::Readable);
    uint8_t buffer[1500];
    NetSocket::stUdpAddress from;
    const ssize_t n = joiner.socket.Receive(buffer, sizeof buffer, &from);
    std::vector<uint8_t> closeNotice(stPacketHeader::kSize, 0);
    closeNotice[0] = kPacketClose;
    closeNotice[6] = 1;
    if (r.hashed) closeNotice.push_back(kRefusedVersion);  // a joiner of this format reads why
    const std::vector<uint8_t> want = r.hashed ? test::Sealed(closeNotice) : closeNotice;
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + std::max<ssize_t>(n, 0)), want);
    EXPECT_TRUE(host.net.AgentList().Agents().empty());
    EXPECT_EQ(host.net.DamagedPackets(), 0u);
    std::lock_guard<std::mutex> l(lock);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "network: refused a join from ::ffff:127.0.0.1/" + std::to_string(joiner.socket.LocalPort()) +
                            ": " + r.reason);
  }
}

// A joiner the host refuses reads why from the refusal: another lobby room's key, no free player slot, another
// version of the game. It stops, and nothing of it stays on the host.
TEST(NetFormat, ARefusedJoinerIsToldWhy) {
  struct {
    const char* what;
    std::function<void(Node& host, Node& joiner)> set;
    uint8_t reason;
  } rows[] = {
      {"another room's key", [](Node& h, Node& j) { h.net.roomKey = 7, j.net.roomKey = 8; }, kRefusedRoom},
      {"no free slot", [](Node& h, Node&) { h.net.admitNode = [](uint8_t, const CAgent*) { return false; }; },
       kRefusedFull},
      {"another version", [](Node&, Node& j) { j.net.productCode = test::kProduct + 1; }, kRefusedVersion},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Node host(true), joiner(false);
    r.set(host, joiner);
    ASSERT_TRUE(joiner.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
    ASSERT_TRUE(WaitUntil({&host, &joiner}, [&] { return joiner.net.stopFlag.load(); }));
    EXPECT_EQ(joiner.net.refusedFor.load(), r.reason);
    EXPECT_FALSE(RefusalText(r.reason).empty());
    EXPECT_TRUE(host.net.AgentList().Agents().empty());
  }
}

// A join request of this format that lost its hash on the way is damage, not an old copy: counted, unanswered.
TEST(NetFormat, AJoinOfThisFormatWithoutItsHashIsCountedAsDamaged) {
  Node host(true);
  stJoinRequest request;
  request.productCode = test::kProduct;
  request.version = CNet::kNetworkFormat;
  Intruder joiner;
  joiner.SendRaw(host, MessagePacket(1, 1, 0, MakeCompressedMessage(kSysJoinRequest, request)));
  ASSERT_TRUE(WaitUntil({&host}, [&] { return host.net.DamagedPackets() == 1; }));
  // Counted only once the host decided not to answer: nothing can be on its way.
  EXPECT_NE(joiner.socket.Wait(0), NetSocket::CUdpSocket::eWait::Readable);
  EXPECT_TRUE(host.net.AgentList().Agents().empty());
}

// A host with a lobby room lets in only joiners that bring the room's key; one without a room (key 0) and
// old joiners (no key in the request, read as 0) behave as before.
TEST(NetRoomKey, TheHostChecksTheJoinersKey) {
  struct {
    uint32_t hostKey, joinerKey;
    bool joins;
  } rows[] = {
      {0x5EC2E7u, 0x5EC2E7u, true}, {0x5EC2E7u, 0x5EC2E8u, false},
      {0x5EC2E7u, 0, false},  // an old joiner, or one that never asked the lobby
      {0, 0x1234u, true},           {0, 0, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.hostKey << " / " << r.joinerKey);
    Node host(true), client(false);
    host.net.roomKey = r.hostKey;
    client.net.roomKey = r.joinerKey;
    ASSERT_TRUE(client.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
    ASSERT_TRUE(WaitUntil({&host, &client},
                          [&] { return client.net.stopFlag.load() || client.net.AgentList().joined.load(); }));
    EXPECT_EQ(client.net.AgentList().joined.load(), r.joins);
    EXPECT_EQ(host.net.AgentList().Agents().size(), r.joins ? 1u : 0u);
    if (!r.joins) {
      EXPECT_FALSE(HasEvent(Drain(host), 2, 0));  // no node id was given
    }
  }
}

// A raw socket that takes the first datagram a joining copy sends: its join request, as a capture would.
std::vector<uint8_t> CaptureJoin(uint64_t product) {
  NetSocket::CUdpSocket trap;
  EXPECT_TRUE(trap.Open(0, false));
  Node joiner(false);
  joiner.net.productCode = product;
  EXPECT_TRUE(joiner.net.ConnectToHost("127.0.0.1", trap.LocalPort(), false));
  uint8_t buffer[1500];
  NetSocket::stUdpAddress from;
  if (trap.Wait(2000) != NetSocket::CUdpSocket::eWait::Readable) return {};
  const ssize_t n = trap.Receive(buffer, sizeof buffer, &from);
  return n > 0 ? std::vector<uint8_t>(buffer, buffer + n) : std::vector<uint8_t>();
}

// Sends each datagram from a socket of its own: as many source ports as datagrams.
void SendFromManyPorts(Node& to, const std::vector<std::vector<uint8_t>>& datagrams) {
  std::vector<std::unique_ptr<Intruder>> senders;
  for (const auto& d : datagrams) {
    senders.push_back(std::make_unique<Intruder>());
    senders.back()->SendTo(to, d);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the host has read them all
}

size_t JoinEvents(const std::vector<stNetEvent>& events) {
  return static_cast<size_t>(
      std::count_if(events.begin(), events.end(), [](const stNetEvent& e) { return e.kind == 0; }));
}

TEST(NetJoinFlood, OneCapturedJoinReplayedFromManyPortsMakesOneAgentAndARealJoinerGetsIn) {
  Node host(true), client(false);
  const std::vector<uint8_t> join = CaptureJoin(test::kProduct);
  ASSERT_GE(join.size(), 60u);
  SendFromManyPorts(host, std::vector<std::vector<uint8_t>>(300, join));
  EXPECT_LE(host.net.AgentList().Agents().size(), 1u);  // the copies of one request are one join
  EXPECT_LE(JoinEvents(Drain(host)), 1u);
  ASSERT_TRUE(Join(host, client, {&host, &client}));
  EXPECT_EQ(host.StateOf(client.net.ownNodeId.load()), kAgentConnected);
  // The replayed join never answers: it is gone after the silence that ends any join.
  ASSERT_TRUE(WaitUntil({&host, &client}, [&] { return host.net.AgentList().Agents().size() == 1; }));
  EXPECT_EQ(host.net.AgentList().Agents()[0]->nodeId, client.net.ownNodeId.load());
}

// Joins that differ (each a token of its own) are bounded per source address and in all; the oldest join
// that never got past its request makes room, so a real joiner from the same address still gets in.
TEST(NetJoinFlood, ForgedJoinsAreBoundedAndARealJoinerFromTheSameAddressGetsIn) {
  const uint64_t breaches = LockOrderViolations();
  Node host(true), client(false);
  std::vector<std::vector<uint8_t>> forged;
  for (uint32_t i = 0; i < 300; ++i) {
    stJoinRequest request;
    request.productCode = test::kProduct;
    request.token = 0x1000 + i;
    forged.push_back(MessagePacket(1, 1, 0, MakeCompressedMessage(kSysJoinRequest, request)));
  }
  SendFromManyPorts(host, forged);
  EXPECT_LE(host.net.AgentList().Agents().size(), CAgentList::kMaxJoinsPerAddress);
  ASSERT_TRUE(Join(host, client, {&host, &client}));
  SendFromManyPorts(host, forged);  // a joined node is no pending join: it is never dropped
  EXPECT_EQ(host.StateOf(client.net.ownNodeId.load()), kAgentConnected);
  EXPECT_LE(host.net.AgentList().Agents().size(), CAgentList::kMaxJoinsPerAddress + 1);

  // From many addresses (through the receive seam, each from a loopback address of its own).
  for (uint32_t i = 0; i < 60; ++i) {
    stJoinRequest request;
    request.productCode = test::kProduct;
    request.token = 0x9000 + i;
    const std::vector<uint8_t> p = MessagePacket(1, 1, 0, MakeCompressedMessage(kSysJoinRequest, request));
    NetSocket::stUdpAddress source;
    ASSERT_TRUE(NetSocket::ParseNumericAddress("127.0.1." + std::to_string(i + 1), 40000, false, &source));
    const std::string key = NetSocket::AddressKey(source);
    host.net.onDataPacket(stReceivedDatagram{p.data(), p.size(), &source, &key, host.net.NowMs(), 0});
  }
  EXPECT_LE(host.net.AgentList().Agents().size(), CAgentList::kMaxJoins + 1);
  EXPECT_EQ(host.StateOf(client.net.ownNodeId.load()), kAgentConnected);
  EXPECT_FALSE(client.net.stopFlag.load());
  EXPECT_EQ(LockOrderViolations(), breaches);  // a dropped join is removed under the map's lock
}

// The joiner's own join replayed in a flood from other ports of its address (the same host, or the same
// NAT): its first datagram is lost on the way and reaches the host only as replays, and every datagram it
// sends is replayed after it, with copies of the first one before. The replays keep no agent beyond the
// first, and neither keep the joiner out nor push it out.
TEST(NetJoinFlood, TheJoinersOwnJoinReplayedFromItsAddressNeitherBlocksNorDisplacesIt) {
  struct stFlood {
    std::mutex lock;
    std::vector<uint8_t> first;
    uint16_t clientPort = 0;
    uint32_t nextPort = 0;
    int replays = 0;
    size_t mostAgents = 0;
  } flood;  // outlives the nodes, whose receive threads reach it
  const uint64_t breaches = LockOrderViolations();
  Node host(true), client(false);
  flood.clientPort = client.net.LocalPort();
  host.SetTap([&](const stReceivedDatagram& d, const Node::Route& route) {
    std::string address;
    uint16_t port = 0;
    if (!NetSocket::SplitAddress(*d.source, &address, &port) || port != flood.clientPort) {
      route(d);
      return;
    }
    std::vector<uint8_t> first;
    bool lost = false;
    {
      std::lock_guard<std::mutex> l(flood.lock);
      if (flood.first.empty()) {
        flood.first.assign(d.data, d.data + d.length);
        lost = true;
      }
      first = flood.first;
    }
    auto replay = [&](const uint8_t* bytes, size_t size) {
      for (int i = 0; i < 10; ++i) {
        uint16_t from;
        {
          std::lock_guard<std::mutex> l(flood.lock);
          from = static_cast<uint16_t>(20000 + flood.nextPort++ % 40000);
          ++flood.replays;
        }
        if (from == flood.clientPort) continue;
        NetSocket::stUdpAddress source;
        ASSERT_TRUE(NetSocket::ParseNumericAddress("127.0.0.1", from, false, &source));
        const std::string key = NetSocket::AddressKey(source);
        route(stReceivedDatagram{bytes, size, &source, &key, d.receiveMs, d.counter});
      }
    };
    replay(first.data(), first.size());
    if (!lost) route(d);
    replay(d.data, d.length);
    const size_t agents = host.net.AgentList().CountNodes();
    std::lock_guard<std::mutex> l(flood.lock);
    flood.mostAgents = std::max(flood.mostAgents, agents);
  });
  ASSERT_TRUE(Join(host, client, {&host, &client}));
  const uint8_t id = client.net.ownNodeId.load();
  EXPECT_EQ(host.StateOf(id), kAgentConnected);
  // The replays of one joiner's datagrams made one agent at most (for the first, which came first).
  ASSERT_TRUE(WaitUntil({&host, &client}, [&] { return host.net.AgentList().CountNodes() == 1; }));
  EXPECT_EQ(host.net.AgentList().Agents()[0]->nodeId, id);
  EXPECT_EQ(host.StateOf(id), kAgentConnected);
  EXPECT_FALSE(client.net.stopFlag.load());
  host.SetTap(nullptr);
  std::lock_guard<std::mutex> l(flood.lock);
  EXPECT_GT(flood.replays, 100);
  EXPECT_LE(flood.mostAgents, 2u);
  EXPECT_EQ(LockOrderViolations(), breaches);
}

}  // namespace
}  // namespace Network

namespace Network {
namespace {

std::shared_ptr<std::vector<uint8_t>> Block(uint8_t seed) {
  auto block = std::make_shared<std::vector<uint8_t>>(CAgent::kStreamSize);
  for (size_t i = 0; i < block->size(); ++i) (*block)[i] = static_cast<uint8_t>(i * 7 + seed);
  return block;
}

// Streams `count` blocks from one copy to another and checks each arrives whole.
void StreamBlocks(Node& from, Node& to, const std::vector<Node*>& all, int count) {
  auto sender = from.net.GetAgent(to.net.ownNodeId.load());
  auto receiver = to.net.GetAgent(from.net.ownNodeId.load());
  ASSERT_TRUE(sender && receiver);
  for (int i = 0; i < count; ++i) {
    const auto block = Block(static_cast<uint8_t>(i));
    const uint16_t id = sender->QueueStream(block);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(sender->AnnounceStream(id));
    std::shared_ptr<std::vector<uint8_t>> got;
    uint32_t size = 0;
    ASSERT_TRUE(WaitUntil(all, [&] { return receiver->TakeCompletedStream(id, &got, &size); }));
    EXPECT_EQ(size, CAgent::kStreamSize);
    EXPECT_EQ(*got, *block);
    EXPECT_FALSE(sender->AnnounceStream(id));
  }
}

TEST(NetStreams, BlocksArriveWholeDirectAndThroughTheRelay) {
  const uint64_t breaches = LockOrderViolations();
  Node host(true), a(false, false), b(false, false);
  std::vector<Node*> all{&host, &a, &b};
  ASSERT_TRUE(Join(host, a, all));
  ASSERT_TRUE(Join(host, b, all));
  ASSERT_TRUE(WaitUntil(all, [&] { return a.StateOf(3) == kAgentConnected && b.StateOf(2) == kAgentConnected; }));
  StreamBlocks(host, a, all, 3);  // 1024-byte link: chunks of 999
  StreamBlocks(a, b, all, 2);     // relayed link: 512 bytes, chunks of 487
  EXPECT_EQ(LockOrderViolations(), breaches);
}

}  // namespace
}  // namespace Network

namespace Network {
namespace {

// Which end of the path between the two clients hears nothing from the other.
// kNewerDeafLater: the newer end stops hearing the older one after the first answer, mid-handshake.
enum eDeafEnd { kNoneDeaf, kOlderDeaf, kNewerDeaf, kNewerDeafLater };

struct stPathCase {
  const char* name;
  eDeafEnd deaf;
};

void PrintTo(const stPathCase& c, std::ostream* os) { *os << c.name; }

class NetOneWayPath : public ::testing::TestWithParam<stPathCase> {};

TEST_P(NetOneWayPath, BothEndsAgreeOnTheRelayAndDataArrivesBothWays) {
  const uint64_t breaches = LockOrderViolations();
  const eDeafEnd deaf = GetParam().deaf;
  Node host(true), a(false), b(false);
  std::vector<Node*> all{&host, &a, &b};
  ASSERT_TRUE(Join(host, a, all));
  // The newer client starts the link; the older one answers it.
  if (deaf == kOlderDeaf) a.deafTo.store(b.net.LocalPort());
  if (deaf == kNewerDeaf) b.deafTo.store(a.net.LocalPort());
  if (deaf == kNewerDeafLater) {
    ASSERT_TRUE(b.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
    ASSERT_TRUE(WaitUntil(all, [&] {
      const int32_t s = b.StateOf(2);
      if (s < kAgentSizeProbe || s >= kAgentConnected) return false;
      b.deafTo.store(a.net.LocalPort());
      return true;
    }));
  }
  ASSERT_TRUE(Join(host, b, all));
  ASSERT_TRUE(WaitUntil(all, [&] { return a.StateOf(3) == kAgentConnected && b.StateOf(2) == kAgentConnected; }))
      << "link states " << a.StateOf(3) << " and " << b.StateOf(2);
  const bool relayed = deaf != kNoneDeaf;
  EXPECT_EQ(a.net.GetAgent(3)->relayed.load() != 0, relayed);
  EXPECT_EQ(b.net.GetAgent(2)->relayed.load() != 0, relayed);

  // A repeated report between two batches must not start the link again: messages in flight would be lost.
  constexpr int kCount = 200;
  auto aToB = a.net.GetAgent(3);
  auto bToA = b.net.GetAgent(2);
  for (int i = 0; i < kCount; ++i) {
    const std::string payload = MakePlainMessage(kSysFrameData, stFramePacket{static_cast<uint32_t>(i), {}});
    ASSERT_TRUE(aToB->SendSystem(payload));
    ASSERT_TRUE(bToA->SendSystem(payload));
    if (i == kCount / 2 && relayed) {
      ASSERT_TRUE(b.net.GetAgent(1)->SendSystem(MakeCompressedMessage(kSysRelayReport, stByteRecord{2})));
      ASSERT_TRUE(a.net.GetAgent(1)->SendSystem(MakeCompressedMessage(kSysRelayReport, stByteRecord{3})));
    }
  }
  ASSERT_TRUE(WaitUntil(all, [&] { return FramesFrom(a, 3).size() >= kCount && FramesFrom(b, 2).size() >= kCount; }))
      << FramesFrom(a, 3).size() << " and " << FramesFrom(b, 2).size() << " arrived";
  EXPECT_EQ(FramesFrom(a, 3), Iota(kCount));
  EXPECT_EQ(FramesFrom(b, 2), Iota(kCount));
  EXPECT_EQ(a.net.GetAgent(3), aToB);
  EXPECT_EQ(b.net.GetAgent(2), bToA);
  EXPECT_FALSE(HasEvent(Drain(a), 3, 6));
  EXPECT_FALSE(HasEvent(Drain(b), 2, 6));
  EXPECT_EQ(LockOrderViolations(), breaches);
}

INSTANTIATE_TEST_SUITE_P(Paths, NetOneWayPath,
                         ::testing::Values(stPathCase{"TwoWayStaysDirect", kNoneDeaf},
                                           stPathCase{"OlderEndHearsNothing", kOlderDeaf},
                                           stPathCase{"NewerEndHearsNothing", kNewerDeaf},
                                           stPathCase{"NewerEndStopsHearingMidHandshake", kNewerDeafLater}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the host carries the relay notice, and a client's report moves only its own link.
TEST(NetRelayNotice, ForgedNoticesAreIgnoredAndAReportMovesOnlyTheSendersLink) {
  Node host(true), a(false), b(false), c(false);
  std::vector<Node*> all{&host, &a, &b, &c};
  ASSERT_TRUE(Join(host, a, all));
  ASSERT_TRUE(Join(host, b, all));
  ASSERT_TRUE(Join(host, c, all));
  ASSERT_TRUE(WaitUntil(all, [&] {
    return a.StateOf(3) == kAgentConnected && a.StateOf(4) == kAgentConnected && c.StateOf(2) == kAgentConnected &&
           c.StateOf(3) == kAgentConnected;
  }));
  const std::string noticeFor3 = MakeCompressedMessage(kSysRelayNotice, stByteRecord{3});
  // Spoofed as the host from a foreign address, then sent by a client over its own link.
  Intruder x;
  x.key = host.net.GameKey();
  x.SendTo(a, MessagePacket(60000, 2, 1, noticeFor3, 100));
  auto cToA = c.net.GetAgent(2);
  ASSERT_TRUE(cToA->SendSystem(noticeFor3));
  ASSERT_TRUE(cToA->SendSystem(MakeCompressedMessage(kSysRelayNotice, stByteRecord{4})));
  // A report goes to the host only; reports naming no other client change nothing.
  ASSERT_TRUE(cToA->SendSystem(MakeCompressedMessage(kSysRelayReport, stByteRecord{2})));
  for (uint8_t named : {0, 1, 4, 9}) {
    ASSERT_TRUE(c.net.GetAgent(1)->SendSystem(MakeCompressedMessage(kSysRelayReport, stByteRecord{named})));
  }
  SendNumbered(c, 2, 20);
  SendNumbered(c, 1, 20);
  ASSERT_TRUE(WaitUntil(all, [&] { return FramesFrom(a, 4).size() >= 20 && FramesFrom(host, 4).size() >= 20; }));
  for (Node* n : {&a, &b, &c}) {
    for (uint8_t id = 2; id <= 4; ++id) {
      if (id == n->net.ownNodeId.load()) continue;
      EXPECT_EQ(n->net.GetAgent(id)->relayed.load(), 0) << int(n->net.ownNodeId.load()) << " to " << int(id);
    }
  }

  // The real report: c gives up its direct link to a, and a follows; b's links stay as they were.
  c.net.AgentList().RelayNode(2);
  ASSERT_TRUE(WaitUntil(all, [&] { return a.net.GetAgent(4)->relayed.load() != 0; }));
  EXPECT_EQ(a.StateOf(4), kAgentConnected);
  EXPECT_EQ(a.net.GetAgent(3)->relayed.load(), 0);
  EXPECT_EQ(b.net.GetAgent(2)->relayed.load(), 0);
  EXPECT_EQ(b.net.GetAgent(4)->relayed.load(), 0);
  SendNumbered(a, 4, 30);
  SendNumbered(c, 2, 30, 20);
  ASSERT_TRUE(WaitUntil(all, [&] { return FramesFrom(c, 2).size() >= 30 && FramesFrom(a, 4).size() >= 50; }));
  EXPECT_EQ(FramesFrom(c, 2), Iota(30));
  EXPECT_EQ(FramesFrom(a, 4), Iota(50)) << "on from where they were before the relay";
}

}  // namespace
}  // namespace Network
