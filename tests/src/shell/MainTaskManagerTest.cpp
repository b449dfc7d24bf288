#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/shell/CMainTaskManager.h"
#include "src/shell/ITask.h"

namespace {

using Log = std::vector<std::string>;

// A scene task whose id is its scene number; logs "new3", "U3", "D3", "K3" (killed), "~3".
class FakeScene : public ITask {
 public:
  FakeScene(int32_t id, Log* log) : ITask(id), log_(log) { Note("new"); }
  ~FakeScene() override {
    Note("~");
    if (onDestroy) onDestroy();
  }
  void Update() override {
    ITask::Update();
    Note("U");
    if (onUpdate) onUpdate();
  }
  void Draw() override {
    Note("D");
    if (onDraw) onDraw();
  }
  void Kill() override {
    ITask::Kill();
    Note("K");
  }

  std::function<void()> onUpdate;
  std::function<void()> onDraw;
  std::function<void()> onDestroy;

 private:
  void Note(const char* what) { log_->push_back(what + std::to_string(GetId())); }
  Log* log_;
};

class MainTaskManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
    for (int32_t id = 1; id <= 7; ++id) {
      CMainTaskManager::SetSceneCreator(static_cast<SceneId>(id),
                                        [this, id] { return std::make_shared<FakeScene>(id, &log); });
    }
    manager = CMainTaskManager::CreateInstance();
  }
  void TearDown() override {
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
  }

  // One frame as the frame loop runs it: update, draw, then the scene switch.
  Log Frame() {
    log.clear();
    manager->Update();
    manager->Draw();
    manager->SwitchScene();
    Log frame = log;
    log.clear();
    return frame;
  }

  FakeScene* Scene(SceneId id) { return static_cast<FakeScene*>(manager->GetSceneTask(id)); }

  Log log;
  CMainTaskManager* manager = nullptr;
};

TEST_F(MainTaskManagerTest, CreateInstanceMakesOneEmptyManager) {
  EXPECT_EQ(CMainTaskManager::CreateInstance(), manager);
  EXPECT_EQ(CMainTaskManager::GetInstance(), manager);
  EXPECT_FALSE(manager->HasTask());
  EXPECT_FALSE(manager->IsChangeRequested());
  EXPECT_EQ(manager->GetCurrentScene(), SceneId::None);
}

TEST_F(MainTaskManagerTest, FirstSwitchStartsTheSceneAndKillsNothing) {
  manager->RequestScene(SceneId::Title);
  EXPECT_EQ(Frame(), (Log{"new3"}));
  EXPECT_EQ(manager->GetCurrentScene(), SceneId::Title);
  EXPECT_FALSE(manager->IsChangeRequested());
  EXPECT_EQ(manager->GetRequestedScene(), SceneId::None);
  EXPECT_EQ(Frame(), (Log{"U3", "D3"}));
}

TEST_F(MainTaskManagerTest, SceneChangeRequestedMidFrameAppliesAtTheEndOfTheFrame) {
  manager->RequestScene(SceneId::Title);
  Frame();
  Scene(SceneId::Title)->onUpdate = [this] { manager->RequestScene(SceneId::StageSelect); };
  // The old scene finishes its frame; the new task is started before the old one is killed.
  EXPECT_EQ(Frame(), (Log{"U3", "D3", "new4", "K3"}));
  EXPECT_EQ(manager->GetCurrentScene(), SceneId::StageSelect);
  EXPECT_EQ(Scene(SceneId::Title), nullptr);
  // Next frame: the sweep removes the old scene, the new one runs its first frame.
  EXPECT_EQ(Frame(), (Log{"~3", "U4", "D4"}));
}

TEST_F(MainTaskManagerTest, RequestMadeWhileDrawingIsAppliedInTheSameFrame) {
  manager->RequestScene(SceneId::Title);
  Frame();
  Scene(SceneId::Title)->onDraw = [this] { manager->RequestScene(SceneId::Ingame); };
  EXPECT_EQ(Frame(), (Log{"U3", "D3", "new5", "K3"}));
}

TEST_F(MainTaskManagerTest, RequestTable) {
  struct Case {
    const char* name;
    std::vector<SceneId> requests;  // made in one frame, scene Title current
    Log expected;
    SceneId current;
    bool stillPending;
  };
  const Case cases[] = {
      {"the current scene does nothing", {SceneId::Title}, {"U3", "D3"}, SceneId::Title, true},
      {"the last of two requests wins",
       {SceneId::Ingame, SceneId::StageSelect},
       {"U3", "D3", "new4", "K3"},
       SceneId::StageSelect,
       false},
      {"a later request replaces an equal one",
       {SceneId::Title, SceneId::NetWorkEntry},
       {"U3", "D3", "new6", "K3"},
       SceneId::NetWorkEntry,
       false},
      {"an unknown id is refused; the scene runs on", {static_cast<SceneId>(42)}, {"U3", "D3"}, SceneId::Title, false},
      {"a refused request leaves an earlier one pending",
       {SceneId::Ingame, static_cast<SceneId>(-1)},
       {"U3", "D3", "new5", "K3"},
       SceneId::Ingame,
       false},
      {"back to none leaves no scene running", {SceneId::None}, {"U3", "D3", "K3"}, SceneId::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    manager->RequestScene(SceneId::Title);
    Frame();
    for (SceneId id : c.requests) manager->RequestScene(id);
    EXPECT_EQ(Frame(), c.expected);
    EXPECT_EQ(manager->GetCurrentScene(), c.current);
    EXPECT_EQ(manager->IsChangeRequested(), c.stillPending);
  }
}

TEST_F(MainTaskManagerTest, RepeatedRequestsForTheCurrentSceneNeverRestartIt) {
  manager->RequestScene(SceneId::Title);
  Frame();
  for (int i = 0; i < 3; ++i) {
    manager->RequestScene(SceneId::Title);
    EXPECT_EQ(Frame(), (Log{"U3", "D3"}));
  }
  manager->RequestScene(SceneId::StageSelect);
  EXPECT_EQ(Frame(), (Log{"U3", "D3", "new4", "K3"}));
}

TEST_F(MainTaskManagerTest, LeavingASceneAndComingBackMakesANewTask) {
  manager->RequestScene(SceneId::Title);
  Frame();
  manager->RequestScene(SceneId::StageSelect);
  Frame();
  manager->RequestScene(SceneId::Title);
  EXPECT_EQ(Frame(), (Log{"~3", "U4", "D4", "new3", "K4"}));
  EXPECT_EQ(Frame(), (Log{"~4", "U3", "D3"}));
}

// A restart replaces the current scene's task with a fresh one at the end of the frame; a request for
// another scene in the same frame wins, whichever came first.
TEST_F(MainTaskManagerTest, RestartTable) {
  struct Case {
    const char* name;
    std::function<void(CMainTaskManager&)> requests;  // made in one frame, scene Title current
    Log expected;
    SceneId current;
  };
  const Case cases[] = {
      {"a restart", [](CMainTaskManager& m) { m.RequestSceneRestart(); }, {"U3", "D3", "K3", "new3"}, SceneId::Title},
      {"asked twice, restarted once",
       [](CMainTaskManager& m) {
         m.RequestSceneRestart();
         m.RequestSceneRestart();
       },
       {"U3", "D3", "K3", "new3"},
       SceneId::Title},
      {"with a request for the current scene",
       [](CMainTaskManager& m) {
         m.RequestScene(SceneId::Title);
         m.RequestSceneRestart();
       },
       {"U3", "D3", "K3", "new3"},
       SceneId::Title},
      {"another scene asked for after it",
       [](CMainTaskManager& m) {
         m.RequestSceneRestart();
         m.RequestScene(SceneId::StageSelect);
       },
       {"U3", "D3", "new4", "K3"},
       SceneId::StageSelect},
      {"another scene asked for before it",
       [](CMainTaskManager& m) {
         m.RequestScene(SceneId::Ingame);
         m.RequestSceneRestart();
       },
       {"U3", "D3", "new5", "K3"},
       SceneId::Ingame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    manager->RequestScene(SceneId::Title);
    Frame();
    FakeScene* before = Scene(c.current);
    c.requests(*manager);
    EXPECT_EQ(Frame(), c.expected);
    EXPECT_EQ(manager->GetCurrentScene(), c.current);
    ASSERT_NE(Scene(c.current), nullptr);
    EXPECT_NE(Scene(c.current), before);
    // The old task goes in the next sweep; the new one runs from the next frame on, once.
    EXPECT_EQ(Frame(), (Log{"~3", "U" + std::to_string(static_cast<int>(c.current)),
                            "D" + std::to_string(static_cast<int>(c.current))}));
    // Nothing is left pending: the next frame neither restarts nor switches.
    const int id = static_cast<int>(c.current);
    EXPECT_EQ(Frame(), (Log{"U" + std::to_string(id), "D" + std::to_string(id)}));
  }
}

TEST_F(MainTaskManagerTest, StarterDoesNothingWhileTheSceneRuns) {
  ITask* first = manager->StartSceneTask(SceneId::Ingame);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(manager->StartSceneTask(SceneId::Ingame), first);
  EXPECT_EQ(manager->GetTaskCount(), 1u);
  EXPECT_EQ(manager->StartSceneTask(SceneId::None), nullptr);
  EXPECT_EQ(StartIngameTask(), first);
}

TEST_F(MainTaskManagerTest, IngameStarterCreatesTheManagerWhenMissing) {
  CMainTaskManager::DestroyInstance();
  ITask* task = StartIngameTask();
  ASSERT_NE(task, nullptr);
  ASSERT_NE(CMainTaskManager::GetInstance(), nullptr);
  EXPECT_EQ(CMainTaskManager::GetInstance()->GetTask(5).get(), task);
  manager = CMainTaskManager::GetInstance();
}

// A scene nobody registered (network play before it is built) is refused where it is asked for; the
// scene that asked runs on and can tell the player.
TEST_F(MainTaskManagerTest, ASceneWithoutAnEntryIsRefusedWhereItIsAskedFor) {
  CMainTaskManager::SetSceneCreator(SceneId::NetWorkEntry, nullptr);
  EXPECT_FALSE(CMainTaskManager::HasScene(SceneId::NetWorkEntry));
  EXPECT_TRUE(CMainTaskManager::HasScene(SceneId::None));
  EXPECT_TRUE(CMainTaskManager::HasScene(SceneId::Title));
  ASSERT_TRUE(manager->RequestScene(SceneId::Title));
  Frame();
  EXPECT_FALSE(manager->RequestScene(SceneId::NetWorkEntry));
  EXPECT_FALSE(manager->IsChangeRequested());
  EXPECT_EQ(Frame(), (Log{"U3", "D3"}));
  EXPECT_EQ(manager->GetCurrentScene(), SceneId::Title);
}

TEST_F(MainTaskManagerTest, SceneTaskThatEndedByItselfIsNotTouchedOnLeaving) {
  manager->RequestScene(SceneId::Title);
  Frame();
  Scene(SceneId::Title)->Kill();
  Frame();  // swept and destroyed
  EXPECT_EQ(Scene(SceneId::Title), nullptr);
  manager->RequestScene(SceneId::StageSelect);
  EXPECT_EQ(Frame(), (Log{"new4"}));
}

TEST_F(MainTaskManagerTest, DestroyingTheManagerDestroysTheRunningScene) {
  manager->RequestScene(SceneId::FirstBoot);
  Frame();
  CMainTaskManager::DestroyInstance();
  EXPECT_EQ(log, (Log{"~1"}));
  EXPECT_EQ(CMainTaskManager::GetInstance(), nullptr);
}

// An exit from inside a scene ends no scene task: the end of a stage's task reaches singletons made after the manager,
// whose holders the exit has destroyed already. Only the shut-down ends the scenes, in order.
TEST_F(MainTaskManagerTest, AnExitFromInsideASceneEndsNoSceneTask) {
  EXPECT_EXIT(
      {
        manager->RequestScene(SceneId::Ingame);
        Frame();
        Scene(SceneId::Ingame)->onDestroy = [] { std::_Exit(3); };
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
