#pragma once
// What the in-game benchmarks share: a sample stage loaded from the generated data, four characters (one of
// each) in the run with lives and power to spare, the map's actors registered, and everything taken down
// again afterwards.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/file/VeskFile.h"
#include "engine/math/VeskMath.h"
#include "src/objects/StageObjects.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CActPlayerFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/CStageInfo.h"
#include "src/stage/players/PlayerCharacters.h"

inline const stMusicModuleExports* BenchNoMusic() { return nullptr; }

// Loads `file` (under the sample's data, e.g. "stage/1_5.dsm") and sets up the run around it; false (with the
// benchmark skipped) when the data is missing.
inline bool BeginStagePlay(benchmark::State& state, CStageInfo* stage, const char* file) {
  if (!VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str())) {
    state.SkipWithError("no sample data");
    return false;
  }
  VeskFile::SetPackFile(1, "data", "data.bin");
  std::string error;
  if (!LoadStageFile(stage, file, &error)) {
    state.SkipWithError(error.c_str());
    VeskFile::Finalize();
    return false;
  }
  CBGMManager::SetModuleLoader(&BenchNoMusic);
  CActMap::RegisterEntries();
  PlayerCharacters::Register();
  StageObjects::RegisterEntries();
  GamePorts::SetHintBubbles(StageObjects::MakeHintBubbles());
  VeskMath::SetRandSeed(2024);
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->playerCount = 4;
  for (int i = 0; i < 4; ++i) {
    run->present[i] = 1;
    run->lives[i] = 5;
    run->character[i] = i;
    run->power[i] = 2;
  }
  CIngameCollManager::Create();
  return true;
}

inline void EndStagePlay() {
  CActManager::DestroyInstance();
  CEffectManager::DestroyInstance();
  CIngameCollManager::DestroyInstance();
  CPlayerMonitor::DestroyInstance();
  CCameraObject::DestroyInstance();
  CIngameConstant::DestroyInstance();
  CBGMManager::DestroyInstance();
  CActObjectFactory::Entries().Clear();
  GamePorts::SetHintBubbles(nullptr);
  CActPlayerFactory::Entries().Clear();
  CActEnemyFactory::Entries().Clear();
  ResetButtonStates();
  VeskFile::Finalize();
}
