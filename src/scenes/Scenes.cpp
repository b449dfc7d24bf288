#include "src/scenes/Scenes.h"

#include "src/scenes/CFirstBootTask.h"
#include "src/scenes/CTitleTask.h"

void RegisterScenes() {
  RegisterFirstBootScene();
  RegisterTitleScene();
}
