// The title at rest, the frame the game spends most of its idle time on, beside the in-game frame with four
// players and 300 effects (bench_IngameFrame's first row) in one run, so that the two meet the same load: the
// title's scene as the frame loop runs it (the fade's tick, the scene's update, then the clear and its draw), on
// the software device headless, the menu faded in and at rest. The goal: a title frame costs no more than the
// in-game one. The drawing shares its larger calls with the helper threads as the processors allow (`taskset -c 0`:
// one core).
//
// Where a title frame goes: five layers of 1024 x 576 pixels or more, the backdrop, two bands scrolling down by a
// quarter of a pixel a frame and two by half a pixel (filtered between two texture rows), and the set's pieces:
// about three million pixels, each drawn by a row path. Most of the bands and the set are clear texels, which the
// row paths pass over unread. Perf, one core: two texture rows lerped and blended about two fifths (most of it the
// backdrop, stored stretched to a power-of-two height), the set's blended runs a fifth, refilling the clear a
// seventh.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchMain.h"
#include "bench/IngameFrame.h"
#include "src/scenes/CTitleTask.h"
#include "src/shell/CMainTaskManager.h"

namespace {

namespace fs = std::filesystem;

// The title's scene, started as the frame loop starts it, on a save folder of its own (the title reads the slot
// files); false (the benchmark skipped) when there is no device, no data or no title.
class CTitleScene {
 public:
  explicit CTitleScene(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "kv-bench-title-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      state.SkipWithError("no save folder");
      return;
    }
    saveDir_ = pattern;
    if (!BeginIngameScene(state, 1, 1)) return;
    begun_ = true;
    DestroySaveData();
    SetSaveFolder(saveDir_.string());
    ResetSaveData(GetSaveData());
    GetSaveData().currentSlot = -1;
    // The game's own 2D set-up (VeskMain's render states and camera).
    Vesk3D::SetFilterEnable(true);
    Vesk3D::SetBlendingType(1);
    Vesk3D::SetZBufferEnable(false);
    Vesk3D::SetZWriteEnable(false);
    Vesk3D::SetPerspective2D(true, 512.0f, 288.0f, 100.0f);
    DeleteSceneRequest();
    CMainTaskManager::DestroyInstance();
    RegisterTitleScene();
    CMainTaskManager* tasks = CMainTaskManager::CreateInstance();
    tasks->RequestScene(SceneId::Title);
    tasks->SwitchScene();
    title_ = dynamic_cast<CTitleTask*>(tasks->GetSceneTask(SceneId::Title));
    for (int i = 0; i < 60; ++i) Frame();  // faded in, the carousel at rest
    const bool drawn = GetImageSlot(3) && GetImageSlot(3)->sprite && GetImageSlot(6) && GetImageSlot(6)->sprite;
    if (!title_ || title_->GetState() != CTitleTask::kStateMenu || !GetSceneRequest()->done || !drawn) {
      state.SkipWithError("the title is not at rest on its menu with its pictures");
      title_ = nullptr;
    }
  }
  ~CTitleScene() {
    if (begun_) {
      CMainTaskManager::DestroyInstance();
      CMainTaskManager::ClearSceneCreators();
      DeleteSceneRequest();
      EndIngameScene();
      SetSaveFolder("");
      DestroySaveData();
    }
    std::error_code ec;
    if (!saveDir_.empty()) fs::remove_all(saveDir_, ec);
  }
  CTitleScene(const CTitleScene&) = delete;
  CTitleScene& operator=(const CTitleScene&) = delete;

  bool Ready() const { return title_ != nullptr; }

  // One frame; its update's and draw's milliseconds are added to the sums.
  void Frame(double* update = nullptr, double* draw = nullptr) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0 = Clock::now();
    UpdateSceneRequest();
    CMainTaskManager::CreateInstance()->Update();
    const Clock::time_point t1 = Clock::now();
    Vesk3D::BeginScene();
    Vesk3D::Clear(Gpu::ClearTarget, 0xFFFFFFFFu, 1.0f, 0, nullptr);
    stGpuRect clip{0, 0, 2048, 1024};
    Vesk3D::SetClipRect2D(true, &clip);
    CMainTaskManager::CreateInstance()->Draw();
    Vesk3D::EndScene();
    if (update) *update += std::chrono::duration<double, std::milli>(t1 - t0).count();
    if (draw) *draw += std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
  }

 private:
  fs::path saveDir_;
  bool begun_ = false;
  CTitleTask* title_ = nullptr;
};

void BM_TitleFrame(benchmark::State& state) {
  double update = 0.0, draw = 0.0;
  int64_t frames = 0;
  {
    CTitleScene title(state);
    if (!title.Ready()) return;
    for (auto _ : state) {
      title.Frame(&update, &draw);
      ++frames;
    }
  }
  if (frames > 0) {
    state.counters["update_ms"] = update / static_cast<double>(frames);
    state.counters["draw_ms"] = draw / static_cast<double>(frames);
  }
}

void BM_IngameFrame(benchmark::State& state) { IngameFrames(state, static_cast<int32_t>(state.range(0))); }

// Title, in-game, title again: a change of the machine's load shows as two title rows that differ.
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMillisecond)->MinTime(KvBench::ShortMinTime(2.0));
BENCHMARK(BM_IngameFrame)
    ->ArgName("effects")
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(KvBench::ShortMinTime(2.0));
BENCHMARK(BM_TitleFrame)
    ->Name("BM_TitleFrame/again")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(KvBench::ShortMinTime(2.0));

}  // namespace

KV_BENCHMARK_MAIN();
