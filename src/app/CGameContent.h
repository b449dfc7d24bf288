#pragma once
// The game content port as the game has it: stage play's catalogue, draw-request queue and per-run state,
// and the scenes, in the places the shell's start-up, frame and shut-down call them.
#include <string>

#include "src/shell/GamePorts.h"

class CGameContent : public IGameContent {
 public:
  void LoadStageSelectMap() override;
  void LoadStageCatalogue() override;
  void ReleaseStageCatalogue() override;
  void CreateDrawRequestQueue() override;
  void ReleaseDrawRequestQueue() override;
  void CreateRunState() override;
  void DeleteRunState() override;
  void RegisterScenes() override;
  void ClearFrameEvents() override;
  void HashSimulation(CStateHash& hash) override;
  std::string DumpSimulation() override;
};
