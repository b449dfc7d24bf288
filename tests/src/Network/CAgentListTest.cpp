// Copies of the game on loopback: the handshake from join to ready, reliable order between every pair, the
// host's relay, the goodbye, and hostile datagrams that must not change who is in the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "platform/os/ByteOrder.h"
#include "src/Network/CNet/CNetText.h"
#include "tests/src/Network/LockStepLoop.h"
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
  // Once, and last: the lines of its join come before it.
  const std::string why = "network: nothing usable came from the host for 4 s; leaving the game";
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), why);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), why), 1);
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

// The public half of a key pair grown from `fill`, as a join request carries it.
std::string APublicKey(uint8_t fill) {
  uint8_t seed[32];
  std::fill(seed, seed + 32, fill);
  stKxKeyPair pair;
  MakeKxKeyPair(seed, &pair);
  return KxKeyBytes(pair.publicKey);
}

std::vector<uint8_t> MessagePacket(uint16_t seq, uint8_t dest, uint8_t src, const std::string& payload, uint16_t id = 1,
                                   uint16_t replyTo = 0);

// Asks `host` for the cookie of a join request from `socket` (the answer to a request without one); 0 when the
// answer does not carry back the request's echo.
uint64_t FetchCookie(NetSocket::CUdpSocket& socket, Node& host, stJoinRequest request) {
  request.cookie = 0;
  const std::vector<uint8_t> d = test::Sealed(MessagePacket(1, 1, 0, MakeCompressedMessage(kSysJoinRequest, request)));
  NetSocket::stUdpAddress to;
  NetSocket::ParseNumericAddress("127.0.0.1", host.net.LocalPort(), false, &to);
  socket.SendTo(d.data(), d.size(), to);
  if (socket.Wait(5000) != NetSocket::CUdpSocket::eWait::Readable) return 0;
  uint8_t buffer[1500];
  NetSocket::stUdpAddress from;
  const ssize_t n = socket.Receive(buffer, sizeof buffer, &from);
  const size_t at = stPacketHeader::kSize + 1 + stMessageHeader::kSize;
  if (n <= static_cast<ssize_t>(at + 1 + CNet::kTrailerSize) || buffer[at] != kSysJoinCookie) return 0;
  const stJoinCookie c =
      DecodePlain<stJoinCookie>(buffer + at + 1, static_cast<size_t>(n) - CNet::kTrailerSize - at - 1);
  return c.echo == request.echo ? c.cookie : 0;
}

std::vector<uint8_t> MessagePacket(uint16_t seq, uint8_t dest, uint8_t src, const std::string& payload, uint16_t id,
                                   uint16_t replyTo) {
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

// Joins `a` (node 2) and `b` (node 3) to `host`, waits until the two are linked to each other too, and takes the
// events that brought them there.
bool JoinTwo(Node& host, Node& a, Node& b) {
  const std::vector<Node*> all{&host, &a, &b};
  if (!Join(host, a, all) || !Join(host, b, all)) return false;
  if (!WaitUntil(all, [&] { return a.StateOf(3) == kAgentConnected && b.StateOf(2) == kAgentConnected; })) return false;
  for (Node* n : all) Drain(*n);
  return true;
}

// Every copy of nodes 1 to 3 still plays, linked to the two others, and lost nobody since its events were taken.
void ExpectEveryoneLinked(const std::vector<Node*>& all) {
  for (Node* n : all) {
    EXPECT_FALSE(n->net.stopFlag.load());
    for (uint8_t id = 1; id <= 3; ++id) {
      if (id == n->net.ownNodeId.load()) continue;
      EXPECT_EQ(n->StateOf(id), kAgentConnected) << int(id);
    }
    for (const stNetEvent& e : Drain(*n)) EXPECT_NE(e.kind, 6) << "node " << int(e.nodeId) << " lost";
  }
}

TEST(NetHostile, ForeignDatagramsNeverChangeWhoIsInTheGame) {
  Node host(true), a(false), b(false);
  std::vector<Node*> all{&host, &a, &b};
  ASSERT_TRUE(JoinTwo(host, a, b));

  // Under the public key, which links past their key exchange refuse, and from addresses that are no node's.
  Intruder x;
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
  ExpectEveryoneLinked(all);
  EXPECT_EQ(host.net.AgentList().Agents().size(), 2u);
}

TEST(NetHostile, StrangersCannotJoinAsAnotherNodeOrGetASecondId) {
  Node host(true), client(false);
  ASSERT_TRUE(Join(host, client, {&host, &client}));
  Intruder x;
  stJoinRequest request;
  request.productCode = test::kProduct;
  request.version = CNet::kNetworkFormat;
  // Oversized (the request still within the bytes a body is read from): must not reach the welcome or kill a thread.
  request.userName = std::string(900, 'n');
  request.publicKey = APublicKey(9);
  request.echo = 0xEC40'0009ull;
  request.cookie = FetchCookie(x.socket, host, request);
  ASSERT_NE(request.cookie, 0u);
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

// A joiner of a network format before this one is refused in that format: format 0 (no hash) with a bare close
// notice, which such a copy takes as a refusal; format 1 (the packet and its hash under the public key, no hop
// number) with one that carries the reason, hashed as that format hashed; formats 2 and 3 with the reason under
// the public key, and format 4 with the request's echo as well. The host's log says why. One of this format with
// another version of the game is refused under the public key with the reason and the request's echo, the reason
// logged too; none of them gets an agent.
TEST(NetFormat, AJoinerOfAnotherFormatOrVersionIsRefusedWithTheReason) {
  auto formatOne = [](std::vector<uint8_t> packet) {
    uint64_t hash = KeyedHash64(CNet::PublicKey(), packet.data(), packet.size());
    for (size_t i = 0; i < CNet::kHashSize; ++i, hash >>= 8) packet.push_back(static_cast<uint8_t>(hash));
    return packet;
  };
  std::vector<uint8_t> refusal(stPacketHeader::kSize, 0);
  refusal[0] = kPacketClose;
  refusal[6] = 1;
  const std::string kThis = std::to_string(CNet::kNetworkFormat) + " (another version of the game)";
  std::vector<uint8_t> withReason = refusal;
  withReason.push_back(kRefusedVersion);  // a joiner of format 1 and later reads why
  constexpr uint64_t kEcho = 0x8877665544332211ull;
  std::vector<uint8_t> withEcho = withReason;  // and one of format 4 and later takes it only with its echo
  for (int i = 0; i < 8; ++i) withEcho.push_back(static_cast<uint8_t>(kEcho >> 8 * i));
  const struct {
    const char* what;
    uint32_t version;
    uint64_t product;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> frame;
    std::vector<uint8_t> answer;
    std::string reason;
  } rows[] = {
      {"format 0, no hash", 0, test::kProduct, [](const std::vector<uint8_t>& p) { return p; }, refusal,
       "it speaks network format 0, this copy " + kThis},
      {"format 1, a hash and no hop number", 1, test::kProduct, formatOne, formatOne(withReason),
       "it speaks network format 1, this copy " + kThis},
      {"format 2, one id for every link between joiners", 2, test::kProduct,
       [](const std::vector<uint8_t>& p) { return test::Sealed(p); }, test::Sealed(withReason),
       "it speaks network format 2, this copy " + kThis},
      {"format 3, no leave frame in a force close's result", 3, test::kProduct,
       [](const std::vector<uint8_t>& p) { return test::Sealed(p); }, test::Sealed(withReason),
       "it speaks network format 3, this copy " + kThis},
      {"format 4, a force close's answer and result each in one message, no tag on a frame packet", 4, test::kProduct,
       [](const std::vector<uint8_t>& p) { return test::Sealed(p); }, test::Sealed(withEcho),
       "it speaks network format 4, this copy " + kThis},
      {"this format, another version", CNet::kNetworkFormat, test::kProduct + 1,
       [](const std::vector<uint8_t>& p) { return test::Sealed(p); }, test::Sealed(withEcho),
       "another version of the game"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    test::LogLines log;
    Node host(true);
    log.Attach(host.net);
    stJoinRequest request;
    request.productCode = r.product;
    request.version = r.version;
    request.userName = "old";
    request.publicKey = APublicKey(1);
    request.echo = r.version >= 4 ? kEcho : 0;  // older formats have none
    const std::vector<uint8_t> join = MessagePacket(1, 1, 0, MakeCompressedMessage(kSysJoinRequest, request));
    Intruder joiner;
    joiner.SendRaw(host, r.frame(join));
    ASSERT_EQ(joiner.socket.Wait(5000), NetSocket::CUdpSocket::eWait::Readable);
    uint8_t buffer[1500];
    NetSocket::stUdpAddress from;
    const ssize_t n = joiner.socket.Receive(buffer, sizeof buffer, &from);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + std::max<ssize_t>(n, 0)), r.answer);
    EXPECT_TRUE(host.net.AgentList().Agents().empty());
    EXPECT_EQ(host.net.DamagedPackets(), 0u);
    const std::vector<std::string> lines = log.Lines();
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

// The join request a datagram carries (its first message, of code 0), or one of code 255 when it carries none.
stJoinRequest RequestIn(const uint8_t* d, size_t n) {
  stJoinRequest none;
  none.version = 255;
  const size_t at = stPacketHeader::kSize + 1;
  if (n < at + stMessageHeader::kSize + 2 + CNet::kTrailerSize || d[0] != kPacketMessage) return none;
  const size_t size = (d[at + 4] | d[at + 5] << 8) & 0x7FFF;
  const uint8_t* payload = d + at + stMessageHeader::kSize;
  if (at + stMessageHeader::kSize + size + CNet::kTrailerSize != n || payload[0] != kSysJoinRequest) return none;
  return DecodeCompressed<stJoinRequest>(payload + 1, size - 1);
}

// The host's answers before the key exchange, as the host makes them (and as anybody can: the key they go under
// is public), each carrying back `echo`: a cookie, a wait notice, a refusal. A joiner takes one only when the
// echo is its join's secret; any other echo, or none, is a forgery from off the path: counted, and nothing
// changes. With the secret, each still does what it did. Each join sends one secret in every request, and a
// new join draws another.
TEST(NetJoinEcho, AJoinerTakesTheHostsAnswersBeforeTheKeyExchangeOnlyWithItsSecret) {
  constexpr uint64_t kCookie = 0x0C00C1E5ull;
  const auto message = [](const std::string& body) {
    std::vector<uint8_t> p(stPacketHeader::kSize + 1 + stMessageHeader::kSize + body.size(), 0);
    p[0] = kPacketMessage;
    p[6] = 1;
    p[stPacketHeader::kSize] = 1;
    uint8_t* m = p.data() + stPacketHeader::kSize + 1;
    m[4] = static_cast<uint8_t>(body.size());
    std::memcpy(m + stMessageHeader::kSize, body.data(), body.size());
    return test::Sealed(p);
  };
  const auto refusal = [](uint64_t echo) {
    std::vector<uint8_t> p(kJoinRefusalSize, 0);
    p[0] = kPacketClose;
    p[6] = 1;
    p[stPacketHeader::kSize] = kRefusedFull;
    StoreLe64(p.data() + stPacketHeader::kSize + 1, echo);
    return test::Sealed(p);
  };
  std::vector<uint8_t> bareRefusal(stPacketHeader::kSize + 1, 0);  // as a joiner of format 3 reads it
  bareRefusal[0] = kPacketClose;
  bareRefusal[6] = 1;
  bareRefusal[stPacketHeader::kSize] = kRefusedFull;
  const struct {
    const char* what;
    std::function<std::vector<uint8_t>(uint64_t echo)> answer;
    std::vector<std::vector<uint8_t>> alsoForged;  // forms without any echo
    std::function<bool(Node& joiner)> taken;
  } rows[] = {
      {"a cookie",
       [&](uint64_t echo) {
         return message(MakePlainMessage(kSysJoinCookie, stJoinCookie{kCookie, echo}));
       },
       {message(MakePlainMessage(kSysJoinCookie, stU32Record{7}))},  // as format 3 makes it
       [](Node& j) { return j.net.GetAgent(1)->joinCookie.load() == kCookie; }},
      {"a wait notice",
       [&](uint64_t echo) {
         return message(MakePlainMessage(kSysJoinWait, stJoinWait{kJoinWaitTurn, 3, kCookie, echo}));
       },
       {},
       [](Node& j) {
         return j.net.joinWait.load() == (uint32_t{kJoinWaitTurn} << 16 | 3) &&
                j.net.GetAgent(1)->joinCookie.load() == kCookie;
       }},
      {"a refusal",
       refusal,
       {test::Sealed(bareRefusal)},
       [](Node& j) { return j.net.stopFlag.load() && j.net.refusedFor.load() == kRefusedFull; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Node joiner(false);
    Intruder host;  // never answers by itself
    NetSocket::stUdpAddress hostAddress;
    ASSERT_TRUE(joiner.net.ResolveAddress("127.0.0.1", host.socket.LocalPort(), &hostAddress));
    const auto fromHost = [&](const std::vector<uint8_t>& d) {
      joiner.net.OnDatagram(d.data(), d.size(), hostAddress, joiner.net.NowMs(), joiner.net.NowCounter());
    };
    // The secrets the joiner's requests carry: three requests at least, and any more that came.
    const auto secretsSent = [&] {
      std::set<uint64_t> echoes;
      uint8_t buffer[1500];
      NetSocket::stUdpAddress from;
      for (int n = 0; host.socket.Wait(n < 3 ? 5000 : 0) == NetSocket::CUdpSocket::eWait::Readable; ++n) {
        const ssize_t got = host.socket.Receive(buffer, sizeof buffer, &from);
        if (got > 0) echoes.insert(RequestIn(buffer, static_cast<size_t>(got)).echo);
      }
      return echoes;
    };
    ASSERT_TRUE(joiner.net.ConnectToHost("127.0.0.1", host.socket.LocalPort(), false));
    const uint64_t secret = joiner.net.GetAgent(1)->joinEcho;
    ASSERT_NE(secret, 0u);
    EXPECT_EQ(secretsSent(), std::set<uint64_t>{secret});

    std::vector<std::vector<uint8_t>> forged = r.alsoForged;
    for (uint64_t wrong : {uint64_t{0}, secret ^ 1, secret ^ (uint64_t{1} << 63), ~secret}) {
      forged.push_back(r.answer(wrong));
    }
    for (const auto& d : forged) fromHost(d);
    EXPECT_EQ(joiner.net.ForgedAnswers(), forged.size());
    EXPECT_FALSE(r.taken(joiner));
    EXPECT_FALSE(joiner.net.stopFlag.load());
    EXPECT_EQ(joiner.net.joinWait.load(), 0u);
    EXPECT_EQ(joiner.net.GetAgent(1)->joinCookie.load(), 0u);

    fromHost(r.answer(secret));
    EXPECT_TRUE(r.taken(joiner));
    EXPECT_EQ(joiner.net.ForgedAnswers(), forged.size());
    if (!joiner.net.stopFlag.load()) {
      // The request goes again with the cookie, and the same secret.
      ASSERT_TRUE(WaitUntil({&joiner}, [&] { return joiner.net.GetAgent(1)->joinCookie.load() == kCookie; }));
      EXPECT_EQ(secretsSent(), std::set<uint64_t>{secret});
      continue;
    }
    // Refused: the next join is another, with a secret of its own.
    ASSERT_TRUE(joiner.net.Start());
    ASSERT_TRUE(joiner.net.ConnectToHost("127.0.0.1", host.socket.LocalPort(), false));
    const uint64_t next = joiner.net.GetAgent(1)->joinEcho;
    EXPECT_NE(next, secret);
    EXPECT_EQ(secretsSent().count(next), 1u);
  }
}

// A host of format 3 turns a joiner of this format away with a refusal that carries no secret: the joiner cannot
// tell it from a forgery, so it takes nothing from it, but says after its silence limit that the host answered
// only with refusals it cannot read (it may run another version), not that it never answered. A host that sends
// nothing at all never answered.
TEST(NetJoinEcho, AJoinerTurnedAwayByAHostOfAnOlderFormatSaysTheHostMayRunAnotherVersion) {
  test::LogLines log;
  Node joiner(false);
  log.Attach(joiner.net);
  Intruder host;
  std::vector<uint8_t> refusal(stPacketHeader::kSize + 1, 0);
  refusal[0] = kPacketClose;
  refusal[6] = 1;
  refusal[stPacketHeader::kSize] = kRefusedVersion;
  ASSERT_TRUE(joiner.net.ConnectToHost("127.0.0.1", host.socket.LocalPort(), false));
  ASSERT_TRUE(WaitUntil(
      {&joiner},
      [&] {
        uint8_t buffer[1500];
        NetSocket::stUdpAddress from;
        while (host.socket.Wait(0) == NetSocket::CUdpSocket::eWait::Readable) {
          if (host.socket.Receive(buffer, sizeof buffer, &from) > 0) host.SendRaw(joiner, test::Sealed(refusal));
        }
        return joiner.net.stopFlag.load();
      },
      CAgentList::kSilenceMs / 1000 + 5));
  EXPECT_GE(joiner.net.ForgedAnswers(), 1u);
  EXPECT_EQ(joiner.net.refusedFor.load(), kRefusedNone);
  EXPECT_EQ(joiner.net.hostSilence.load(), CNet::kHostOtherFormat);
  EXPECT_TRUE(
      log.Has("network: the host answered this copy's join only with refusals it cannot read (they carry no "
              "secret of this join, as a host of an older network format makes them)"));
  EXPECT_TRUE(log.Has("network: nothing usable came from the host for 4 s; leaving the game"));

  Node alone(false);
  Intruder mute;
  ASSERT_TRUE(alone.net.ConnectToHost("127.0.0.1", mute.socket.LocalPort(), false));
  ASSERT_TRUE(WaitUntil(
      {&alone}, [&] { return alone.net.stopFlag.load(); }, CAgentList::kSilenceMs / 1000 + 5));
  EXPECT_EQ(alone.net.hostSilence.load(), CNet::kHostNeverAnswered);
}

// A join request of this format that lost its hash on the way is damage, not an old copy: counted, unanswered.
TEST(NetFormat, AJoinOfThisFormatWithoutItsHashIsCountedAsDamaged) {
  Node host(true);
  stJoinRequest request;
  request.productCode = test::kProduct;
  request.version = CNet::kNetworkFormat;
  request.echo = 1;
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
  EXPECT_LE(host.net.AgentList().Agents().size(), CJoinAdmission::kMaxJoinsPerNetwork);
  ASSERT_TRUE(Join(host, client, {&host, &client}));
  SendFromManyPorts(host, forged);  // a joined node is no pending join: it is never dropped
  EXPECT_EQ(host.StateOf(client.net.ownNodeId.load()), kAgentConnected);
  EXPECT_LE(host.net.AgentList().Agents().size(), CJoinAdmission::kMaxJoinsPerNetwork + 1);

  // From many addresses (through the receive seam, each from a loopback address of its own).
  for (uint32_t i = 0; i < 60; ++i) {
    stJoinRequest request;
    request.productCode = test::kProduct;
    request.token = 0x9000 + i;
    const std::vector<uint8_t> p = MessagePacket(1, 1, 0, MakeCompressedMessage(kSysJoinRequest, request));
    NetSocket::stUdpAddress source;
    ASSERT_TRUE(NetSocket::ParseNumericAddress("127.0.1." + std::to_string(i + 1), 40000, false, &source));
    const std::string key = NetSocket::AddressKey(source);
    stReceivedDatagram d{p.data(), p.size(), &source, &key, host.net.NowMs(), 0};
    d.publicKey = true;
    host.net.onDataPacket(d);
  }
  EXPECT_LE(host.net.AgentList().Agents().size(), CJoinAdmission::kMaxJoins + 1);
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
        stReceivedDatagram copy{bytes, size, &source, &key, d.receiveMs, d.counter};
        copy.publicKey = d.publicKey;
        route(copy);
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

// ---- every link its own keys: nobody but a link's other end speaks on it, and nothing is taken twice ----

namespace Network {
namespace {

// A datagram as it came (its packet and its trailer), kept by a tap.
std::vector<uint8_t> AsItCame(const stReceivedDatagram& d) {
  return std::vector<uint8_t>(d.data, d.data + d.wireLength);
}

// Feeds a copy's receive path a datagram with a stated source address, as if it came from there.
void Feed(Node& n, const std::vector<uint8_t>& datagram, const NetSocket::stUdpAddress& source) {
  n.net.OnDatagram(datagram.data(), datagram.size(), source, n.net.NowMs(), n.net.NowCounter());
}

// A packet sealed as the next datagram of a link of the copy that holds it.
std::vector<uint8_t> SealedOn(CAgent& link, std::vector<uint8_t> packet) {
  const size_t n = packet.size();
  packet.resize(n + CNet::kTrailerSize);
  packet.resize(link.SealNext(packet.data(), n));
  return packet;
}

std::vector<uint8_t> CloseNotice(uint8_t destination, uint8_t source) {
  std::vector<uint8_t> p(stPacketHeader::kSize, 0);
  p[0] = kPacketClose;
  p[5] = destination;
  p[6] = source;
  return p;
}

// The hop window of one link: two copies hold the two ends of a link (their key exchange done by hand), and
// datagrams of one end reach the other's check in the order a row gives. In order, with gaps, and reordered
// within the last 64 they are taken; a repeat, one further back, or one 40,000 hops old (which reads as another
// hop, its hash then failing) is not, and the check moves nothing: only a take uses a number up.
TEST(NetLinkWindow, TakesEachHopOnceWithinTheWindowAndNothingOlder) {
  Node a(true), b(true);
  auto sender = std::make_shared<CAgent>("s", &a.net, true, 2);
  auto receiver = std::make_shared<CAgent>("r", &b.net, false, 1);
  ASSERT_TRUE(sender->SetLinkKeys(b.net.OwnPublicKey(), true, 7));
  ASSERT_TRUE(receiver->SetLinkKeys(a.net.OwnPublicKey(), false, 7));
  std::vector<std::vector<uint8_t>> sent(1);  // hop numbers from 1
  for (int i = 1; i <= 40200; ++i) sent.push_back(SealedOn(*sender, CloseNotice(1, 2)));
  using C = CAgent::eCheck;
  const struct {
    const char* what;
    std::vector<std::pair<int, C>> steps;  // a hop fed, and what the check says (a taken one is then taken)
  } rows[] = {
      {"in order, with gaps", {{1, C::kCheckTaken}, {2, C::kCheckTaken}, {5, C::kCheckTaken}, {300, C::kCheckTaken}}},
      {"repeats",
       {{1, C::kCheckTaken},
        {1, C::kCheckRepeated},
        {2, C::kCheckTaken},
        {1, C::kCheckRepeated},
        {2, C::kCheckRepeated}}},
      {"reordered within the window",
       {{10, C::kCheckTaken},
        {9, C::kCheckTaken},
        {3, C::kCheckTaken},
        {9, C::kCheckRepeated},
        {74, C::kCheckTaken},
        {10, C::kCheckRepeated},
        {11, C::kCheckTaken},
        {11, C::kCheckRepeated},
        {9, C::kCheckRepeated}}},
      {"behind the window",
       {{100, C::kCheckTaken}, {36, C::kCheckTaken}, {35, C::kCheckRepeated}, {1, C::kCheckRepeated}}},
      {"40,000 hops old",
       {{5, C::kCheckTaken},
        {40005, C::kCheckTaken},
        {5, C::kCheckDamaged},
        {6, C::kCheckDamaged},
        {40006, C::kCheckTaken}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto link = std::make_shared<CAgent>("r", &b.net, false, 1);
    ASSERT_TRUE(link->SetLinkKeys(a.net.OwnPublicKey(), false, 7));
    for (const auto& step : r.steps) {
      const std::vector<uint8_t>& d = sent[static_cast<size_t>(step.first)];
      uint64_t hop = 0;
      bool underPublic = true;
      EXPECT_EQ(link->CheckDatagram(d.data(), d.size(), &hop, &underPublic), step.second) << "hop " << step.first;
      if (step.second != C::kCheckTaken) continue;
      EXPECT_EQ(hop, static_cast<uint64_t>(step.first));
      EXPECT_FALSE(underPublic);
      link->TakeHop(hop, underPublic);
    }
  }
  // The other end's key, or the receive key used to send, is no key of this link's.
  std::vector<uint8_t> reflected = CloseNotice(1, 2);
  reflected.resize(reflected.size() + CNet::kTrailerSize);
  receiver->SealNext(reflected.data(), stPacketHeader::kSize);
  uint64_t hop;
  bool underPublic;
  EXPECT_EQ(receiver->CheckDatagram(reflected.data(), reflected.size(), &hop, &underPublic), C::kCheckDamaged);
}

// Three copies in play. The third holds every key it was given (those of its own links and the public one), and
// with each forges, from the host's address, a close notice and a removal of the second copy to the second,
// and, from the second's address, a close notice and a goodbye's close to the host. Each is dropped where it
// comes in, and every copy plays on with every link.
TEST(NetLinkTrust, NoCopyCanSpeakForAnotherCopysLink) {
  Node host(true), a(false), b(false);
  std::vector<Node*> all{&host, &a, &b};
  ASSERT_TRUE(JoinTwo(host, a, b));
  const NetSocket::stUdpAddress hostSeenByA = a.net.GetAgent(1)->GetDirectAddress();
  const NetSocket::stUdpAddress aSeenByHost = host.net.GetAgent(2)->GetDirectAddress();
  const uint64_t damagedA = a.net.DamagedPackets(), damagedHost = host.net.DamagedPackets();
  const uint64_t staleA = a.net.StalePublicPackets(), staleHost = host.net.StalePublicPackets();
  std::vector<std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)>> keysOfB = {
      [&](const std::vector<uint8_t>& p) { return SealedOn(*b.net.GetAgent(1), p); },
      [&](const std::vector<uint8_t>& p) { return SealedOn(*b.net.GetAgent(2), p); },
      [&](const std::vector<uint8_t>& p) { return test::Sealed(p, CNet::PublicKey(), 40); },
  };
  const std::string removeA = MakeCompressedMessage(kSysNodeRemoved, stByteRecord{2});
  const std::string close = std::string(1, static_cast<char>(kSysClose));
  int fed = 0;
  for (auto& seal : keysOfB) {
    for (uint16_t n = 0; n < 5; ++n) {
      Feed(a, seal(CloseNotice(2, 1)), hostSeenByA);
      Feed(a, seal(MessagePacket(static_cast<uint16_t>(200 + n), 2, 1, removeA, static_cast<uint16_t>(100 + n))),
           hostSeenByA);
      Feed(host, seal(CloseNotice(1, 2)), aSeenByHost);
      Feed(host, seal(MessagePacket(static_cast<uint16_t>(200 + n), 1, 2, close, static_cast<uint16_t>(100 + n))),
           aSeenByHost);
      fed += 2;
    }
  }
  EXPECT_EQ(a.net.DamagedPackets() - damagedA + a.net.StalePublicPackets() - staleA, static_cast<uint64_t>(fed));
  EXPECT_EQ(host.net.DamagedPackets() - damagedHost + host.net.StalePublicPackets() - staleHost,
            static_cast<uint64_t>(fed));
  SendNumbered(host, 2, 20);
  SendNumbered(a, 1, 20);
  SendNumbered(b, 2, 20);
  ASSERT_TRUE(WaitUntil(all, [&] {
    return FramesFrom(a, 1).size() >= 20 && FramesFrom(host, 2).size() >= 20 && FramesFrom(a, 3).size() >= 20;
  }));
  EXPECT_EQ(FramesFrom(a, 1), Iota(20));
  EXPECT_EQ(FramesFrom(host, 2), Iota(20));
  ExpectEveryoneLinked(all);
}

// A datagram the host sent the joiner early, replayed to the joiner right away (a duplicate), after 40,000
// more on the link (where a 16-bit sequence reads it as new), and a close notice the host sent a copy that left,
// replayed to the one that stays: each is dropped, and the link carries on in order.
TEST(NetLinkTrust, ReplaysAreDroppedAfterAnyNumberOfPacketsAndTheLinkLives) {
  Node host(true), a(false), b(false);
  std::vector<Node*> all{&host, &a, &b};
  ASSERT_TRUE(Join(host, a, all));
  ASSERT_TRUE(Join(host, b, all));
  std::mutex lock;
  std::vector<uint8_t> early, closeToB;
  a.SetTap([&](const stReceivedDatagram& d, const Node::Route& route) {
    route(d);
    std::lock_guard<std::mutex> l(lock);
    if (early.empty() && d.data[0] == kPacketMessage && d.data[stPacketHeader::kSize] > 0) early = AsItCame(d);
  });
  b.SetTap([&](const stReceivedDatagram& d, const Node::Route& route) {
    route(d);
    std::lock_guard<std::mutex> l(lock);
    if (closeToB.empty() && d.data[0] == kPacketClose) closeToB = AsItCame(d);
  });
  SendNumbered(host, 2, 10);
  ASSERT_TRUE(WaitUntil(all, [&] { return FramesFrom(a, 1).size() >= 10; }));
  const NetSocket::stUdpAddress hostAddress = a.net.GetAgent(1)->GetDirectAddress();
  std::vector<uint8_t> replay;
  {
    std::lock_guard<std::mutex> l(lock);
    replay = early;
  }
  ASSERT_FALSE(replay.empty());
  const uint64_t repeated = a.net.RepeatedPackets();
  Feed(a, replay, hostAddress);
  EXPECT_EQ(a.net.RepeatedPackets(), repeated + 1);

  auto link = host.net.GetAgent(2);
  for (int i = 0; i < 40000; ++i) link->SendMessagePacket();
  SendNumbered(host, 2, 10, 10);
  ASSERT_TRUE(WaitUntil(all, [&] { return FramesFrom(a, 1).size() >= 20; }));
  const uint64_t damaged = a.net.DamagedPackets();
  Feed(a, replay, hostAddress);
  EXPECT_EQ(a.net.DamagedPackets(), damaged + 1);

  b.net.Disconnect();
  ASSERT_TRUE(WaitUntil(all, [&] {
    std::lock_guard<std::mutex> l(lock);
    return !closeToB.empty();
  }));
  {
    std::lock_guard<std::mutex> l(lock);
    replay = closeToB;
  }
  Feed(a, replay, hostAddress);
  EXPECT_EQ(a.net.DamagedPackets(), damaged + 2);

  SendNumbered(host, 2, 10, 20);
  ASSERT_TRUE(WaitUntil(all, [&] { return FramesFrom(a, 1).size() >= 30; }));
  EXPECT_EQ(FramesFrom(a, 1), Iota(30));
  EXPECT_FALSE(a.net.stopFlag.load());
  EXPECT_EQ(a.StateOf(1), kAgentConnected);
  EXPECT_EQ(host.StateOf(2), kAgentConnected);
  a.SetTap(nullptr);
  b.SetTap(nullptr);
}

// A joiner's join request and its later datagrams, recorded, then replayed from its address once it left: the
// host makes a new link for the replayed request (it cannot tell it from a new join), but with keys of its own,
// so none of the recorded datagrams passes on it.
TEST(NetLinkTrust, AJoinReplayedOnceItsLinkEndedGetsKeysNoRecordedDatagramHolds) {
  Node host(true), a(false);
  std::mutex lock;
  std::vector<std::vector<uint8_t>> fromA;
  host.SetTap([&](const stReceivedDatagram& d, const Node::Route& route) {
    {
      std::lock_guard<std::mutex> l(lock);
      if (fromA.size() < 40) fromA.push_back(AsItCame(d));
    }
    route(d);
  });
  ASSERT_TRUE(Join(host, a, {&host, &a}));
  const NetSocket::stUdpAddress aAddress = host.net.GetAgent(2)->GetDirectAddress();
  a.net.Disconnect();
  ASSERT_TRUE(WaitUntil({&host, &a}, [&] { return host.net.AgentList().Agents().empty(); }));
  host.SetTap(nullptr);
  a.net.Close();
  std::vector<std::vector<uint8_t>> recorded;
  {
    std::lock_guard<std::mutex> l(lock);
    recorded = fromA;
  }
  ASSERT_GE(recorded.size(), 10u);
  // The join request that brought the cookie: the last one under the public key.
  size_t request = 0;
  for (size_t i = 0; i < recorded.size(); ++i) {
    if (CNet::IsSealed(recorded[i].data(), recorded[i].size(), CNet::WireHop(recorded[i].data(), recorded[i].size()),
                       CNet::PublicKey()))
      request = i;
  }
  Feed(host, recorded[request], aAddress);
  ASSERT_EQ(host.net.AgentList().Agents().size(), 1u);
  const uint64_t damaged = host.net.DamagedPackets(), stale = host.net.StalePublicPackets();
  for (size_t i = request + 1; i < recorded.size(); ++i) Feed(host, recorded[i], aAddress);
  EXPECT_EQ(host.net.DamagedPackets() - damaged + host.net.StalePublicPackets() - stale, recorded.size() - request - 1);
  EXPECT_LT(host.net.AgentList().Agents()[0]->State(), kAgentConnected);
}

// The same for a link between two joiners: the later joiner's peer-connect request and its later datagrams to
// the earlier one, recorded there; the link then ends without the host removing the node (the lock-step closed
// it as silent). Replayed from the later joiner's address, the request makes no link (its keys went with the link it
// made) and none of the recorded datagrams is taken.
TEST(NetLinkTrust, APeerConnectReplayedOnceItsLinkEndedMakesNoLinkAndNoRecordedDatagramHolds) {
  Node host(true), a(false), b(false);
  std::mutex lock;
  std::vector<std::vector<uint8_t>> fromB;
  uint16_t bPort = b.net.LocalPort();
  a.SetTap([&](const stReceivedDatagram& d, const Node::Route& route) {
    std::string address;
    uint16_t port = 0;
    if (NetSocket::SplitAddress(*d.source, &address, &port) && port == bPort) {
      std::lock_guard<std::mutex> l(lock);
      if (fromB.size() < 40) fromB.push_back(AsItCame(d));
    }
    route(d);
  });
  ASSERT_TRUE(Join(host, a, {&host, &a}));
  ASSERT_TRUE(Join(host, b, {&host, &a, &b}));
  const uint8_t bId = b.net.ownNodeId.load();
  ASSERT_TRUE(WaitUntil({&host, &a, &b}, [&] { return a.StateOf(bId) == kAgentConnected; }));
  ASSERT_EQ(a.net.GetAgent(bId)->relayed.load(), 0);
  const NetSocket::stUdpAddress bAddress = a.net.GetAgent(bId)->GetDirectAddress();
  ASSERT_TRUE(WaitUntil({&host, &a, &b}, [&] {
    std::lock_guard<std::mutex> l(lock);
    return fromB.size() >= 20;
  }));
  a.SetTap(nullptr);
  // The lock-step's removal of a silent node closes its link on each copy, which drops it at its next timer pass.
  b.net.Close();
  a.net.AgentList().CloseNode(bId);
  ASSERT_TRUE(WaitUntil({&host, &a}, [&] { return !a.net.GetAgent(bId); }));
  std::vector<std::vector<uint8_t>> recorded;
  {
    std::lock_guard<std::mutex> l(lock);
    recorded = fromB;
  }
  const uint64_t before = a.net.DamagedPackets() + a.net.LatePackets() + a.net.StalePublicPackets();
  for (const auto& d : recorded) Feed(a, d, bAddress);
  EXPECT_FALSE(a.net.GetAgent(bId)) << "the replayed request made a link";
  EXPECT_EQ(a.net.DamagedPackets() + a.net.LatePackets() + a.net.StalePublicPackets() - before, recorded.size());
}

// A copy connected to the game but never let into play floods the host with relay reports naming a player,
// 10,000 a second for 10 s. The player hears of it once; the host's queue toward it stays as the game's own
// traffic makes it; and the game goes on as it did before the flood.
TEST(NetPeerBudget, ARelayReportFloodFromACopyNotInPlayCostsThePlayersNothing) {
  Node host(true), a(false), stranger(false);
  test::Player ph(host), pa(a);
  ph.Start();
  pa.Start();
  ASSERT_TRUE(a.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitUntil(
      {}, [&] { return a.net.FrameSync().InGame(); }, 30));
  const uint8_t aId = a.net.ownNodeId.load();
  ph.admit.store(false);  // the stranger stays out of play
  ASSERT_TRUE(stranger.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitUntil({&stranger}, [&] { return stranger.net.AgentList().joined.load(); }));
  const uint8_t strangerId = stranger.net.ownNodeId.load();
  std::mutex lock;
  std::set<uint16_t> notices;  // ids of the relay notice messages the player got
  const uint16_t hostPort = host.net.LocalPort();
  a.SetTap([&](const stReceivedDatagram& d, const Node::Route& route) {
    std::string address;
    uint16_t port = 0;
    if (NetSocket::SplitAddress(*d.source, &address, &port) && port == hostPort && d.data[0] == kPacketMessage) {
      size_t at = stPacketHeader::kSize + 1;
      for (unsigned i = 0; i < d.data[stPacketHeader::kSize] && at + stMessageHeader::kSize < d.length; ++i) {
        const size_t size = LoadLe16(d.data + at + 4) & 0x7FFF;
        if (size > 0 && d.data[at + stMessageHeader::kSize] == kSysRelayNotice) {
          std::lock_guard<std::mutex> l(lock);
          notices.insert(LoadLe16(d.data + at));
        }
        at += stMessageHeader::kSize + size;
      }
    }
    route(d);
  });
  const auto framesIn = [&](std::chrono::seconds span, const std::function<void()>& meanwhile) {
    const uint32_t first = pa.frame.load();
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) meanwhile();
    return pa.frame.load() - first;
  };
  const uint32_t before =
      framesIn(std::chrono::seconds(5), [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
  const std::string report = MakeCompressedMessage(kSysRelayReport, stByteRecord{aId});
  const std::shared_ptr<CAgent> toHost = stranger.net.GetAgent(1);
  ASSERT_TRUE(toHost);
  size_t mostQueued = 0;
  uint64_t sent = 0;
  auto flood = [&] {
    const auto tick = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    for (int i = 0; i < 100; ++i) sent += toHost->SendSystem(report);
    if (const auto toA = host.net.GetAgent(aId)) mostQueued = std::max(mostQueued, toA->PendingMessages());
    std::this_thread::sleep_until(tick);
  };
  framesIn(std::chrono::seconds(5), flood);
  const uint32_t during = framesIn(std::chrono::seconds(5), flood);
  EXPECT_GT(sent, 20000u) << "the flood ran";
  EXPECT_GE(during * 2, before) << "frames in 5 s before the flood: " << before << ", in its last 5 s: " << during;
  EXPECT_LE(mostQueued, 64u);
  {
    std::lock_guard<std::mutex> l(lock);
    EXPECT_LE(notices.size(), 1u);
  }
  EXPECT_EQ(host.StateOf(strangerId), kAgentConnected);
  a.SetTap(nullptr);
}

// A joiner whose first answer from the host is one made for another exchange (another joiner's of this game,
// or one of an earlier game), replayed from the host's address just ahead of its own: it takes no key or id
// from it, and joins with its own answer.
TEST(NetLinkTrust, AJoinAnswerMadeForAnotherExchangeIsRefusedAndTheJoinGoesOn) {
  for (const bool sameGame : {true, false}) {
    SCOPED_TRACE(sameGame ? "another joiner's answer" : "an earlier game's answer");
    std::mutex lock;
    std::vector<uint8_t> answer;
    auto earlier = std::make_unique<Node>(true);
    {
      Node first(false);
      first.SetTap([&](const stReceivedDatagram& d, const Node::Route& route) {
        std::lock_guard<std::mutex> l(lock);
        if (answer.empty() && !d.publicKey) answer = AsItCame(d);  // after the cookie, under the public key
        route(d);
      });
      ASSERT_TRUE(Join(*earlier, first, {earlier.get(), &first}));
      first.SetTap(nullptr);
      if (!sameGame) first.net.Close();  // else it stays, and the second joins the same host
      std::unique_ptr<Node> later = sameGame ? nullptr : std::make_unique<Node>(true);
      Node& host = sameGame ? *earlier : *later;
      Node joiner(false);
      std::atomic<bool> fed{false};
      joiner.SetTap([&](const stReceivedDatagram& d, const Node::Route& route) {
        if (!fed.exchange(true)) {  // the host's cookie, before its answer
          std::vector<uint8_t> replay;
          {
            std::lock_guard<std::mutex> l(lock);
            replay = answer;
          }
          Feed(joiner, replay, *d.source);
        }
        route(d);
      });
      std::vector<Node*> everyone{&host, &joiner};
      if (sameGame) everyone.push_back(&first);
      ASSERT_TRUE(Join(host, joiner, everyone));
      EXPECT_TRUE(fed.load());
      EXPECT_GE(joiner.net.DamagedPackets(), 1u);
      EXPECT_EQ(joiner.net.ownNodeId.load(), sameGame ? 3 : 2);
      SendNumbered(joiner, 1, 10);
      ASSERT_TRUE(WaitUntil(everyone, [&] { return FramesFrom(host, joiner.net.ownNodeId.load()).size() >= 10; }));
      EXPECT_EQ(host.StateOf(joiner.net.ownNodeId.load()), kAgentConnected);
      joiner.SetTap(nullptr);
    }
  }
}

}  // namespace
}  // namespace Network

// ---- admission: joins that prove their address, one at a time from it ----

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Network {
namespace {

// Traffic under the public key once links have theirs is dropped and counted apart, never logged as damage: a
// joiner's request reordered past the host's switch to the link's keys, a peer-connect request (from a stranger
// or on the link it names), and a packet for another node that a client asks the host to relay.
TEST(NetJoinAdmission, PublicKeyTrafficPastTheKeyExchangeIsDroppedUnlogged) {
  test::LogLines log;
  std::mutex lock;
  std::vector<uint8_t> firstRequest;
  Node host(true), a(false), b(false);
  std::vector<Node*> all{&host, &a, &b};
  for (Node* n : all) log.Attach(n->net);
  host.SetTap([&](const stReceivedDatagram& d, const Node::Route& route) {
    {
      std::lock_guard<std::mutex> l(lock);
      if (firstRequest.empty() && d.publicKey) firstRequest = AsItCame(d);
    }
    route(d);
  });
  ASSERT_TRUE(Join(host, a, all));
  host.SetTap(nullptr);
  ASSERT_TRUE(Join(host, b, all));
  ASSERT_TRUE(WaitUntil(all, [&] { return a.StateOf(3) == kAgentConnected && b.StateOf(2) == kAgentConnected; }));
  const NetSocket::stUdpAddress aSeenByHost = host.net.GetAgent(2)->GetDirectAddress();
  const NetSocket::stUdpAddress aSeenByB = b.net.GetAgent(2)->GetDirectAddress();
  NetSocket::stUdpAddress stranger;
  ASSERT_TRUE(NetSocket::ParseNumericAddress("127.0.0.3", 40000, false, &stranger));
  std::vector<uint8_t> request;
  {
    std::lock_guard<std::mutex> l(lock);
    request = firstRequest;
  }
  ASSERT_FALSE(request.empty());
  stJoinRequest peer;
  peer.productCode = test::kProduct;
  peer.version = CNet::kNetworkFormat;
  peer.publicKey = APublicKey(5);
  const std::vector<uint8_t> connect =
      test::Sealed(MessagePacket(1, 3, 2, MakeCompressedMessage(kSysPeerConnectRequest, peer)));
  const std::vector<uint8_t> relayed =
      test::Sealed(MessagePacket(900, 3, 2, MakePlainMessage(kSysFrameData, stFramePacket{77, {}}), 900));
  const uint64_t staleHost = host.net.StalePublicPackets(), staleB = b.net.StalePublicPackets();
  const uint64_t damagedB = b.net.DamagedPackets();
  Feed(host, request, aSeenByHost);
  Feed(host, relayed, aSeenByHost);
  Feed(b, connect, aSeenByB);
  Feed(b, connect, stranger);
  EXPECT_EQ(host.net.StalePublicPackets(), staleHost + 2);
  EXPECT_EQ(b.net.StalePublicPackets(), staleB + 1);
  EXPECT_EQ(b.net.DamagedPackets(), damagedB + 1);  // a stranger's: no key it may hold fits
  SendNumbered(a, 3, 5);
  ASSERT_TRUE(WaitUntil(all, [&] { return FramesFrom(b, 2).size() >= 5; }));
  EXPECT_EQ(FramesFrom(b, 2), Iota(5));  // frame 77 never came
  EXPECT_EQ(b.net.AgentList().Agents().size(), 2u);
  for (const std::string& line : log.Lines()) {
    if (line.find("127.0.0.3") != std::string::npos) continue;
    EXPECT_EQ(line.find("damaged"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace Network
