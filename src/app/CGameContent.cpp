#include "src/app/CGameContent.h"

#include "src/scenes/Scenes.h"
#include "src/scenes/StageSelectMap.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CStageInfo.h"

void CGameContent::LoadStageSelectMap() { LoadStageSelectMapAtStartUp(); }
void CGameContent::LoadStageCatalogue() { LoadStageList(); }
void CGameContent::ReleaseStageCatalogue() { CStageInfoManager::DestroyInstance(); }
void CGameContent::CreateDrawRequestQueue() { CDrawRequestQueue::GetInstance(); }
void CGameContent::ReleaseDrawRequestQueue() { CDrawRequestQueue::DestroyInstance(); }
void CGameContent::CreateRunState() { CIngameConstant::Create(); }
void CGameContent::DeleteRunState() { CIngameConstant::DestroyInstance(); }
void CGameContent::RegisterScenes() { ::RegisterScenes(); }
void CGameContent::ClearFrameEvents() { CIngameConstant::GetInstance()->frameEvent = 0; }
void CGameContent::HashSimulation(CStateHash& hash) { RunState::HashSimulation(hash); }
std::string CGameContent::DumpSimulation() { return RunState::DumpSimulation(); }
