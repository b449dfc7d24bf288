/*
 * Gathers the registration of the scenes in one function, so a caller needs a single call and a
 * new scene adds its own line here.
 */
#include "src/scenes/Scenes.h"

#include "src/scenes/CFirstBootTask.h"
#include "src/scenes/CNetWorkCloseTask.h"
#include "src/scenes/CNetWorkEntryTask.h"
#include "src/scenes/CStageSelectTask.h"
#include "src/scenes/CTitleTask.h"
#include "src/scenes/CUpdateConfirmTask.h"
#include "src/stage/CIngameTask.h"

void RegisterScenes() {
  RegisterFirstBootScene();
  RegisterTitleScene();
  RegisterUpdateConfirmScene();
  RegisterStageSelectScene();
  RegisterIngameScene();
  RegisterNetWorkEntryScene();
  RegisterNetWorkCloseScene();
}
