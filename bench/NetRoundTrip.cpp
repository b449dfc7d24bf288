// Reliable message round trip on loopback: our transport (two copies joined, one echoing a frame-data message)
// beside ENet (Debian's libenet, one reliable packet echoed), in one run. Reports p50 and p99 in microseconds.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Network/CNet/CAgent.h"
#include "Network/CNet/CAgentList.h"
#include "Network/CNet/CNet.h"

namespace {

using Clock = std::chrono::steady_clock;

void Report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

struct Copy {
  Network::CNet net;
  std::mutex lock;
  std::condition_variable cv;
  uint64_t echoes = 0;
};

void BM_NetRoundTripOurs(benchmark::State& state) {
  Copy host, client;
  for (Copy* c : {&host, &client}) {
    c->net.productCode = 1;
    c->net.ownNodeInfo.localIpv4 = "127.0.0.1";
  }
  host.net.isHost = true;
  host.net.onSyncMessage = [&](Network::CAgent& from, const Network::stMessageHeader&, uint8_t code,
                               const uint8_t* body, size_t n) {
    if (code != Network::kSysFrameData) return;
    from.SendSystem(std::string(1, char(code)) + std::string(reinterpret_cast<const char*>(body), n));
    host.net.WakeTick();  // the echo leaves with the next message packet
  };
  client.net.onSyncMessage = [&](Network::CAgent&, const Network::stMessageHeader&, uint8_t, const uint8_t*, size_t) {
    std::lock_guard<std::mutex> l(client.lock);
    ++client.echoes;
    client.cv.notify_all();
  };
  if (!host.net.Start() || !client.net.Start() || !client.net.ConnectToHost("127.0.0.1", host.net.LocalPort())) {
    state.SkipWithError("no loopback socket");
    return;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!client.net.AgentList().joined.load() && Clock::now() < deadline) {
    host.net.WakeTick();
    client.net.WakeTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  auto agent = client.net.GetAgent(1);
  if (!agent || !client.net.AgentList().joined.load()) {
    state.SkipWithError("the copies did not join");
    return;
  }
  const std::string message = Network::MakePlainMessage(Network::kSysFrameData, Network::stFramePacket{1, {{1, "0123456789"}}});
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = Clock::now();
    uint64_t want;
    {
      std::lock_guard<std::mutex> l(client.lock);
      want = client.echoes + 1;
    }
    agent->SendSystem(message);
    client.net.WakeTick();
    std::unique_lock<std::mutex> l(client.lock);
    while (client.echoes < want) {
      if (!client.cv.wait_for(l, std::chrono::milliseconds(1), [&] { return client.echoes >= want; })) {
        l.unlock();
        client.net.WakeTick();
        host.net.WakeTick();
        l.lock();
      }
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  Report(state, us);
}
BENCHMARK(BM_NetRoundTripOurs)->Iterations(500)->UseRealTime();

void BM_NetRoundTripEnet(benchmark::State& state) {
  if (enet_initialize() != 0) {
    state.SkipWithError("enet_initialize");
    return;
  }
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = 0;
  ENetHost* server = enet_host_create(&address, 4, 1, 0, 0);
  ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
  if (server == nullptr || client == nullptr) {
    state.SkipWithError("enet_host_create");
    return;
  }
  ENetAddress bound{};
  enet_socket_get_address(server->socket, &bound);
  enet_address_set_host_ip(&bound, "127.0.0.1");
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    ENetEvent ev;
    while (!stop.load()) {
      while (enet_host_service(server, &ev, 1) > 0) {
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          ENetPacket* back = enet_packet_create(ev.packet->data, ev.packet->dataLength, ENET_PACKET_FLAG_RELIABLE);
          enet_peer_send(ev.peer, 0, back);
          enet_packet_destroy(ev.packet);
          enet_host_flush(server);
        }
      }
    }
  });
  ENetPeer* peer = enet_host_connect(client, &bound, 1, 0);
  ENetEvent ev;
  bool connected = false;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!connected && Clock::now() < deadline) {
    connected = enet_host_service(client, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT;
  }
  std::vector<double> us;
  if (connected) {
    const std::string payload = Network::MakePlainMessage(Network::kSysFrameData, Network::stFramePacket{1, {{1, "0123456789"}}});
    for (auto _ : state) {
      const auto start = Clock::now();
      enet_peer_send(peer, 0, enet_packet_create(payload.data(), payload.size(), ENET_PACKET_FLAG_RELIABLE));
      enet_host_flush(client);
      bool got = false;
      while (!got) {
        if (enet_host_service(client, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
          enet_packet_destroy(ev.packet);
          got = true;
        }
      }
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  } else {
    state.SkipWithError("ENet did not connect");
  }
  stop.store(true);
  echo.join();
  enet_host_destroy(client);
  enet_host_destroy(server);
  enet_deinitialize();
  Report(state, us);
}
BENCHMARK(BM_NetRoundTripEnet)->Iterations(500)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
