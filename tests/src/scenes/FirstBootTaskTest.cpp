/*
 * Steps the first-boot task frame by frame with scripted key and pad presses, and checks its
 * phase, sounds, requested scene and the files left in the save folder. The fixture starts the
 * scene through the task manager, then points the base fixture's update hook at that one task.
 * Since the tests do not switch scenes after the task's own request, the request stays pending and
 * the task can be stepped further.
 */
#include "src/scenes/CFirstBootTask.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "src/shell/CMainTaskManager.h"
#include "src/shell/CSceneRequest.h"
#include "tests/src/scenes/SceneInput.h"

using namespace scene_test;

namespace {

constexpr int32_t kSoundSave = 41;

class FirstBootTest : public SceneInputTest {
 protected:
  void SetUp() override {
    SceneInputTest::SetUp();
    // The scene request and the task manager are global, so leftovers of an earlier test go before
    // the scene is registered and started.
    DeleteSceneRequest();
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
    RegisterFirstBootScene();
    StandInFrontEnd();
    GetSaveData().firstBootPending = 1;
    CMainTaskManager* tasks = CMainTaskManager::CreateInstance();
    tasks->RequestScene(SceneId::FirstBoot);
    tasks->SwitchScene();
    task_ = dynamic_cast<CFirstBootTask*>(tasks->GetSceneTask(SceneId::FirstBoot));
    ASSERT_NE(task_, nullptr);
    // Captures the fixture rather than the task, so a repeated SetUp steps the new task.
    update_ = [this] { task_->Update(); };
  }
  void TearDown() override {
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
    DeleteSceneRequest();
    SceneInputTest::TearDown();
  }
  // From the welcome to the key configuration of player 1 by a key press.
  void PassWelcome() {
    Frame();
    Tap(kZ);
    for (int i = 0; i < CFirstBootTask::kFadeOutFrames; ++i) Frame();
    ASSERT_EQ(task_->GetPhase(), CFirstBootTask::kKeyConfig);
    Frame();
    ASSERT_EQ(task_->GetKeyConfig().GetState(), CKeyConfigManager::kAssign);
    ASSERT_EQ(task_->GetKeyConfig().GetRow(), 0);
  }
  bool HasGlobalSave() const { return std::filesystem::exists(dir_ + "/globalsave.dat"); }

  // Looked up from the manager in each SetUp and not deleted here.
  CFirstBootTask* task_ = nullptr;
};

}  // namespace

TEST_F(FirstBootTest, WelcomeKeyConfigurationAndTheGlobalSave) {
  Frame();
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kFadeIn);
  PassWelcome();
  // Player 1 on W A S D; the others keep the arrows, so the up arrow reaches the end row and Z accepts it.
  TapKeys({kW, kS, kA, kD, kJ, kK, kL, kK, kJ, kU, kP});
  // The eleventh key completes the assignment and leads back to the row choice; nothing is saved
  // until the end row is accepted.
  EXPECT_EQ(task_->GetKeyConfig().GetState(), CKeyConfigManager::kChooseRow);
  EXPECT_FALSE(HasGlobalSave());
  Tap(kUp);
  Tap(kZ);
  EXPECT_TRUE(task_->GetKeyConfig().IsFinished());
  EXPECT_EQ(CMainTaskManager::GetInstance()->GetRequestedScene(), SceneId::UpdateConfirm);
  EXPECT_EQ(GetSaveData().firstBootPending, 0);
  EXPECT_TRUE(HasGlobalSave());
  EXPECT_EQ(task_->GetSaveError(), 0);
  EXPECT_EQ(KeyMapFile(),
            KeyMapText(kPlayer1Wasd));
}

TEST_F(FirstBootTest, ClosingWithoutChangesStillWritesTheGlobalSaveOnce) {
  PassWelcome();
  // Leaves the assignment before any key is set, hence no key map file later.
  Tap(kEsc);
  Tap(kUp);
  Tap(kZ);
  ASSERT_TRUE(HasGlobalSave());
  EXPECT_FALSE(HasKeyMapFile());
  // With the file removed, a second write in the next three frames would make it reappear.
  std::filesystem::remove(dir_ + "/globalsave.dat");
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_FALSE(HasGlobalSave()) << "written once, not again while the scene switch is pending";
}

TEST_F(FirstBootTest, AnyDeviceEndsTheWelcome) {
  struct {
    const char* name;
    bool pad;
  } const cases[] = {{"keyboard", false}, {"pad of a keyboard player", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh welcome; this first undoes the SetUp that has already run.
    TearDown();
    SetUp();
    PlugPad(0);
    Frame();
    EXPECT_EQ(AnyDeviceFlag(), 1) << "set while nothing is pressed";
    if (c.pad) {
      TapPad(0, 0);
    } else {
      Tap(kZ);
    }
    EXPECT_EQ(task_->GetPhase(), CFirstBootTask::kWelcomeFadeOut);
    EXPECT_EQ(Sounds(), std::vector<int32_t>{kSoundSave});
  }
}

TEST_F(FirstBootTest, PressingDuringTheFadeOutChangesNothing) {
  Frame();
  Tap(kZ);
  ASSERT_EQ(task_->GetPhase(), CFirstBootTask::kWelcomeFadeOut);
  const int32_t counter = task_->GetCounter();
  // Drops the sound of the first press, so that only the second could add one.
  Sounds().clear();
  Tap(kZ);
  EXPECT_EQ(task_->GetPhase(), CFirstBootTask::kWelcomeFadeOut);
  // A tap advances the counter by two, so it must simply have run on.
  EXPECT_EQ(task_->GetCounter(), counter + 2) << "the fade-out is not restarted";
  EXPECT_TRUE(Sounds().empty());
}

// SetUp made the first start, so the request after the title yields no task.
TEST_F(FirstBootTest, TheSceneStartsOncePerRun) {
  CMainTaskManager* tasks = CMainTaskManager::GetInstance();
  tasks->RequestScene(SceneId::Title);
  tasks->SwitchScene();
  tasks->RequestScene(SceneId::FirstBoot);
  tasks->SwitchScene();
  EXPECT_EQ(tasks->GetSceneTask(SceneId::FirstBoot), nullptr);
}
