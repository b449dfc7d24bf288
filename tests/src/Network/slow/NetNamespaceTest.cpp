// Copies of the game in two network namespaces joined by a veth pair, with nftables dropping (numgen) and
// duplicating (dup) datagrams, and a user-space relay that delays and reorders them. Needs root: skipped with
// the reason when namespaces cannot be made. The addresses live only inside the namespaces made here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "platform/net/UdpSocket.h"
#include "tests/src/Network/NetLoopback.h"

namespace Network {
namespace {

using test::WaitUntil;

// Named after the process, so two of these tests may run side by side.
const std::string kSuffix = std::to_string(getpid());
// The `c_str()` pointers below point into these strings, so the strings must stay above them and
// never change: objects in one source file are initialized from top to bottom.
const std::string kHostNsName = "kvnet_h" + kSuffix;
const std::string kClientNsName = "kvnet_c" + kSuffix;
const char* const kHostNs = kHostNsName.c_str();
const char* const kClientNs = kClientNsName.c_str();
// Linux allows 15 characters in an interface name; three letters and a process id of up to seven
// digits fit.
const std::string kVethH = "kvh" + kSuffix;
const std::string kVethC = "kvc" + kSuffix;
constexpr const char* kHostIp = "10.231.0.1";
constexpr const char* kClientIp = "10.231.0.2";

// True only when the command exits with 0. Its output is thrown away, so a caller learns that it
// failed but not why.
bool Sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Runs fn on a thread inside the namespace: sockets made there stay in it.
template <class F>
bool RunIn(const char* ns, F fn) {
  bool ok = false;
  // `setns` moves only the calling thread, so a short-lived thread enters and the test's own
  // thread stays where it was. When the namespace cannot be opened or entered, `fn` is not run and
  // the result is false. The join keeps the captured references valid.
  std::thread t([&] {
    const std::string path = std::string("/var/run/netns/") + ns;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ok = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    if (ok) fn();
  });
  t.join();
  return ok;
}

class NetNamespaces : public ::testing::Test {
 protected:
  void SetUp() override {
    // Leftovers under the same names would make the `add` commands fail. With nothing to delete,
    // the commands fail and that is ignored.
    TearDownNamespaces();
    // The chain stops at the first failure. Each veth end is created directly in its namespace,
    // and the /24 puts both on one subnet, so no route is needed. `lo` must be up because copies
    // sharing the client address reach each other through it; that traffic never meets the veth
    // rules.
    const bool made =
        Sh(std::string("ip netns add ") + kHostNs) && Sh(std::string("ip netns add ") + kClientNs) &&
        Sh("ip link add " + kVethH + " netns " + kHostNs + " type veth peer name " + kVethC + " netns " + kClientNs) &&
        Sh(std::string("ip -n ") + kHostNs + " addr add " + kHostIp + "/24 dev " + kVethH) &&
        Sh(std::string("ip -n ") + kClientNs + " addr add " + kClientIp + "/24 dev " + kVethC) &&
        Sh(std::string("ip -n ") + kHostNs + " link set " + kVethH + " up") &&
        Sh(std::string("ip -n ") + kClientNs + " link set " + kVethC + " up") &&
        Sh(std::string("ip -n ") + kHostNs + " link set lo up") &&
        Sh(std::string("ip -n ") + kClientNs + " link set lo up");
    if (!made) {
      TearDownNamespaces();
      GTEST_SKIP() << "network namespaces cannot be made here (needs root and iproute2)";
    }
  }
  void TearDown() override { TearDownNamespaces(); }
  // Deleting a namespace also removes its veth end, and with it the peer, so the link needs no
  // command of its own.
  static void TearDownNamespaces() {
    Sh(std::string("ip netns del ") + kHostNs);
    Sh(std::string("ip netns del ") + kClientNs);
  }
  // Drops `lossPercent` and duplicates `dupPercent` of the UDP datagrams that leave the client namespace over
  // the veth, both ways of the host's too.
  bool Impair(int lossPercent, int dupPercent) {
    // The `%s` marks survive the concatenation and are filled in for each side below. A dropped
    // datagram never reaches the second rule: with 10 and 10, about 10 of 100 are lost and about 9
    // of the other 90 are doubled.
    const std::string rules =
        std::string("table ip kvimpair {\n chain out {\n  type filter hook output priority 0;\n") +
        "  oifname \"%s\" meta l4proto udp numgen random mod 100 < " + std::to_string(lossPercent) + " drop\n" +
        "  oifname \"%s\" meta l4proto udp " + "numgen random mod 100 < " + std::to_string(dupPercent) +
        " dup to %s device \"%s\"\n }\n}\n";
    // Each side filters only what it sends, so both need the rules for the link to be impaired in
    // both directions.
    for (const char* side : {"h", "c"}) {
      char text[1024];
      const char* peer = side[0] == 'h' ? kClientIp : kHostIp;
      const char* dev = side[0] == 'h' ? kVethH.c_str() : kVethC.c_str();
      // The arguments follow the order of the marks: device of the drop rule, device of the dup
      // rule, address the copy goes to, device it leaves by.
      std::snprintf(text, sizeof text, rules.c_str(), dev, dev, peer, dev);
      const std::string ns = side[0] == 'h' ? kHostNs : kClientNs;
      const std::string file = ::testing::TempDir() + "kvimpair_" + side + kSuffix + ".nft";
      FILE* f = std::fopen(file.c_str(), "w");
      if (f == nullptr) return false;
      std::fputs(text, f);
      std::fclose(f);
      if (!Sh("ip netns exec " + ns + " nft -f " + file)) return false;
    }
    return true;
  }
};

// Makes a node inside a namespace; its threads keep the namespace's socket.
std::unique_ptr<test::Node> NodeIn(const char* ns, bool host, const char* ip, bool global = true) {
  // Stays null when the namespace could not be entered, so callers check the result before use.
  std::unique_ptr<test::Node> node;
  RunIn(ns, [&] { node = std::make_unique<test::Node>(host, global); });
  if (node) {
    node->net.ownNodeInfo.localIpv4 = ip;
    if (global) node->net.ownNodeInfo.globalIpv4 = ip;
  }
  return node;
}

// Keeps the order in which `Sync()` lists the messages, so a comparison with `Iota` shows a lost,
// repeated or misplaced frame alike.
std::vector<uint32_t> Frames(test::Node& n, uint8_t sender) {
  std::vector<uint32_t> frames;
  for (const auto& m : n.Sync()) {
    if (m.first == sender) frames.push_back(DecodePlain<stFramePacket>(m.second.data(), m.second.size()).frame);
  }
  return frames;
}

// A failed ASSERT here returns from this helper only; the calling test runs on, already marked as
// failed.
void SendNumbered(test::Node& from, uint8_t to, int count) {
  auto agent = from.net.GetAgent(to);
  ASSERT_TRUE(agent);
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(agent->SendSystem(MakePlainMessage(kSysFrameData, stFramePacket{static_cast<uint32_t>(i), {}})));
  }
}

std::vector<uint32_t> Iota(int n) {
  std::vector<uint32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<uint32_t>(i));
  return v;
}

TEST_F(NetNamespaces, FourCopiesOverALossyDuplicatingLink) {
  ASSERT_TRUE(Impair(10, 10)) << "nftables rules (needs the nftables package)";
  auto host = NodeIn(kHostNs, true, kHostIp);
  auto a = NodeIn(kClientNs, false, kClientIp);
  auto b = NodeIn(kClientNs, false, kClientIp, false);  // no global address: reached through the host's relay
  auto c = NodeIn(kClientNs, false, kClientIp);
  ASSERT_TRUE(host && a && b && c);
  std::vector<test::Node*> all{host.get(), a.get(), b.get(), c.get()};
  // They join one at a time, and the order matters: the stream part below expects `a` to be node 2
  // and the host node 1.
  for (test::Node* n : {a.get(), b.get(), c.get()}) {
    ASSERT_TRUE(n->net.ConnectToHost(kHostIp, host->net.LocalPort(), false));
    ASSERT_TRUE(WaitUntil(all, [&] { return n->net.AgentList().joined.load(); }));
  }
  // Every node must see the other three as connected, 12 views in all, before anything is sent.
  ASSERT_TRUE(WaitUntil(all, [&] {
    for (test::Node* n : all) {
      for (uint8_t id = 1; id <= 4; ++id) {
        if (id != n->net.ownNodeId.load() && n->StateOf(id) != kAgentConnected) return false;
      }
    }
    return true;
  }));
  constexpr int kCount = 200;
  for (test::Node* n : all) {
    for (uint8_t id = 1; id <= 4; ++id) {
      if (id != n->net.ownNodeId.load()) SendNumbered(*n, id, kCount);
    }
  }
  // Waits on the count alone; the comparison after it checks content and order.
  ASSERT_TRUE(WaitUntil(all, [&] {
    for (test::Node* n : all) {
      for (uint8_t id = 1; id <= 4; ++id) {
        if (id != n->net.ownNodeId.load() && Frames(*n, id).size() < kCount) return false;
      }
    }
    return true;
  }));
  for (test::Node* n : all) {
    for (uint8_t id = 1; id <= 4; ++id) {
      if (id == n->net.ownNodeId.load()) continue;
      EXPECT_EQ(Frames(*n, id), Iota(kCount)) << "at node " << int(n->net.ownNodeId.load()) << " from " << int(id);
    }
  }
  // A stream over the lossy link: missing chunks are reported and sent again.
  auto block = std::make_shared<std::vector<uint8_t>>(CAgent::kStreamSize);
  // 13 is odd, so the bytes take all 256 values before repeating (index 20 gives 260, stored as
  // 4), and chunks put together with a small shift do not match.
  for (size_t i = 0; i < block->size(); ++i) (*block)[i] = static_cast<uint8_t>(i * 13);
  auto sender = host->net.GetAgent(2);
  const uint16_t id = sender->QueueStream(block);
  ASSERT_TRUE(sender->AnnounceStream(id));
  std::shared_ptr<std::vector<uint8_t>> got;
  uint32_t size = 0;
  ASSERT_TRUE(WaitUntil(all, [&] { return a->net.GetAgent(1)->TakeCompletedStream(id, &got, &size); }));
  EXPECT_EQ(*got, *block);
}

// Forwards datagrams between one client and the host with a random delay of 0 to 40 ms each, so they arrive
// late and out of order. Runs inside the host's namespace.
struct DelayRelay {
  NetSocket::CUdpSocket front, back;  // front: the client's side; back: toward the host
  // `host` is set before the thread starts and `client` is learned by it; while it runs, `stop` is
  // the only member written from outside.
  NetSocket::stUdpAddress host, client;
  std::atomic<bool> stop{false};
  std::thread thread;

  void Run() {
    std::mt19937 random(7);
    // Sorted by the time to send; the bool is true for datagrams bound for the host. One delayed
    // by 30 ms is overtaken by one that comes 1 ms later with a delay of 5 ms.
    std::multimap<std::chrono::steady_clock::time_point, std::pair<bool, std::string>> queue;
    uint8_t buffer[2048];
    while (!stop.load()) {
      const auto now = std::chrono::steady_clock::now();
      while (!queue.empty() && queue.begin()->first <= now) {
        const auto& item = queue.begin()->second;
        if (item.first) {
          // Until the front socket has heard from a client there is nowhere to send, and the
          // datagram is discarded.
          back.SendTo(item.second.data(), item.second.size(), host);
        } else if (client.length != 0) {
          front.SendTo(item.second.data(), item.second.size(), client);
        }
        queue.erase(queue.begin());
      }
      for (NetSocket::CUdpSocket* s : {&front, &back}) {
        NetSocket::stUdpAddress from;
        // Empties the socket before going on. `Receive` has to return at once when nothing waits,
        // or a quiet socket would hold up the other one and the sends that are due.
        for (;;) {
          const ssize_t n = s->Receive(buffer, sizeof buffer, &from);
          if (n <= 0) break;
          if (s == &front) client = from;
          const auto at = now + std::chrono::milliseconds(random() % 41);
          queue.emplace(at, std::make_pair(s == &front, std::string(reinterpret_cast<char*>(buffer), size_t(n))));
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(NetNamespaces, DelayAndReorderThroughAUserSpaceRelay) {
  auto host = NodeIn(kHostNs, true, kHostIp);
  auto client = NodeIn(kClientNs, false, kClientIp);
  ASSERT_TRUE(host && client);
  DelayRelay relay;
  // Opened in the host's namespace so that the client finds the front socket at the host's
  // address; the port is read back with `LocalPort()`.
  ASSERT_TRUE(RunIn(kHostNs, [&] {
    relay.front.Open(0, false);
    relay.back.Open(0, false);
  }));
  ASSERT_TRUE(NetSocket::ParseNumericAddress(kHostIp, host->net.LocalPort(), false, &relay.host));
  relay.thread = std::thread([&] { relay.Run(); });
  std::vector<test::Node*> all{host.get(), client.get()};
  // The client is given the relay's port, not the host's. The outcome is kept in a bool because an
  // ASSERT here would return while the relay thread runs, and destroying a joinable `std::thread`
  // ends the process.
  const bool joined = client->net.ConnectToHost(kHostIp, relay.front.LocalPort(), false) &&
                      WaitUntil(all, [&] { return client->net.AgentList().joined.load(); });
  if (joined) {
    SendNumbered(*client, 1, 300);
    SendNumbered(*host, 2, 300);
    // The result is ignored for the same reason; after a time-out the comparisons at the end show
    // what is missing.
    WaitUntil(all, [&] { return Frames(*host, 2).size() >= 300 && Frames(*client, 1).size() >= 300; });
  }
  relay.stop.store(true);
  relay.thread.join();
  ASSERT_TRUE(joined);
  EXPECT_EQ(Frames(*host, 2), Iota(300));
  EXPECT_EQ(Frames(*client, 1), Iota(300));
}

}  // namespace
}  // namespace Network
