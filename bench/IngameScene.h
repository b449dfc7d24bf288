#pragma once
// What the whole-frame benchmarks share: the real in-game scene on the software device, headless, playing a
// sample stage with the four characters from the player factory; a frame timed as the frame loop runs it
// (the scene's update, then its draw inside a scene), and the effect pool kept full around the players.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/file/VeskFile.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/SaveData.h"
#include "src/shell/VeskMain.h"
#include "src/shell/VisualRandom.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CActPlayerFactory.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CIngameTask.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/players/PlayerCharacters.h"

inline const stMusicModuleExports* IngameSceneNoMusic() { return nullptr; }

// The device, the sample data, the pictures, the map's actors and the players' characters, and a run of four
// players (one of each) in stage `world`-`stage`; false (the benchmark skipped) when there is no device or data.
// The caller registers any further families before it makes the scene.
inline bool BeginIngameScene(benchmark::State& state, int32_t world, int32_t stage) {
  if (!Vesk3D::Initialize() || !Vesk3D::CreateDevice(nullptr, true) || !VeskTexture::Initialize() ||
      !VeskSprite::Initialize() || !VeskSimple::Initialize() ||
      !VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str())) {
    state.SkipWithError("no device or no sample data");
    return false;
  }
  VeskFile::SetPackFile(1, "data", "data.bin");
  PreloadImages();
  CBGMManager::SetModuleLoader(&IngameSceneNoMusic);
  CActMap::RegisterEntries();
  PlayerCharacters::Register();
  SeedVisualRandom(7);
  GetSaveData().currentSlot = 0;
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->position.world = world;
  run->position.stage = stage;
  run->playerCount = 4;
  for (int i = 0; i < 4; ++i) {
    run->present[i] = 1;
    run->lives[i] = 5;
    run->character[i] = i;
    run->power[i] = 2;
  }
  Vesk3D::SetDefaultState();
  return true;
}

// Takes down what BeginIngameScene set up, after the caller has dropped the scene.
inline void EndIngameScene() {
  CIngameConstant::DestroyInstance();
  CDrawRequestQueue::DestroyInstance();
  ReleaseImageSlots();
  ResetImageSlotTables();
  CBGMManager::DestroyInstance();
  CActPlayerFactory::Entries().Clear();
  ResetButtonStates();
  VeskFile::Finalize();
  VeskSimple::Finalize();
  VeskSprite::Finalize();
  VeskTexture::Finalize();
  Vesk3D::Finalize();
}

// One frame of the scene; the update's and the draw's milliseconds are added to the sums.
inline void IngameSceneFrame(CIngameTask& task, double* simulation, double* draw) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point t0 = Clock::now();
  UpdateSceneRequest();
  task.Update();
  const Clock::time_point t1 = Clock::now();
  Vesk3D::BeginScene();
  Vesk3D::Clear(Gpu::ClearTarget, 0xFFFFFFFFu, 1.0f, 0, nullptr);
  task.Draw();
  Vesk3D::EndScene();
  *simulation += std::chrono::duration<double, std::milli>(t1 - t0).count();
  *draw += std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
}

// The effect pool is kept at `live` effects around the players, as special moves and hits would. Owner, kind
// and place follow the count of effects made so far, not the frame: so every count of live effects gets the
// same mix of kinds around every player, however few are replaced each frame.
inline void FillEffects(int32_t live) {
  static constexpr int32_t kKinds[] = {28, 59, 57, 11, 20, 41, 71, 29};
  CEffectManager* effects = CEffectManager::GetInstance();
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  while (effects->GetLiveCount() < live) {
    const int64_t k = effects->GetCreatedCount();
    CActPlayer* owner = monitor->GetPlayer(static_cast<int32_t>(k / 8 % 4));
    if (!owner) return;
    const int32_t n = static_cast<int32_t>(k % 1000);
    if (!effects->CreateEffect(owner->GetX() + 7 * (n % 60) - 200, owner->GetY() - 5 * (n % 50), kKinds[k % 8],
                               0x0700 * n, 1 + n % 4, owner)) {
      return;
    }
  }
}
