#include "src/stage/CActMapFactory.h"

#include <utility>

#include "src/stage/CActBase.h"
#include "src/stage/CActFactoryLog.h"
#include "src/stage/CActMap.h"

namespace {
CActMapFactory::Creator& Registered() {
  static CActMapFactory::Creator creator;
  return creator;
}
CActFactoryLog& Log() {
  static CActFactoryLog log("CActMapFactory");
  return log;
}
}  // namespace

void CActMapFactory::SetCreator(Creator creator) {
  Registered() = std::move(creator);
  Log().Forget();
}

std::shared_ptr<CActBase> CActMapFactory::Create(int32_t chip, float x, float y) {
  std::shared_ptr<CActBase> made = Registered() ? Registered()(chip, x, y) : CActMap::MakePlainTile(chip, x, y);
  if (!made) Log().Unmade(chip, true);
  return made;
}
