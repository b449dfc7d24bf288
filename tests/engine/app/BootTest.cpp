#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/3d/VeskCamera.h"
#include "engine/app/VeskBackends.h"
#include "engine/app/VeskBoot.h"
#include "engine/core/VeskRunStatus.h"
#include "engine/core/VeskSocket.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/input/VeskInput.h"
#include "engine/math/VeskMath.h"
#include "engine/sound/VeskSound.h"
#include "platform/gpu/GpuPng.h"
#include "platform/input/scripted/CScriptedInputProvider.h"
#include "platform/os/CFakeClock.h"
#include "platform/os/CSingleInstance.h"
#include "tests/TestParamName.h"
#include "tests/engine/app/EngineFixture.h"

namespace {

const char* const kClosingSteps[] = {"Vesk3D::Finalize", "VeskFile::Finalize", "VeskLog::Close", "LetSystemSleep",
                                     "SingleInstance::Release"};

class BootTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    char dir[] = "/tmp/kv_boot_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    env.clock = fake;
    env.video = video;
    env.messageBox = boxes;
    env.lockFolder = folder;
    env.trace = [this](const std::string& step) { trace.push_back(step); };
    options.headless = true;
    options.programDir = folder;
    options.frames = 3;
    user.init = [this](const Vesk::stRunSettings& s) {
      initRan = true;
      settings = s;
      ConfigureLikeTheGame();
      Vesk::SetApplicationName(u"BootTest ＃1");
      return true;
    };
    user.main = [this](int, char**) {
      mainRan = true;
      if (!Vesk::Initialize()) return 0;
      seeded = VeskMath::GetRandStateDigest();
      while (Vesk::Run(false)) ++frames;
      return 0;
    };
    user.messageProc = [this](uint32_t msg, uintptr_t, intptr_t) {
      messages.push_back(msg);
      return true;
    };
  }
  void TearDown() override {
    EngineFixture::TearDown();
    std::string cmd = "rm -rf '" + folder + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  int Boot() {
    char arg0[] = "kovelin";
    char* argv[] = {arg0, nullptr};
    return Vesk::Boot(1, argv, user, options, env);
  }
  bool Traced(const std::string& step) const { return std::find(trace.begin(), trace.end(), step) != trace.end(); }
  std::vector<std::string> ClosingStepsRun() const {
    std::vector<std::string> out;
    for (const char* s : kClosingSteps) {
      if (Traced(s)) out.push_back(s);
    }
    return out;
  }

  std::string folder;
  Vesk::stBootEnvironment env;
  Vesk::stLaunchOptions options;
  Vesk::stUserCallbacks user;
  std::vector<std::string> trace;
  std::vector<uint32_t> messages;
  Vesk::stRunSettings settings;  // as the game's Init got them
  uint64_t seeded = 0;           // the random source's digest after Vesk::Initialize
  bool initRan = false;
  bool mainRan = false;
  int frames = 0;
};

// The boot builds the run settings once: the game's Init gets them and the random source is seeded with
// their seed (a headless run's fixed one, or --seed's).
TEST_F(BootTest, TheRunSettingsReachTheGameAndSeedTheRandomSource) {
  for (const uint32_t seed : {Vesk::kDefaultHeadlessSeed, 7u}) {
    SCOPED_TRACE(seed);
    options.seed = seed;
    options.seedGiven = seed != Vesk::kDefaultHeadlessSeed;
    options.saveDir = folder;
    ASSERT_EQ(Boot(), 0);
    EXPECT_EQ(settings.seed, seed);
    EXPECT_EQ(settings.visualSeed, seed);
    EXPECT_EQ(settings.programFolder, folder);
    EXPECT_EQ(settings.saveFolder, folder);
    EXPECT_TRUE(settings.headless);
    EXPECT_EQ(seeded, CMersenneTwister(seed).StateDigest());
  }
}

TEST_F(BootTest, RunsTheGameAndClosesDownInOrder) {
  EXPECT_EQ(Boot(), 0);
  EXPECT_TRUE(boxes->Boxes().empty());
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(OsProcess::CurrentDirectory(), folder);  // the program folder became the current directory
  EXPECT_EQ(Vesk::GetProgramFolder(), folder);
  EXPECT_FALSE(Vesk::IsWindowClassRegistered());
  EXPECT_FALSE(Vesk::App().engineStarted);
  EXPECT_EQ(Vesk3D::GetSystem(), nullptr);
  EXPECT_FALSE(video->SystemAwake());
  // The socket system is started and stopped once for the whole program.
  EXPECT_EQ(VeskSocket::GetStartupCount(), 1);
  EXPECT_EQ(VeskSocket::GetCleanupCount(), 1);

  // The main order: file system before the game's Init, the game's Init before the log, the 3D system,
  // the single instance and the window; the device inside the game's Main; the closing steps last.
  const std::vector<std::string> order = {"ProgramFolder", "VeskFile::Initialize", "UserInit", "VeskLog::Open",
                                          "Vesk3D::Initialize", "SingleInstance", "Vesk::InitializeServices",
                                          "Vesk::CreateMainWindow", "UserMain", "Vesk3D::CreateDevice",
                                          "FrameClockRestart", "Vesk::Finalize", "VeskCamera::Finalize",
                                          "Vesk::UnregisterWindowClass", "Vesk3D::Finalize", "VeskFile::Finalize",
                                          "VeskLog::Close", "SingleInstance::Release"};
  size_t at = 0;
  for (const auto& step : trace) {
    if (at < order.size() && step == order[at]) ++at;
  }
  EXPECT_EQ(at, order.size()) << "first step out of order: " << (at < order.size() ? order[at] : "");
  // Sound and input are started with the game's options; fibers and CD audio are not.
  EXPECT_TRUE(Traced("VeskSound::Initialize"));
  EXPECT_TRUE(Traced("VeskInput::Initialize"));
  EXPECT_FALSE(Traced("VeskFiber::Initialize"));
  EXPECT_FALSE(Traced("VeskCDDA"));
}

// The exit code is the quit message's code, not the word parameter of the last message taken.
TEST_F(BootTest, ExitCodeIsTheQuitCodeNotTheLastMessage) {
  user.main = [this](int, char**) {
    if (!Vesk::Initialize()) return 0;
    video->PostEvent({WM_KEYDOWN, 'A', 1});  // taken in the last frame before the close
    while (Vesk::Run(false)) ++frames;
    return 0;
  };
  options.frames = 2;
  EXPECT_EQ(Boot(), 0);
  ASSERT_GE(messages.size(), 2u);
  EXPECT_NE(std::find(messages.begin(), messages.end(), WM_KEYDOWN), messages.end());
}

struct stFailureCase {
  const char* step;
  std::vector<std::string> boxes;  // Shift-JIS texts, in order
  int exitCode;
  bool mainRuns;
  bool closingSteps;
};

class BootFailureTest : public BootTest, public ::testing::WithParamInterface<stFailureCase> {};

TEST_P(BootFailureTest, FailureAtEachStep) {
  const stFailureCase& c = GetParam();
  env.failStep = [&c](const std::string& step) { return step == c.step; };
  testing::internal::CaptureStderr();
  EXPECT_EQ(Boot(), c.exitCode);
  // At most one line on standard error, in English: the system's texts are the boxes'.
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(std::all_of(err.begin(), err.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
      << err;
  EXPECT_TRUE(Traced(c.step));
  EXPECT_EQ(boxes->Texts(), c.boxes);
  for (const auto& b : boxes->Boxes()) {
    EXPECT_EQ(b.caption, "ERROR");
    EXPECT_EQ(b.type, MB_ICONERROR);
  }
  EXPECT_EQ(mainRan, c.mainRuns);
  if (c.closingSteps) {
    EXPECT_EQ(ClosingStepsRun(), std::vector<std::string>(std::begin(kClosingSteps), std::end(kClosingSteps)));
  } else {
    EXPECT_TRUE(ClosingStepsRun().empty());
  }
  // Whatever happened, nothing is left started by a finished boot that ran its closing steps.
  if (c.closingSteps) {
    EXPECT_EQ(Vesk3D::GetSystem(), nullptr);
    EXPECT_FALSE(Vesk::App().engineStarted);
  }
}

const std::string kDirectX = "DirectXの初期化に失敗";
const std::string kMemory = "\nメモリの割り当て量が少ないかもしれません";

INSTANTIATE_TEST_SUITE_P(
    Steps, BootFailureTest,
    ::testing::Values(
        stFailureCase{"VeskFile::Initialize", {"ファイルシステムの初期化に失敗"}, 1, false, true},
        stFailureCase{"UserInit", {"ユーザー初期化に失敗"}, 1, false, false},
        stFailureCase{"Vesk3D::Initialize", {"３Ｄシステムの初期化に失敗"}, 1, false, true},
        stFailureCase{"SingleInstance", {"２重起動は許可されてません"}, 1, false, true},
        stFailureCase{"Vesk::RegisterWindowClass", {"ウィンドウ生成に失敗", kDirectX}, 1, false, true},
        stFailureCase{"Vesk::CreateMainWindow", {"ウィンドウ生成に失敗", kDirectX}, 1, false, true},
        stFailureCase{"VeskConsole", {"コンソールクラスの初期化に失敗", kDirectX}, 1, false, true},
        stFailureCase{"VeskIme::Initialize", {"ＦＥＰクラス初期化の初期化に失敗" + kMemory, kDirectX}, 1, false,
                      true},
        stFailureCase{"VeskDebug", {"デバッグクラスの初期化に失敗" + kMemory, kDirectX}, 1, false, true},
        stFailureCase{"VeskKeyFrame::Initialize", {"アニメーションクラスの初期化に失敗" + kMemory, kDirectX}, 1,
                      false, true},
        stFailureCase{"VeskSocket::Initialize", {"ネットワーククラスの初期化に失敗", kDirectX}, 1, false, true},
        stFailureCase{"VeskMicroThread::Initialize", {"マイクロスレッドの初期化に失敗", kDirectX}, 1, false, true},
        stFailureCase{"SlotTables3D", {kDirectX}, 1, false, true},
        // Inside the game's Main: Initialize fails, Main returns, the engine still finalises and closes.
        stFailureCase{"Vesk3D::CreateDevice", {"３Ｄシステムの起動に失敗"}, 0, true, true},
        stFailureCase{"VeskInput::Initialize", {}, 0, true, true},
        stFailureCase{"VeskDialog::Initialize", {}, 0, true, true},
        // Sound that cannot start does not stop the program.
        stFailureCase{"VeskSound::Initialize", {}, 0, true, true}),
    [](const ::testing::TestParamInfo<stFailureCase>& info) { return testname::Sanitized(info.param.step); });

TEST_F(BootTest, FinalisingAfterAFailedDeviceReleasesOnlyWhatStarted) {
  env.failStep = [](const std::string& step) { return step == "Vesk3D::CreateDevice"; };
  EXPECT_EQ(Boot(), 0);
  EXPECT_EQ(frames, 0);
  EXPECT_TRUE(Traced("Vesk::Finalize"));
  EXPECT_TRUE(Traced("VeskSurface::Finalize"));
  EXPECT_TRUE(Traced("Vesk::UnregisterWindowClass"));
  EXPECT_FALSE(Vesk::IsWindowClassRegistered());
  EXPECT_FALSE(VeskCamera::IsUsed(0));
}

TEST_F(BootTest, SoundFailureStillRunsTheGame) {
  env.failStep = [](const std::string& step) { return step == "VeskSound::Initialize"; };
  EXPECT_EQ(Boot(), 0);
  EXPECT_EQ(frames, 3);
}

TEST_F(BootTest, SecondCopyIsRefusedAndTheFirstKeepsItsLock) {
  CSingleInstance first;
  ASSERT_EQ(first.Acquire(u8"BootTest ＃1", folder), CSingleInstance::eResult::Acquired);
  EXPECT_EQ(Boot(), 1);
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"２重起動は許可されてません"});
  EXPECT_TRUE(initRan);
  EXPECT_FALSE(mainRan);
  EXPECT_TRUE(first.IsHeld());
  // The first copy's lock is still exclusive.
  CSingleInstance third;
  EXPECT_EQ(third.Acquire(u8"BootTest ＃1", folder), CSingleInstance::eResult::HeldElsewhere);
}

// A start that fails tells the game once, before its box, so that the game can open its log; not while
// another copy holds the lock (that copy's log is not this one's), and not for a start that succeeds.
TEST_F(BootTest, TheGameIsToldOfAFailingStartUnlessAnotherCopyHoldsTheLock) {
  struct stCase {
    const char* failingStep;  // null: none
    bool otherCopy;
    int told;
  };
  const stCase cases[] = {
      {nullptr, false, 0},
      {"UserInit", false, 1},
      {"Vesk3D::Initialize", false, 1},
      {"Vesk::CreateMainWindow", false, 1},
      {nullptr, true, 0},  // refused by the lock
      {"Vesk3D::Initialize", true, 0},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::string(c.failingStep != nullptr ? c.failingStep : "none") + (c.otherCopy ? ", held" : ""));
    CSingleInstance other;
    if (c.otherCopy) {
      ASSERT_EQ(other.Acquire(u8"BootTest ＃1", folder), CSingleInstance::eResult::Acquired);
    }
    int told = 0;
    size_t boxesWhenTold = 0;
    user.startFailed = [&] {
      ++told;
      boxesWhenTold = boxes->Boxes().size();
    };
    const std::string failing = c.failingStep != nullptr ? c.failingStep : "";
    env.failStep = [failing](const std::string& step) { return step == failing; };
    boxes->Clear();
    Boot();
    EXPECT_EQ(told, c.told);
    if (told != 0) {
      EXPECT_EQ(boxesWhenTold, 0u) << "before the box";
    }
  }
}

TEST_F(BootTest, TheLockIsNamedAfterTheGamesApplicationName) {
  EXPECT_EQ(Boot(), 0);
  struct stat st{};
  EXPECT_EQ(stat((folder + "/" + CSingleInstance::LockFileName(u8"BootTest ＃1")).c_str(), &st), 0);
  const std::string versionLock = folder + "/" + CSingleInstance::LockFileName(
                                                     u8"Vesk for \"DirectX 9.0c\" - Phase 35.58 : 2007.12.01");
  EXPECT_NE(stat(versionLock.c_str(), &st), 0);
  // Released at the end: the next start gets it.
  CSingleInstance next;
  EXPECT_EQ(next.Acquire(u8"BootTest ＃1", folder), CSingleInstance::eResult::Acquired);
}

// The game names the lock after what it protects (its save folder); a copy with other saves runs.
TEST_F(BootTest, TheLockGoesWhereTheGameNamesIt) {
  env.lockFolder.clear();
  const std::string saves = folder + "/saves";
  ASSERT_EQ(mkdir(saves.c_str(), 0700), 0);
  const auto init = user.init;
  user.init = [&](const Vesk::stRunSettings& s) {
    init(s);
    Vesk::SetInstanceLock(saves, "saves");
    return true;
  };
  CSingleInstance held;
  ASSERT_EQ(held.Acquire("saves", saves), CSingleInstance::eResult::Acquired);
  EXPECT_EQ(Boot(), 1);
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"２重起動は許可されてません"});
  held.Release();
  CSingleInstance other;  // the application's name elsewhere does not matter
  ASSERT_EQ(other.Acquire(u8"BootTest ＃1", folder), CSingleInstance::eResult::Acquired);
  EXPECT_EQ(Boot(), 0);
  EXPECT_EQ(frames, 3);
}

// Without a display the system's text is not shown: standard error gets one English line naming the step
// (the box's text goes into the log, when one is open).
TEST_F(BootTest, WithoutADisplayAFailedStepIsOneEnglishLineOnStderr) {
  env.messageBox = nullptr;
  env.failStep = [](const std::string& step) { return step == "VeskFile::Initialize"; };
  testing::internal::CaptureStderr();
  EXPECT_EQ(Boot(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            u8"kovelin: the start failed: VeskFile::Initialize did not succeed\n");
}

TEST_F(BootTest, DevicePresentShowsTheBackBufferThroughTheVideoBackend) {
  user.main = [this](int, char**) {
    if (!Vesk::Initialize()) return 0;
    while (Vesk::Run(false)) {
      if (Vesk3D::BeginScene()) {
        Vesk3D::Clear(Gpu::ClearTarget, 0xFFFF0000u, 1.0f, 0, nullptr);
        Vesk3D::EndScene();
        Vesk3D::Present(nullptr);
      }
    }
    return 0;
  };
  EXPECT_EQ(Boot(), 0);
  EXPECT_EQ(video->PresentCount(), 3);
  EXPECT_EQ(video->FrameWidth(), 1024);
  EXPECT_EQ(video->FrameHeight(), 576);
  ASSERT_FALSE(video->LastFrame().empty());
  EXPECT_EQ(video->LastFrame()[0], 0xFFFF0000u);
  EXPECT_EQ(video->LastFrame().back(), 0xFFFF0000u);
}

// Headless: the scripted input is polled every frame after the wait, and sound goes into memory.
TEST_F(BootTest, HeadlessRunPollsScriptedInputAndRendersSoundIntoMemory) {
  CInputScript script;
  std::string error;
  ASSERT_TRUE(CInputScript::Parse("1: key=57\n", &script, &error)) << error;
  env.input = std::make_shared<CScriptedInputProvider>(script);
  std::vector<bool> space;
  bool nullSink = false;
  user.main = [&](int, char**) {
    if (!Vesk::Initialize()) return 0;
    nullSink = VeskSound::GetNullSink() != nullptr;
    while (Vesk::Run(false)) space.push_back(VeskInput::IsKeyDown(57));
    return 0;
  };
  EXPECT_EQ(Boot(), 0);
  EXPECT_EQ(space, (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(nullSink);
}

TEST_F(BootTest, GameSettingsAreInPlaceWhenTheWindowIsCreated) {
  EXPECT_EQ(Boot(), 0);
  EXPECT_EQ(video->Desc().titleUtf8, u8"BootTest ＃1");
  EXPECT_EQ(video->Desc().clientWidth, 1024);
  EXPECT_EQ(video->Desc().clientHeight, 576);
  EXPECT_TRUE(video->Desc().windowed);
  EXPECT_EQ(messages.front(), WM_CREATE);
}

// SIGINT and SIGTERM end the run as the window's close does: the loop sees the end, the closing steps
// run, the exit code is the close's. The actions found before the boot are back afterwards.
TEST_F(BootTest, StopSignalsEndTheRunLikeTheWindowsClose) {
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction before {};
    sigaction(sig, nullptr, &before);
    options.frames = 0;  // no limit: only the signal ends it
    frames = 0;
    trace.clear();
    user.main = [this, sig](int, char**) {
      if (!Vesk::Initialize()) return 0;
      seeded = VeskMath::GetRandStateDigest();
      while (Vesk::Run(false)) {
        if (++frames == 2) raise(sig);
        if (frames == 100) break;  // the signal was missed
      }
      return 0;
    };
    EXPECT_EQ(Boot(), 0) << sig;
    EXPECT_EQ(frames, 2) << sig;
    EXPECT_TRUE(Traced("Vesk::Finalize")) << sig;
    struct sigaction after {};
    sigaction(sig, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << sig;
  }
}

// An output that could not be written ends the run at the next frame, with its own exit code.
TEST_F(BootTest, OutputFailureEndsTheRunWithItsExitCode) {
  options.frames = 0;
  user.main = [this](int, char**) {
    if (!Vesk::Initialize()) return 0;
    while (Vesk::Run(false)) {
      if (++frames == 3) Vesk::ReportOutputFailure("cannot write the thing: No space left on device");
      if (frames == 100) break;
    }
    return 0;
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(Boot(), Vesk::kExitOutputFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), u8"kovelin: cannot write the thing: No space left on device\n");
  EXPECT_EQ(frames, 3);
}

// Screenshots count frames from 0, as Vesk::Run and the input script do; one of a frame that ran but
// showed nothing is an output failure, not a silent gap.
TEST_F(BootTest, ScreenshotsAreOfFramesCountedFromZero) {
  options.frames = 4;
  options.screenshots = {{0, folder + "/first.png"}, {2, folder + "/third.png"}};
  user.main = [this](int, char**) {
    if (!Vesk::Initialize()) return 0;
    while (Vesk::Run(false)) {
      if (Vesk3D::BeginScene()) {
        Vesk3D::Clear(Gpu::ClearTarget, 0xFF000000u | static_cast<uint32_t>(frames), 1.0f, 0, nullptr);
        Vesk3D::EndScene();
        if (frames != 3) Vesk3D::Present(nullptr);
      }
      ++frames;
    }
    return 0;
  };
  EXPECT_EQ(Boot(), 0);
  for (const auto& [path, frame] : {std::pair{folder + "/first.png", 0u}, std::pair{folder + "/third.png", 2u}}) {
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_TRUE(GpuPng::Read(path, &argb, &w, &h)) << path;
    EXPECT_EQ(argb[0], 0xFF000000u | frame) << path;
  }

  options.screenshots = {{3, folder + "/fourth.png"}};  // frame 3 presents nothing
  frames = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Boot(), Vesk::kExitOutputFailed);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("frame 3 showed no picture: " + folder + "/fourth.png was not written"), std::string::npos)
      << err;
}

// A screenshot of a frame the run never reaches is an output failure too, said with the frame, the file, the last
// frame run and why the run ended first. A run that would have ended well exits with the output's code; one that
// failed keeps its own, its failure said as well.
TEST_F(BootTest, AScreenshotOfAFrameNeverReachedIsSaidWithWhyTheRunEndedFirst) {
  struct stCase {
    const char* why;
    std::function<void()> endAtFrame2;
    int code;
  };
  const stCase cases[] = {
      {"when the game quit (Quit at the title, Alt+F4, or the updater's start)", [] { Vesk::Exit(); },
       Vesk::kExitOutputFailed},
      {"when the window was closed", [this] { video->PostEvent(stWindowMessage{WM_CLOSE, 0, 0}); },
       Vesk::kExitOutputFailed},
      {"on a stop signal (SIGINT or SIGTERM)", [] { raise(SIGTERM); }, Vesk::kExitOutputFailed},
      {"on an output that could not be written", [] { Vesk::ReportOutputFailure("cannot write the thing: Disk full"); },
       Vesk::kExitOutputFailed},
      {"on the failure said above", [] { Vesk::ReportRunFailure("the network game went apart", 4); }, 4},
  };
  options.frames = 0;
  const std::string never = folder + "/never.png";
  options.screenshots = {{1, folder + "/reached.png"}, {50, never}};
  for (const stCase& k : cases) {
    SCOPED_TRACE(k.why);
    frames = 0;
    user.main = [this, &k](int, char**) {
      if (!Vesk::Initialize()) return 0;
      while (Vesk::Run(false)) {
        if (Vesk3D::BeginScene()) {
          Vesk3D::EndScene();
          Vesk3D::Present(nullptr);
        }
        if (frames++ == 2) k.endAtFrame2();
        if (frames == 100) break;  // the end was missed
      }
      return 0;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(Boot(), k.code);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(frames, 3);
    EXPECT_NE(err.find("kovelin: frame 50 was never reached: the run ended after frame 2 " + std::string(k.why) +
                       "; " + never + " was not written\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("frame 1"), std::string::npos) << "the frame reached was written: " << err;
  }

  // A start that fails runs no frame.
  user.init = [](const Vesk::stRunSettings&) { return false; };
  testing::internal::CaptureStderr();
  EXPECT_EQ(Boot(), Vesk::kExitStartFailed);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("frame 50 was never reached: the run ended before its first frame as its start failed;"),
            std::string::npos)
      << err;
}

}  // namespace

// A headless run paces its frames on a clock that advances without sleeping, so it runs as fast as it can.
TEST(Backends, HeadlessRunsOnTheFakeClock) {
  EXPECT_NE(dynamic_cast<CFakeClock*>(VeskBackends::MakeClock(true).get()), nullptr);
  EXPECT_EQ(dynamic_cast<CFakeClock*>(VeskBackends::MakeClock(false).get()), nullptr);
}

// A scripted key press and release reach the window as key messages with the key's virtual-key code (and
// Return its character), as a keyboard's do: the screens that read the keys pressed this frame from those messages see
// them headless too.
TEST(Backends, ScriptedKeysAreWindowKeyMessages) {
  char path[] = "/tmp/kv_keys_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string script = "0:\n1-2: key=44,28\n4: key=200\n";
  ASSERT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  close(fd);
  Vesk::stLaunchOptions options;
  options.headless = true;
  options.inputFile = path;
  Vesk::stBootEnvironment env;
  std::string error;
  ASSERT_TRUE(Vesk::MakeBootEnvironment(options, &env, &error)) << error;
  unlink(path);
  std::vector<std::pair<uint32_t, uintptr_t>> seen;
  for (int frame = 0; frame < 6; ++frame) {
    env.input->BeginFrame();
    std::deque<stWindowMessage> queue;
    env.video->PumpEvents(queue);
    for (const stWindowMessage& m : queue) seen.emplace_back(m.msg, m.wparam);
  }
  const std::vector<std::pair<uint32_t, uintptr_t>> expected = {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13},
                                                                {WM_KEYDOWN, 'Z'},       {WM_KEYUP, VK_RETURN},
                                                                {WM_KEYUP, 'Z'},         {WM_KEYDOWN, VK_UP}};
  EXPECT_EQ(seen, expected);
}
