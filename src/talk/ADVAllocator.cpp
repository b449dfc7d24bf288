#include "src/talk/ADVAllocator.h"

#include <vector>

namespace {

struct stPurgeList {
  std::vector<bool (*)()> purges;
};

// As long-lived as the pools themselves, which are never destroyed: a purge at exit must still find the list.
stPurgeList& Purges() {
  static stPurgeList* const list = new stPurgeList;
  return *list;
}

}  // namespace

std::atomic<size_t> adv_pool_detail::g_liveBytes{0};

void adv_pool_detail::RegisterPurge(bool (*purge)()) { Purges().purges.push_back(purge); }

void PurgeADVPools() {
  for (auto purge : Purges().purges) purge();
}
