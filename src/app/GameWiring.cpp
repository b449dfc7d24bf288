#include "src/app/GameWiring.h"

#include <memory>

#include "engine/core/VeskLaunchOptions.h"
#include "src/Network/CNetworkPlay.h"
#include "src/app/CGameContent.h"
#include "src/enemies/CActBulletPool.h"
#include "src/enemies/StageEnemies.h"
#include "src/objects/StageObjects.h"
#include "src/shell/GamePorts.h"
#include "src/shell/VersionCheck.h"
#include "src/shell/VeskMain.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActMap.h"
#include "src/stage/IngameStateRequest.h"
#include "src/stage/players/PlayerCharacters.h"
#include "src/talk/CAdvMan.h"

void InstallPorts() {
  // Not built yet, so left to its null object: the port mapping.
  GamePorts::SetTalkManager(std::make_shared<CAdvMan>([] { return Vesk::GetLaunchOptions().skipTalks; }));
  GamePorts::SetBulletPool(std::make_shared<CActBulletPool>());
  GamePorts::SetIngameStates(MakeIngameStateForwarder());
  GamePorts::SetVersionCheck(VersionCheck::MakePort());
  GamePorts::SetContent(std::make_shared<CGameContent>());
  GamePorts::SetNetworkPlay(
      std::make_shared<CNetworkPlay>(Network::CNet::GetInstance(), GameFrameHost(), MakeGameNetworkFrameHost()));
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
