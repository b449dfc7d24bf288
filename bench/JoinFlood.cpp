// What a flood of join requests costs the host's receive thread, per request: requests that bring no cookie
// (each answered, as the budget allows, with one), and requests that bring their cookie back at the head of the
// line while every player slot is held by a join that may give it back (each told it waits, as often as a wait
// notice may go). The thread's processor time is read around the routing of each datagram, so the socket's
// own cost, the same for both, is left out.
//
// Counters: `us_per_request` (processor time of the receive thread per request routed) and `keyed` (joins the
// host gave a node id and a link's keys during the run: 0 expected).
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "bench/BenchMain.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CJoinAdmission.h"
#include "src/Network/CNet/CNet.h"
#include "tests/src/Network/NetStranger.h"

namespace {

using Network::test::Node;

uint64_t ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// A host whose one player slot is held by a join stalled in its handshake (which keeps it: the step bound is
// raised past the run), and that times the routing of every datagram from the flood's address.
struct stHost {
  Node node{true};
  std::unique_ptr<Network::test::StalledJoiner> stalled;
  std::atomic<uint64_t> cpuNs{0};
  std::atomic<uint64_t> routed{0};
  std::string floodAddress = "127.0.0.3";
  bool ready = false;

  stHost() {
    node.net.hasFreeSlot = [this] { return node.net.AgentList().CountNodes() < 1; };
    node.net.admitNode = [this](uint8_t, const Network::CAgent*) { return node.net.AgentList().CountNodes() < 1; };
    node.net.AgentList().Admission().stepMs = 3600000;
    node.SetTap([this](const Network::stReceivedDatagram& d, const Node::Route& route) {
      if (d.key->find(floodAddress + "/") == std::string::npos) {
        route(d);
        return;
      }
      const uint64_t start = ThreadCpuNs();
      route(d);
      cpuNs.fetch_add(ThreadCpuNs() - start);
      routed.fetch_add(1);
    });
    if (!node.started) return;
    stalled = std::make_unique<Network::test::StalledJoiner>(2, node.net.LocalPort());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stalled->Linked() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ready = stalled->Linked();
  }
};

std::vector<uint8_t> Request(uint64_t cookie, uint16_t seq) {
  Network::stJoinRequest request;
  request.productCode = Network::test::kProduct;
  request.version = Network::CNet::kNetworkFormat;
  request.token = 1;
  request.publicKey = Network::test::PublicKeyOf(0x33);
  request.cookie = cookie;
  return Network::test::Sealed(
      Network::test::OneMessage(seq, 1, 0, Network::MakeCompressedMessage(Network::kSysJoinRequest, request), 1));
}

// The cookie the host gives the flood's address and key (0: none came).
uint64_t FetchCookie(Network::test::Stranger& s) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    s.Send(Request(0, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (std::vector<uint8_t> d; !(d = s.Receive()).empty();) {
      const size_t at = Network::stPacketHeader::kSize + 1 + Network::stMessageHeader::kSize;
      if (d.size() <= at + 1 + Network::CNet::kTrailerSize || d[at] != Network::kSysJoinCookie) continue;
      try {
        return Network::DecodePlain<Network::stJoinCookie>(d.data() + at + 1,
                                                           d.size() - Network::CNet::kTrailerSize - at - 1)
            .cookie;
      } catch (...) {
      }
    }
  }
  return 0;
}

void BM_JoinFlood(benchmark::State& state) {
  const bool withCookie = state.range(0) != 0;
  stHost host;
  Network::test::Stranger flood(3, host.node.net.LocalPort());
  if (!host.ready || !flood.Ok()) {
    state.SkipWithError("the host or its stalled join did not start");
    return;
  }
  const uint64_t cookie = withCookie ? FetchCookie(flood) : 0;
  if (withCookie && cookie == 0) {
    state.SkipWithError("no cookie came");
    return;
  }
  const uint64_t keyed = host.node.net.JoinsKeyed();
  host.cpuNs.store(0);
  host.routed.store(0);
  constexpr int kBatch = 500;
  uint16_t seq = 2;
  for (auto _ : state) {
    const uint64_t target = host.routed.load() + kBatch;
    for (int i = 0; i < kBatch; ++i) flood.Send(Request(cookie, seq++));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (host.routed.load() < target && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    while (!flood.Receive().empty()) {
    }
  }
  const uint64_t routed = host.routed.load();
  state.counters["us_per_request"] = routed == 0 ? 0.0 : static_cast<double>(host.cpuNs.load()) / 1000.0 / routed;
  state.counters["keyed"] = static_cast<double>(host.node.net.JoinsKeyed() - keyed);
}
BENCHMARK(BM_JoinFlood)
    ->ArgName("cookie")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(KvBench::ShortIterations(40))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

KV_BENCHMARK_MAIN();
