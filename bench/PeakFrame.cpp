// The heaviest in-game frame the game makes, on one core, headless on the software device: the final fight
// (sample stage 5-9) with four players from the player factory, the final boss in its big form fighting its
// first fight state (its body, parts, glow, thunder, lifts and minions), 512 bullets kept in flight through the
// pool and 512 live effects around the players. Prints milliseconds per frame for the simulation (the in-game
// scene's update: actors, collisions, effects, camera) and the draw (queueing and the flush through the world
// target) as counters. The goals: the simulation under 1 ms, the whole frame under 8 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/BulletMix.h"
#include "bench/DrivePlayers.h"
#include "engine/file/VeskFile.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "src/enemies/CActBulletPool.h"
#include "src/enemies/CActEnemyBoss.h"
#include "src/enemies/StageEnemies.h"
#include "src/objects/StageObjects.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/GamePorts.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/SaveData.h"
#include "src/shell/VeskMain.h"
#include "src/shell/VisualRandom.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActObjectFactory.h"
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

constexpr int32_t kLive = 512;
constexpr int32_t kEffectKinds[] = {28, 59, 57, 11, 20, 41, 71, 29};

const stMusicModuleExports* NoMusic() { return nullptr; }

// The effect pool kept full around the players, the mix following the count made so far.
void FillEffects() {
  CEffectManager* effects = CEffectManager::GetInstance();
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  while (effects->GetLiveCount() < kLive) {
    const int64_t k = effects->GetCreatedCount();
    CActPlayer* owner = monitor->GetPlayer(static_cast<int32_t>(k / 8 % 4));
    if (!owner) return;
    const int32_t n = static_cast<int32_t>(k % 1000);
    if (!effects->CreateEffect(owner->GetX() + 7 * (n % 60) - 200, owner->GetY() - 5 * (n % 50), kEffectKinds[k % 8],
                               0x0700 * n, 1 + n % 4, owner)) {
      return;
    }
  }
}

// The bullet pool kept full over the camera's view.
void FillBullets(const CActBulletPool& pool, int* fired) {
  const int32_t cx = static_cast<int32_t>(CCameraObject::GetInstance()->GetX());
  const int32_t cy = static_cast<int32_t>(CCameraObject::GetInstance()->GetY());
  while (pool.FreeCount() > 0 && pool.UsedCount() < CActBulletPool::kSize)
    FireFromMix((*fired)++, cx, cy, cx + 1024, cy + 576);
}

CActEnemyBoss* FindBoss() {
  CActEnemyBoss* boss = nullptr;
  CActManager::GetInstance()->ForEachActor([&boss](CActBase& a) {
    if (auto* b = dynamic_cast<CActEnemyBoss*>(&a)) boss = b;
  });
  return boss;
}

void BM_PeakFrame(benchmark::State& state) {
  if (!Vesk3D::Initialize() || !Vesk3D::CreateDevice(nullptr, true) || !VeskTexture::Initialize() ||
      !VeskSprite::Initialize() || !VeskSimple::Initialize() ||
      !VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str())) {
    state.SkipWithError("no device or no sample data");
    return;
  }
  VeskFile::SetPackFile(1, "data", "data.bin");
  PreloadImages();
  CBGMManager::SetModuleLoader(&NoMusic);
  // The families and the pool as the game wires them.
  CActMap::RegisterEntries();
  StageObjects::RegisterEntries();
  StageEnemies::RegisterEntries();
  PlayerCharacters::Register();
  auto pool = std::make_shared<CActBulletPool>();
  GamePorts::SetBulletPool(pool);
  SeedVisualRandom(7);
  GetSaveData().currentSlot = 0;
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->position.world = 5;
  run->position.stage = 9;
  run->playerCount = 4;
  for (int i = 0; i < 4; ++i) {
    run->present[i] = 1;
    run->lives[i] = 5;
    run->character[i] = i;
    run->power[i] = 2;
  }
  Vesk3D::SetDefaultState();
  auto task = std::make_shared<CIngameTask>(0);
  double simulation = 0.0, draw = 0.0;
  int64_t frames = 0, played = 0;
  int fired = 0;
  auto frame = [&](bool timed) {
    ++played;
    DrivePlayers(played);
    // Players who fell are back in play, so the frames stay alike.
    for (int i = 0; i < 4; ++i) run->lives[i] = 5;
    if (CIngameStateManager::GetInstance()->GetCurrentStateName() == "CStateIngameAction") {
      FillEffects();
      FillBullets(*pool, &fired);
    }
    const Clock::time_point t0 = Clock::now();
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
      ++frames;
    }
  };
  for (int i = 0; i < 10; ++i) frame(false);  // loaded and started
  // The boss makes its entrance at once, wherever the players walk, and fights from frame 180 of it on.
  CActEnemyBoss* boss = FindBoss();
  if (boss) boss->SetState(7);
  for (int i = 0; i < 260; ++i) frame(false);
  boss = FindBoss();
  if (CIngameStateManager::GetInstance()->GetCurrentStateName() != "CStateIngameAction" || !boss ||
      boss->GetState() != 9 || pool->UsedCount() < CActBulletPool::kSize - 16 ||
      CEffectManager::GetInstance()->GetLiveCount() < kLive - 16 ||
      CPlayerMonitor::GetInstance()->GetPlayerCount() != 4) {
    state.SkipWithError("the final fight is not in play with four players, a full pool and a full effect load");
  } else {
    for (auto _ : state) frame(true);
  }
  if (frames > 0) {
    state.counters["sim_ms"] = simulation / static_cast<double>(frames);
    state.counters["draw_ms"] = draw / static_cast<double>(frames);
    state.counters["frame_ms"] = (simulation + draw) / static_cast<double>(frames);
    state.counters["bullets"] = static_cast<double>(pool->UsedCount());
    state.counters["effects"] = CEffectManager::GetInstance()->GetLiveCount();
    state.counters["boss_state"] = boss ? boss->GetState() : -1;
    // The body is drawn from (200, 1280) on: the camera must look at it for the frame to be the peak one.
    const float cx = CCameraObject::GetInstance()->GetX(), cy = CCameraObject::GetInstance()->GetY();
    state.counters["body_in_view"] = cx < 1990.0f && cx + 1024.0f > 200.0f && cy + 576.0f > 1280.0f ? 1 : 0;
  }
  task.reset();
  GamePorts::SetBulletPool(nullptr);
  CIngameConstant::DestroyInstance();
  CDrawRequestQueue::DestroyInstance();
  ReleaseImageSlots();
  ResetImageSlotTables();
  CBGMManager::DestroyInstance();
  CActObjectFactory::Entries().Clear();
  CActPlayerFactory::Entries().Clear();
  CActEnemyFactory::Entries().Clear();
  ResetButtonStates();
  VeskFile::Finalize();
  VeskSimple::Finalize();
  VeskSprite::Finalize();
  VeskTexture::Finalize();
  Vesk3D::Finalize();
}
BENCHMARK(BM_PeakFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
