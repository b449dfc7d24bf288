// Joins that must wait, on loopback: strangers at addresses of their own (127.0.0.N) whose handshakes stall, and
// floods from many ports. A real joiner behind them is told it waits and why, keeps its join going past every
// timer that could end it, and gets in once a slot comes free; a joiner's goodbye before the answer frees what
// it held at once.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include "platform/os/ByteOrder.h"
#include "src/Network/CNet/CNetText.h"
#include "tests/src/Network/NetLoopback.h"
#include "tests/src/Network/NetSealed.h"
#include "tests/src/Network/NetStranger.h"

namespace Network {
namespace {

using test::Node;
using test::OneMessage;
using test::PublicKeyOf;
using test::StalledJoiner;
using test::Stranger;
using test::WaitUntil;

// How many of the lines start with `head`.
long CountLines(const std::vector<std::string>& lines, const std::string& head) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& s) { return s.rfind(head, 0) == 0; });
}

// A stranger at `address` (127.0.0.2 unless given) that floods the host with 100 join requests a second from many
// ports in turn, each bringing back the cookie its port was given (it receives at its address), and does nothing
// more with an answer.
class JoinFlood {
 public:
  JoinFlood(uint16_t hostPort, int ports, uint32_t address = 0x7F000002) {
    for (int i = 0; i < ports; ++i) {
      const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(address);
      if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        continue;
      }
      sockets_.push_back(fd);
    }
    host_.sin_family = AF_INET;
    host_.sin_addr.s_addr = htonl(0x7F000001);
    host_.sin_port = htons(hostPort);
    thread_ = std::thread([this] { Run(); });
  }
  ~JoinFlood() {
    run_.store(false);
    thread_.join();
    for (int fd : sockets_) ::close(fd);
  }
  size_t Ports() const { return sockets_.size(); }
  int Cookies() const { return cookies_.load(); }

 private:
  void Run() {
    std::vector<uint64_t> cookie(sockets_.size(), 0);
    uint16_t seq = 1;
    for (size_t next = 0; run_.load(); ++next, ++seq) {
      const size_t i = next % sockets_.size();
      stJoinRequest request;
      request.productCode = test::kProduct;
      request.version = CNet::kNetworkFormat;
      request.token = static_cast<uint32_t>(i + 1);
      request.publicKey = PublicKeyOf(static_cast<uint8_t>(i + 1));
      request.cookie = cookie[i];
      request.echo = kEcho + i;
      const std::vector<uint8_t> d = test::Sealed(
          OneMessage(seq, 1, 0, MakeCompressedMessage(kSysJoinRequest, request), 1), CNet::PublicKey(), seq);
      ::sendto(sockets_[i], d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&host_), sizeof host_);
      for (size_t k = 0; k < sockets_.size(); ++k) {
        uint8_t buffer[1500];
        for (ssize_t n; (n = ::recv(sockets_[k], buffer, sizeof buffer, 0)) > 0;) {
          // A cookie answer: one unreliable message of code 24, plain msgpack after it.
          const size_t at = stPacketHeader::kSize + 1 + stMessageHeader::kSize;
          if (static_cast<size_t>(n) <= at + 1 + CNet::kTrailerSize || buffer[at] != kSysJoinCookie) continue;
          try {
            const stJoinCookie c =
                DecodePlain<stJoinCookie>(buffer + at + 1, static_cast<size_t>(n) - CNet::kTrailerSize - at - 1);
            if (c.echo != kEcho + k) continue;
            cookie[k] = c.cookie;
            cookies_.fetch_add(1);
          } catch (...) {
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  static constexpr uint64_t kEcho = 0xEC40'0000'0000ull;  // a port's joins carry this plus its index
  std::vector<int> sockets_;
  sockaddr_in host_{};
  std::atomic<bool> run_{true};
  std::atomic<int> cookies_{0};
  std::thread thread_;
};

// A stranger off the path of a joiner's join: it sees none of it, but sends the joiner, with the host's address as
// source, what the host sends before the key exchange, 1,000 datagrams a second: wait notices with a new random
// cookie, and among them cookies and refusals (with a random echo, or none). Fed to the joiner's receive path
// from a thread of its own, as its socket would.
class AnswerForger {
 public:
  AnswerForger(CNet& joiner, uint16_t hostPort) : joiner_(joiner) {
    ok_ = joiner.ResolveAddress("127.0.0.1", hostPort, &host_);
    thread_ = std::thread([this] { Run(); });
  }
  ~AnswerForger() {
    run_.store(false);
    thread_.join();
  }
  bool Ok() const { return ok_; }
  int Sent() const { return sent_.load(); }

 private:
  void Run() {
    std::mt19937_64 random(std::random_device{}());
    auto next = std::chrono::steady_clock::now();
    for (uint16_t seq = 1; run_.load() && ok_; ++seq) {
      const uint64_t echo = seq % 3 == 0 ? 0 : random();
      std::vector<uint8_t> d;
      if (seq % 100 == 0) {
        d.assign(seq % 200 == 0 ? kJoinRefusalSize : stPacketHeader::kSize + 1, 0);
        d[0] = kPacketClose;
        d[6] = 1;
        d[stPacketHeader::kSize] = static_cast<uint8_t>(kRefusedRequest + seq % 5);
        if (d.size() == kJoinRefusalSize) StoreLe64(d.data() + stPacketHeader::kSize + 1, echo);
      } else if (seq % 10 == 0) {
        d = OneMessage(seq, 0, 1, MakePlainMessage(kSysJoinCookie, stJoinCookie{random(), echo}), 0);
      } else {
        const auto place = static_cast<uint16_t>(random());
        d = OneMessage(seq, 0, 1, MakePlainMessage(kSysJoinWait, stJoinWait{kJoinWaitPenalty, place, random(), echo}),
                       0);
      }
      d = test::Sealed(d);
      joiner_.OnDatagram(d.data(), d.size(), host_, joiner_.NowMs(), joiner_.NowCounter());
      sent_.fetch_add(1);
      next += std::chrono::milliseconds(1);
      std::this_thread::sleep_until(next);
    }
  }

  CNet& joiner_;
  NetSocket::stUdpAddress host_;
  bool ok_ = false;
  std::atomic<bool> run_{true};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

// The player slots of a four-player game besides the host's, as the game gives them.
void FourPlayerGame(Node& host) {
  host.net.hasFreeSlot = [&host] { return host.net.AgentList().CountNodes() < 3; };
  host.net.admitNode = [&host](uint8_t, const CAgent*) { return host.net.AgentList().CountNodes() < 3; };
}

// Whether the joiner heard its join waits.
bool Waited(Node& joiner) { return joiner.net.joinWait.load() != 0; }

// Whether the joiner's log says its handshake began: the host answered its join with its key.
bool Begun(test::LogLines& joinerLog) {
  return CountLines(joinerLog.Lines(),
                    "network: the host answered this copy's join with its key; the handshake "
                    "begins") == 1;
}

// A two-player game with the game's three player slots besides the host's; a flood of 100 join requests a
// second from 60 ports of 127.0.0.2, each bringing its cookie back, and joins that never finish. One of its joins
// at a time is in its handshake, its others wait unlisted (counted, logged at most once a second), and two
// friends behind one router at 127.0.0.1 are both let in, one after the other, whatever the flood sends.
TEST(NetJoinAdmission, AFloodFromManyPortsOfOneAddressLeavesFriendsBehindAnotherLetIn) {
  test::LogLines log;
  Node host(true), first(false), real(false), friend2(false);
  log.Attach(host.net);
  FourPlayerGame(host);
  ASSERT_TRUE(test::Join(host, first, {&host, &first}));
  {
    JoinFlood flood(host.net.LocalPort(), 60);
    ASSERT_GT(flood.Ports(), 10u);
    ASSERT_TRUE(WaitUntil({&host, &first}, [&] { return flood.Cookies() >= 30 && host.net.WaitingJoins() > 20; }));
    ASSERT_TRUE(real.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
    ASSERT_TRUE(friend2.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
    ASSERT_TRUE(WaitUntil(
        {&host, &first, &real, &friend2},
        [&] { return real.net.AgentList().joined.load() && friend2.net.AgentList().joined.load(); }, 40));
  }
  // The flood's one, and one of the friends': the host kept the count.
  EXPECT_LE(host.net.AgentList().Admission().MostJoinsInHandshake(), 2u);
  for (Node* n : {&real, &friend2}) {
    EXPECT_EQ(n->net.refusedFor.load(), kRefusedNone);
    EXPECT_EQ(n->net.gaveUpWaiting.load(), 0);
    EXPECT_EQ(host.StateOf(n->net.ownNodeId.load()), kAgentConnected);
  }
  EXPECT_EQ(host.StateOf(first.net.ownNodeId.load()), kAgentConnected);
  const std::vector<std::string> lines = log.Lines();
  const auto waits = std::count_if(lines.begin(), lines.end(), [](const std::string& s) {
    return s.rfind("network: a join from ::ffff:127.0.0.2/", 0) == 0 && s.find("waits its turn") != std::string::npos;
  });
  EXPECT_GE(waits, 1);
  EXPECT_LT(static_cast<uint64_t>(waits), host.net.WaitingJoins());
}

// Friends behind one router: a stranger's handshake from 127.0.0.1 stalls, held for 25 s, longer than every
// timer of the joiner that could end its wait (4 s of silence, 20 s of handshake, the cookie's 8 to 16 s). The
// real joiner from 127.0.0.1 is told once that it waits and why, keeps its join going, and is in once the
// stalled handshake gives its slot back.
TEST(NetJoinWait, AJoinerBehindAStalledHandshakeFromItsOwnAddressWaitsPastEveryTimerAndGetsIn) {
  test::LogLines log, realLog;
  Node host(true), real(false);
  log.Attach(host.net);
  realLog.Attach(real.net);
  constexpr uint32_t kStallMs = 25000;
  host.net.AgentList().Admission().stepMs.store(kStallMs);
  host.net.AgentList().Admission().standStillRule.store(false);
  StalledJoiner stalled(1, host.net.LocalPort());
  ASSERT_TRUE(WaitUntil({&host}, [&] { return stalled.Linked(); }));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(real.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitUntil({&host, &real}, [&] { return Waited(real); }));
  EXPECT_EQ(real.net.joinWait.load() >> 16, kJoinWaitNetwork);
  EXPECT_EQ(real.net.joinWait.load() & 0xFFFF, 1u) << "first in line";
  ASSERT_TRUE(WaitUntil(
      {&host, &real}, [&] { return real.net.AgentList().joined.load(); }, 60));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kStallMs - 1000));
  EXPECT_EQ(real.net.gaveUpWaiting.load(), 0);
  EXPECT_EQ(real.net.joinWait.load(), 0u) << "answered";
  EXPECT_EQ(CountLines(realLog.Lines(),
                       "network: the host has this copy's join wait: another join from its network is "
                       "under way (place 1 in line)"),
            1)
      << "said once";
  EXPECT_EQ(CountLines(log.Lines(), "network: the join from ::ffff:127.0.0.1/"), 1);
}

// A real joiner waits behind a stalled handshake from its own address and is then let in; a stranger off the path
// that floods it with wait notices, cookies and refusals from the host's address, none with the join's secret,
// changes nothing of that: the joiner hears the host's one real reason to wait, takes none of the forgeries,
// and is in within the same bound as without them.
TEST(NetJoinWait, ForgedAnswersFromTheHostsAddressChangeNothingForARealJoiner) {
  constexpr uint32_t kStallMs = 3000;
  for (const bool forged : {false, true}) {
    SCOPED_TRACE(forged ? "forged answers 1,000 a second" : "no forgeries");
    test::LogLines realLog;
    Node host(true), real(false);
    realLog.Attach(real.net);
    host.net.AgentList().Admission().stepMs.store(kStallMs);
    host.net.AgentList().Admission().standStillRule.store(false);
    StalledJoiner stalled(1, host.net.LocalPort());
    ASSERT_TRUE(WaitUntil({&host}, [&] { return stalled.Linked(); }));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(real.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
    std::unique_ptr<AnswerForger> forger;
    if (forged) forger = std::make_unique<AnswerForger>(real.net, host.net.LocalPort());
    ASSERT_TRUE(!forger || forger->Ok());
    ASSERT_TRUE(WaitUntil(
        {&host, &real}, [&] { return real.net.AgentList().joined.load(); }, 30));
    const auto took = std::chrono::steady_clock::now() - start;
    if (forger) {
      // The forgeries went on all the way; those that came before the key exchange were each counted.
      EXPECT_GE(forger->Sent(), 1000);
      EXPECT_GE(real.net.ForgedAnswers(), 1000u);
      forger.reset();
    }
    EXPECT_GE(took, std::chrono::milliseconds(kStallMs - 1000));
    EXPECT_LT(took, std::chrono::milliseconds(kStallMs + 5000));
    EXPECT_EQ(real.net.refusedFor.load(), kRefusedNone);
    EXPECT_EQ(real.net.gaveUpWaiting.load(), 0);
    EXPECT_FALSE(real.net.stopFlag.load());
    EXPECT_EQ(host.StateOf(real.net.ownNodeId.load()), kAgentConnected);
    EXPECT_EQ(CountLines(realLog.Lines(), "network: the host has this copy's join wait"), 1);
    EXPECT_EQ(CountLines(realLog.Lines(),
                         "network: the host has this copy's join wait: another join from its network is "
                         "under way (place 1 in line)"),
              1);
  }
}

// Stalled handshakes from three other addresses hold every slot of a four-player game: the real joiner waits
// for a slot, first in line; the first to stand still past its step's gap gives its slot back while it waits,
// and the joiner is in.
TEST(NetJoinWait, AJoinerBehindStalledHandshakesHoldingEverySlotGetsInOnceOneFrees) {
  test::LogLines log, realLog;
  Node host(true), real(false);
  log.Attach(host.net);
  realLog.Attach(real.net);
  FourPlayerGame(host);
  std::vector<std::unique_ptr<StalledJoiner>> stalled;
  for (uint8_t last : {2, 3, 4}) stalled.push_back(std::make_unique<StalledJoiner>(last, host.net.LocalPort()));
  ASSERT_TRUE(WaitUntil(
      {&host}, [&] { return std::all_of(stalled.begin(), stalled.end(), [](const auto& s) { return s->Linked(); }); }));
  ASSERT_EQ(host.net.AgentList().CountNodes(), 3u);
  ASSERT_TRUE(real.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitUntil({&host, &real}, [&] { return Waited(real); }));
  EXPECT_EQ(real.net.joinWait.load(), uint32_t{kJoinWaitSlots} << 16 | 1);
  ASSERT_TRUE(WaitUntil(
      {&host, &real}, [&] { return real.net.AgentList().joined.load(); }, 30));
  EXPECT_EQ(CountLines(realLog.Lines(), "network: the host has this copy's join wait: every player slot is held"), 1);
  const std::vector<std::string> lines = log.Lines();
  EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.rfind("network: the join from ::ffff:127.0.0.", 0) == 0 &&
                                   line.find(" made no step of its handshake in 2.5 s while other joins waited; its "
                                             "slot is free (its network's joins go after fresh networks' for an "
                                             "hour)") != std::string::npos;
                          }),
            1)
      << "a stalled handshake gave its slot back";
}

// Every slot is held by joins stalled in their handshake, which may give them back: a stranger at the head of
// the line that keeps bringing its cookie back hears it waits, and the host draws it no node id and runs no key
// exchange for it however often it asks.
TEST(NetJoinWait, ACookieBearingFloodAtTheHeadOfTheLineCostsTheHostNoKeyExchange) {
  Node host(true);
  FourPlayerGame(host);
  host.net.AgentList().Admission().stepMs = 120000;  // the stalled joins hold their slots through the flood
  host.net.AgentList().Admission().standStillRule.store(false);
  std::vector<std::unique_ptr<StalledJoiner>> stalled;
  for (uint8_t last : {2, 3, 4}) stalled.push_back(std::make_unique<StalledJoiner>(last, host.net.LocalPort()));
  ASSERT_TRUE(WaitUntil(
      {&host}, [&] { return std::all_of(stalled.begin(), stalled.end(), [](const auto& s) { return s->Linked(); }); }));
  const uint64_t keyed = host.net.JoinsKeyed();
  EXPECT_EQ(keyed, 3u);
  const uint64_t waiting = host.net.WaitingJoins();
  JoinFlood flood(host.net.LocalPort(), 1, 0x7F000005);
  ASSERT_TRUE(
      WaitUntil({&host}, [&] { return flood.Cookies() > 0 && host.net.WaitingJoins() >= waiting + 100; }, 30));
  EXPECT_EQ(host.net.JoinsKeyed(), keyed);
  EXPECT_EQ(host.net.AgentList().CountNodes(), 3u);
}

// A host that keeps the join waiting: the joiner gives up after its bound (its clock runs 20 times as fast),
// says why in its log, keeps the reason for the game's box, and its goodbye frees its place in line at once.
TEST(NetJoinWait, AJoinerThatWaitsPastItsBoundGivesUpWithTheReasonAndFreesItsPlace) {
  test::LogLines log, realLog;
  Node host(true), real(false);
  log.Attach(host.net);
  realLog.Attach(real.net);
  host.net.AgentList().Admission().stepMs.store(3600000);
  host.net.AgentList().Admission().standStillRule.store(false);
  StalledJoiner stalled(1, host.net.LocalPort());
  ASSERT_TRUE(WaitUntil({&host}, [&] { return stalled.Linked(); }));
  real.clockSpeed.store(20);
  ASSERT_TRUE(real.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitUntil(
      {&host, &real}, [&] { return real.net.stopFlag.load(); }, 30));
  EXPECT_EQ(real.net.gaveUpWaiting.load(), kJoinWaitNetwork);
  EXPECT_TRUE(
      realLog.Has("network: the host had this copy's join wait 60 s (another join from its network is under "
                  "way); giving up"));
  ASSERT_TRUE(WaitUntil(
      {&host}, [&] { return CountLines(log.Lines(), "network: the join waiting from ::ffff:127.0.0.1/") == 1; }));
  EXPECT_EQ(host.net.AgentList().CountNodes(), 1u) << "the stalled handshake is still there";
}

// A goodbye before the answer: one with the join's own cookie, from its own address, frees the slot at once
// (well inside the silence that would free it otherwise); a wrong cookie, or the right one from another address,
// changes nothing. A joiner waiting in line that leaves gives its place up at once too.
TEST(NetJoinWait, AGoodbyeBeforeTheAnswerFreesTheSlotAtOnceAndOnlyWithItsCookie) {
  test::LogLines log;
  Node host(true), waiting(false);
  log.Attach(host.net);
  host.net.AgentList().Admission().stepMs.store(3600000);
  host.net.AgentList().Admission().standStillRule.store(false);
  StalledJoiner stalled(2, host.net.LocalPort());
  ASSERT_TRUE(WaitUntil({&host}, [&] { return stalled.Linked(); }));
  ASSERT_EQ(host.net.AgentList().CountNodes(), 1u);
  const uint64_t cookie = stalled.Cookie();
  ASSERT_NE(cookie, 0u);
  stalled.SayGoodbye(cookie ^ 2);
  Stranger other(5, host.net.LocalPort());
  ASSERT_TRUE(other.Ok());
  other.Send(StalledJoiner::Goodbye(cookie, stalled.PublicKey()));
  // Neither is taken: the agent stays through more than a silence limit.
  std::this_thread::sleep_for(std::chrono::milliseconds(CAgentList::kSilenceMs + 500));
  EXPECT_EQ(host.net.AgentList().CountNodes(), 1u);
  const auto sent = std::chrono::steady_clock::now();
  stalled.SayGoodbye(cookie);
  ASSERT_TRUE(WaitUntil({&host}, [&] { return host.net.AgentList().CountNodes() == 0; }));
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(CAgentList::kSilenceMs));
  EXPECT_TRUE(log.Has("network: node 2 said goodbye before it was in play; its slot is free"));

  // In line behind another stalled handshake of its own address, the joiner leaves.
  StalledJoiner ahead(1, host.net.LocalPort());
  ASSERT_TRUE(WaitUntil({&host}, [&] { return ahead.Linked(); }));
  ASSERT_TRUE(waiting.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitUntil({&host, &waiting}, [&] { return Waited(waiting); }));
  waiting.net.Disconnect();
  EXPECT_TRUE(waiting.net.stopFlag.load()) << "nothing to wait for";
  ASSERT_TRUE(WaitUntil(
      {&host}, [&] { return CountLines(log.Lines(), "network: the join waiting from ::ffff:127.0.0.1/") == 1; }));
}

// A newcomer that connects and then never reports its links (its reports are cut from its packets on the way;
// the link stays alive) holds the game's one free slot. A joiner that comes meanwhile waits for that slot (it is
// not refused); the newcomer gives it back after its step's bound, told why, and its network (the joiner's too,
// here) waits before its next join; then the joiner is in.
TEST(NetJoinWait, AConnectedNewcomerThatNeverReportsGivesItsSlotBackToTheOneWaiting) {
  test::LogLines log, nextLog;
  Node host(true), silent(false), next(false);
  log.Attach(host.net);
  nextLog.Attach(next.net);
  host.net.admitNode = [&](uint8_t, const CAgent*) { return host.net.AgentList().CountNodes() < 1; };
  const uint16_t silentPort = silent.net.LocalPort();
  host.SetTap([silentPort](const stReceivedDatagram& d, const Node::Route& route) {
    std::string address;
    uint16_t port = 0;
    NetSocket::SplitAddress(*d.source, &address, &port);
    const size_t first = stPacketHeader::kSize + 1 + stMessageHeader::kSize;
    if (port == silentPort && d.data[0] == kPacketMessage && d.length > first &&
        d.data[first] == kSysConnectionReport) {
      // The same packet with no message in it: the link lives, the report never comes.
      std::vector<uint8_t> cut(d.data, d.data + stPacketHeader::kSize + 1);
      cut[stPacketHeader::kSize] = 0;
      stReceivedDatagram e = d;
      e.data = cut.data();
      e.length = cut.size();
      route(e);
      return;
    }
    route(d);
  });
  ASSERT_TRUE(silent.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitUntil({&host, &silent}, [&] { return host.StateOf(2) == kAgentConnected; }));
  ASSERT_TRUE(next.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitUntil({&host, &silent, &next}, [&] { return Waited(next); }));
  EXPECT_EQ(next.net.joinWait.load() >> 16, kJoinWaitSlots);
  ASSERT_TRUE(WaitUntil(
      {&host, &silent, &next}, [&] { return silent.net.stopFlag.load(); }, CJoinAdmission::kReportMs / 1000 + 10));
  EXPECT_EQ(silent.net.refusedFor.load(), kRefusedTooSlow);
  EXPECT_TRUE(
      log.Has("network: node 2 made no report of its links 15 s after it connected; its slot is free (15 s "
              "before its network's next join; no other join waits for it)"));
  EXPECT_FALSE(silent.net.AgentList().joined.load());
  ASSERT_TRUE(WaitUntil(
      {&host, &next}, [&] { return next.net.AgentList().joined.load(); }, CJoinAdmission::kFirstPenaltyMs / 1000 + 10));
  EXPECT_EQ(next.net.refusedFor.load(), kRefusedNone);
  EXPECT_EQ(next.net.gaveUpWaiting.load(), 0);
  host.SetTap(nullptr);
}

// Refusals go back to sources nothing has proven yet: a flood of joins the host refuses (another version), forged
// from one address, gets no more refusals than that address's budget, and another address's join its refusal at
// once.
TEST(NetJoinWait, RefusalsToUnprovenSourcesComeOutOfTheAnswerBudget) {
  Node host(true);
  Stranger flooded(7, host.net.LocalPort()), other(8, host.net.LocalPort());
  ASSERT_TRUE(flooded.Ok() && other.Ok());
  stJoinRequest request;
  request.productCode = test::kProduct + 1;
  request.version = CNet::kNetworkFormat;
  request.publicKey = PublicKeyOf(9);
  request.echo = 9;
  const std::vector<uint8_t> join =
      test::Sealed(OneMessage(1, 1, 0, MakeCompressedMessage(kSysJoinRequest, request), 1));
  // Fed to the receive path one after another: each refusal is sent before the next is read.
  const auto feed = [&](const Stranger& s) {
    NetSocket::stUdpAddress source;
    ASSERT_TRUE(NetSocket::ParseNumericAddress(s.Address(), s.Port(), false, &source));
    host.net.OnDatagram(join.data(), join.size(), source, host.net.NowMs(), host.net.NowCounter());
  };
  const uint32_t start = host.net.NowMs();
  for (int i = 0; i < 300; ++i) feed(flooded);
  const uint32_t took = host.net.NowMs() - start;
  feed(other);
  ASSERT_TRUE(WaitUntil({&host}, [&] { return !other.Receive().empty(); }));
  int refusals = 0;
  while (!flooded.Receive().empty()) ++refusals;
  EXPECT_GE(refusals, 1);
  // The burst, what the budget gained while the flood was fed, and the answers of a port that keeps asking.
  const uint32_t bound = CJoinAdmission::kNetworkBurst + took * CJoinAdmission::kNetworkPerSecond / 1000 + 1 +
                         took / CJoinAdmission::kSteadyGapMs + 1;
  EXPECT_LE(refusals, static_cast<int>(bound)) << took << " ms";
}

// A stranger's handshake from 127.0.0.1 that sends its first step (its packet size) just before the handshake's
// bound and then stalls holds its network no longer than that bound from its first answer: a real joiner from
// the same address, waiting meanwhile, begins its handshake before the step could have bought the stranger
// another bound, and says so in its log. (The rule that ends a handshake standing still while others wait is off
// here: it would end this one before its step.)
TEST(NetJoinWait, AStalledJoinThatSendsAStepHoldsItsNetworkNoLongerThanTheBound) {
  test::LogLines log, realLog;
  Node host(true), real(false);
  log.Attach(host.net);
  realLog.Attach(real.net);
  constexpr uint32_t kBoundMs = CJoinAdmission::kStepMs;
  host.net.AgentList().Admission().standStillRule.store(false);
  StalledJoiner stalled(1, host.net.LocalPort());
  stalled.SendSizeStepAfter(std::chrono::milliseconds(kBoundMs * 94 / 100));
  ASSERT_TRUE(WaitUntil({&host}, [&] { return stalled.Linked(); }));
  const auto linked = std::chrono::steady_clock::now();
  ASSERT_TRUE(real.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitUntil({&host, &real}, [&] { return Waited(real); }));
  EXPECT_EQ(real.net.joinWait.load() >> 16, kJoinWaitNetwork);
  // The host's agent takes the step: the old rule would have timed the next step from here.
  ASSERT_TRUE(WaitUntil({&host, &real}, [&] { return host.StateOf(2) == kAgentClockProbe; }));
  ASSERT_TRUE(WaitUntil(
      {&host, &real}, [&] { return Begun(realLog); }, kBoundMs / 1000 * 2 + 5));
  const auto heldMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - linked).count();
  RecordProperty("held_ms", static_cast<int>(heldMs));
  // Well short of the step's moment plus another bound.
  EXPECT_LT(heldMs, kBoundMs * 3 / 2);
  EXPECT_TRUE(log.Has("network: the join from ::ffff:127.0.0.1/" + std::to_string(stalled.Port()) +
                      " did not finish its handshake in " + std::to_string(kBoundMs / 1000) +
                      " s; its slot is free (its network's joins go after fresh networks' for an hour)"));
  EXPECT_TRUE(host.net.AgentList().NetworkHasHistory("127.0.0.1/1"));
  ASSERT_TRUE(WaitUntil({&host, &real}, [&] { return real.net.AgentList().joined.load(); }));
}

// A real joiner whose path loses every clock probe never gets through its handshake: the host ends it, after the
// whole handshake's bound or, while another join waits, once it stood still past its step's gap, and tells it
// why. The joiner ends its join refused for that, not left to take the host's silence for its leave; the one
// waiting is let in.
TEST(NetJoinWait, ARealJoinerWhoseHandshakeTheHostEndsIsToldWhy) {
  for (const bool othersWait : {false, true}) {
    SCOPED_TRACE(othersWait ? "another join waits" : "nobody waits");
    test::LogLines log;
    Node host(true), stuck(false), waiting(false);
    log.Attach(host.net);
    const uint16_t stuckPort = stuck.net.LocalPort();
    host.SetTap([stuckPort](const stReceivedDatagram& d, const Node::Route& route) {
      std::string address;
      uint16_t port = 0;
      if (NetSocket::SplitAddress(*d.source, &address, &port) && port == stuckPort && d.length > 0 &&
          d.data[0] == kPacketClockProbe) {
        return;
      }
      route(d);
    });
    ASSERT_TRUE(stuck.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
    ASSERT_TRUE(WaitUntil({&host, &stuck}, [&] { return host.net.AgentList().CountNodes() == 1; }));
    if (othersWait) {
      ASSERT_TRUE(waiting.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
      ASSERT_TRUE(WaitUntil({&host, &stuck, &waiting}, [&] { return Waited(waiting); }));
    }
    ASSERT_TRUE(WaitUntil(
        {&host, &stuck, &waiting}, [&] { return stuck.net.stopFlag.load(); }, 20));
    EXPECT_EQ(stuck.net.refusedFor.load(), kRefusedTooSlow) << "the game says its join was refused, and why";
    // Its gap counts its round trips: 1.5 s and a few ms on loopback.
    const std::string from = "network: the join from ::ffff:127.0.0.1/" + std::to_string(stuckPort) +
                             (othersWait ? " made no step of its handshake in " : " did not finish its handshake in 5");
    const std::string why = " s" + std::string(othersWait ? " while other joins waited" : "") +
                            "; its slot is free (its network's joins go after fresh networks' for an hour)";
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                              return line.rfind(from, 0) == 0 && line.size() >= why.size() &&
                                     line.compare(line.size() - why.size(), why.size(), why) == 0;
                            }),
              1);
    if (othersWait) {
      ASSERT_TRUE(WaitUntil({&host, &waiting}, [&] { return waiting.net.AgentList().joined.load(); }));
    }
  }
}

// A join whose copy is gone after the host's answer falls silent in its handshake: the host frees its slot after
// the silence and says so in its log, as it says every other end of a join.
TEST(NetJoinWait, AJoinThatFallsSilentInItsHandshakeIsLogged) {
  test::LogLines log;
  Node host(true);
  log.Attach(host.net);
  host.net.AgentList().Admission().stepMs = 60000;  // its silence alone ends it
  auto stalled = std::make_unique<StalledJoiner>(1, host.net.LocalPort());
  ASSERT_TRUE(WaitUntil({&host}, [&] { return stalled->Linked(); }));
  const std::string from = "::ffff:127.0.0.1/" + std::to_string(stalled->Port());
  stalled.reset();
  ASSERT_TRUE(WaitUntil(
      {&host}, [&] { return host.net.AgentList().CountNodes() == 0; }, CAgentList::kSilenceMs / 1000 + 5));
  EXPECT_TRUE(
      log.Has("network: the join from " + from +
              " fell silent in its handshake (nothing came for 4 s); its slot is free (its network's joins go after "
              "fresh networks' for an hour)"));
  EXPECT_TRUE(host.net.AgentList().NetworkHasHistory("127.0.0.1/1"));
}

// While strangers at 8 addresses keep stalled handshakes going (each starts another once its slot is given back)
// and another floods join requests from 500 ports of one address, a real joiner that comes meanwhile begins its
// handshake within the bound the README states for a line this long (its place, over the slots, times the
// handshake's bound), and is let in.
TEST(NetJoinWait, ARealJoinerGetsInWithinItsBoundWhileStalledJoinsAndAPortFloodGoOn) {
  test::LogLines realLog;
  Node host(true), real(false);
  realLog.Attach(real.net);
  FourPlayerGame(host);
  std::vector<std::unique_ptr<StalledJoiner>> stalled;
  for (uint8_t last = 10; last < 18; ++last) {
    stalled.push_back(std::make_unique<StalledJoiner>(last, host.net.LocalPort(), true));
  }
  JoinFlood flood(host.net.LocalPort(), 500, 0x7F000003);
  ASSERT_GT(flood.Ports(), 100u);
  ASSERT_TRUE(WaitUntil({&host}, [&] { return host.net.AgentList().CountNodes() == 3 && flood.Cookies() > 5; }));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(real.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  // Ahead of it at most the 8 stalled addresses and the flood's: 9 places, 3 slots, a handshake's bound each
  // round, and the round under way when it came.
  constexpr int kBoundSeconds = (9 / 3 + 1) * CJoinAdmission::kStepMs / 1000 + 5;
  ASSERT_TRUE(WaitUntil(
      {&host, &real}, [&] { return Begun(realLog); }, kBoundSeconds + 10));
  const auto begunMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("handshake_begun_ms", static_cast<int>(begunMs));
  EXPECT_LT(begunMs, kBoundSeconds * 1000);
  ASSERT_TRUE(WaitUntil({&host, &real}, [&] { return real.net.AgentList().joined.load(); }));
  EXPECT_LE(host.net.AgentList().Admission().MostJoinsInHandshake(), CJoinAdmission::kMaxJoins);
}

}  // namespace
}  // namespace Network

namespace Network {
namespace {

// Feeds a copy's receive path a datagram with a stated source address, as if it came from there.
void Feed(Node& n, const std::vector<uint8_t>& datagram, const NetSocket::stUdpAddress& source) {
  n.net.OnDatagram(datagram.data(), datagram.size(), source, n.net.NowMs(), n.net.NowCounter());
}

// A joiner that quits while it makes its links to the other copies: its datagrams to another copy that come
// after the host's word that it left (the first of them held back here, as a slow path would) are the last of a
// link never made, counted late, and no copy logs them as damage.
TEST(NetJoinQuit, AJoinersLastDatagramsToACopyItHadNoLinkWithYetAreNoDamage) {
  test::LogLines log;
  Node host(true), other(false);
  auto quitting = std::make_unique<Node>(false);
  for (Node* n : {&host, &other, quitting.get()}) log.Attach(n->net);
  ASSERT_TRUE(test::Join(host, other, {&host, &other}));
  const uint16_t quittingPort = quitting->net.LocalPort();
  std::mutex lock;
  std::vector<std::vector<uint8_t>> held;
  NetSocket::stUdpAddress from;
  other.SetTap([&](const stReceivedDatagram& d, const Node::Route& route) {
    std::string address;
    uint16_t port = 0;
    if (NetSocket::SplitAddress(*d.source, &address, &port) && port == quittingPort) {
      std::lock_guard<std::mutex> l(lock);
      held.push_back(std::vector<uint8_t>(d.data, d.data + d.wireLength));
      from = *d.source;
      return;
    }
    route(d);
  });
  ASSERT_TRUE(quitting->net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitUntil({&host, &other, quitting.get()}, [&] {
    std::lock_guard<std::mutex> l(lock);
    return !held.empty();
  }));
  const uint8_t id = quitting->net.ownNodeId.load();
  quitting->net.Disconnect();
  ASSERT_TRUE(WaitUntil({&host, &other, quitting.get()},
                        [&] { return quitting->net.stopFlag.load() && host.StateOf(id) == -1; }));
  quitting.reset();
  std::vector<std::vector<uint8_t>> last;
  {
    std::lock_guard<std::mutex> l(lock);
    last = held;
  }
  const uint64_t damaged = other.net.DamagedPackets(), late = other.net.LatePackets();
  // Fed again until the other copy heard that the newcomer left (before, its tap takes them).
  size_t fed = 0;
  EXPECT_TRUE(WaitUntil({&host, &other}, [&] {
    Feed(other, last[fed++ % last.size()], from);
    return other.net.LatePackets() > late || other.net.DamagedPackets() > damaged;
  }));
  for (const auto& d : last) Feed(other, d, from);
  EXPECT_EQ(other.net.DamagedPackets(), damaged);
  EXPECT_GE(other.net.LatePackets(), late + last.size());
  other.SetTap(nullptr);
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("damaged"), std::string::npos) << line;
}

}  // namespace
}  // namespace Network
