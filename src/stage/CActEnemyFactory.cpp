/*
 * Looks an id up in one shared creator table, then has CActFactory place and set up the new enemy;
 * spawning also attaches it.
 */
#include "src/stage/CActEnemyFactory.h"

#include "src/stage/CActManager.h"

CActEnemyFactory::stOffset CActEnemyFactory::OffsetOf(int32_t id) {
  if (id == 15) return {0.0f, 40.0f};
  if (id == 31) return {20.0f, 40.0f};
  if (id >= 60 && id <= 64) return {40.0f, 40.0f};
  return {20.0f, 20.0f};
}

bool CActEnemyFactory::IsEnemyId(int32_t id) { return Entries().Has(id); }

CActEnemyFactory::Table& CActEnemyFactory::Entries() {
  static Table table("CActEnemyFactory");
  return table;
}

std::shared_ptr<CActEnemyBase> CActEnemyFactory::CreateEnemy(const stPlacement& placement) {
  std::shared_ptr<CActEnemyBase> made = Entries().Create(placement.id);
  if (made) {
    const stOffset offset = OffsetOf(placement.id);
    // Setup runs inside this call, before AttachActor lists and activates the enemy.
    CActFactory::SetUpPlaced(*made, kActorEnemy, placement, offset.x, offset.y);
  }
  return made;
}

std::shared_ptr<CActEnemyBase> CActEnemyFactory::SpawnEnemy(const stPlacement& placement) {
  if (placement.id < 1) return nullptr;
  std::shared_ptr<CActEnemyBase> made = CreateEnemy(placement);
  // Without a manager the enemy is still returned, set up but unlisted, and the caller alone holds
  // it.
  if (made && CActManager::HasInstance()) CActManager::GetInstance()->AttachActor(made);
  return made;
}
