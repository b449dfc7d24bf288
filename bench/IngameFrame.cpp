// A whole in-game frame on one core, headless on the software device: the real in-game scene playing the
// sample stage 1-1 with the four characters from the player factory, a number of live effects (the argument,
// 300 as the game's busy scenes hold) and the per-player display, as the frame loop runs it (the scene's
// update, then its draw inside a scene). Prints milliseconds per frame with the simulation
// (the state machine's update: actors, collisions, effects, camera) and the draw (queueing and the flush
// through the world target) as counters. The goal is under 4 ms a frame.
//
// The sweep over the effect count is not expected to grow steadily: the additive effect sheet's batch holds
// 702 vertices (117 quads, as the game's image table sets it), and quads pushed past that are refused. The
// effects push oldest first, so above about 120 effects in view the frame draws a fixed number of quads, the
// oldest ones, mostly of the long-lived small kinds; at 128 every effect is drawn, the large turned kinds too,
// which costs more than the 117 oldest of 512. `in_view` counts the effects inside the camera's view.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "bench/DrivePlayers.h"
#include "engine/file/VeskFile.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/SaveData.h"
#include "src/shell/VeskMain.h"
#include "src/shell/VisualRandom.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CActPlayerFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CIngameTask.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/players/PlayerCharacters.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kKinds[] = {28, 59, 57, 11, 20, 41, 71, 29};

const stMusicModuleExports* NoMusic() { return nullptr; }

// The effect pool is kept at `live` effects around the players, as special moves and hits would. Owner, kind
// and place follow the count of effects made so far, not the frame: so every count of live effects gets the
// same mix of kinds around every player, however few are replaced each frame.
void FillEffects(int32_t live) {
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

void BM_IngameFrame(benchmark::State& state) {
  const int32_t live = static_cast<int32_t>(state.range(0));
  if (!Vesk3D::Initialize() || !Vesk3D::CreateDevice(nullptr, true) || !VeskTexture::Initialize() ||
      !VeskSprite::Initialize() || !VeskSimple::Initialize() ||
      !VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str())) {
    state.SkipWithError("no device or no sample data");
    return;
  }
  VeskFile::SetPackFile(1, "data", "data.bin");
  PreloadImages();
  CBGMManager::SetModuleLoader(&NoMusic);
  CActMap::RegisterEntries();
  PlayerCharacters::Register();
  SeedVisualRandom(7);
  GetSaveData().currentSlot = 0;
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->playerCount = 4;
  for (int i = 0; i < 4; ++i) {
    run->present[i] = 1;
    run->lives[i] = 5;
    run->character[i] = i;
    run->power[i] = 2;
  }
  Vesk3D::SetDefaultState();
  auto task = std::make_shared<CIngameTask>(0);
  double simulation = 0.0, draw = 0.0, inView = 0.0;
  int64_t frames = 0, played = 0;
  auto frame = [&](bool timed) {
    const Clock::time_point t0 = Clock::now();
    ++played;
    DrivePlayers(played);
    if (CIngameStateManager::GetInstance()->GetCurrentStateName() == "CStateIngameAction") FillEffects(live);
    UpdateSceneRequest();
    task->Update();
    const Clock::time_point t1 = Clock::now();
    Vesk3D::BeginScene();
    Vesk3D::Clear(Gpu::ClearTarget, 0xFFFFFFFFu, 1.0f, 0, nullptr);
    task->Draw();
    Vesk3D::EndScene();
    if (timed) {
      simulation += std::chrono::duration<double, std::milli>(t1 - t0).count();
      draw += std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
      // After the clocks: the count is the benchmark's, not the frame's.
      const float cx = CCameraObject::GetInstance()->GetX(), cy = CCameraObject::GetInstance()->GetY();
      CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) {
        inView += e.GetX() > cx && e.GetX() < cx + 1024 && e.GetY() > cy && e.GetY() < cy + 576 ? 1.0 : 0.0;
      });
      ++frames;
    }
  };
  for (int i = 0; i < 120; ++i) frame(false);  // loaded, started, the pool full
  if (CIngameStateManager::GetInstance()->GetCurrentStateName() != "CStateIngameAction" ||
      CEffectManager::GetInstance()->GetLiveCount() < live - 10 ||
      CPlayerMonitor::GetInstance()->GetPlayerCount() != 4) {
    state.SkipWithError("the stage is not in play with four players and a full effect load");
  } else {
    for (auto _ : state) frame(true);
  }
  if (frames > 0) {
    state.counters["sim_ms"] = simulation / static_cast<double>(frames);
    state.counters["draw_ms"] = draw / static_cast<double>(frames);
    state.counters["effects"] = CEffectManager::GetInstance()->GetLiveCount();
    state.counters["in_view"] = inView / static_cast<double>(frames);
    // How far the players walked from the start: they play, not stand.
    CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
    float walked = 0.0f;
    for (int i = 0; i < monitor->GetPlayerCount(); ++i)
      if (CActPlayer* p = monitor->GetPlayer(i)) walked += std::abs(p->GetX() - p->GetHomeX());
    state.counters["walked_px"] = walked;
  }
  task.reset();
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
BENCHMARK(BM_IngameFrame)
    ->ArgName("effects")
    ->Arg(300)
    ->Arg(0)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
