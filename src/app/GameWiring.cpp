#include "src/app/GameWiring.h"

#include <memory>

#include "src/app/CGameContent.h"
#include "src/enemies/CActBulletPool.h"
#include "src/enemies/StageEnemies.h"
#include "src/objects/StageObjects.h"
#include "src/shell/GamePorts.h"
#include "src/shell/VersionCheck.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActMap.h"
#include "src/stage/IngameStateRequest.h"
#include "src/stage/players/PlayerCharacters.h"

void InstallPorts() {
  // Not built yet, so left to their null objects: the talk manager, network play and the port mapping.
  GamePorts::SetBulletPool(std::make_shared<CActBulletPool>());
  GamePorts::SetIngameStates(MakeIngameStateForwarder());
  GamePorts::SetVersionCheck(VersionCheck::MakePort());
  GamePorts::SetContent(std::make_shared<CGameContent>());
}

void RegisterFamilies() {
  CActMap::RegisterEntries();
  StageObjects::RegisterEntries();
  StageEnemies::RegisterEntries();
  PlayerCharacters::Register();
  // No bullet outlives the actor manager that ran it.
  CActManager::SetTeardown([] { CActBulletFactory::Release(); });
}

void WireGame() {
  InstallPorts();
  RegisterFamilies();
}
