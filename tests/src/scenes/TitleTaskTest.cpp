#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/VeskMessageBox.h"
#include "engine/core/VeskSettings.h"
#include "engine/dialog/CDialogManager.h"
#include "engine/dialog/CMetricDialogFont.h"
#include "engine/dialog/VeskDialog.h"
#include "platform/os/AtomicFile.h"
#include "src/scenes/CTitleTask.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/CMainTaskManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/CSoundEffectBank.h"
#include "src/shell/SaveNotice.h"
#include "src/stage/CIngameConstant.h"
#include "tests/engine/core/LogErrors.h"
#include "tests/src/scenes/SceneInput.h"

using namespace scene_test;

namespace {

constexpr int32_t kSoundStart = 0;
constexpr int kIdleFramesToSettle = 30;

class TitleTest : public SceneInputTest {
 protected:
  void SetUp() override {
    SceneInputTest::SetUp();
    ResetSaveData(GetSaveData());
    DeleteSceneRequest();
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
    CSoundEffectBank::DestroyInstance();
    CBGMManager::DestroyInstance();
    CBGMManager::SetModuleLoader(&SilentModule);
    MusicFiles().clear();
    VeskDialog::Reset();
    VeskDialog::GetManager().SetFontFactory(
        [](const stVeskFontDesc& d) { return std::make_unique<CMetricDialogFont>(d.height); });
    ASSERT_TRUE(VeskDialog::Initialize());
    VeskDialog::SetFrameRateSource([] { return 0u; });
    CIngameConstant::DestroyInstance();
    RegisterTitleScene();
    StandInFrontEnd();
  }
  void TearDown() override {
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
    VeskDialog::Reset();
    CBGMManager::DestroyInstance();
    CBGMManager::SetModuleLoader(nullptr);
    CSoundEffectBank::DestroyInstance();
    CIngameConstant::DestroyInstance();
    DeleteSceneRequest();
    Vesk::ResetApplication();
    SceneInputTest::TearDown();
  }

  // The scene started as the main task manager starts it; its Init runs with the first frame.
  void StartTitle() {
    CMainTaskManager* tasks = CMainTaskManager::CreateInstance();
    tasks->RequestScene(SceneId::Title);
    tasks->SwitchScene();
    task_ = dynamic_cast<CTitleTask*>(tasks->GetSceneTask(SceneId::Title));
    ASSERT_NE(task_, nullptr);
  }
  // One frame with player 1 newly pressing `bits`, the fade ticking first as in the frame loop.
  void Press(uint16_t bits = 0) {
    UpdateSceneRequest();
    ButtonStates()[0].pressed = bits;
    task_->Update();
    ButtonStates()[0].pressed = 0;
  }
  void Idle(int frames) {
    for (int i = 0; i < frames; ++i) Press();
  }
  // Presses and lets the carousel come to rest after each.
  void Turn(uint16_t bits, int times) {
    for (int i = 0; i < times; ++i) {
      Press(bits);
      Idle(CTitleTask::kScrollFrames);
    }
  }
  // Frames until the title is in `state` (the request applies at the start of the next frame).
  void WaitForState(int32_t state) {
    for (int i = 0; i < kIdleFramesToSettle && task_->GetState() != state; ++i) Press();
    ASSERT_EQ(task_->GetState(), state);
  }
  void OpenEntry(int32_t entry, int32_t state) {
    Turn(BUTTON_DOWN, entry);
    ASSERT_EQ(task_->GetSelected(), entry);
    Press(BUTTON_OK);
    WaitForState(state);
  }
  // From the menu through the save-slot screen (slot `slot`) to the number of players.
  void ToPlayers(int32_t slot) {
    OpenEntry(CTitleTask::kEntryLocal, CTitleTask::kStateSaveSlot);
    Idle(2);
    for (int i = 0; i < slot; ++i) {
      Press(BUTTON_DOWN);
      Idle(2);
    }
    Press(BUTTON_OK);
    WaitForState(CTitleTask::kStatePlayers);
  }
  // A stand-in for the network entry, for the tests of the way there once it exists.
  static void RegisterNetworkEntry() {
    CMainTaskManager::SetSceneCreator(SceneId::NetWorkEntry, [] { return std::make_shared<ITask>(6); });
  }
  void ExpectFadeThenScene(SceneId scene) {
    EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kFadeOut);
    for (int i = 0; i < kIdleFramesToSettle && !GetSceneRequest()->done; ++i) Press();
    ASSERT_TRUE(GetSceneRequest()->done);
    Press();
    EXPECT_EQ(CMainTaskManager::GetInstance()->GetRequestedScene(), scene);
  }
  std::string SlotPath(int slot) const { return GetSaveFolderPath() + "save0" + std::to_string(slot) + ".dat"; }
  // The per-run state the title makes and starts the local game in.
  static const CIngameConstant& Run() { return *CIngameConstant::GetInstance(); }

  CTitleTask* task_ = nullptr;
};

constexpr int32_t kStartX[CTitleTask::kEntryCount] = {110, 140, 170, 50, 80};
constexpr int32_t kStartY[CTitleTask::kEntryCount] = {215, 285, 355, 75, 145};

}  // namespace

TEST_F(TitleTest, InitStartsTheTitleMusicFadesInAndSetsTheCarousel) {
  StartTitle();
  GetSaveData().currentSlot = 3;
  Press();
  EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), CTitleTask::kTitleMusic);
  EXPECT_EQ(MusicFiles(), std::vector<std::string>{"BGM/title.ogg"});
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kFadeIn);
  EXPECT_EQ(GetSaveData().currentSlot, -1);
  EXPECT_EQ(task_->GetState(), CTitleTask::kStateMenu);
  EXPECT_EQ(task_->GetSelected(), 0);
  for (int i = 0; i < CTitleTask::kEntryCount; ++i) {
    EXPECT_EQ(task_->GetLabelX(i), kStartX[i]) << i;
    EXPECT_EQ(task_->GetLabelY(i), kStartY[i]) << i;
  }
  // At rest the selected label fades out behind the banner; the others stay opaque.
  Idle(kIdleFramesToSettle);
  EXPECT_EQ(task_->GetLabelAlpha(0), 0);
  for (int i = 1; i < CTitleTask::kEntryCount; ++i) EXPECT_EQ(task_->GetLabelAlpha(i), 255) << i;
  EXPECT_EQ(task_->GetBannerAlpha(), 255);
}

TEST_F(TitleTest, TitleMusicAlreadyPlayingGoesOnUndisturbed) {
  CBGMManager::GetInstance()->Play(CTitleTask::kTitleMusic);
  StartTitle();
  Press();
  EXPECT_EQ(MusicFiles().size(), 1u);
  EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), CTitleTask::kTitleMusic);
}

TEST_F(TitleTest, CarouselTurnsOneLabelPerPressAndWraps) {
  struct Case {
    const char* name;
    uint16_t button;
    int times;
    int32_t selected;
    int shift;  // label i rests where label i + shift started
  };
  const Case cases[] = {
      {"down once", BUTTON_DOWN, 1, 1, -1},
      {"up once wraps to the last", BUTTON_UP, 1, 4, 1},
      {"down five times is a full turn", BUTTON_DOWN, 5, 0, 0},
      {"down six wraps past the last", BUTTON_DOWN, 6, 1, -1},
      {"up three times", BUTTON_UP, 3, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMainTaskManager::DestroyInstance();
    StartTitle();
    Press();
    Sounds().clear();
    Turn(c.button, c.times);
    EXPECT_EQ(task_->GetSelected(), c.selected);
    EXPECT_EQ(task_->GetScroll(), CTitleTask::kScrollIdle);
    EXPECT_EQ(Sounds(), std::vector<int32_t>(c.times, kSoundCursor));
    for (int i = 0; i < CTitleTask::kEntryCount; ++i) {
      const int from = ((i + c.shift) % CTitleTask::kEntryCount + CTitleTask::kEntryCount) % CTitleTask::kEntryCount;
      EXPECT_EQ(task_->GetLabelX(i), kStartX[from]) << "label " << i;
      EXPECT_EQ(task_->GetLabelY(i), kStartY[from]) << "label " << i;
    }
  }
}

TEST_F(TitleTest, DirectionsDuringAScrollAndHeldDirectionsDoNotTurnFurther) {
  StartTitle();
  Press();
  Press(BUTTON_DOWN);
  EXPECT_EQ(task_->GetBannerAlpha(), 20);  // restarted at 10, then one frame of growth
  Press(BUTTON_DOWN);
  Press(BUTTON_UP);
  EXPECT_EQ(task_->GetSelected(), 1);
  // Held, not newly pressed: nothing moves once the scroll has ended.
  ButtonStates()[0].held = BUTTON_DOWN;
  for (int i = 0; i < kIdleFramesToSettle; ++i) {
    UpdateSceneRequest();
    task_->Update();
  }
  ButtonStates()[0].held = 0;
  EXPECT_EQ(task_->GetSelected(), 1);
  EXPECT_EQ(task_->GetScroll(), CTitleTask::kScrollIdle);
}

TEST_F(TitleTest, EachEntryLeadsWhereItShould) {
  struct Case {
    int32_t entry;
    int32_t state;
  };
  const Case cases[] = {
      {CTitleTask::kEntryLocal, CTitleTask::kStateSaveSlot},
      {CTitleTask::kEntryNetwork, CTitleTask::kStateNetwork},
      {CTitleTask::kEntryOptions, CTitleTask::kStateOptions},
      {CTitleTask::kEntryKeyConfig, CTitleTask::kStateKeyConfig},
  };
  RegisterNetworkEntry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    CMainTaskManager::DestroyInstance();
    StartTitle();
    Press();
    Turn(BUTTON_DOWN, c.entry);
    Sounds().clear();
    Press(BUTTON_OK);
    EXPECT_EQ(Sounds(), std::vector<int32_t>{kSoundStart});
    EXPECT_EQ(task_->GetRequestedState(), c.state);
    Press();
    EXPECT_EQ(task_->GetState(), c.state);
  }
  EXPECT_FALSE(Vesk::App().quit);
}

TEST_F(TitleTest, UpAndOkTogetherActOnTheNewEntryWhichQuits) {
  StartTitle();
  Press();
  Press(BUTTON_UP | BUTTON_OK);
  EXPECT_EQ(task_->GetSelected(), CTitleTask::kEntryQuit);
  EXPECT_TRUE(Vesk::App().quit);
  EXPECT_EQ(task_->GetRequestedState(), CTitleTask::kStateMenu);
  EXPECT_FALSE(CMainTaskManager::GetInstance()->IsChangeRequested());
}

TEST_F(TitleTest, OptionsOpenAndReturnToTheMenu) {
  StartTitle();
  Press();
  OpenEntry(CTitleTask::kEntryOptions, CTitleTask::kStateOptions);
  Press(BUTTON_UP);  // the list wraps to its end row
  ASSERT_EQ(task_->GetOptionsScreen().GetRow(), CConfigManager::ROW_END);
  Press(BUTTON_OK);
  EXPECT_TRUE(task_->GetOptionsScreen().IsClosed());
  Press();
  EXPECT_EQ(task_->GetState(), CTitleTask::kStateMenu);
  EXPECT_FALSE(task_->GetOptionsScreen().IsClosed());
  // A second visit starts the screen afresh.
  Press(BUTTON_OK);
  Idle(2);
  EXPECT_EQ(task_->GetState(), CTitleTask::kStateOptions);
  EXPECT_EQ(task_->GetOptionsScreen().GetRow(), CConfigManager::ROW_MUSIC);
}

TEST_F(TitleTest, KeyConfigurationOpensAndReturnsToTheMenu) {
  StartTitle();
  Press();
  OpenEntry(CTitleTask::kEntryKeyConfig, CTitleTask::kStateKeyConfig);
  Press(BUTTON_UP);
  ASSERT_EQ(task_->GetKeyConfigScreen().GetRow(), CKeyConfigManager::kEndRow);
  Press(BUTTON_OK);
  EXPECT_TRUE(task_->GetKeyConfigScreen().IsFinished());
  Press();
  EXPECT_EQ(task_->GetState(), CTitleTask::kStateMenu);
  // A second visit starts the screen afresh on its first row.
  Press(BUTTON_OK);
  Idle(2);
  EXPECT_EQ(task_->GetState(), CTitleTask::kStateKeyConfig);
  EXPECT_FALSE(task_->GetKeyConfigScreen().IsFinished());
  EXPECT_EQ(task_->GetKeyConfigScreen().GetRow(), 0);
}

TEST_F(TitleTest, SaveSlotCancelReturnsToTheMenuWithNoSlotInPlay) {
  StartTitle();
  Press();
  OpenEntry(CTitleTask::kEntryLocal, CTitleTask::kStateSaveSlot);
  Idle(2);
  Press(BUTTON_CANCEL);
  WaitForState(CTitleTask::kStateMenu);
  EXPECT_EQ(GetSaveData().currentSlot, -1);
  EXPECT_FALSE(task_->GetSaveSlotScreen().IsCancelled());
}

TEST_F(TitleTest, CancelOnTheNumberOfPlayersGoesBackToTheFirstSlotRow) {
  StartTitle();
  Press();
  ToPlayers(2);
  EXPECT_EQ(task_->GetSaveSlotScreen().GetSelectedSlot(), 2);
  Press(BUTTON_CANCEL);
  WaitForState(CTitleTask::kStateSaveSlot);
  Idle(2);
  EXPECT_FALSE(task_->GetSaveSlotScreen().IsDecided());
  EXPECT_EQ(task_->GetSaveSlotScreen().Row(), 0);
  EXPECT_EQ(Run().playerCount, 0) << "no local game started";
}

TEST_F(TitleTest, NumberOfPlayersStartsTheLocalGameAndTheStageSelect) {
  struct Case {
    int downs;
    uint8_t friendlyMode;
    int32_t players;
    int32_t playMode;
  };
  const Case cases[] = {{0, 1, 1, 0}, {2, 0, 3, 1}, {5, 1, 2, 0}};  // five downs wrap past four players
  for (const Case& c : cases) {
    SCOPED_TRACE(c.downs);
    CMainTaskManager::DestroyInstance();
    DeleteSceneRequest();
    CIngameConstant::DestroyInstance();
    GetSaveData().global.friendlyMode = c.friendlyMode;
    StartTitle();
    Press();
    ToPlayers(1);
    for (int i = 0; i < c.downs; ++i) Press(BUTTON_DOWN);
    EXPECT_EQ(task_->GetPlayerCountCursor(), c.players - 1);
    Sounds().clear();
    Press(BUTTON_OK | BUTTON_DOWN);  // the cursor moves first, then OK takes it
    const int32_t players = c.players % 4 + 1;
    EXPECT_EQ(Run().playerCount, players);
    EXPECT_EQ(Run().playMode, c.playMode);
    EXPECT_EQ(GetSaveData().currentSlot, 1);
    EXPECT_TRUE(task_->IsFadeStarted());
    EXPECT_EQ(Sounds(), (std::vector<int32_t>{kSoundCursor, kSoundStart}));
    // Input is ignored once the fade has started: no second local game.
    CIngameConstant::GetInstance()->playerCount = 0;
    Press(BUTTON_OK);
    Press(BUTTON_CANCEL);
    EXPECT_EQ(Run().playerCount, 0);
    EXPECT_EQ(task_->GetRequestedState(), CTitleTask::kStatePlayers);
    ExpectFadeThenScene(SceneId::StageSelect);
  }
}

TEST_F(TitleTest, NetworkFadesOutThenAsksForTheNetworkEntry) {
  RegisterNetworkEntry();
  StartTitle();
  Press();
  OpenEntry(CTitleTask::kEntryNetwork, CTitleTask::kStateNetwork);
  EXPECT_TRUE(task_->IsFadeStarted());
  EXPECT_FALSE(CMainTaskManager::GetInstance()->IsChangeRequested());
  ExpectFadeThenScene(SceneId::NetWorkEntry);
}

// Until network play is built its scene is not registered: the menu says so, stays where it is without a
// fade, and goes on working.
TEST_F(TitleTest, NetworkPlayThatIsNotBuiltIsRefusedOnTheMenu) {
  StartTitle();
  Press();
  Turn(BUTTON_DOWN, CTitleTask::kEntryNetwork);
  Sounds().clear();
  Press(BUTTON_OK);
  EXPECT_EQ(Sounds(), std::vector<int32_t>{kSoundBack});
  EXPECT_EQ(task_->GetNoticeFrames(), CTitleTask::kNoticeFrames);
  Idle(5);
  EXPECT_EQ(task_->GetState(), CTitleTask::kStateMenu);
  EXPECT_FALSE(task_->IsFadeStarted());
  EXPECT_NE(GetSceneRequest()->kind, CSceneRequest::kFadeOut);
  EXPECT_FALSE(CMainTaskManager::GetInstance()->IsChangeRequested());
  Idle(CTitleTask::kNoticeFrames);
  EXPECT_EQ(task_->GetNoticeFrames(), 0) << "the line goes after a while";

  Press(BUTTON_OK);  // again: refused again
  EXPECT_EQ(task_->GetNoticeFrames(), CTitleTask::kNoticeFrames);
  Turn(BUTTON_UP, 1);
  Press(BUTTON_OK);
  EXPECT_EQ(task_->GetNoticeFrames(), 0) << "another choice takes the line away";
  WaitForState(CTitleTask::kStateSaveSlot);
}

// Returning to the title must not lose progress of the slot in play that no save point wrote yet.
TEST_F(TitleTest, ReturningKeepsTheSlotInPlayAndReadsTheOthers) {
  stSaveData& data = GetSaveData();
  stSaveData older = data;
  older.slots[1].playFrames = 100;
  older.slots[1].coins[0] = 3;
  older.slots[2].mapWorld = 4;
  ASSERT_EQ(WriteSlotSave(1, older), 0);
  ASSERT_EQ(WriteSlotSave(2, older), 0);
  data.slots[1].playFrames = 5000;
  data.slots[1].coins[0] = 42;
  data.slots[1].mapWorld = 3;
  data.slots[2].mapWorld = 9;  // not in play: the file is what counts
  data.currentSlot = 1;

  StartTitle();
  Press();
  EXPECT_EQ(task_->GetSlotWriteError(), 0);
  EXPECT_EQ(data.currentSlot, -1);
  EXPECT_EQ(data.slots[1].playFrames, 5000);
  EXPECT_EQ(data.slots[1].coins[0], 42);
  EXPECT_EQ(data.slots[1].mapWorld, 3);
  EXPECT_EQ(data.slots[2].mapWorld, 4);
  stSaveData reread{};
  ReadSlotSaves(reread);
  EXPECT_EQ(reread.slots[1].playFrames, 5000);
  EXPECT_EQ(reread.slots[1].coins[0], 42);
}

// Back from the stage select on a full disk: the slot in play is not written, and that is said as a save that
// fails in play is (a log line with the file and the reason, the notice over the screen).
TEST_F(TitleTest, AFailedWriteOfTheSlotInPlayIsToldInTheLogAndOnScreen) {
  class CFullDisk : public CPosixFileOps {
   public:
    int WriteFile(const std::string&, const uint8_t*, size_t) override { return ENOSPC; }
  } full;
  ClearSaveNotice();
  stSaveData& data = GetSaveData();
  data.slots[0].playFrames = 7777;
  data.currentSlot = 0;
  SetSaveFileOps(&full);
  const std::string said = LogErrorsOf([this] {
    StartTitle();
    Press();
  });
  SetSaveFileOps(nullptr);
  EXPECT_EQ(task_->GetSlotWriteError(), ENOSPC);
  EXPECT_EQ(data.slots[0].playFrames, 7777);
  EXPECT_NE(said.find("title: " + SlotPath(0) + " was not written: " + std::strerror(ENOSPC)), std::string::npos)
      << said;
  const std::vector<std::string> lines = SaveNoticeLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string("The progress was NOT saved: ") + std::strerror(ENOSPC) + ".");
  EXPECT_EQ(lines[1], "Not written: save00.dat (see the log).");
  ClearSaveNotice();

  // With room again, the same return writes the slot and says nothing.
  CMainTaskManager::DestroyInstance();
  data.currentSlot = 0;
  EXPECT_EQ(LogErrorsOf([this] {
              StartTitle();
              Press();
            }),
            "");
  EXPECT_EQ(task_->GetSlotWriteError(), 0);
  EXPECT_TRUE(SaveNoticeLines().empty());
  stSaveData reread{};
  ReadSlotSaves(reread);
  EXPECT_EQ(reread.slots[0].playFrames, 7777);
}

// A slot file the title finds damaged when it reads the slots again during a run is moved aside, and that is
// said then (a box and a log line), not only at the next start.
TEST_F(TitleTest, ADamagedSlotFoundOnReturningIsToldThen) {
  auto boxes = std::make_shared<CRecordingMessageBoxSink>();
  Vesk::SetMessageBoxSink(boxes);
  stSaveData& data = GetSaveData();
  stSaveData older = data;
  older.slots[2].coins[0] = 5;
  ASSERT_EQ(WriteSlotSave(2, older), 0);
  older.slots[2].coins[0] = 8;
  ASSERT_EQ(WriteSlotSave(2, older), 0);  // save02.dat (8 coins) and its backup (5)
  std::filesystem::resize_file(SlotPath(2), 100);

  const std::string said = LogErrorsOf([this] {
    StartTitle();
    Press();
  });
  Vesk::SetMessageBoxSink(nullptr);
  EXPECT_EQ(data.slots[2].coins[0], 5) << "the backup's record";
  EXPECT_TRUE(std::filesystem::exists(SlotPath(2) + ".damaged-1"));
  ASSERT_EQ(boxes->Boxes().size(), 1u);
  const std::string text = boxes->Boxes()[0].text;
  const std::string told = SlotPath(2) + " was damaged (cut short: 100 of its 2600 bytes): the game goes on from " +
                           "its copy " + SlotPath(2) + ".bak";
  EXPECT_EQ(text.rfind(told, 0), 0u) << text;
  EXPECT_NE(text.find("moved to " + SlotPath(2) + ".damaged-1."), std::string::npos) << text;
  EXPECT_NE(said.find(text), std::string::npos) << said;
}

TEST_F(TitleTest, AFailedWriteOfTheSlotInPlayKeepsItInMemory) {
  stSaveData& data = GetSaveData();
  stSaveData older = data;
  older.slots[0].playFrames = 100;
  ASSERT_EQ(WriteSlotSave(0, older), 0);
  data.slots[0].playFrames = 7777;
  data.currentSlot = 0;
  SetSaveFileReadError(SlotPath(0), EIO);

  StartTitle();
  Press();
  EXPECT_EQ(task_->GetSlotWriteError(), EIO);
  EXPECT_EQ(data.slots[0].playFrames, 7777);
  EXPECT_EQ(data.currentSlot, -1);
  SetSaveFileReadError(SlotPath(0), 0);
}
