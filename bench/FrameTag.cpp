// The cost of a frame packet's tag, beside what the packet costs anyway. Every frame a joiner tags the packet it
// sends (BM_FrameTag) and the host checks the tag of each joiner's packet it gets (BM_FrameTagCheck); both run on
// a packet of the game's real size (its input, and the desync check's state hash). BM_FrameMessage encodes the
// same packet's message with its tag, as every frame does already, for scale.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/BenchMain.h"
#include "platform/os/KeyedHash.h"
#include "src/Network/CDesyncCheck.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CFrameSync.h"
#include "src/Network/CNet/CNet.h"
#include "src/Network/CNetworkPlay.h"

namespace {

using Network::CFrameSync;

bool RunsKind(int8_t kind) {
  return kind == CFrameSync::kKindInput || kind == kFrameKindSeed || kind == kFrameKindStage;
}

Network::stFramePacket JoinerPacket() {
  Network::stFramePacket p;
  p.frame = 123456;
  p.entries = {{CFrameSync::kKindInput, std::string(stNetInputPacket::kButtonBytes, '\x5a')},
               {kFrameKindStateHash, std::string(CDesyncCheck::kHashEntrySize, '\x33')}};
  return p;
}

stHashKey Key() {
  stHashKey key;
  for (size_t i = 0; i < stHashKey::kSize; ++i) key.bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return key;
}

void BM_FrameTag(benchmark::State& state) {
  Network::stFramePacket p = JoinerPacket();
  const stHashKey key = Key();
  for (auto _ : state) {
    p.tag = CFrameSync::FrameTag(key, 2, p, RunsKind);
    benchmark::DoNotOptimize(p.tag);
    ++p.frame;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameTag)->MinTime(KvBench::ShortMinTime(0.5));

void BM_FrameTagCheck(benchmark::State& state) {
  Network::stFramePacket p = JoinerPacket();
  const stHashKey key = Key();
  p.tag = CFrameSync::FrameTag(key, 2, p, RunsKind);
  for (auto _ : state) {
    const bool holds = CFrameSync::TagHolds(key, 2, p, RunsKind);
    benchmark::DoNotOptimize(holds);
    if (!holds) state.SkipWithError("the tag does not hold");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameTagCheck)->MinTime(KvBench::ShortMinTime(0.5));

void BM_FrameMessage(benchmark::State& state) {
  Network::stFramePacket p = JoinerPacket();
  p.tag = CFrameSync::FrameTag(Key(), 2, p, RunsKind);
  for (auto _ : state) {
    const std::string message = Network::MakePlainMessage(Network::kSysFrameData, p);
    benchmark::DoNotOptimize(message);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameMessage)->MinTime(KvBench::ShortMinTime(0.5));

}  // namespace

KV_BENCHMARK_MAIN();
