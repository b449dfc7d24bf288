/*
 * Connects the game's parts before the engine boots: WireGame first fills the GamePorts slots with
 * concrete objects, then has the stage families register their entries. The concrete classes
 * behind the ports are chosen here, so replacing one means changing its Set call. Several lambdas
 * are only stored here and run later, when their owner calls them.
 */
#include "src/app/GameWiring.h"

#include <memory>

#include "engine/core/VeskLaunchOptions.h"
#include "engine/sound/VeskMusic.h"
#include "src/Network/CNetworkPlay.h"
#include "src/Network/CNetworkService.h"
#include "src/app/CGameContent.h"
#include "src/enemies/CActBulletPool.h"
#include "src/enemies/StageEnemies.h"
#include "src/bosses/StageBosses.h"
#include "src/objects/StageObjects.h"
#include "src/scenes/CKeyConfigManager.h"
#include "src/scenes/IStageSelectStageBase.h"
#include "src/scenes/NetBot.h"
#include "src/shell/CSoundEffectBank.h"
#include "src/shell/GamePorts.h"
#include "src/shell/VersionCheck.h"
#include "src/shell/VeskMain.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActMap.h"
#include "src/stage/IngameStateRequest.h"
#include "src/stage/players/PlayerCharacters.h"
#include "src/talk/CAdvMan.h"

namespace {

// The gateway's mapping that the NAT check opened: removed at shut-down, so no router keeps it.
class CServicePortMapping : public IPortMapping {
 public:
  void Close() override {
    // HasInstance is asked first, so closing touches the service only if one was ever made.
    if (Network::CNetworkService::HasInstance()) Network::CNetworkService::GetInstance().CloseUPnPAtExit();
  }
};

class CEngineMusicModule : public IMusicModule {
 public:
  const stMusicModuleExports* Exports() override { return VeskMusic::GetExports(); }
};

}  // namespace

void InstallPorts() {
  // The skipTalks option is read when the talk manager asks, not now: wiring runs before Boot is
  // given the command line.
  GamePorts::SetTalkManager(std::make_shared<CAdvMan>([] { return Vesk::GetLaunchOptions().skipTalks; }));
  GamePorts::SetBulletPool(std::make_shared<CActBulletPool>());
  GamePorts::SetIngameStates(MakeIngameStateForwarder());
  GamePorts::SetVersionCheck(VersionCheck::MakePort());
  GamePorts::SetContent(std::make_shared<CGameContent>());
  // Held under its concrete type until the menu bot factory is set; SetNetworkPlay then gets the
  // configured object.
  auto network =
      std::make_shared<CNetworkPlay>(Network::CNet::GetInstance(), GameFrameHost(), MakeGameNetworkFrameHost());
  // --bot --lobby: the stand-in goes through the menus too (the scenes are above network play).
  network->SetMenuBotFactory([](bool host) -> std::function<uint16_t()> {
    auto bot = std::make_shared<CMenuBot>(host);
    // The returned function holds the shared pointer, so the bot lives as long as that function is
    // kept. Each factory call makes a bot of its own.
    return [bot] { return bot->ButtonsDown(); };
  });
  GamePorts::SetNetworkPlay(network);
  GamePorts::SetPortMapping(std::make_shared<CServicePortMapping>());
  GamePorts::SetSounds(CSoundEffectBank::MakeRequestPort());
  GamePorts::SetFadePainter(MakeWipeFadePainter());
  GamePorts::SetHintBubbles(StageObjects::MakeHintBubbles());
  GamePorts::SetMusicModule(std::make_shared<CEngineMusicModule>());
  GamePorts::SetKeyEvents(MakeEngineKeyEvents());
  GamePorts::SetStageTitles(MakeCatalogueStageTitles());
}

void RegisterFamilies() {
  CActMap::RegisterEntries();
  StageObjects::RegisterEntries();
  StageEnemies::RegisterEntries();
  StageBosses::RegisterEntries();
  PlayerCharacters::Register();
  // No bullet outlives the actor manager that ran it.
  CActManager::SetTeardown([] { CActBulletFactory::Release(); });
}

void WireGame() {
  InstallPorts();
  RegisterFamilies();
}
