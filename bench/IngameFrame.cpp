// A whole in-game frame on one core, headless on the software device: the real in-game scene playing the
// sample stage 1-1 with four players, 300 live effects and the per-player display, as the frame loop runs
// it (the scene's update, then its draw inside a scene). Prints milliseconds per frame with the simulation
// (the state machine's update: actors, collisions, effects, camera) and the draw (queueing and the flush
// through the world target) as counters. The goal is under 4 ms a frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine/file/VeskFile.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "src/shell/CBGMManager.h"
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

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kLiveEffects = 300;
constexpr int32_t kKinds[] = {28, 59, 57, 11, 20, 41, 71, 29};

const stMusicModuleExports* NoMusic() { return nullptr; }

// A player that walks to and fro and keeps the effect pool at 300 live effects around itself.
class CBusyPlayer : public CActPlayer {
 public:
  void Update() override {
    ++frame_;
    SetOldPosition(GetX(), GetY());
    SetPosition(GetX() + ((frame_ / 120) % 2 ? -2.0f : 2.0f), GetY());
    CEffectManager* effects = CEffectManager::GetInstance();
    int k = frame_ * 4 + GetPlayerIndex();
    while (effects->GetLiveCount() < kLiveEffects) {
      effects->CreateEffect(GetX() + 7 * (k % 60) - 200, GetY() - 5 * (k % 50), kKinds[k % 8], 0x0700 * k, 1 + k % 4,
                            this);
      ++k;
    }
  }

 private:
  int frame_ = 0;
};

void BM_IngameFrame(benchmark::State& state) {
  if (!Vesk3D::Initialize() || !Vesk3D::CreateDevice(nullptr, true) || !VeskTexture::Initialize() ||
      !VeskSprite::Initialize() || !VeskSimple::Initialize() ||
      !VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str())) {
    state.SkipWithError("no device or no sample data");
    return;
  }
  VeskFile::SetPackFile(1, "data", "data.bin");
  PreloadImages();
  CBGMManager::SetModuleLoader(&NoMusic);
  CActMap::RegisterCreator();
  CCameraObject::RegisterLink();
  CActPlayerFactory::SetCreator([](int32_t kind, float x, float y, int32_t player, int32_t colour) {
    auto p = std::make_shared<CBusyPlayer>();
    p->SetKind(kActorPlayer);
    p->SetId(kind);
    p->SetPosition(x, y);
    p->SetOldPosition(x, y);
    p->SetPlayerIndex(player);
    p->SetColourVariant(colour);
    return std::shared_ptr<CActPlayer>(p);
  });
  SeedVisualRandom(7);
  GetSaveData().currentSlot = 0;
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->playerCount = 4;
  for (int i = 0; i < 4; ++i) {
    run->present[i] = 1;
    run->lives[i] = 5;
    run->character[i] = i;
  }
  Vesk3D::SetDefaultState();
  auto task = std::make_shared<CIngameTask>(0);
  double simulation = 0.0, draw = 0.0;
  int64_t frames = 0;
  auto frame = [&](bool timed) {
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
  for (int i = 0; i < 120; ++i) frame(false);  // loaded, started, the pool full
  if (CIngameStateManager::GetInstance()->GetCurrentStateName() != "CStateIngameAction" ||
      CEffectManager::GetInstance()->GetLiveCount() < kLiveEffects - 10) {
    state.SkipWithError("the stage is not in play with a full effect load");
  } else {
    for (auto _ : state) frame(true);
  }
  if (frames > 0) {
    state.counters["sim_ms"] = simulation / static_cast<double>(frames);
    state.counters["draw_ms"] = draw / static_cast<double>(frames);
    state.counters["effects"] = CEffectManager::GetInstance()->GetLiveCount();
  }
  task.reset();
  CIngameConstant::DestroyInstance();
  CDrawRequestQueue::DestroyInstance();
  ReleaseImageSlots();
  ResetImageSlotTables();
  CBGMManager::DestroyInstance();
  CActPlayerFactory::SetCreator(nullptr);
  VeskFile::Finalize();
  VeskSimple::Finalize();
  VeskSprite::Finalize();
  VeskTexture::Finalize();
  Vesk3D::Finalize();
}
BENCHMARK(BM_IngameFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
