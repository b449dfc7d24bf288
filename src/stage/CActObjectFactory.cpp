/*
 * Makes a map object from a stage placement by its id and places it; SpawnObject also lists it
 * with the actor manager.
 */
#include "src/stage/CActObjectFactory.h"

#include "src/stage/CActManager.h"

CActObjectFactory::Table& CActObjectFactory::Entries() {
  static Table table("CActObjectFactory");
  return table;
}

std::shared_ptr<CActObject> CActObjectFactory::CreateObject(const stPlacement& placement) {
  if (placement.id > kLastId) return nullptr;
  std::shared_ptr<CActObject> made = Entries().Create(placement.id);
  if (made) CActFactory::SetUpPlaced(*made, kActorObject, placement, kOffset, kOffset);
  return made;
}

std::shared_ptr<CActObject> CActObjectFactory::SpawnObject(const stPlacement& placement) {
  if (placement.id < 1) return nullptr;
  std::shared_ptr<CActObject> made = CreateObject(placement);
  // Set up before it is listed; without a manager the object is still returned, only unlisted.
  if (made && CActManager::HasInstance()) CActManager::GetInstance()->AttachActor(made);
  return made;
}
