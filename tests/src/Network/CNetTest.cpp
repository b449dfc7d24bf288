// The transport on loopback: which datagrams pass the filter and where they are routed, the peer keys, the
// node-id pool, numeric-only addresses, the thread wake-ups and the lock order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "src/Network/CNet/CNet.h"
#include "tests/src/Network/NetSealed.h"

namespace Network {
namespace {

using NetSocket::CUdpSocket;
using NetSocket::stUdpAddress;
using test::Sealed;

// Stops the transport's threads before a test's own state, which its handlers use, goes out of scope: declared
// after that state.
struct CloseOnExit {
  CNet& net;
  ~CloseOnExit() { net.Close(); }
};

// Collects what a handler saw, and waits for it.
struct Inbox {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::string> got;  // the datagrams' bytes
  std::vector<std::string> keys;
  std::vector<bool> publicKeys;

  auto Handler() {
    return [this](const stReceivedDatagram& d) {
      std::lock_guard<std::mutex> l(lock);
      got.emplace_back(reinterpret_cast<const char*>(d.data), d.length);
      keys.push_back(*d.key);
      publicKeys.push_back(d.publicKey);
      cv.notify_all();
    };
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> l(lock);
    return cv.wait_for(l, std::chrono::seconds(5), [&] { return got.size() >= count; });
  }
};

std::string Datagram(uint8_t kind, size_t length, char fill = 'x') {
  std::string d(length, fill);
  if (length > 0) d[0] = static_cast<char>(kind);
  return d;
}

class NetTransport : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    net.ipv6Mode = GetParam();
    net.isHost = true;  // hears strangers under the public key
    net.onDataPacket = data.Handler();
    net.onPairReply = pair.Handler();
    ASSERT_TRUE(net.Start());
    ASSERT_TRUE(sender.Open(0, false));
    ASSERT_TRUE(NetSocket::ParseNumericAddress("127.0.0.1", net.LocalPort(), false, &target));
  }
  void Send(const std::string& d) { ASSERT_TRUE(sender.SendTo(d.data(), d.size(), target)); }

  // The handlers' state is declared before the transport, so it outlives the threads that write it.
  Inbox data, pair;
  CNet net;
  CUdpSocket sender;
  stUdpAddress target;
};

// A data datagram from a stranger is routed only when it ends in the trailer of its packet under the public
// key (the only key a stranger's first datagram may hold), and then without the trailer. Datagrams too short
// to hold a packet header and a trailer (no pair reply), with no packet kind, or whose hash fails (damage,
// cuts, another key, a hop number not the one hashed, the trailer of the format before, none at all) are
// counted; longer than a packet can be, they are dropped uncounted (no copy of the game sends them).
TEST_P(NetTransport, RoutesOnlyDatagramsWhoseHashHoldsAndFiltersByLengthAndKind) {
  const CloseOnExit closeFirst{net};
  stHashKey other = CNet::PublicKey();
  other.bytes[3] ^= 0x40;
  auto formatOne = [](const std::string& packet) {
    std::string d = packet;
    uint64_t hash = KeyedHash64(CNet::PublicKey(), packet.data(), packet.size());
    for (size_t i = 0; i < CNet::kHashSize; ++i, hash >>= 8) d += static_cast<char>(hash);
    return d;
  };
  auto flipped = [](std::string d, size_t at, uint8_t bit) {
    d[at] = static_cast<char>(d[at] ^ bit);
    return d;
  };
  auto cut = [](std::string d, size_t n) { return d.substr(0, n); };
  const std::string whole = Sealed(Datagram(1, 40, 'w'));
  struct Case {
    std::string bytes;
    std::string routed;  // empty: not routed
    bool publicKey;
    bool damaged;
  };
  const Case cases[] = {
      {Sealed(Datagram(1, 20)), "", false, true},
      {Sealed(Datagram(1, 21, 'a')), Datagram(1, 21, 'a'), true, false},
      {Sealed(Datagram(5, 1024, 'b'), CNet::PublicKey(), 300), Datagram(5, 1024, 'b'), true, false},
      {Sealed(Datagram(5, 1024, 'b'), CNet::PublicKey(), 70000), "", false, true},  // a stranger's hop is low
      {Sealed(Datagram(1, 1025)), "", false, false},
      {Sealed(Datagram(2, 1400)), "", false, false},
      {Datagram(3, 4000), "", false, false},
      {Sealed(Datagram(6, 100)), "", false, true},
      {Sealed(Datagram(0, 30)), "", false, true},
      {Sealed(Datagram(9, 21)), "", false, true},
      {Sealed(Datagram(4, 21, 'c'), CNet::PublicKey(), 2), Datagram(4, 21, 'c'), true, false},
      {Datagram(1, 21), "", false, true},  // no hash: a header alone is too short
      {Datagram(1, 40), "", false, true},  // no hash
      {Sealed(Datagram(1, 40), other), "", false, true},
      {flipped(whole, 0, 0x04), "", false, true},   // the kind
      {flipped(whole, 1, 0x01), "", false, true},   // the sequence number
      {flipped(whole, 40, 0x02), "", false, true},  // the hop number
      {formatOne(Datagram(1, 40)), "", false, true},
      {flipped(whole, 30, 0x80), "", false, true},
      {flipped(whole, whole.size() - 1, 0x01), "", false, true},  // the hash itself
      {cut(whole, whole.size() - 1), "", false, true},
      {cut(whole, 40), "", false, true},  // the packet without its trailer
      {whole + "x", "", false, true},
      {Datagram(0, 0), "", false, true},
      {Datagram(1, 1), "", false, true},
      {Datagram(0, 6), "", false, true},
      {Datagram(4, 12), "", false, true},
  };
  std::vector<std::string> want;
  std::vector<bool> wantPublic;
  uint64_t damaged = 0;
  for (const Case& c : cases) {
    Send(c.bytes);
    if (!c.routed.empty()) {
      want.push_back(c.routed);
      wantPublic.push_back(c.publicKey);
    }
    if (c.damaged) ++damaged;
  }
  const std::string marker = Datagram(2, 50, 'm');
  Send(Sealed(marker));
  want.push_back(marker);
  wantPublic.push_back(true);
  ASSERT_TRUE(data.WaitFor(want.size()));
  std::lock_guard<std::mutex> l(data.lock);
  EXPECT_EQ(data.got, want);
  EXPECT_EQ(data.publicKeys, wantPublic);
  EXPECT_EQ(net.DamagedPackets(), damaged);
  const std::string key = "::ffff:127.0.0.1/" + std::to_string(sender.LocalPort());
  for (const std::string& k : data.keys) EXPECT_EQ(k, key);
}

// Known answer of the hash: SipHash-2-4's reference vector.
TEST(NetHash, IsSipHash24) {
  stHashKey key;
  uint8_t message[15];
  for (uint8_t i = 0; i < 16; ++i) key.bytes[i] = i;
  for (uint8_t i = 0; i < 15; ++i) message[i] = i;
  EXPECT_EQ(KeyedHash64(key, message, sizeof message), 0xa129ca6149be45e5ull);
}

// A hop number's 16 bits stand for the full number nearest after the highest one taken: within half of 65536
// either way. One sent 40,000 hops before reads as one 25,536 ahead, so its hash, made over the real number,
// fails.
TEST(NetHash, HopNumbersExtendFromTheHighestTaken) {
  const struct {
    uint64_t highest;
    uint16_t wire;
    uint64_t full;
  } rows[] = {
      {0, 1, 1},
      {0, 0, 0},
      {0, 0xFFFF, 0xFFFF},
      {5, 3, 3},
      {0xFFFF, 0, 0x10000},
      {0x10005, 0xFFFE, 0xFFFE},
      {0x10005, 0x8006, 0x18006},
      {0x10005, 0x8007, 0x8007},
      {0x10005, 0x8005, 0x18005},
      {100000, static_cast<uint16_t>(60000), 125536},
      {(uint64_t{1} << 40) + 3, 2, (uint64_t{1} << 40) + 2},
  };
  for (const auto& r : rows) EXPECT_EQ(CNet::ExtendHop(r.highest, r.wire), r.full) << r.highest << " " << r.wire;
  std::vector<uint8_t> d = test::Sealed(std::vector<uint8_t>(40, 7), CNet::PublicKey(), 60000);
  EXPECT_TRUE(CNet::IsSealed(d.data(), d.size(), 60000, CNet::PublicKey()));
  EXPECT_FALSE(CNet::IsSealed(d.data(), d.size(), CNet::ExtendHop(100000, CNet::WireHop(d.data(), d.size())),
                              CNet::PublicKey()));
}

// Both ends of a link derive the same two keys, each one's send key the other's receive key; another pair, or
// a public key of small order, derives none of them.
TEST(NetHash, TheKeyExchangeGivesBothEndsTheSameKeysAndNobodyElse) {
  auto pair = [](uint8_t fill) {
    uint8_t seed[32];
    std::fill(seed, seed + 32, fill);
    stKxKeyPair p;
    EXPECT_TRUE(MakeKxKeyPair(seed, &p));
    return p;
  };
  const stKxKeyPair joiner = pair(1), host = pair(2), other = pair(3);
  stLinkKeys j, h, o, later;
  ASSERT_TRUE(DeriveLinkKeys(joiner, host.publicKey, true, 77, &j));
  ASSERT_TRUE(DeriveLinkKeys(host, joiner.publicKey, false, 77, &h));
  ASSERT_TRUE(DeriveLinkKeys(other, joiner.publicKey, false, 77, &o));
  ASSERT_TRUE(DeriveLinkKeys(host, joiner.publicKey, false, 78, &later));  // another link of the same two
  auto same = [](const stHashKey& a, const stHashKey& b) { return std::equal(a.bytes, a.bytes + 16, b.bytes); };
  EXPECT_TRUE(same(j.send, h.receive));
  EXPECT_TRUE(same(j.receive, h.send));
  EXPECT_FALSE(same(j.send, j.receive));
  EXPECT_FALSE(same(o.send, h.send));
  EXPECT_FALSE(same(o.receive, h.receive));
  EXPECT_FALSE(same(later.send, h.send));
  EXPECT_FALSE(same(later.receive, h.receive));
  EXPECT_FALSE(DeriveLinkKeys(host, stKxPublicKey(), false, 77, &o));  // the point 0
}

// Secrets compare equal exactly when every byte is the same, wherever a difference lies.
TEST(NetHash, SecretsCompareEqualOnlyWhenEveryByteIs) {
  const uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(SameSecret(a, a, sizeof a));
  for (size_t at : {size_t{0}, size_t{3}, size_t{7}}) {
    uint8_t b[8];
    std::copy(a, a + 8, b);
    b[at] ^= 0x80;
    EXPECT_FALSE(SameSecret(a, b, sizeof a)) << at;
    EXPECT_TRUE(SameSecret(a, b, at)) << "the bytes before it";
  }
}

TEST_P(NetTransport, PairRepliesAreFiveBytesStartingWithZero) {
  Send(Datagram(0, 5, 'p'));
  Send(Datagram(0, 6, 'q'));
  Send(Datagram(0, 4, 'r'));
  Send(Datagram(0, 5, 's'));
  ASSERT_TRUE(pair.WaitFor(2));
  std::lock_guard<std::mutex> l(pair.lock);
  EXPECT_EQ(pair.got, (std::vector<std::string>{Datagram(0, 5, 'p'), Datagram(0, 5, 's')}));
  EXPECT_TRUE(data.got.empty());
  EXPECT_EQ(net.DamagedPackets(), 2u) << "the 6- and 4-byte ones are cut or made up";
}

TEST_P(NetTransport, RendezvousServerTrafficGoesToThePairManager) {
  Inbox server;
  const CloseOnExit closeFirst{net};
  net.Close();
  net.rendezvousKey = "::ffff:127.0.0.1/" + std::to_string(sender.LocalPort());
  net.onPairServerMessage = server.Handler();
  ASSERT_TRUE(net.Start());
  ASSERT_TRUE(NetSocket::ParseNumericAddress("127.0.0.1", net.LocalPort(), false, &target));
  Send("1.2.3.4/5/6");  // a notice shorter than a packet header still reaches the pair manager
  Send(Datagram(0, 12, 'z'));
  Send(Datagram(1, 40, 'd'));  // a data packet from the server's address is the server's too
  ASSERT_TRUE(server.WaitFor(3));
  std::lock_guard<std::mutex> l(server.lock);
  EXPECT_EQ(server.got, (std::vector<std::string>{"1.2.3.4/5/6", Datagram(0, 12, 'z'), Datagram(1, 40, 'd')}));
  EXPECT_TRUE(data.got.empty());
}

TEST_P(NetTransport, FrameStepWakesTheTickAndTheSendPump) {
  std::mutex m;
  std::condition_variable cv;
  int ticks = 0, pumps = 0;
  const CloseOnExit closeFirst{net};
  net.Close();
  net.onTick = [&](bool) {
    std::lock_guard<std::mutex> l(m);
    ++ticks;
  };
  net.onSendPump = [&] {
    std::lock_guard<std::mutex> l(m);
    ++pumps;
    cv.notify_all();
  };
  ASSERT_TRUE(net.Start());
  net.WakeTick();
  std::unique_lock<std::mutex> l(m);
  ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return pumps >= 2; }));
  EXPECT_GE(ticks, pumps - 1);
}

TEST_P(NetTransport, FrameStepsRunAPassOnlyOnceTheTickPeriodIsOver) {
  std::atomic<uint32_t> ms{1000};
  std::mutex m;
  std::condition_variable cv;
  std::vector<bool> passes;  // timed out or woken
  const CloseOnExit closeFirst{net};
  net.Close();
  net.msClock = [&] { return ms.load(); };
  net.onTick = [&](bool timedOut) {
    std::lock_guard<std::mutex> l(m);
    passes.push_back(timedOut);
    cv.notify_all();
  };
  ASSERT_TRUE(net.Start());
  const auto wakeFor = [&](std::chrono::milliseconds span) {
    for (const auto end = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < end;) {
      net.WakeTick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  wakeFor(std::chrono::milliseconds(50));  // the clock stands: neither a wake-up nor a time-out is a pass
  {
    std::lock_guard<std::mutex> l(m);
    EXPECT_TRUE(passes.empty());
  }
  ms += CNet::kTickPeriodMs;
  net.WakeTick();
  {
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(5),
                            [&] { return std::find(passes.begin(), passes.end(), false) != passes.end(); }));
  }
  wakeFor(std::chrono::milliseconds(50));  // the woken pass started the period again
  std::lock_guard<std::mutex> l(m);
  EXPECT_EQ(std::count(passes.begin(), passes.end(), false), 1);
}

TEST_P(NetTransport, APassThatSkipsTheSendPumpLeavesItAsleep) {
  struct Case {
    const char* name;
    bool ownTick;  // false: the transport's own pass, with no stream anywhere
    bool skip;
    bool pumped;
  };
  const Case cases[] = {
      {"a pass that asks for the pump", true, false, true},
      {"a pass that skips it", true, true, false},
      {"the own pass without streams", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex m;
    std::condition_variable cv;
    int ticks = 0, pumps = 0;
    CNet local;
    local.ipv6Mode = GetParam();
    const auto ownTick = local.onTick;
    local.onTick = [&](bool timedOut) {
      if (c.ownTick) {
        if (c.skip) local.SkipSendPump();
      } else {
        ownTick(timedOut);
      }
      std::lock_guard<std::mutex> l(m);
      ++ticks;
      cv.notify_all();
    };
    local.onSendPump = [&] {
      std::lock_guard<std::mutex> l(m);
      ++pumps;
      cv.notify_all();
    };
    ASSERT_TRUE(local.Start());
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return ticks >= 3 && (!c.pumped || pumps >= 1); }));
    if (!c.pumped) {
      EXPECT_EQ(pumps, 0);
    }
    l.unlock();
    local.Close();
  }
}

TEST_P(NetTransport, RefusalsForEarlierSendsDoNotEndTheReceiveThread) {
  stUdpAddress closed;
  {
    CUdpSocket gone;  // a port that was open a moment ago: the kernel answers with port-unreachable
    ASSERT_TRUE(gone.Open(0, false));
    ASSERT_TRUE(NetSocket::ParseNumericAddress("127.0.0.1", gone.LocalPort(), net.ipv6Mode, &closed));
  }
  for (int i = 0; i < 5; ++i) net.SendTo("refused", 7, closed);
  const std::string after = Datagram(1, 30, 'k');
  for (int i = 0; i < 5; ++i) {
    Send(Sealed(after));
    if (data.WaitFor(1)) break;
  }
  std::lock_guard<std::mutex> l(data.lock);
  ASSERT_FALSE(data.got.empty());
  EXPECT_EQ(data.got[0], after);
}

TEST_P(NetTransport, StartClosesARunningTransportAndCloseTwiceIsHarmless) {
  const uint16_t first = net.LocalPort();
  EXPECT_NE(first, 0);
  ASSERT_TRUE(net.Start());
  EXPECT_TRUE(net.IsRunning());
  EXPECT_FALSE(net.stopFlag.load());
  net.Close();
  EXPECT_TRUE(net.stopFlag.load());
  EXPECT_EQ(net.ownNodeId.load(), 0);
  net.Close();
  EXPECT_FALSE(net.IsRunning());
}

TEST_P(NetTransport, SendsOnOtherThreadsWhileClosingEndCleanly) {
  stUdpAddress back;
  ASSERT_TRUE(NetSocket::ParseNumericAddress("127.0.0.1", sender.LocalPort(), net.ipv6Mode, &back));
  std::atomic<bool> closed{false};
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  std::vector<int> refusedAfterClose(3, 0);
  for (int t = 0; t < 3; ++t) {
    senders.emplace_back([&, t] {
      const std::string d = Datagram(1, 40, static_cast<char>('a' + t));
      for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
           std::chrono::steady_clock::now() < end;) {
        const bool after = closed.load();
        if (net.SendTo(d.data(), d.size(), back)) {
          ++sent;
        } else if (after && ++refusedAfterClose[t] == 3) {
          return;
        }
      }
    });
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (sent.load() < 300 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  EXPECT_GE(sent.load(), 300);
  for (int i = 0; i < 20; ++i) Send(Datagram(2, 60, 'f'));  // the receive thread is busy as it stops
  net.Close();
  closed.store(true);
  for (std::thread& t : senders) t.join();
  for (int r : refusedAfterClose) EXPECT_EQ(r, 3) << "every send after the close is refused";
  EXPECT_FALSE(net.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Ipv4AndDualStack, NetTransport, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DualStack" : "Ipv4"; });

TEST(NetTransport, HostTakesNodeOneAndAFreshTokenEachStart) {
  CNet net;
  net.isHost = true;
  ASSERT_TRUE(net.Start());
  EXPECT_EQ(net.ownNodeId.load(), 1);
  const uint32_t token = net.connectionToken;
  ASSERT_TRUE(net.Start());
  ASSERT_TRUE(net.Start());
  EXPECT_FALSE(net.connectionToken == token && net.connectionToken == 0);
}

TEST(NetTransport, TheTokenComesFromTheSecureSourceAndWithoutOneNothingStarts) {
  CNet net;
  net.isHost = true;
  net.secureRandom = CSecureRandom([](void* data, size_t size) {
    std::memset(data, 0xA5, size);
    return static_cast<long>(size);
  });
  ASSERT_TRUE(net.Start());
  EXPECT_EQ(net.connectionToken, 0xA5A5A5A5u);
  net.secureRandom = CSecureRandom([](void*, size_t) {
    errno = ENOSYS;
    return -1L;
  });
  EXPECT_FALSE(net.Start());
  EXPECT_FALSE(net.IsRunning());
}

TEST(NetTransport, StartFailsWhenThePortIsTaken) {
  CUdpSocket holder;
  ASSERT_TRUE(holder.Open(0, false));
  CNet net;
  net.ownNodeInfo.localPort = holder.LocalPort();
  EXPECT_FALSE(net.Start());
  EXPECT_FALSE(net.IsRunning());
  EXPECT_TRUE(net.stopFlag.load());
}

TEST(NetNodeIds, PoolHandsOutEachIdOnceAndRefusesWhenEmpty) {
  CNet net;
  for (int id = 2; id <= 255; ++id) ASSERT_EQ(net.AllocateNodeId(), id);
  EXPECT_EQ(net.AllocateNodeId(), 0);  // exhausted: refused, not id 0 or a repeat
  net.ReleaseNodeId(7);
  net.ReleaseNodeId(0);
  net.ReleaseNodeId(1);
  EXPECT_EQ(net.AllocateNodeId(), 7);
  EXPECT_EQ(net.AllocateNodeId(), 0);
}

TEST(NetNodeIds, SearchStartsAfterTheLastIdGiven) {
  CNet net;
  EXPECT_EQ(net.AllocateNodeId(), 2);
  net.ReleaseNodeId(2);
  EXPECT_EQ(net.AllocateNodeId(), 3);
  net.ReleaseNodeId(3);
  for (int i = 0; i < 300; ++i) net.ReleaseNodeId(net.AllocateNodeId());
  const uint8_t next = net.AllocateNodeId();
  EXPECT_EQ(next, 2 + (2 + 300) % 254);  // wrapped past 255 once
}

TEST(NetEvents, TakenInOrderAndOnlyOnce) {
  CNet net;
  net.PostEvent(2, 0);
  net.PostEvent(2, 1);
  net.PostEvent(3, 6);
  const auto events = net.TakeEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].nodeId, 3);
  EXPECT_EQ(events[2].kind, 6);
  EXPECT_TRUE(net.TakeEvents().empty());
}

// Damaged packets are counted one by one; the log names their sender at most once a second, with how many
// came since its last line.
TEST(NetEvents, DamagedPacketsAreCountedAndLoggedAtMostOnceASecond) {
  CNet net;
  uint32_t now = 5000;
  net.msClock = [&] { return now; };
  std::vector<std::string> lines;
  net.logLine = [&](const std::string& line) { lines.push_back(line); };
  const struct {
    uint32_t atMs;
    const char* from;
    const char* line;  // empty: no line
  } steps[] = {
      {5000, "::ffff:10.0.0.2/7000",
       "network: dropped a damaged packet from ::ffff:10.0.0.2/7000 (1 since the last "
       "note, 1 in all)"},
      {5001, "::ffff:10.0.0.2/7000", ""},
      {5999, "::ffff:10.0.0.3/7000", ""},
      {6000, "::ffff:10.0.0.3/7001",
       "network: dropped a damaged packet from ::ffff:10.0.0.3/7001 (3 since the last "
       "note, 4 in all)"},
      {6500, "::ffff:10.0.0.2/7000", ""},
      {9000, "::ffff:10.0.0.2/7000",
       "network: dropped a damaged packet from ::ffff:10.0.0.2/7000 (2 since the last "
       "note, 6 in all)"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.atMs);
    now = s.atMs;
    const size_t before = lines.size();
    net.NoteDamagedPacket(s.from);
    if (*s.line == '\0') {
      EXPECT_EQ(lines.size(), before);
    } else {
      ASSERT_EQ(lines.size(), before + 1);
      EXPECT_EQ(lines.back(), s.line);
    }
  }
  EXPECT_EQ(net.DamagedPackets(), 6u);
}

TEST(NetAddress, HostTextsAreNumericOnly) {
  struct Case {
    const char* host;
    bool ipv6;
    bool ok;
    const char* key;
  };
  const Case cases[] = {
      {"127.0.0.1", false, true, "::ffff:127.0.0.1/4000"},
      {"127.0.0.1", true, true, "::ffff:127.0.0.1/4000"},
      {"::1", true, true, "::1/4000"},
      {"::1", false, false, ""},
      {"localhost", false, false, ""},
      {"localhost", true, false, ""},
      {"example.invalid", true, false, ""},
      {"1.2.3.4.5", false, false, ""},
      {"", false, false, ""},
  };
  for (const Case& c : cases) {
    stUdpAddress a;
    EXPECT_EQ(NetSocket::ParseNumericAddress(c.host, 4000, c.ipv6, &a), c.ok) << c.host;
    if (c.ok) {
      EXPECT_EQ(NetSocket::AddressKey(a), c.key) << c.host;
    }
  }
  EXPECT_EQ(CNet::EndpointToText("10.1.2.3", 99), "::ffff:10.1.2.3/99");
  EXPECT_EQ(CNet::EndpointToText("fe80::1", 99), "fe80::1/99");
}

TEST(NetLocks, OrderBreachesAreCountedReentryIsNot) {
  CNetCS mAgentMapCS, mSendMessageListCS, mSocketCS;
  const uint64_t before = LockOrderViolations();
  {
    NET_LOCK(a, mAgentMapCS);
    NET_LOCK(b, mSendMessageListCS);
    NET_LOCK(again, mAgentMapCS);  // re-entry of a held lock
    NET_LOCK(c, mSocketCS);
  }
  EXPECT_EQ(LockOrderViolations(), before);
  {
    // Other sections under the same names: the breach is told by the names alone, and the sections above never
    // form a real cycle that a deadlock detector would report.
    CNetCS socketCS, agentMapCS;
    NET_LOCK_AS(c, socketCS, "mSocketCS");
    NET_LOCK_AS(a, agentMapCS, "mAgentMapCS");
  }
  EXPECT_EQ(LockOrderViolations(), before + 1);
  {
    NET_LOCK(b, mSendMessageListCS);
    b.Unlock();
    NET_LOCK(a, mAgentMapCS);  // released early: no longer held
  }
  EXPECT_EQ(LockOrderViolations(), before + 1);
  EXPECT_LT(LockRank("mAgentMapCS"), LockRank("mSocketCS"));
  EXPECT_LT(LockRank("mBeforeSendStreamListCS"), LockRank("mSendStreamListCS"));
  EXPECT_LT(LockRank("mSendMessageListCS"), LockRank("mPacketNoAckListCS"));
  EXPECT_EQ(LockRank("nonsense"), -1);
}

// An exception that reaches a transport thread's boundary goes to the crash report, once per thread and
// start: the thread goes on, and a peer cannot make it write a report per datagram.
TEST(CNetTest, AnExceptionAtAThreadsBoundaryIsReportedOncePerThread) {
  CNet net;
  std::atomic<int> reports{0}, ticks{0}, pumps{0};
  net.reportThreadException = [&] { reports.fetch_add(1); };
  net.onTick = [&](bool) {
    ticks.fetch_add(1);
    throw std::runtime_error("tick");
  };
  net.onSendPump = [&] {
    pumps.fetch_add(1);
    throw std::runtime_error("pump");
  };
  ASSERT_TRUE(net.Start());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ticks.load() < 5 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  net.Close();
  EXPECT_GE(ticks.load(), 5) << "the tick thread went on";
  EXPECT_EQ(reports.load(), pumps.load() > 0 ? 2 : 1);

  ticks.store(0);
  ASSERT_TRUE(net.Start());
  while (ticks.load() < 1 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  net.Close();
  EXPECT_GE(reports.load(), 2) << "a new start reports again";
}

}  // namespace
}  // namespace Network
