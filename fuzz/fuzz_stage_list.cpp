// The stage list from arbitrary bytes: every whole record and nothing else, and a catalogue built from it
// holds only stages inside the per-stage tables, each key once.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

#include "src/stage/CStageInfo.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<stStageListEntry> entries = ParseStageList(data, size);
  Check(entries.size() == size / 8);
  CStageInfoManager catalogue;
  std::set<int32_t> keys;
  for (size_t i = 0; i < entries.size(); ++i) {
    const stStageListEntry& e = entries[i];
    Check(e.world == Le32(data + 8 * i) && e.stage == Le32(data + 8 * i + 4));
    if (!IsCatalogueStage(e.world, e.stage)) continue;
    Check(e.world * 10 + e.stage < kStageTableSize && e.stage >= 1 && e.world >= 1);
    const int32_t key = StageKey(e.world, e.stage);
    Check(catalogue.Insert(key, std::make_unique<CStageInfo>()) == keys.insert(key).second);
  }
  Check(catalogue.Size() == keys.size() && keys.size() <= 180);
  for (int32_t key : keys) Check(catalogue.Find(key) != nullptr);
  return 0;
}
