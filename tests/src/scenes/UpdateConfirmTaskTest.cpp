#include "src/scenes/CUpdateConfirmTask.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "src/shell/CMainTaskManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/VersionCheck.h"
#include "tests/TestHttpServer.h"
#include "tests/src/scenes/SceneInput.h"

using namespace scene_test;

namespace {

constexpr int32_t kSoundOffer = 33;
constexpr int32_t kSoundDecide = 41;

std::string Hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

struct stLaunch {
  std::string program;
  std::vector<std::string> args;
};

class UpdateConfirmTest : public SceneInputTest {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<TestHttpServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    SceneInputTest::SetUp();
    ASSERT_GT(server_->port(), 0);
    folder_ = dir_ + "/program";
    std::filesystem::create_directories(folder_);
    VersionCheck::ResetForTest();
    VersionCheck::SetProgramFolder(folder_);
    launches_.clear();
    launchResult_ = 0;
    CUpdateConfirmTask::SetLauncher([this](const std::string& program, const std::vector<std::string>& args) {
      launches_.push_back({program, args});
      return launchResult_;
    });
    DeleteSceneRequest();
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
    RegisterUpdateConfirmScene();
    StandInFrontEnd();
  }
  void TearDown() override {
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
    DeleteSceneRequest();
    CUpdateConfirmTask::SetLauncher(nullptr);
    VersionCheck::ResetForTest();
    SceneInputTest::TearDown();
  }

  void Write(const std::string& name, const std::string& text) { std::ofstream(folder_ + "/" + name) << text; }

  // Start-up as the game does it: the installed version, the check against `path` on the test server, then
  // the scene.
  void Start(const std::string& local, const std::string& path) {
    Write(VersionCheck::kVersionFile, local + "\n");
    if (!path.empty()) Write(VersionCheck::kUpdateUrlFile, server_->url(path) + "\n");
    VersionCheck::InitLocalVersion();
    VersionCheck::StartUpdateCheck();
    CMainTaskManager* tasks = CMainTaskManager::CreateInstance();
    tasks->RequestScene(SceneId::UpdateConfirm);
    tasks->SwitchScene();
    task_ = dynamic_cast<CUpdateConfirmTask*>(tasks->GetSceneTask(SceneId::UpdateConfirm));
    ASSERT_NE(task_, nullptr);
    update_ = [this] {
      UpdateSceneRequest();
      task_->Update();
    };
  }
  // Frames until the check has answered (the thread runs in real time).
  void WaitForTheCheck() {
    VersionCheck::StopVersionCheck();
    Frame();
  }
  SceneId Requested() const { return CMainTaskManager::GetInstance()->GetRequestedScene(); }
  // From the question to the end of the fade-out.
  void Answer(int key) {
    if (key != 0) Tap(key);
    Tap(kZ);
    ASSERT_EQ(task_->GetState(), CUpdateConfirmTask::kLeaving);
    for (uint32_t i = 0; i < CUpdateConfirmTask::kLeaveFrames; ++i) Frame();
  }

  static std::unique_ptr<TestHttpServer> server_;
  std::string folder_;
  CUpdateConfirmTask* task_ = nullptr;
  std::vector<stLaunch> launches_;
  int launchResult_ = 0;
};
std::unique_ptr<TestHttpServer> UpdateConfirmTest::server_;

TEST_F(UpdateConfirmTest, WithoutAnAddressTheTitleFollowsAtOnce) {
  Start("3", "");
  Frame();
  EXPECT_EQ(Requested(), SceneId::Title);
  EXPECT_EQ(task_->GetState(), CUpdateConfirmTask::kWaiting);
}

// Only a version strictly above the installed one is offered; a failed check is no offer.
TEST_F(UpdateConfirmTest, OnlyANewerVersionIsOffered) {
  struct {
    const char* local;
    std::string path;
    bool offered;
  } cases[] = {
      {"3", "/text/" + Hex("4\r\n"), true},
      {"4", "/text/" + Hex("4\r\n"), false},
      {"5", "/text/" + Hex("4\r\n"), false},
      {"3", "/missing", false},
      {"3", "/text/" + Hex("garbage"), false},
      {"3", "/to-ftp", false},
      {"3", "/big", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " against " + c.local);
    TearDown();
    SetUp();
    Start(c.local, c.path);
    WaitForTheCheck();
    if (c.offered) {
      EXPECT_EQ(task_->GetState(), CUpdateConfirmTask::kAsking);
      EXPECT_EQ(Sounds(), std::vector<int32_t>{kSoundOffer});
      EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kFadeIn);
      EXPECT_EQ(Requested(), SceneId::None);
    } else {
      EXPECT_EQ(task_->GetState(), CUpdateConfirmTask::kWaiting);
      EXPECT_EQ(Requested(), SceneId::Title);
      EXPECT_TRUE(Sounds().empty());
    }
  }
}

// A check slower than three seconds of frames is given up; the thread ends on its own.
TEST_F(UpdateConfirmTest, ASlowCheckIsAbandonedAfter180Frames) {
  Start("3", "/slow");
  for (uint32_t i = 0; i < CUpdateConfirmTask::kWaitFrames; ++i) Frame();
  EXPECT_EQ(Requested(), SceneId::None);
  Frame();
  EXPECT_EQ(Requested(), SceneId::Title);
}

TEST_F(UpdateConfirmTest, NoLeadsToTheTitleAfterTheFadeAndStartsNothing) {
  Start("3", "/text/" + Hex("4"));
  WaitForTheCheck();
  Tap(kRight);
  EXPECT_EQ(task_->GetChoice(), CUpdateConfirmTask::kNo);
  Tap(kRight);  // clamped, not wrapped
  EXPECT_EQ(task_->GetChoice(), CUpdateConfirmTask::kNo);
  Tap(kZ);
  EXPECT_EQ(Sounds().back(), kSoundDecide);
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kFadeOut);
  for (uint32_t i = 2; i < CUpdateConfirmTask::kLeaveFrames; ++i) Frame();  // the tap's release was the first
  EXPECT_EQ(Requested(), SceneId::None);  // 60 frames of fade first
  Frame();
  EXPECT_EQ(Requested(), SceneId::Title);
  EXPECT_TRUE(launches_.empty());
}

TEST_F(UpdateConfirmTest, YesStartsTheUpdaterWithOurPid) {
  Start("3", "/text/" + Hex("4"));
  WaitForTheCheck();
  EXPECT_FALSE(task_->NeedsElevation());
  Answer(0);
  ASSERT_EQ(launches_.size(), 1u);
  EXPECT_EQ(launches_[0].program, folder_ + "/KovelinUpdater");
  EXPECT_EQ(launches_[0].args, (std::vector<std::string>{"-pid", std::to_string(getpid())}));
  EXPECT_TRUE(task_->GetReport().empty());
  EXPECT_EQ(task_->GetState(), CUpdateConfirmTask::kEnding);
  Frame();
  EXPECT_EQ(launches_.size(), 1u);
  EXPECT_EQ(Requested(), SceneId::None);  // the game ends instead
}

// The game does not end when no updater runs: it says so and goes on to the title.
TEST_F(UpdateConfirmTest, AnUpdaterThatCannotStartIsReported) {
  launchResult_ = ENOENT;
  Start("3", "/text/" + Hex("4"));
  WaitForTheCheck();
  Answer(0);
  EXPECT_EQ(launches_.size(), 1u);
  EXPECT_EQ(task_->GetState(), CUpdateConfirmTask::kReporting);
  EXPECT_FALSE(task_->GetReport().empty());
  Frame();
  EXPECT_EQ(Requested(), SceneId::None);  // until the player has read it
  Tap(kZ);
  EXPECT_EQ(Requested(), SceneId::Title);
}

// A program folder the updater could not write: nothing is started and the reason is shown. (A folder in
// place of the file: even root cannot open that for writing.)
TEST_F(UpdateConfirmTest, AFolderThatCannotBeWrittenIsReported) {
  std::filesystem::create_directories(folder_ + "/" + VersionCheck::kUpdateUrlFile);
  Write(VersionCheck::kVersionFile, "3\n");
  VersionCheck::InitLocalVersion();
  ASSERT_TRUE(VersionCheck::StartVersionCheck(server_->url("/text/" + Hex("4"))));
  CMainTaskManager* tasks = CMainTaskManager::CreateInstance();
  tasks->RequestScene(SceneId::UpdateConfirm);
  tasks->SwitchScene();
  task_ = dynamic_cast<CUpdateConfirmTask*>(tasks->GetSceneTask(SceneId::UpdateConfirm));
  ASSERT_NE(task_, nullptr);
  update_ = [this] {
    UpdateSceneRequest();
    task_->Update();
  };
  WaitForTheCheck();
  EXPECT_TRUE(task_->NeedsElevation());
  Answer(0);
  EXPECT_TRUE(launches_.empty());
  EXPECT_EQ(task_->GetState(), CUpdateConfirmTask::kReporting);
  EXPECT_NE(task_->GetReport(), "");
}

// Opening the two files for appending creates a missing one empty and leaves an existing one as it was.
TEST_F(UpdateConfirmTest, TheWritableTestKeepsTheFiles) {
  Start("3", "/text/" + Hex("4"));
  Frame();
  std::ifstream version(folder_ + "/Version.dat");
  std::string line;
  std::getline(version, line);
  EXPECT_EQ(line, "3");
}

}  // namespace
