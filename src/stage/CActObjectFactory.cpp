#include "src/stage/CActObjectFactory.h"

#include <utility>

#include "src/stage/CActFactoryLog.h"
#include "src/stage/CActBase.h"

namespace {
CActObjectFactory::Creator& Registered() {
  static CActObjectFactory::Creator creator;
  return creator;
}
CActFactoryLog& Log() {
  static CActFactoryLog log("CActObjectFactory");
  return log;
}
}  // namespace

void CActObjectFactory::SetCreator(Creator creator) {
  Registered() = std::move(creator);
  Log().Forget();
}

bool CActObjectFactory::HasCreator() { return static_cast<bool>(Registered()); }

std::shared_ptr<CActBase> CActObjectFactory::CreateObject(int32_t id, float x, float y, int32_t mode, int32_t int1,
                                                        int32_t int2, float speed, float float2, int32_t int3) {
  std::shared_ptr<CActBase> made;
  if (Registered()) made = Registered()(id, x, y, mode, int1, int2, speed, float2, int3);
  if (!made) Log().Unmade(id, HasCreator());
  return made;
}
