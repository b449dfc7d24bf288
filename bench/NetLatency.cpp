// Input latency of the lock-step on loopback: a host and three joiners play at 60 Hz, each in its own thread
// paced by its own frame clock as the game's loop is, and each adds its input for frame F. For every frame of
// the measured run and every pair of copies, the time from the sender adding its input for F to the receiver's
// frame store holding it.
//
// The goal: frame F's input is at every peer within one frame at p99 (p99_frames <= 1). Later than one frame,
// a receiver that runs F one input delay after F's input was added (at the smallest delay, one frame) waits.
//
// Counters: p50, p99 and max in ms and in frames (1 frame = 16.667 ms) over every (frame, sender, receiver);
// the arrival split in three: `send_p99_ms` (adding the input to the end of the sender's frame step, which
// sends it), `transit_p99_ms` (to the receive thread's wake for the datagram: the kernel and the receiver's
// scheduling), `handle_p99_ms` (the wake to the store). `late` counts arrivals later than one frame, each
// printed on stderr; `late_in_stall` those during which a thread that only sleeps 1 ms at a time woke more
// than 4 ms late (`probe_p99_ms`, `probe_max_ms`: the machine gave the process no processor), `late_in_busy`
// those during which the receiver's receive thread spent more than 4 ms on one datagram. `missing` counts
// pairs whose arrival was not seen (0 expected); `delay` is the input delay in frames; `wait_p99_ms` and
// `wait_max_ms` are how long the copies' frame steps waited for their frames.
//
// Every copy's thread stamps into preallocated tables with the monotonic clock; all else is done after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "engine/core/CFrameClock.h"
#include "platform/os/CMonotonicClock.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CNet.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCopies = 4;
constexpr uint32_t kRate = 60;
constexpr double kFrameMs = 1000.0 / kRate;
constexpr int kWarmUpFrames = 120;  // after every copy plays
constexpr uint32_t kFrames = 600;   // the most a run measures
// A short run (ctest) plays a tenth of the frames.
int WarmUpFrames() { return KvBench::Short() ? kWarmUpFrames / 4 : kWarmUpFrames; }
uint32_t Frames() { return KvBench::Short() ? kFrames / 10 : kFrames; }
constexpr uint64_t kProduct = 0x4B56'0001ull;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Timestamps by frame of the run, written by the copies' threads while they play; 0 for none yet.
class CStampTable {
 public:
  CStampTable() : stamps_(new std::atomic<int64_t>[kFrames]()) {}
  // The first stamp of a frame wins: a resent message must not move its arrival.
  void Put(uint32_t index, int64_t ns) {
    int64_t none = 0;
    stamps_[index].compare_exchange_strong(none, ns, std::memory_order_relaxed);
  }
  int64_t Get(uint32_t index) const { return stamps_[index].load(std::memory_order_relaxed); }

 private:
  std::unique_ptr<std::atomic<int64_t>[]> stamps_;
};

struct stRun {
  // The run's first frame; until the warm-up is over no frame is in the run.
  std::atomic<bool> armed{false};
  std::atomic<uint32_t> first{0};
  std::array<CStampTable, kCopies> added;                         // by sender
  std::array<CStampTable, kCopies> sent;                          // by sender: its frame step has sent it
  std::array<std::array<CStampTable, kCopies>, kCopies> arrived;  // by receiver, then sender
  std::array<std::array<CStampTable, kCopies>, kCopies> woke;     // the receive thread's wake for it

  bool Index(uint32_t frame, uint32_t* index) const {
    if (!armed.load(std::memory_order_acquire)) return false;
    const uint32_t i = frame - first.load(std::memory_order_relaxed);
    if (i >= kFrames) return false;
    *index = i;
    return true;
  }
};

// A copy's own frame clock as its lock-step sees it: in the game both are the engine's one clock, so the
// clock corrections of the lock-step move the schedule the loop is paced on. The copies in this process cannot
// share the engine's.
class CPacerNetClock : public Network::INetFrameClock {
 public:
  explicit CPacerNetClock(CFrameClock& pacer) : pacer_(pacer) {}
  int64_t GetDelayFrameCount() override { return pacer_.GetDelayFrameCount(); }
  uint32_t GetFrameRate() override { return pacer_.GetFrameRate(); }
  uint64_t GetBaseCounter() override { return pacer_.GetBaseCounter(); }
  uint64_t GetCounterFrequency() override { return pacer_.GetCounterFrequency(); }
  uint64_t GetFrameCount() override { return pacer_.GetFrameCount(); }
  void GetFrameTime(uint64_t counter, uint64_t* frame, uint64_t* remainder, uint64_t* base) override {
    pacer_.GetFrameTime(counter, frame, remainder, base);
  }
  void AdjustTime(int64_t delta) override { pacer_.AdjustTime(delta); }
  void AddFrameCount(int64_t n) override { pacer_.AddFrameCount(n); }
  uint32_t NowMs() override { return ClockTickCount(pacer_.Clock()); }

 private:
  CFrameClock& pacer_;
};

// Node ids 1 (host) to 4 (the joiners, in join order) as table slots.
bool Slot(uint8_t nodeId, int* slot) {
  if (nodeId < 1 || nodeId > kCopies) return false;
  *slot = nodeId - 1;
  return true;
}

// One copy of the game on 127.0.0.1 whose game loop runs from the start, joins included, as the game's does.
class CCopy {
 public:
  CCopy(bool host, stRun& run) : run_(run), pacer_(std::make_shared<CMonotonicClock>()) {
    pacer_.SetFrameRate(kRate);
    pacer_.SetFrameWait(true);
    pacer_.WaitFrame();  // starts the schedule: the handshake's clock probes read it
    net.FrameSync().Counter().SetClock(std::make_shared<CPacerNetClock>(pacer_));
    net.isHost = host;
    net.productCode = kProduct;
    net.userName = host ? u"host" : u"guest";
    // The receive thread stamps each datagram when its wait ends; the frame-data message it carries is
    // handled within the same call, on the same thread.
    net.onDataPacket = [this, route = net.onDataPacket](const Network::stReceivedDatagram& d) {
      wokeNs_ = static_cast<int64_t>(d.counter);
      route(d);
      const int64_t done = NowNs();
      if (done - wokeNs_ > kBusyNs && busy_.size() < busy_.capacity()) busy_.emplace_back(wokeNs_, done);
    };
    // The arrival counts once the frame sync has stored the packet.
    net.onSyncMessage = [this, sync = net.onSyncMessage](Network::CAgent& from, const Network::stMessageHeader& h,
                                                         uint8_t code, const uint8_t* body, size_t n) {
      sync(from, h, code, body, n);
      if (code != Network::kSysFrameData) return;
      const int64_t ns = NowNs();
      int receiver = 0, sender = 0;
      if (!Slot(net.ownNodeId.load(), &receiver) || !Slot(from.nodeId, &sender)) return;
      Network::stFramePacket packet;
      try {
        packet = Network::DecodePlain<Network::stFramePacket>(body, n);
      } catch (...) {
        return;
      }
      uint32_t index = 0;
      if (!run_.Index(packet.frame, &index)) return;
      run_.arrived[receiver][sender].Put(index, ns);
      run_.woke[receiver][sender].Put(index, wokeNs_);
    };
    waits_.reserve(kFrames * 4);
    busy_.reserve(1024);
    started = net.Start();
    net.ownNodeInfo.localIpv4 = "127.0.0.1";
    net.ownNodeInfo.localPort = net.LocalPort();
    net.ownNodeInfo.globalIpv4 = "127.0.0.1";
    net.ownNodeInfo.globalIpv4Port = net.LocalPort();
    if (started) thread_ = std::thread([this] { Loop(); });
  }
  ~CCopy() {
    Stop();
    net.Close();  // its threads read the pacer, which goes first
  }

  void Stop() {
    play_.store(false);
    net.stopFlag.store(true);  // a frame wait ends at once
    if (thread_.joinable()) thread_.join();
  }
  // Frames this copy ran with its input in play.
  int Played() const { return played_.load(); }
  uint32_t Frame() const { return frame_.load(); }
  // How long each frame step of the run waited for its frame; read after Stop.
  const std::vector<double>& WaitsMs() const { return waits_; }
  // Whether the receive thread spent long on one datagram between the two times (held up in the handling, so
  // that the datagrams behind it woke it late); read after the transport closed.
  bool BusyWithin(int64_t from, int64_t to) const {
    return std::any_of(busy_.begin(), busy_.end(),
                       [&](const std::pair<int64_t, int64_t>& b) { return b.first < to && b.second > from; });
  }

  Network::CNet net;
  bool started = false;

 private:
  void Loop() {
    Network::CFrameSync& fs = net.FrameSync();
    while (play_.load() && !fs.Left()) {
      pacer_.WaitFrame();
      fs.Update();
      if (net.isHost) net.AgentList().AdmitNewNodes();
      if (!fs.InGame() && fs.MaySend()) fs.EnterGame();
      const uint32_t f = fs.CurrentFrame();
      const uint32_t at = f + static_cast<uint32_t>(fs.InputDelay());
      const bool input = fs.CanSendInput();
      int sender = 0;
      uint32_t inRun = 0;
      const bool stamped = input && Slot(net.ownNodeId.load(), &sender) && run_.Index(at, &inRun);
      if (stamped) run_.added[sender].Put(inRun, NowNs());
      if (input) fs.AddFrameData(Network::CFrameSync::kKindInput, std::to_string(f), at);
      // CNet::StepFrame in its three steps, so that the end of the send is stamped.
      net.AgentList().StepFrame();
      const int64_t sent = NowNs();
      if (stamped) run_.sent[sender].Put(inRun, sent);
      net.WakeTick();
      Network::FrameResult out;
      const bool got = net.FrameSync().GetFrameData(&out);
      uint32_t index = 0;
      if (got && run_.Index(f, &index) && waits_.size() < waits_.capacity()) {
        waits_.push_back(static_cast<double>(NowNs() - sent) / 1e6);
      }
      net.TakeEvents();
      if (got && input) played_.fetch_add(1);
      frame_.store(f);
    }
  }

  stRun& run_;
  CFrameClock pacer_;
  std::thread thread_;
  std::atomic<bool> play_{true};
  std::atomic<int> played_{0};
  std::atomic<uint32_t> frame_{0};
  static constexpr int64_t kBusyNs = 4000000;
  int64_t wokeNs_ = 0;                             // receive thread only
  std::vector<std::pair<int64_t, int64_t>> busy_;  // receive thread only, until Close
  std::vector<double> waits_;                      // the copy's thread only, until Stop
};

// A thread beside the copies that only sleeps 1 ms at a time: where it wakes far too late, the process got no
// processor, and whatever the copies measured across that time tells of the machine, not of the transport.
class CStallProbe {
 public:
  static constexpr size_t kCapacity = 16384;
  static constexpr int64_t kStallNs = 4000000;

  CStallProbe() {
    lateMs_.reserve(kCapacity);
    stalls_.reserve(kCapacity);
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        const int64_t due = NowNs() + 1000000;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t woke = NowNs();
        if (!on_.load() || lateMs_.size() == kCapacity) continue;
        lateMs_.push_back(static_cast<double>(woke - due) / 1e6);
        if (woke - due > kStallNs) stalls_.emplace_back(due, woke);
      }
    });
  }
  ~CStallProbe() { Finish(); }
  void Record() { on_.store(true); }
  void Finish() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  // After Finish: how late each wake was, and the stalls as {due, woke}.
  const std::vector<double>& LateMs() const { return lateMs_; }
  bool StalledWithin(int64_t from, int64_t to) const {
    return std::any_of(stalls_.begin(), stalls_.end(),
                       [&](const std::pair<int64_t, int64_t>& s) { return s.first < to && s.second > from; });
  }

 private:
  std::atomic<bool> stop_{false}, on_{false};
  std::vector<double> lateMs_;
  std::vector<std::pair<int64_t, int64_t>> stalls_;
  std::thread thread_;
};

bool WaitFor(const std::function<bool()>& done, int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (!done() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

void BM_NetLatency(benchmark::State& state) {
  for (auto _ : state) {
    auto run = std::make_unique<stRun>();
    CStallProbe probe;
    std::vector<std::unique_ptr<CCopy>> copies;
    for (int i = 0; i < kCopies; ++i) {
      copies.push_back(std::make_unique<CCopy>(i == 0, *run));
      if (!copies.back()->started) {
        state.SkipWithError("no loopback socket");
        return;
      }
    }
    CCopy& host = *copies[0];
    // One joiner at a time, so that the node ids follow the join order.
    for (int i = 1; i < kCopies; ++i) {
      CCopy& c = *copies[i];
      if (!c.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false) ||
          !WaitFor([&] { return c.net.AgentList().joined.load(); }, 10) || c.net.ownNodeId.load() != i + 1) {
        state.SkipWithError("a joiner did not join");
        return;
      }
    }
    const auto everyone = [&](int frames) {
      return std::all_of(copies.begin(), copies.end(), [&](const auto& c) { return c->Played() >= frames; });
    };
    if (!WaitFor([&] { return everyone(WarmUpFrames()); }, 30)) {
      state.SkipWithError("the copies did not all play");
      return;
    }
    // Far enough ahead that no copy has added its input for the first frame yet.
    run->first.store(host.Frame() + 60);
    run->armed.store(true, std::memory_order_release);
    probe.Record();
    const uint32_t last = run->first.load() + Frames();
    const bool done = WaitFor(
        [&] {
          return std::all_of(copies.begin(), copies.end(),
                             [&](const auto& c) { return static_cast<int32_t>(c->Frame() - last) > 0; });
        },
        static_cast<int>(kFrames / kRate) * 3);
    const int32_t delay = host.net.FrameSync().InputDelay();
    for (auto& c : copies) c->Stop();
    for (auto& c : copies) c->net.Close();
    probe.Finish();
    if (!done) {
      state.SkipWithError("the run did not finish in time");
      return;
    }

    // Each arrival split where the sender's frame step had sent it and where the receiving copy's receive
    // thread woke for the datagram: the sender's step (its locks), the kernel and the receiver's wake-up, and
    // the handling up to the store.
    std::vector<double> ms, sendMs, transitMs, handleMs, waits;
    size_t missing = 0, late = 0, lateInStall = 0, lateInBusy = 0;
    for (int s = 0; s < kCopies; ++s) {
      for (int r = 0; r < kCopies; ++r) {
        if (r == s) continue;
        for (uint32_t i = 0; i < Frames(); ++i) {
          const int64_t added = run->added[s].Get(i), sent = run->sent[s].Get(i);
          const int64_t woke = run->woke[r][s].Get(i), arrived = run->arrived[r][s].Get(i);
          if (added == 0 || arrived == 0) {
            ++missing;
            continue;
          }
          ms.push_back(static_cast<double>(arrived - added) / 1e6);
          sendMs.push_back(static_cast<double>(sent - added) / 1e6);
          transitMs.push_back(static_cast<double>(woke - sent) / 1e6);
          handleMs.push_back(static_cast<double>(arrived - woke) / 1e6);
          if (ms.back() > kFrameMs) {
            ++late;
            const bool stalled = probe.StalledWithin(added, arrived);
            const bool busy = copies[r]->BusyWithin(added, arrived);
            if (stalled) ++lateInStall;
            if (busy) ++lateInBusy;
            std::fprintf(stderr, "late: frame +%u, %d -> %d: %.3f ms (send %.3f, to the wake %.3f, handled %.3f)%s%s\n",
                         i, s + 1, r + 1, ms.back(), sendMs.back(), transitMs.back(), handleMs.back(),
                         stalled ? ", the probe stalled" : "", busy ? ", the receive thread was held up" : "");
          }
        }
      }
    }
    for (const auto& c : copies) waits.insert(waits.end(), c->WaitsMs().begin(), c->WaitsMs().end());
    if (ms.empty()) {
      state.SkipWithError("no arrival was seen");
      return;
    }
    const double p50 = Percentile(ms, 0.50), p99 = Percentile(ms, 0.99);
    const double max = *std::max_element(ms.begin(), ms.end());
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = max;
    state.counters["p50_frames"] = p50 / kFrameMs;
    state.counters["p99_frames"] = p99 / kFrameMs;
    state.counters["max_frames"] = max / kFrameMs;
    state.counters["send_p99_ms"] = Percentile(sendMs, 0.99);
    state.counters["transit_p99_ms"] = Percentile(transitMs, 0.99);
    state.counters["handle_p99_ms"] = Percentile(handleMs, 0.99);
    state.counters["samples"] = static_cast<double>(ms.size());
    state.counters["late"] = static_cast<double>(late);
    state.counters["late_in_stall"] = static_cast<double>(lateInStall);
    state.counters["late_in_busy"] = static_cast<double>(lateInBusy);
    state.counters["missing"] = static_cast<double>(missing);
    state.counters["delay"] = delay;
    if (!probe.LateMs().empty()) {
      state.counters["probe_p99_ms"] = Percentile(probe.LateMs(), 0.99);
      state.counters["probe_max_ms"] = *std::max_element(probe.LateMs().begin(), probe.LateMs().end());
    }
    if (!waits.empty()) {
      state.counters["wait_p99_ms"] = Percentile(waits, 0.99);
      state.counters["wait_max_ms"] = *std::max_element(waits.begin(), waits.end());
    }
  }
}
BENCHMARK(BM_NetLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

KV_BENCHMARK_MAIN();
