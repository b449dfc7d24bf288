// The clear screens drawn headless from the sample images, against their golden pictures: the banner with
// the second-goal panel, the solo result with its bonus panel, and the battle table of four players.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/Vesk3D.h"
#include "platform/os/AtomicFile.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/SaveData.h"
#include "src/shell/SaveNotice.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CBgManager.h"
#include "src/stage/CStateIngameClear.h"
#include "src/stage/IngameStateRequest.h"
#include "src/stage/IngameStates.h"
#include "tests/GoldenImage.h"
#include "tests/src/shell/RecordingPorts.h"
#include "tests/src/stage/ActTestSupport.h"
#include "tests/src/stage/DrawQueueTestSupport.h"

namespace {

const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";

void Ignore(const char*) {}

class ClearGoldenTest : public drawtest::DrawFixture {
 protected:
  void SetUp() override {
    drawtest::DrawFixture::SetUp();
    acttest::ResetStage();
    ASSERT_TRUE(VeskFile::Initialize(kSample.c_str()));
    VeskFile::SetPackFile(1, "data", "data.bin");
    for (const stImageFile& f : PreloadImageFiles()) {
      if ((f.slot >= CStateIngameClear::kFirstCharacterImage && f.slot < CStateIngameClear::kFirstCharacterImage + 16) ||
          f.slot == CStateIngameClear::kBannerImage || f.slot == CStateIngameClear::kResultImage) {
        LoadImageSlot(f.slot, f.file, f.capacity);
        ASSERT_NE(ImageSlots()[f.slot].texture, nullptr) << f.file;
        loaded_.push_back(f.slot);
      }
    }
    DestroySaveData();
    SetSaveFolder(std::filesystem::temp_directory_path().string());
    DeleteSceneRequest();
    ResetButtonStates();
    GamePorts::SetIngameStates(std::make_shared<porttest::CCallingIngameStates>(&Ignore));
  }
  void TearDown() override {
    for (int slot : loaded_) ReleaseImageSlot(slot);
    players_.clear();
    CBgManager::DestroyInstance();
    GamePorts::Reset();
    DeleteSceneRequest();
    ResetButtonStates();
    SetSaveFolder("");
    DestroySaveData();
    acttest::ResetStage();
    VeskFile::Finalize();
    drawtest::DrawFixture::TearDown();
  }
  // Players of characters 0..3 (their colour variant the next one round), at power 3 unless said.
  void SetPlayers(int count, int32_t power) {
    CIngameConstant* run = CIngameConstant::GetInstance();
    run->playerCount = count;
    for (int i = 0; i < count; ++i) {
      auto p = std::make_shared<CActPlayer>();
      p->SetKind(kActorPlayer);
      p->SetPlayerIndex(i);
      p->SetPower(power);
      p->SetLives(3);
      run->character[i] = i;
      run->colour[i] = (i + 1) % 4;
      run->present[i] = 1;
      CPlayerMonitor::GetInstance()->AddPlayer(p.get());
      players_.push_back(p);
    }
  }
  // Frames of the state: update, then draw (which flushes) inside the frame's scene.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      state_.Update();
      ASSERT_TRUE(Vesk3D::BeginScene());
      state_.Draw();
      Vesk3D::EndScene();
    }
  }
  void Compare(const char* name) {
    golden::CompareBackBufferWithGolden(std::filesystem::path(KV_SOURCE_DIR) / "tests/src/stage/golden" / name);
  }

  CStateIngameClear state_;
  std::vector<int> loaded_;
  std::vector<std::shared_ptr<CActPlayer>> players_;
};

// The last frame of the banner: risen to 50, the second-goal panel on its way in.
TEST_F(ClearGoldenTest, TheBanner) {
  SetPlayers(1, 2);
  CIngameConstant::GetInstance()->score.secondGoal = 1;
  state_.OnEnter("");
  Frames(61);
  ASSERT_EQ(state_.GetPhase(), CStateIngameClear::kPhaseBanner);
  ASSERT_EQ(state_.GetBannerY(), 50);
  Compare("clear_banner.png");
}

// The solo result with the full-power bonus panel at rest.
TEST_F(ClearGoldenTest, TheSoloResult) {
  SetPlayers(1, 3);
  state_.OnEnter("");
  Frames(61 + 120);
  ASSERT_EQ(state_.GetPhase(), CStateIngameClear::kPhaseSolo);
  ASSERT_TRUE(state_.GaveSoloBonus());
  ASSERT_EQ(state_.GetBonusPanelX(), CStateIngameClear::kBonusPanelRestX);
  Compare("clear_solo.png");
}

// A save that fails as the result ends (a full disk): the notice over the screen, here over the solo result,
// names the reason and the files not written. The band is drawn over everything, the fade included.
TEST_F(ClearGoldenTest, TheNoticeOfASaveThatFailed) {
  class CFullDisk : public CPosixFileOps {
   public:
    int WriteFile(const std::string&, const uint8_t*, size_t) override { return ENOSPC; }
  } full;
  ASSERT_TRUE(VeskFontSprite::Initialize());
  FontSlot(2) = VeskFontSprite::CreateFromFile("font.lfd", ".tga", 1, 1024, false, 14);
  ASSERT_NE(FontSlot(2), nullptr);
  SetPlayers(1, 3);
  state_.OnEnter("");
  Frames(61 + 120);
  ClearSaveNotice();
  GetSaveData().currentSlot = 0;
  SetSaveFileOps(&full);
  WriteIngameSaves();
  SetSaveFileOps(nullptr);
  ASSERT_TRUE(Vesk3D::BeginScene());
  state_.Draw();
  DrawSaveNotice();
  Vesk3D::EndScene();
  ClearSaveNotice();
  VeskFontSprite::Release(FontSlot(2));
  FontSlot(2) = nullptr;
  VeskFontSprite::Finalize();
  Compare("clear_not_saved.png");
}

// The battle table: four players with their figures, labels, ranks (two share the second) and scores, one
// of them negative.
TEST_F(ClearGoldenTest, TheBattleTable) {
  SetPlayers(4, 2);
  CIngameConstant::GetInstance()->playMode = 1;
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  monitor->AddScore(0, 123);
  monitor->AddScore(1, 40);
  monitor->AddScore(2, 40);
  monitor->NoteLivesLost(3, 7);
  monitor->SetGoalOrder(0, 0);
  monitor->SetGoalOrder(1, 1);
  monitor->SetGoalOrder(2, 1);
  state_.OnEnter("");
  Frames(61 + 60);
  ASSERT_EQ(state_.GetPhase(), CStateIngameClear::kPhaseBattle);
  ASSERT_EQ(state_.GetSubPhase(), 4);
  EXPECT_EQ(state_.GetNet(3), -60);
  EXPECT_EQ(state_.GetRank(1), 1);
  EXPECT_EQ(state_.GetRank(2), 1);
  EXPECT_EQ(state_.GetRank(3), 3);
  Compare("clear_battle.png");
}

}  // namespace
