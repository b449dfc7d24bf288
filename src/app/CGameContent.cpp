/*
 * Forwards the content calls to the stage, scene and run-state code that does the work. The class
 * keeps no fields of its own: what it creates and releases lives behind singletons and free
 * functions, so the caller must pair each create with its release.
 */
#include "src/app/CGameContent.h"

#include "engine/app/VeskBoot.h"
#include "engine/core/VeskLaunchOptions.h"
#include "engine/core/VeskRunStatus.h"

#include "src/scenes/Scenes.h"
#include "src/scenes/StageSelectMap.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CStageInfo.h"

void CGameContent::LoadStageSelectMap() {
  LoadStageSelectMapAtStartUp();
  // A --stage the map does not have is refused at the start: the host would wait for it for ever.
  const Vesk::stLaunchOptions& options = Vesk::GetLaunchOptions();
  std::string why;
  // World 0 skips the check. The map has to be loaded by now, because it is what gets asked.
  if (options.stageWorld != 0 && !StageSelectMapHasStage(options.stageWorld, options.stageNumber, &why)) {
    Vesk::ReportRunFailure("--stage: " + why, Vesk::kExitBadSwitch);
  }
}
void CGameContent::LoadStageCatalogue() { LoadStageList(); }
void CGameContent::ReleaseStageCatalogue() { CStageInfoManager::DestroyInstance(); }
void CGameContent::CreateDrawRequestQueue() { CDrawRequestQueue::GetInstance(); }
void CGameContent::ReleaseDrawRequestQueue() { CDrawRequestQueue::DestroyInstance(); }
void CGameContent::CreateRunState() { CIngameConstant::Create(); }
void CGameContent::DeleteRunState() { CIngameConstant::DestroyInstance(); }
// The leading :: picks the free function; without it the method would call itself without end.
void CGameContent::RegisterScenes() { ::RegisterScenes(); }
// Needs the run state, so it belongs between CreateRunState and DeleteRunState.
void CGameContent::ClearFrameEvents() { CIngameConstant::GetInstance()->frameEvent = 0; }
void CGameContent::HashSimulation(CStateHash& hash) { RunState::HashSimulation(hash); }
std::string CGameContent::DumpSimulation() { return RunState::DumpSimulation(); }
