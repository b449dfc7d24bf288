#include "src/stage/CActPlayerFactory.h"

#include <utility>

#include "src/stage/CActFactoryLog.h"
#include "src/stage/CActPlayer.h"

namespace {
CActPlayerFactory::Creator& Registered() {
  static CActPlayerFactory::Creator creator;
  return creator;
}
CActFactoryLog& Log() {
  static CActFactoryLog log("CActPlayerFactory");
  return log;
}
}  // namespace

void CActPlayerFactory::SetCreator(Creator creator) {
  Registered() = std::move(creator);
  Log().Forget();
}

bool CActPlayerFactory::HasCreator() { return static_cast<bool>(Registered()); }

std::shared_ptr<CActPlayer> CActPlayerFactory::Create(int32_t kind, float x, float y, int32_t player, int32_t colour) {
  std::shared_ptr<CActPlayer> made;
  if (Registered()) made = Registered()(kind, x, y, player, colour);
  if (!made) Log().Unmade(kind, HasCreator());
  return made;
}
