// Reliable message round trip on loopback: our transport (two copies joined, one echoing a frame-data message)
// beside ENet (Debian's libenet, one reliable packet echoed), in one run. Reports p50 and p99 in microseconds.
// The two run one after the other, and once more interleaved in short turns, so that both meet the same load
// on a shared machine (the ratio of that run is the fair one).
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CNet.h"

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> us, size_t percent) {
  std::sort(us.begin(), us.end());
  return us[std::min(us.size() - 1, us.size() * percent / 100)];
}

void Report(benchmark::State& state, const std::vector<double>& us, const std::string& prefix = "") {
  if (us.empty()) return;
  state.counters[prefix + "p50_us"] = Percentile(us, 50);
  state.counters[prefix + "p99_us"] = Percentile(us, 99);
}

std::string Payload() {
  return Network::MakePlainMessage(Network::kSysFrameData, Network::stFramePacket{1, {{1, "0123456789"}}});
}

// Our two copies: the host echoes every frame-data message from its receive thread; the game thread of the
// client sends and waits for the echo.
class OursLink {
 public:
  OursLink() {
    for (Copy* c : {&host_, &client_}) {
      c->net.productCode = 1;
      c->net.ownNodeInfo.localIpv4 = "127.0.0.1";
    }
    host_.net.isHost = true;
    host_.net.onSyncMessage = [this](Network::CAgent& from, const Network::stMessageHeader&, uint8_t code,
                                     const uint8_t* body, size_t n) {
      if (code != Network::kSysFrameData) return;
      from.SendSystem(std::string(1, char(code)) + std::string(reinterpret_cast<const char*>(body), n));
      host_.net.WakeTick();  // a game loop that steps on every message; nothing is due most of the time
    };
    client_.net.onSyncMessage = [this](Network::CAgent&, const Network::stMessageHeader&, uint8_t, const uint8_t*,
                                       size_t) {
      {
        std::lock_guard<std::mutex> l(client_.lock);
        ++client_.echoes;
      }
      client_.cv.notify_all();
    };
    if (!host_.net.Start() || !client_.net.Start() ||
        !client_.net.ConnectToHost("127.0.0.1", host_.net.LocalPort(), false)) {
      error = "no loopback socket";
      return;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The join completes in the lock-step's frame (the game loop's FrameSync().Update()), not on the
    // transport's threads: without it the copies never join.
    while (!client_.net.AgentList().joined.load() && Clock::now() < deadline) {
      for (Copy* c : {&host_, &client_}) {
        c->net.FrameSync().Update();
        c->net.WakeTick();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    agent_ = client_.net.GetAgent(1);
    if (!agent_ || !client_.net.AgentList().joined.load()) error = "the copies did not join";
  }

  double RoundTripUs() {
    const auto start = Clock::now();
    uint64_t want;
    {
      std::lock_guard<std::mutex> l(client_.lock);
      want = client_.echoes + 1;
    }
    agent_->SendSystem(message_);
    client_.net.WakeTick();
    std::unique_lock<std::mutex> l(client_.lock);
    while (client_.echoes < want) {
      if (!client_.cv.wait_for(l, std::chrono::milliseconds(1), [&] { return client_.echoes >= want; })) {
        l.unlock();
        client_.net.WakeTick();
        host_.net.WakeTick();
        l.lock();
      }
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }

  std::string error;

 private:
  struct Copy {
    Network::CNet net;
    std::mutex lock;
    std::condition_variable cv;
    uint64_t echoes = 0;
  };
  Copy host_, client_;
  std::shared_ptr<Network::CAgent> agent_;
  const std::string message_ = Payload();
};

// ENet's two hosts: a thread services the server and echoes every packet reliably; the client's own thread
// sends and services its host until the echo comes.
class EnetLink {
 public:
  EnetLink() {
    if (enet_initialize() != 0) {
      error = "enet_initialize";
      return;
    }
    initialized_ = true;
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    server_ = enet_host_create(&address, 4, 1, 0, 0);
    client_ = enet_host_create(nullptr, 1, 1, 0, 0);
    if (server_ == nullptr || client_ == nullptr) {
      error = "enet_host_create";
      return;
    }
    ENetAddress bound{};
    enet_socket_get_address(server_->socket, &bound);
    enet_address_set_host_ip(&bound, "127.0.0.1");
    echo_ = std::thread([this] {
      ENetEvent ev;
      // A packet ends the wait at once; the time-out only bounds how late the stop is seen. A short one would
      // wake this thread every millisecond in the other link's turns.
      while (!stop_.load()) {
        while (enet_host_service(server_, &ev, 50) > 0) {
          if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            ENetPacket* back = enet_packet_create(ev.packet->data, ev.packet->dataLength, ENET_PACKET_FLAG_RELIABLE);
            enet_peer_send(ev.peer, 0, back);
            enet_packet_destroy(ev.packet);
            enet_host_flush(server_);
          }
        }
      }
    });
    peer_ = enet_host_connect(client_, &bound, 1, 0);
    ENetEvent ev;
    bool connected = false;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!connected && Clock::now() < deadline) {
      connected = enet_host_service(client_, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT;
    }
    if (!connected) error = "ENet did not connect";
  }

  ~EnetLink() {
    stop_.store(true);
    if (echo_.joinable()) echo_.join();
    if (client_ != nullptr) enet_host_destroy(client_);
    if (server_ != nullptr) enet_host_destroy(server_);
    if (initialized_) enet_deinitialize();
  }

  double RoundTripUs() {
    const auto start = Clock::now();
    enet_peer_send(peer_, 0, enet_packet_create(payload_.data(), payload_.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(client_);
    ENetEvent ev;
    bool got = false;
    while (!got) {
      if (enet_host_service(client_, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
        enet_packet_destroy(ev.packet);
        got = true;
      }
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }

  // Sends the acknowledgement of the last echo, which otherwise waits for the next send: unacknowledged, the
  // echo would be sent again and again while the other link takes its turn.
  void Settle() { enet_host_flush(client_); }

  std::string error;

 private:
  bool initialized_ = false;
  ENetHost* server_ = nullptr;
  ENetHost* client_ = nullptr;
  ENetPeer* peer_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread echo_;
  const std::string payload_ = Payload();
};

void BM_NetRoundTripOurs(benchmark::State& state) {
  OursLink link;
  if (!link.error.empty()) {
    state.SkipWithError(link.error.c_str());
    return;
  }
  std::vector<double> us;
  for (auto _ : state) us.push_back(link.RoundTripUs());
  Report(state, us);
}
BENCHMARK(BM_NetRoundTripOurs)->Iterations(KvBench::ShortIterations(500))->UseRealTime();

void BM_NetRoundTripEnet(benchmark::State& state) {
  EnetLink link;
  if (!link.error.empty()) {
    state.SkipWithError(link.error.c_str());
    return;
  }
  std::vector<double> us;
  for (auto _ : state) us.push_back(link.RoundTripUs());
  Report(state, us);
}
BENCHMARK(BM_NetRoundTripEnet)->Iterations(KvBench::ShortIterations(500))->UseRealTime();

// Both links at once, in turns of 25 round trips each (the one going first alternating), so that both meet
// the same load over the run; a turn is long enough that one link's last packets do not fall into the other's
// round trips.
void BM_NetRoundTripInterleaved(benchmark::State& state) {
  constexpr int kTurn = 25;
  OursLink ours;
  EnetLink enet;
  if (!ours.error.empty() || !enet.error.empty()) {
    state.SkipWithError((ours.error + " " + enet.error).c_str());
    return;
  }
  std::vector<double> oursUs, enetUs;
  bool oursFirst = true;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      const bool oursTurn = (side == 0) == oursFirst;
      for (int i = 0; i < kTurn; ++i) {
        if (oursTurn) {
          oursUs.push_back(ours.RoundTripUs());
        } else {
          enetUs.push_back(enet.RoundTripUs());
        }
      }
      if (!oursTurn) enet.Settle();
    }
    oursFirst = !oursFirst;
  }
  Report(state, oursUs, "ours_");
  Report(state, enetUs, "enet_");
  state.counters["p99_ratio"] = Percentile(oursUs, 99) / Percentile(enetUs, 99);
}
BENCHMARK(BM_NetRoundTripInterleaved)->Iterations(KvBench::ShortIterations(500 / 25))->UseRealTime();

// What every datagram's check costs one end: sealing a frame-data packet of the usual size as the next hop of
// its link and checking it there.
void BM_DatagramSealAndCheck(benchmark::State& state) {
  stHashKey key;
  for (uint8_t i = 0; i < stHashKey::kSize; ++i) key.bytes[i] = static_cast<uint8_t>(i * 29 + 3);
  const size_t length = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> datagram(length + Network::CNet::kTrailerSize, 0x5A);
  uint64_t hop = 1000;
  for (auto _ : state) {
    const size_t n = Network::CNet::SealPacket(datagram.data(), length, ++hop, key);
    const uint64_t full = Network::CNet::ExtendHop(hop - 1, Network::CNet::WireHop(datagram.data(), n));
    benchmark::DoNotOptimize(Network::CNet::IsSealed(datagram.data(), n, full, key));
  }
}
BENCHMARK(BM_DatagramSealAndCheck)->Arg(64)->Arg(512);

// What a join's key exchange costs each end, once per link: the joiner's key pair (drawn at start) and its
// keys from the host's public key; the host's keys from the joiner's.
void BM_LinkKeyExchange(benchmark::State& state) {
  uint8_t seed[32] = {7};
  stKxKeyPair host;
  MakeKxKeyPair(seed, &host);
  for (auto _ : state) {
    ++seed[1];
    stKxKeyPair joiner;
    stLinkKeys joinerKeys, hostKeys;
    MakeKxKeyPair(seed, &joiner);
    DeriveLinkKeys(host, joiner.publicKey, false, seed[1], &hostKeys);
    DeriveLinkKeys(joiner, host.publicKey, true, seed[1], &joinerKeys);
    benchmark::DoNotOptimize(joinerKeys.send.bytes[0] ^ hostKeys.receive.bytes[0]);
  }
}
BENCHMARK(BM_LinkKeyExchange);

}  // namespace

KV_BENCHMARK_MAIN();
