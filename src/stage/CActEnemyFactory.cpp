#include "src/stage/CActEnemyFactory.h"

#include <utility>

#include "src/stage/CActFactoryLog.h"
#include "src/stage/CActBase.h"
#include "src/stage/CActManager.h"

namespace {
CActEnemyFactory::Creator& Registered() {
  static CActEnemyFactory::Creator creator;
  return creator;
}
CActFactoryLog& Log() {
  static CActFactoryLog log("CActEnemyFactory");
  return log;
}
}  // namespace

void CActEnemyFactory::SetCreator(Creator creator) {
  Registered() = std::move(creator);
  Log().Forget();
}

bool CActEnemyFactory::HasCreator() { return static_cast<bool>(Registered()); }

std::shared_ptr<CActBase> CActEnemyFactory::CreateEnemy(int32_t id, float x, float y, int32_t mode, int32_t int1,
                                                        int32_t int2, float speed, float float2, int32_t int3) {
  std::shared_ptr<CActBase> made;
  if (Registered()) made = Registered()(id, x, y, mode, int1, int2, speed, float2, int3);
  if (!made) Log().Unmade(id, HasCreator());
  return made;
}

std::shared_ptr<CActBase> CActEnemyFactory::SpawnEnemy(int32_t id, float x, float y, int32_t mode, int32_t int1,
                                                       int32_t int2, float speed, float float2, int32_t int3) {
  if (id < 1) return nullptr;
  std::shared_ptr<CActBase> made = CreateEnemy(id, x, y, mode, int1, int2, speed, float2, int3);
  if (made && CActManager::HasInstance()) CActManager::GetInstance()->AttachActor(made);
  return made;
}
