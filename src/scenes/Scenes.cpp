#include "src/scenes/Scenes.h"

#include "src/scenes/CFirstBootTask.h"

void RegisterScenes() { RegisterFirstBootScene(); }
