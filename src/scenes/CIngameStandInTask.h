#pragma once
// Stands in for the in-game scene (scene 5) until that scene exists: it says in the log which stage the
// world map asked for and goes back to the map at once, so the map can be played end to end. The in-game
// scene's own registration replaces it.
#include "shell/ITask.h"

class CIngameStandInTask : public ITask {
 public:
  explicit CIngameStandInTask(int32_t id = 0) : ITask(id) {}
  void Init() override;
};

void RegisterIngameStandInScene();
