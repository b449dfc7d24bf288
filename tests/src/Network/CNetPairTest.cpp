// Pairing through a stand-in rendezvous service on loopback: a join that goes through a pairing, the three
// tries before a pairing fails, and the texts and punches that must be ignored.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "tests/src/Network/NetLoopback.h"

namespace Network {
namespace {

using test::Node;
using test::WaitUntil;

// A raw loopback socket that records what reaches it on its own thread.
struct Listener {
  NetSocket::CUdpSocket socket;
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> got;  // {source key, bytes}
  std::thread thread;
  std::atomic<bool> stop{false};

  Listener() {
    socket.Open(0, false);
    thread = std::thread([this] {
      uint8_t buffer[2048];
      NetSocket::stUdpAddress from;
      while (!stop.load()) {
        if (socket.Wait(20) != NetSocket::CUdpSocket::eWait::Readable) continue;
        const ssize_t n = socket.Receive(buffer, sizeof buffer, &from);
        if (n < 0) continue;
        std::lock_guard<std::mutex> l(lock);
        got.emplace_back(NetSocket::AddressKey(from),
                         std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n)));
      }
    });
  }
  ~Listener() {
    stop.store(true);
    thread.join();
  }
  std::vector<std::pair<std::string, std::string>> Got() {
    std::lock_guard<std::mutex> l(lock);
    return got;
  }
  void SendTo(uint16_t port, const std::string& bytes) {
    NetSocket::stUdpAddress to;
    NetSocket::ParseNumericAddress("127.0.0.1", port, false, &to);
    socket.SendTo(bytes.data(), bytes.size(), to);
  }
  std::string Key() const { return "::ffff:127.0.0.1/" + std::to_string(socket.LocalPort()); }
};

void UseServer(Node& n, Listener& server) {
  n.net.Close();
  n.net.useRendezvous = true;
  n.net.rendezvousHost = "127.0.0.1";
  n.net.rendezvousPort = server.socket.LocalPort();
  const uint16_t port = n.net.ownNodeInfo.localPort;
  n.net.ownNodeInfo.localPort = port;  // keep the port the node information names
  ASSERT_TRUE(n.net.Start());
}

TEST(NetPair, AJoinThroughAPairingReachesReady) {
  Listener server;
  Node host(true), client(false);
  UseServer(host, server);
  UseServer(client, server);
  EXPECT_EQ(client.net.rendezvousKey, server.Key());
  ASSERT_TRUE(client.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), true));
  // The service passes the client's request on to the host as a pair notice.
  std::string request;
  ASSERT_TRUE(WaitUntil({&host, &client}, [&] {
    for (const auto& g : server.Got()) {
      if (!g.second.empty() && g.second[0] == 1) request = g.second.substr(1);
    }
    return !request.empty();
  }));
  const std::string prefix = "127.0.0.1/" + std::to_string(host.net.LocalPort()) + "/";
  ASSERT_EQ(request.compare(0, prefix.size(), prefix), 0) << request;
  const std::string token = request.substr(prefix.size());
  server.SendTo(host.net.LocalPort(), "127.0.0.1/" + std::to_string(client.net.LocalPort()) + "/" + token);
  ASSERT_TRUE(WaitUntil({&host, &client}, [&] { return client.net.AgentList().joined.load(); }));
  EXPECT_EQ(host.StateOf(2), kAgentConnected);
}

// A copy that uses the rendezvous (its own NAT needs it) still joins a host that is reachable directly: the
// join asks for no pairing, sends no request, and the transport does not stop after the pairing time.
TEST(NetPair, ADirectJoinWithTheRendezvousOnNeedsNoPairing) {
  Listener server;
  Node host(true), client(false);
  UseServer(client, server);
  ASSERT_TRUE(client.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false));
  ASSERT_TRUE(WaitUntil({&host, &client}, [&] { return client.net.AgentList().joined.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1700));  // past the 1500 ms a pairing may take
  EXPECT_FALSE(client.net.stopFlag.load());
  for (const auto& g : server.Got()) EXPECT_TRUE(g.second.empty() || g.second[0] != 1) << "a pair request";
}

// The rendezvous setting may be a name and may carry its port; it is looked up again at every start.
TEST(NetPair, TheRendezvousSettingTakesANameAndAPort) {
  Listener server;
  Node client(false);
  const std::string port = std::to_string(server.socket.LocalPort());
  struct {
    std::string setting;
    bool ipv6;
    bool resolves;
  } rows[] = {
      {"localhost:" + port, false, true},
      {"localhost:" + port, true, true},
      {"127.0.0.1:" + port, true, true},
      {"localhost:0", false, false},
  };
  for (const auto& r : rows) {
    client.net.Close();
    client.net.ipv6Mode = r.ipv6;
    client.net.useRendezvous = true;
    client.net.rendezvousHost = r.setting;
    client.net.rendezvousPort = 1;  // only where the setting names no port
    ASSERT_TRUE(client.net.Start()) << r.setting;
    EXPECT_EQ(client.net.rendezvousKey, r.resolves ? server.Key() : "") << r.setting << " ipv6 " << r.ipv6;
  }
  // Each registration reached the stand-in.
  ASSERT_TRUE(WaitUntil({&client}, [&] { return server.Got().size() == 3; }));
}

TEST(NetPair, WithoutAnswerThreeTriesThenFailure) {
  Listener server, peer;
  Node client(false);
  UseServer(client, server);
  ASSERT_TRUE(client.net.ConnectToHost("127.0.0.1", peer.socket.LocalPort(), true));
  ASSERT_TRUE(WaitUntil({&client}, [&] { return client.net.stopFlag.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int requests = 0, registrations = 0;
  for (const auto& g : server.Got()) {
    if (g.second == std::string(1, '\0')) ++registrations;
    if (!g.second.empty() && g.second[0] == 1) ++requests;
  }
  EXPECT_EQ(requests, 3);
  EXPECT_EQ(registrations, 1);
  EXPECT_EQ(peer.Got().size(), 3u);
  for (const auto& g : peer.Got()) EXPECT_EQ(g.second.size(), 5u);
}

TEST(NetPair, MalformedNoticesAndForeignPunchesAreIgnored) {
  Listener server, peer, stranger;
  Node client(false);
  UseServer(client, server);
  const std::string p = std::to_string(peer.socket.LocalPort());
  const std::vector<std::string> bad = {"127.0.0.1/" + p + "/1/2", "127.0.0.1//5",
                                        "127.0.0.1/" + p + "/x",   "127.0.0.1/70000/5",
                                        "localhost/" + p + "/5",   "127.0.0.1/" + p + "/99999999999"};
  for (const std::string& text : bad) server.SendTo(client.net.LocalPort(), text);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(peer.Got().empty());
  // A well-formed notice is punched.
  server.SendTo(client.net.LocalPort(), "127.0.0.1/" + p + "/77");
  ASSERT_TRUE(WaitUntil({&client}, [&] { return peer.Got().size() == 1; }));
  EXPECT_EQ(peer.Got()[0].second, std::string("\0M\0\0\0", 5));

  // A punch with the right token from another address does not complete the pairing.
  std::atomic<int> result{-1};
  client.net.RequestPair("127.0.0.1", peer.socket.LocalPort(), [&](bool ok) { result = ok ? 1 : 0; });
  std::string punch;
  ASSERT_TRUE(WaitUntil({&client}, [&] {
    for (const auto& g : peer.Got()) {
      if (g.second.size() == 5 && g.second != std::string("\0M\0\0\0", 5)) punch = g.second;
    }
    return !punch.empty();
  }));
  stranger.SendTo(client.net.LocalPort(), punch);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(result.load(), -1);
  peer.SendTo(client.net.LocalPort(), punch);
  ASSERT_TRUE(WaitUntil({&client}, [&] { return result.load() != -1; }));
  EXPECT_EQ(result.load(), 1);
}

// Without a token from the secure source nothing is sent and the pairing fails.
TEST(NetPair, APairingWithoutATokenFailsAndSendsNothing) {
  Listener server, peer;
  Node client(false);
  UseServer(client, server);
  client.net.secureRandom = CSecureRandom([](void*, size_t) {
    errno = ENOSYS;
    return -1L;
  });
  std::atomic<int> result{-1};
  client.net.RequestPair("127.0.0.1", peer.socket.LocalPort(), [&](bool ok) { result = ok ? 1 : 0; });
  ASSERT_TRUE(WaitUntil({&client}, [&] { return result.load() != -1; }));
  EXPECT_EQ(result.load(), 0);
  EXPECT_TRUE(peer.Got().empty());
}

}  // namespace
}  // namespace Network
