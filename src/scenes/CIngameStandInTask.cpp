/*
 * Turns the player back to the stage select scene: Init logs the world and stage held by the run
 * constants and requests that scene, so the task needs no Update or Draw of its own.
 */
#include "scenes/CIngameStandInTask.h"

#include <memory>

#include "engine/core/VeskLog.h"
#include "shell/CMainTaskManager.h"
#include "shell/CSceneRequest.h"
#include "stage/CIngameConstant.h"

void CIngameStandInTask::Init() {
  const CIngameConstant* run = CIngameConstant::Create();
  VeskLog::Write("in-game scene stand-in: stage %d-%d asked for; back to the world map",
                 static_cast<int>(run->position.world), static_cast<int>(run->position.stage));
  CMainTaskManager::CreateInstance()->RequestScene(SceneId::StageSelect);
}

void RegisterIngameStandInScene() {
  CMainTaskManager::SetSceneCreator(SceneId::Ingame,
                                    []() -> std::shared_ptr<ITask> { return std::make_shared<CIngameStandInTask>(0); });
}
