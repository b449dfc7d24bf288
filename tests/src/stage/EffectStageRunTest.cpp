// Effects and the display in a running stage: the sample's stage 1-1 built by the actor manager with players
// that make effects as they update (kind 75 among them, which draws the game's random source, and kind 82
// following its player), the effect and display managers run as the in-game states run them, and every frame
// drawn through the queue on the software device. The simulation's hash must not depend on the visual
// generator's seed nor on frames whose drawing was skipped.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "engine/math/VeskMath.h"
#include "src/shell/StateHash.h"
#include "src/shell/VisualRandom.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIndiManager.h"
#include "src/stage/CStageInfo.h"
#include "tests/engine/file/FileTestUtil.h"
#include "tests/src/stage/ActTestSupport.h"
#include "tests/src/stage/DrawQueueTestSupport.h"

namespace {

// A player that makes one effect a frame, cycling through kinds the game makes.
class CSparkPlayer : public CActPlayer {
 public:
  void Update() override {
    static constexpr int32_t kKinds[] = {10, 75, 82, 16, 26, 28, 19, 70, 30, 57, 59, 84, 85, 14, 2};
    const int32_t kind = kKinds[frame_ % 15];
    CEffectManager::GetInstance()->CreateEffect(GetX(), GetY(), kind, 0x321 * frame_, frame_ % 3, this);
    SetPosition(GetX() + 1.5f, GetY());
    ++frame_;
  }

 private:
  int32_t frame_ = 0;
};

class EffectStageRunTest : public drawtest::DrawFixture {
 protected:
  void SetUp() override {
    drawtest::DrawFixture::SetUp();
    for (int slot : {49, 50, 54}) MakeWhiteSlot(slot);
    ASSERT_TRUE(VeskFile::Initialize(kvtest::Sample().c_str()));
    VeskFile::SetPackFile(1, "data", "data.bin");
    std::string error;
    ASSERT_TRUE(LoadStageFile(&stage_, "stage/1_1.dsm", &error)) << error;
  }
  void TearDown() override {
    Reset();
    VeskFile::Finalize();
    drawtest::DrawFixture::TearDown();
  }
  static void Reset() {
    CEffectManager::DestroyInstance();
    CIndiManager::DestroyInstance();
    acttest::ResetStage();
  }

  // The simulation's hash of every frame of a run.
  std::vector<uint64_t> Run(uint32_t visualSeed, int drawEvery) {
    Reset();
    CActPlayerFactory::Entries().RegisterRange(300, 303, []() -> std::shared_ptr<CActPlayer> {
      auto p = std::make_shared<CSparkPlayer>();
      p->SetAction(30);  // a special: the aura (kind 82) follows its player
      p->SetGauge(70.0f);
      return p;
    });
    CIngameConstant* run = CIngameConstant::GetInstance();
    run->playerCount = 4;
    for (int i = 0; i < 4; ++i) {
      run->lives[i] = 3;
      run->power[i] = 3 - i % 3;
      run->character[i] = i;
    }
    SeedVisualRandom(visualSeed);
    VeskMath::SetRandSeed(2024);
    EXPECT_TRUE(CActManager::GetInstance()->LoadMap(&stage_));
    CPlayerMonitor::GetInstance()->SetTimeLimit(12 * 60);
    CEffectManager* effects = CEffectManager::GetInstance();
    effects->InitPool();
    CIndiManager* display = CIndiManager::GetInstance();
    display->SetupStage(&stage_.model, &stage_.model.maps.at(0));
    std::vector<uint64_t> hashes;
    for (int frame = 0; frame < 80; ++frame) {
      CPlayerMonitor::GetInstance()->Tick();
      CActManager::GetInstance()->Update();
      display->Update();
      effects->Update();
      if (drawEvery && frame % drawEvery == 0) {
        CEffectManager::SetDrawPass(true);
        CActManager::GetInstance()->Draw();
        effects->Draw();
        display->Draw();
        CEffectManager::SetDrawPass(false);
        FlushFrame();
      }
      CStateHash hash;
      effects->HashSimulation(hash);
      CPlayerMonitor::GetInstance()->HashState(hash);
      hash.AddRandomSource();
      hashes.push_back(hash.Value());
    }
    EXPECT_GT(effects->GetLiveCount(), 100);
    return hashes;
  }

  CStageInfo stage_;
};

TEST_F(EffectStageRunTest, TheSimulationIgnoresLooksAndSkippedDraws) {
  const std::vector<uint64_t> reference = Run(1, 1);
  EXPECT_EQ(Run(1, 1), reference);
  EXPECT_EQ(Run(777, 1), reference);
  EXPECT_EQ(Run(1, 3), reference);
  EXPECT_EQ(Run(1, 0), reference);
}

}  // namespace
