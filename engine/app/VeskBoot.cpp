#include "engine/app/VeskBoot.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "engine/3d/Vesk3DServices.h"
#include "engine/3d/VeskCamera.h"
#include "engine/app/VeskBackends.h"
#include "engine/app/VeskWindow.h"
#include "engine/core/VeskCDDA.h"
#include "engine/core/VeskConsole.h"
#include "engine/core/VeskFiber.h"
#include "engine/core/VeskFrame.h"
#include "engine/core/VeskIme.h"
#include "engine/core/VeskLog.h"
#include "engine/core/VeskMedia.h"
#include "engine/core/VeskMicroThread.h"
#include "engine/core/VeskPlatform.h"
#include "engine/core/VeskRunStatus.h"
#include "engine/core/VeskSettings.h"
#include "engine/core/VeskSocket.h"
#include "engine/core/VeskSubWindow.h"
#include "engine/dialog/VeskDialog.h"
#include "engine/file/VeskFile.h"
#include "engine/font/VeskFont.h"
#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskLine.h"
#include "engine/graphics/VeskPoint.h"
#include "engine/graphics/VeskPrimitive.h"
#include "engine/graphics/VeskSheet.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskSurface.h"
#include "engine/graphics/VeskTexture.h"
#include "engine/input/VeskInput.h"
#include "engine/math/VeskMath.h"
#include "engine/sound/VeskSound.h"
#include "platform/input/scripted/CScriptedInputProvider.h"
#include "platform/input/sdl/DikTable.h"
#include "platform/os/CSingleInstance.h"
#include "platform/os/OsProcess.h"
#include "platform/os/TextEncoding.h"
#include "platform/video/headless/CHeadlessVideo.h"
#include "platform/video/sdl/CSdlEventTranslator.h"

namespace Vesk {
namespace {

// ---- The state of one boot --------------------------------------------------------------------------

struct stBootRun {
  int argc = 0;
  char** argv = nullptr;
  stUserCallbacks user;
  stLaunchOptions options;
  stRunSettings settings;
  stBootEnvironment env;
  CSingleInstance instance;
  std::vector<std::string> notes;  // refusals of best-effort steps, written once the log is open
  bool mainReturned = false;
};

// The hooks stay reachable for Initialize and Finalize, which the game calls from its Main.
std::function<bool(const std::string&)> g_failStep;
std::function<void(const std::string&)> g_trace;
const int g_instanceTag = 0;
// The run settings' seed, for the Initialize step that seeds the random source.
uint32_t g_randomSeed = kDefaultHeadlessSeed;

bool Attempt(const char* name, bool (*run)()) {
  if (g_trace) g_trace(name);
  if (g_failStep && g_failStep(name)) return false;
  return run == nullptr || run();
}

// Whether standard error has had its English line for the start's failure (one a failure).
bool g_startFailureSaid = false;
// The boot in progress (for ReportStartFailure), and whether the game was told of its failure.
stBootRun* g_run = nullptr;
bool g_startFailureReported = false;

// The instance lock's folder and name for this run.
std::string LockFolder(const stBootRun& run) {
  return run.env.lockFolder.empty() ? App().instanceLockFolder : run.env.lockFolder;
}
std::string LockName() { return App().instanceLockName.empty() ? GetApplicationNameUtf8() : App().instanceLockName; }

// What a window start without a display lacks, for standard error and the log alike.
constexpr const char* kNoDisplay =
    u8"no display was found (DISPLAY and WAYLAND_DISPLAY are unset, or the display cannot be reached). Run with "
    u8"--headless, or under a virtual display: xvfb-run -a scripts/run.sh";

// The display went away under the window, found inside the windowing library's call of a present or of the event
// pump. That call cannot come back (the library ends the process once its handler returns), and unwinding through
// the library's frames would leave its locks and state half-done, so the run ends here, as a start that failed does,
// saying why. No exit-time destructor runs: the frame was cut in the middle, and what they would end (windows on
// the lost display, a scene's objects) the system takes back whole. What the run wrote is closed whole first.
void OnDisplayLost(const std::string& reason) {
  const std::string text = "the display went away (" + reason + "); the game ends";
  if (!VeskLog::EchoesErrors()) std::fprintf(stderr, u8"kovelin: %s\n", text.c_str());
  VeskLog::StartLine();
  VeskLog::WriteError("%s", text.c_str());
  VeskLog::WriteLineEnd();
  CheckScreenshotsWritten(GetFramesRun(), "when the display went away");
  VeskLog::Close();
  std::fflush(nullptr);
  std::_Exit(kExitStartFailed);
}

// The box carries the system's own text (kept in the log as well); standard error gets one English line. The
// game says itself why its own start failed, a refused second copy is told where it is refused, and a window
// that fails for want of a display is explained once the boot has ended.
void ShowError(const char* step, const char* text) {
  const std::string name = step;
  if (name != "SingleInstance") ReportStartFailure();
  MessageBox(MB_ICONERROR, "ERROR", "%s", text);
  const bool noDisplay = name.find("Window") != std::string::npos && !GetVideoBackend().HasDisplay();
  if (noDisplay) {
    // The box's text names no cause; the log keeps it beside the box, with what the video layer said.
    VeskLog::Write("%s", kNoDisplay);
    VeskLog::WriteLineEnd();
    const std::string problem = GetVideoBackend().DisplayProblem();
    if (!problem.empty()) {
      VeskLog::Write("the video layer: %s", TextEncoding::Utf8ToSjis(problem).c_str());
      VeskLog::WriteLineEnd();
    }
  }
  const bool saidElsewhere = name == "UserInit" || name == "SingleInstance" || noDisplay;
  if (!g_startFailureSaid && !saidElsewhere) {
    std::fprintf(stderr, u8"kovelin: the start failed: %s did not succeed\n", step);
  }
  g_startFailureSaid = true;
}

// ---- Step tables for the engine services ------------------------------------------------------------

enum class eOnFailure { Stop, Ignore };

struct stStep {
  const char* name;
  bool (*run)();         // null: a service with nothing to start here: succeeds
  const char* failText;  // the box shown on failure; null: none
  uint32_t option;       // 0: always; else only with this use-option bit
  eOnFailure onFailure;
};

// Runs a table; the first failure shows its text and ends the table with false.
bool RunSteps(const stStep* steps, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const stStep& s = steps[i];
    if (s.option != 0 && (App().useOption & s.option) == 0) continue;
    if (Attempt(s.name, s.run) || s.onFailure == eOnFailure::Ignore) continue;
    if (s.failText != nullptr) ShowError(s.name, s.failText);
    return false;
  }
  return true;
}

std::string VersionTextNarrow() {
  std::string out;
  for (char16_t c : std::u16string(kVersionText)) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

bool LogLibraryVersion() {
  VeskLog::WriteStrong("Library Version");
  VeskLog::WriteLineEnd();
  VeskLog::Write("　　　[ %s ]", VersionTextNarrow().c_str());
  VeskLog::WriteLineEnd();
  VeskLog::WriteLineEnd();
  return true;
}

bool StartSlotTables3D() {
  const bool camera = VeskCamera::Initialize();
  const bool light = VeskLight::Initialize();
  const bool model = VeskModel::Initialize();
  const bool gridMesh = VeskGridMesh::Initialize();
  return camera && light && model && gridMesh;
}

// A step without a function has nothing to start on this platform (the timer, the debug console and
// facility, CD audio) and succeeds; its text stays for a real failure.
const stStep kServiceSteps[] = {
    {"LogLibraryVersion", LogLibraryVersion, nullptr, 0, eOnFailure::Stop},
    {"Vesk::RegisterWindowClass", RegisterWindowClass, "ウィンドウ生成に失敗", 0, eOnFailure::Stop},
    {"Vesk::CreateMainWindow", CreateMainWindow, "ウィンドウ生成に失敗", 0, eOnFailure::Stop},
    {"TimerPeriod", nullptr, nullptr, 0, eOnFailure::Stop},  // the system timer is fine-grained already
    {"VeskConsole", nullptr, "コンソールクラスの初期化に失敗", 0, eOnFailure::Stop},
    {"VeskIme::Initialize", VeskIme::Initialize,
     "ＦＥＰクラス初期化の初期化に失敗\nメモリの割り当て量が少ないかもしれません", 0, eOnFailure::Stop},
    {"VeskDebug", nullptr, "デバッグクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません", 0,
     eOnFailure::Stop},
    {"VeskKeyFrame::Initialize", VeskKeyFrame::Initialize,
     "アニメーションクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません", 0, eOnFailure::Stop},
    {"VeskSocket::Initialize", VeskSocket::Initialize, "ネットワーククラスの初期化に失敗", 0, eOnFailure::Stop},
    {"VeskCDDA", nullptr, "CDDAクラスの初期化に失敗\nメモリの割り当て量が少ないかもしれません", USE_CDDA,
     eOnFailure::Stop},
    {"VeskMicroThread::Initialize", VeskMicroThread::Initialize, "マイクロスレッドの初期化に失敗", 0, eOnFailure::Stop},
    {"VeskFiber::Initialize", VeskFiber::Initialize, "ファイバーの初期化に失敗", USE_FIBER, eOnFailure::Stop},
    {"SlotTables3D", StartSlotTables3D, nullptr, 0, eOnFailure::Stop},
};

bool SetEngineStarted() {
  App().engineStarted = true;
  return true;
}

bool CreateDevice() { return Vesk3D::CreateDevice(GetGpuWindow(), App().windowed); }

// Both 2D centres at the middle of the client area, switched off.
bool Centres2D() {
  const stApplication& app = App();
  const float x = static_cast<float>(app.clientWidth / 2);
  const float y = static_cast<float>(app.clientHeight / 2);
  Vesk3D::SetScale2D(false, x, y, 1.0f);
  Vesk3D::SetPerspective2D(false, x, y, 100.0f);
  return true;
}

// The font managers are made without a resource device until the device adapter of the resource layer
// is wired here; the font facades accept none.
bool StartFonts() { return VeskFont::Initialize(); }
bool StartFontSprites() { return VeskFontSprite::Initialize(); }

bool LogApplicationStart() {
  VeskLog::WriteTitle("アプリケーション開始");
  VeskLog::WriteLineEnd();
  return true;
}

// The micro-threads time their switches on the engine's counter.
int64_t EngineCounter() { return static_cast<int64_t>(GetCounter()); }

bool StartMainMicroThread() {
  VeskMicroThread::stClock clock;
  clock.now = EngineCounter;
  clock.frequency = static_cast<int64_t>(GetCounterFrequency());
  clock.frameRate = static_cast<float>(GetFrameRate());
  VeskMicroThread::SetClock(clock);
  VeskMicroThread::StartMain();
  return true;
}

bool SeedRandom() {
  VeskMath::SetRandSeed(g_randomSeed);
  return true;
}

bool RestartFrameClock() {
  FrameClock().Restart();
  ArmKeepAwake();
  return true;
}

const stStep kInitializeSteps[] = {
    {"EngineStarted", SetEngineStarted, nullptr, 0, eOnFailure::Stop},
    {"Vesk3D::CreateDevice", CreateDevice, "３Ｄシステムの起動に失敗", 0, eOnFailure::Stop},
    {"VeskSurface::Initialize", VeskSurface::Initialize, nullptr, 0, eOnFailure::Stop},
    {"VeskTexture::Initialize", VeskTexture::Initialize, nullptr, 0, eOnFailure::Stop},
    {"VeskSheet::Initialize", VeskSheet::Initialize, nullptr, 0, eOnFailure::Stop},
    {"VeskSimple::Initialize", VeskSimple::Initialize, nullptr, 0, eOnFailure::Stop},
    {"VeskFont::Initialize", StartFonts, nullptr, 0, eOnFailure::Stop},
    {"VeskPoint::Initialize", VeskPoint::Initialize, nullptr, 0, eOnFailure::Stop},
    {"VeskPoint3D::Initialize", VeskPoint3D::Initialize, nullptr, 0, eOnFailure::Stop},
    {"VeskLine::Initialize", VeskLine::Initialize, nullptr, 0, eOnFailure::Stop},
    {"VeskLine3D::Initialize", VeskLine3D::Initialize, nullptr, 0, eOnFailure::Stop},
    {"VeskPrimitive::Initialize", VeskPrimitive::Initialize, nullptr, 0, eOnFailure::Stop},
    {"VeskPrimitive3D::Initialize", VeskPrimitive3D::Initialize, nullptr, 0, eOnFailure::Stop},
    {"VeskSprite::Initialize", VeskSprite::Initialize, nullptr, 0, eOnFailure::Stop},
    {"VeskSprite3D::Initialize", VeskSprite3D::Initialize, nullptr, 0, eOnFailure::Stop},
    {"VeskFontSprite::Initialize", StartFontSprites, nullptr, 0, eOnFailure::Stop},
    {"VeskFontSprite3D::Initialize", VeskFontSprite3D::Initialize, nullptr, 0, eOnFailure::Stop},
    {"VeskModelEx::Initialize", VeskModelEx::Initialize, nullptr, 0, eOnFailure::Stop},
    {"VeskMedia::Initialize", VeskMedia::Initialize, nullptr, USE_MEDIA, eOnFailure::Stop},
    // The program runs without sound when the sound device cannot start.
    {"VeskSound::Initialize", VeskSound::Initialize, nullptr, USE_SOUND, eOnFailure::Ignore},
    {"VeskInput::Initialize", VeskInput::Initialize, nullptr, USE_INPUT, eOnFailure::Stop},
    {"VeskDialog::Initialize", VeskDialog::Initialize, nullptr, 0, eOnFailure::Stop},
    {"Centres2D", Centres2D, nullptr, 0, eOnFailure::Stop},
    {"LogApplicationStart", LogApplicationStart, nullptr, 0, eOnFailure::Stop},
    {"VeskMicroThread::StartMain", StartMainMicroThread, nullptr, 0, eOnFailure::Stop},
    {"VeskMath::SetRandSeed", SeedRandom, nullptr, 0, eOnFailure::Stop},
    {"FrameClockRestart", RestartFrameClock, nullptr, 0, eOnFailure::Stop},
};

bool ReleaseCursorClip() {
  if (IsCursorClipped()) ClipCursor(false);
  return true;
}

#define VESK_STOP(fn) \
  [] {                \
    fn();             \
    return true;      \
  }

const stStep kFinalizeSteps[] = {
    {"ReleaseCursorClip", ReleaseCursorClip, nullptr, 0, eOnFailure::Ignore},
    {"VeskMicroThread::EndAll", VESK_STOP(VeskMicroThread::EndAll), nullptr, 0, eOnFailure::Ignore},
    {"VeskMicroThread::Finalize", VESK_STOP(VeskMicroThread::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskFiber::Finalize", VESK_STOP(VeskFiber::Finalize), nullptr, USE_FIBER, eOnFailure::Ignore},
    {"VeskCDDA::Finalize", VESK_STOP(VeskCDDA::Finalize), nullptr, USE_CDDA, eOnFailure::Ignore},
    {"VeskInput::Finalize", VESK_STOP(VeskInput::Finalize), nullptr, USE_INPUT, eOnFailure::Ignore},
    {"VeskSound::Finalize", VESK_STOP(VeskSound::Finalize), nullptr, USE_SOUND, eOnFailure::Ignore},
    {"VeskMedia::Finalize", VESK_STOP(VeskMedia::Finalize), nullptr, USE_MEDIA, eOnFailure::Ignore},
    {"VeskDialog::Finalize", VESK_STOP(VeskDialog::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskSimple::Finalize", VESK_STOP(VeskSimple::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskGridMesh::Finalize", VESK_STOP(VeskGridMesh::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskModelEx::Finalize", VESK_STOP(VeskModelEx::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskModel::Finalize", VESK_STOP(VeskModel::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskCamera::Finalize", VESK_STOP(VeskCamera::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskSprite3D::Finalize", VESK_STOP(VeskSprite3D::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskPoint::Finalize", VESK_STOP(VeskPoint::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskPoint3D::Finalize", VESK_STOP(VeskPoint3D::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskLine::Finalize", VESK_STOP(VeskLine::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskLine3D::Finalize", VESK_STOP(VeskLine3D::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskPrimitive3D::Finalize", VESK_STOP(VeskPrimitive3D::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskShaderFx::Finalize", VESK_STOP(VeskShaderFx::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskFontSprite3D::Finalize", VESK_STOP(VeskFontSprite3D::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskFontSprite::Finalize", VESK_STOP(VeskFontSprite::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskFont::Finalize", VESK_STOP(VeskFont::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskSprite::Finalize", VESK_STOP(VeskSprite::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskPrimitive::Finalize", VESK_STOP(VeskPrimitive::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskSheet::Finalize", VESK_STOP(VeskSheet::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskTexture::Finalize", VESK_STOP(VeskTexture::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskSurface::Finalize", VESK_STOP(VeskSurface::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskSocket::Finalize", VESK_STOP(VeskSocket::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskIme::Finalize", VESK_STOP(VeskIme::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"VeskKeyFrame::Finalize", VESK_STOP(VeskKeyFrame::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"Vesk::CloseSubWindow", VESK_STOP(CloseSubWindow), nullptr, 0, eOnFailure::Ignore},
    {"VeskConsole::Finalize", VESK_STOP(VeskConsole::Finalize), nullptr, 0, eOnFailure::Ignore},
    {"TimerPeriodEnd", nullptr, nullptr, 0, eOnFailure::Ignore},
};

#undef VESK_STOP

// ---- The boot's own steps ---------------------------------------------------------------------------

enum class eAfterFailure {
  Continue,      // best effort: go on
  CloseDown,     // message box, then the closing steps
  ReturnAtOnce,  // message box, then end without the closing steps
};

struct stBootStep {
  const char* name;
  bool (*run)(stBootRun&);
  const char* failText;
  eAfterFailure after;
};

// What the render device needs of the engine.
void ConnectDeviceHost() {
  stVesk3DHost host;
  host.getScreenInfo = GetScreenInfo;
  host.scaleX = ScaleX;
  host.scaleY = ScaleY;
  host.getGpuSync = GetGpuSync;
  host.messageBox = [](const char* caption, const char* text) { MessageBox(MB_ICONERROR, caption, "%s", text); };
  host.prePresentWait = PrePresentWait;
  host.exit = Exit;
  host.sleep = [](int ms) { GetClock().Sleep(ms > 0 ? static_cast<uint32_t>(ms) : 0); };
  Vesk3D::SetHost(host);
}

bool StepPrepare(stBootRun&) {
  ConnectDeviceHost();
  stApplication& app = App();
  app.instance = &g_instanceTag;
  app.applicationName = kVersionText;
  app.clientWidth = 640;
  app.clientHeight = 480;
  app.windowed = false;
  app.quit = false;
  return true;
}

bool StepBindProcessor(stBootRun& run) {
  if (!run.env.bindProcessor) return true;
  std::string why;
  if (OsProcess::BindThreadToFirstProcessor(&why)) return true;
  run.notes.push_back("processor binding refused: " + why);
  return false;
}

bool StepKeepSystemAwake(stBootRun&) {
  GetVideoBackend().SetSystemAwake(true);
  return true;
}

bool StepProgramFolder(stBootRun& run) {
  const std::string& folder = run.settings.programFolder;
  App().programFolder = folder;
  if (SetCurrentDirectoryToProgram()) return true;
  run.notes.push_back("cannot enter the program folder: " + folder);
  return false;
}

bool StepFileSystem(stBootRun&) {
  const std::string& folder = GetProgramFolder();
  return folder.empty() ? VeskFile::Initialize() : VeskFile::Initialize(folder.c_str());
}

bool StepUserInit(stBootRun& run) { return !run.user.init || run.user.init(run.settings); }

bool StepLogOpen(stBootRun& run) {
  VeskLog::SetFolder(GetProgramFolder());
  VeskLog::SetTitle(GetApplicationName());
  VeskLog::Open();
  for (const auto& note : run.notes) {
    VeskLog::WriteError("%s", note.c_str());
    VeskLog::WriteLineEnd();
  }
  return true;
}

bool StepInitialize3D(stBootRun&) { return Vesk3D::Initialize(); }

bool StepSingleInstance(stBootRun& run) {
  // Where the game put it (its save folder), unless the environment names a folder.
  if (run.instance.IsHeld()) return true;  // taken when an earlier failure was reported
  const std::string folder = LockFolder(run);
  const std::string name = LockName();
  switch (run.instance.Acquire(name, folder)) {
    case CSingleInstance::eResult::Acquired:
      return true;
    case CSingleInstance::eResult::HeldElsewhere:
      // The box shows the system's own text; this says the same for a reader who knows no Japanese.
      std::fprintf(stderr,
                   u8"%s: another copy is already running on these saves (it holds %s); close it first, or "
                   u8"start this one with its own --save-dir\n",
                   name.c_str(), run.instance.Path().c_str());
      return false;
    case CSingleInstance::eResult::Error:
      // The lock cannot be had at all (no writable folder): run without it, as the system would.
      VeskLog::WriteError("%s", run.instance.LastError().c_str());
      VeskLog::WriteLineEnd();
      return true;
  }
  return true;
}

bool StepComInitialize(stBootRun&) { return true; }  // no component apartment on this platform

bool StepServices(stBootRun&) { return InitializeServices(); }

bool StepUserMain(stBootRun& run) {
  if (run.user.main) run.user.main(run.argc, run.argv);
  run.mainReturned = true;
  return true;
}

bool StepFinalize(stBootRun&) {
  Finalize();
  return true;
}

bool StepLogLineEnd(stBootRun&) {
  VeskLog::WriteLineEnd();
  return true;
}

bool StepUnregisterClass(stBootRun&) {
  UnregisterWindowClass();
  return true;
}

const stBootStep kBootSteps[] = {
    {"Prepare", StepPrepare, nullptr, eAfterFailure::Continue},
    {"BindProcessor", StepBindProcessor, nullptr, eAfterFailure::Continue},
    {"KeepSystemAwake", StepKeepSystemAwake, nullptr, eAfterFailure::Continue},
    {"ProgramFolder", StepProgramFolder, nullptr, eAfterFailure::Continue},
    {"VeskFile::Initialize", StepFileSystem, "ファイルシステムの初期化に失敗", eAfterFailure::CloseDown},
    {"UserInit", StepUserInit, "ユーザー初期化に失敗", eAfterFailure::ReturnAtOnce},
    {"VeskLog::Open", StepLogOpen, nullptr, eAfterFailure::Continue},
    {"Vesk3D::Initialize", StepInitialize3D, "３Ｄシステムの初期化に失敗", eAfterFailure::CloseDown},
    {"SingleInstance", StepSingleInstance, "２重起動は許可されてません", eAfterFailure::CloseDown},
    {"CoInitialize", StepComInitialize, nullptr, eAfterFailure::Continue},
    {"Vesk::InitializeServices", StepServices, "DirectXの初期化に失敗", eAfterFailure::CloseDown},
    {"UserMain", StepUserMain, nullptr, eAfterFailure::Continue},
    {"Vesk::Finalize", StepFinalize, nullptr, eAfterFailure::Continue},
    {"VeskLog::WriteLineEnd", StepLogLineEnd, nullptr, eAfterFailure::Continue},
    {"Vesk::UnregisterWindowClass", StepUnregisterClass, nullptr, eAfterFailure::Continue},
    {"CoUninitialize", StepComInitialize, nullptr, eAfterFailure::Continue},
};

bool Close3D(stBootRun&) {
  Vesk3D::Finalize();
  return true;
}

bool CloseFileSystem(stBootRun&) {
  VeskFile::Finalize();
  return true;
}

bool CloseLog(stBootRun&) {
  VeskLog::Close();
  return true;
}

bool LetSystemSleep(stBootRun&) {
  GetVideoBackend().SetSystemAwake(false);
  return true;
}

bool ReleaseInstance(stBootRun& run) {
  run.instance.Release();
  return true;
}

const stBootStep kClosingSteps[] = {
    {"Vesk3D::Finalize", Close3D, nullptr, eAfterFailure::Continue},
    {"VeskFile::Finalize", CloseFileSystem, nullptr, eAfterFailure::Continue},
    {"VeskLog::Close", CloseLog, nullptr, eAfterFailure::Continue},
    {"LetSystemSleep", LetSystemSleep, nullptr, eAfterFailure::Continue},
    {"SingleInstance::Release", ReleaseInstance, nullptr, eAfterFailure::Continue},
};

bool AttemptBootStep(const stBootStep& s, stBootRun& run) {
  if (g_trace) g_trace(s.name);
  if (g_failStep && g_failStep(s.name)) return false;
  return s.run(run);
}

void RunClosingSteps(stBootRun& run) {
  for (const auto& s : kClosingSteps) AttemptBootStep(s, run);
}

int RunBoot(stBootRun& run) {
  for (const auto& s : kBootSteps) {
    if (AttemptBootStep(s, run) || s.after == eAfterFailure::Continue) continue;
    if (s.failText != nullptr) ShowError(s.name, s.failText);
    if (s.after == eAfterFailure::CloseDown) RunClosingSteps(run);
    return kExitStartFailed;
  }
  // The code of the quit message, whatever message happened to be taken last.
  const int code = GetExitCode();
  RunClosingSteps(run);
  return code;
}

// Why a run ended, for a screenshot of a frame it never reached; the failures are said on their own lines.
std::string WhyTheRunEnded(const stBootRun& run, int code) {
  if (!run.mainReturned || (code == kExitStartFailed && GetFramesRun() == 0)) return "as its start failed";
  if (HasOutputFailed()) return "on an output that could not be written";
  if (RunFailureExitCode() != 0) return "on the failure said above";
  if (WasStopSignalled()) return "on a stop signal (SIGINT or SIGTERM)";
  if (run.options.frames != 0 && GetFramesRun() >= run.options.frames) return "at the end of --frames";
  if (App().quit) return "when the game quit (Quit at the title, Alt+F4, or the updater's start)";
  return "when the window was closed";
}

}  // namespace

// ---- Public -----------------------------------------------------------------------------------------

bool InitializeServices() { return RunSteps(kServiceSteps, sizeof(kServiceSteps) / sizeof(kServiceSteps[0])); }

bool Initialize() { return RunSteps(kInitializeSteps, sizeof(kInitializeSteps) / sizeof(kInitializeSteps[0])); }

void Finalize() {
  stApplication& app = App();
  if (!app.engineStarted) return;
  app.engineStarted = false;
  RunSteps(kFinalizeSteps, sizeof(kFinalizeSteps) / sizeof(kFinalizeSteps[0]));
}

bool MakeBootEnvironment(const stLaunchOptions& options, stBootEnvironment* environment, std::string* error) {
  stBootEnvironment env;
  env.clock = VeskBackends::MakeClock(options.headless);
  env.video = VeskBackends::MakeVideo(options.headless);
  env.input = VeskBackends::MakeInput(options.headless);
  env.nullAudio = options.headless;
  env.bindProcessor = !options.headless;
  if (!options.inputFile.empty()) {
    CInputScript script;
    std::string why;
    if (!CInputScript::Load(options.inputFile, &script, &why)) {
      if (error != nullptr) *error = "--input: '" + options.inputFile + "': " + why;
      return false;
    }
    auto scripted = std::make_shared<CScriptedInputProvider>(std::move(script));
    // Typed text reaches the dialogs as the character messages a keyboard would send.
    if (auto headless = std::dynamic_pointer_cast<CHeadlessVideo>(env.video)) {
      std::weak_ptr<CHeadlessVideo> video = headless;
      scripted->SetTextSink([video](const std::string& text) {
        if (auto v = video.lock()) {
          for (char c : text) v->PostEvent(stWindowMessage{WM_CHAR, static_cast<uint8_t>(c), 1});
        }
      });
      // Scripted keys are window key messages too, as a keyboard's are: without them the screens that read
      // the keys pressed this frame (the network screens in keyboard mode) would never see one.
      scripted->SetKeySink([video](uint8_t code, bool down) {
        const auto scancode = static_cast<SDL_Scancode>(DikToSdlScancode(code));
        const uint32_t vk = CSdlEventTranslator::VirtualKey(SDLK_UNKNOWN, scancode);
        auto v = video.lock();
        if (v == nullptr || vk == 0) return;
        v->PostEvent(stWindowMessage{down ? WM_KEYDOWN : WM_KEYUP, vk, down ? 1 : (KF_REPEAT | KF_UP | 1)});
        // The character the system adds after these keys: the edit boxes take Enter and Backspace from it.
        const uintptr_t character = vk == VK_RETURN   ? 13
                                    : vk == VK_BACK   ? 8
                                    : vk == VK_TAB    ? 9
                                    : vk == VK_ESCAPE ? 27
                                                      : 0;
        if (down && character != 0) v->PostEvent(stWindowMessage{WM_CHAR, character, 1});
      });
    }
    env.input = std::move(scripted);
  }
  *environment = std::move(env);
  return true;
}

void ResetEngineState() {
  VeskLog::Reset();
  VeskConsole::Reset();
  VeskIme::Reset();
  VeskSocket::Reset();
  VeskMicroThread::Reset();
  VeskFiber::Reset();
  VeskMedia::Reset();
  VeskCDDA::Reset();
  Vesk3D::Finalize();
  VeskFile::Finalize();
  VeskInput::ResetInstance();
  VeskSound::ResetInstance();
  VeskFontSprite::Finalize();
  VeskFont::Finalize();
  ResetApplication();
  ResetWindowState();
  ResetRunStatus();
  SetClock(VeskBackends::MakeClock(false));
  SetLaunchOptions(stLaunchOptions());
  SetMessageBoxSink(nullptr);
  g_failStep = nullptr;
  g_trace = nullptr;
  g_randomSeed = kDefaultHeadlessSeed;
}

namespace {

// The one place a run's seeds and folders are decided.
stRunSettings BuildRunSettings(const stLaunchOptions& options) {
  uint32_t seconds = 0, tick = 0;
  // A fixed seed reads no clock: the fake clock of a headless run advances on every read.
  if (!HasFixedSeed(options)) {
    seconds = static_cast<uint32_t>(std::time(nullptr));
    tick = GetTickCount();
  }
  return MakeRunSettings(options, OsProcess::ExecutableFolder(), seconds, tick);
}

}  // namespace

int Boot(int argc, char** argv, const stUserCallbacks& user, const stLaunchOptions& options,
         stBootEnvironment environment) {
  if (!environment.clock) environment.clock = VeskBackends::MakeClock(options.headless);
  if (!environment.video) environment.video = VeskBackends::MakeVideo(options.headless);
  if (options.headless) {
    if (!environment.input) environment.input = VeskBackends::MakeInput(true);
    environment.nullAudio = true;
  }

  ResetEngineState();
  if (environment.input) VeskInput::SetProvider(environment.input);
  if (environment.nullAudio) VeskSound::SetOutput(eAudioOutput::Null);
  SetLaunchOptions(options);
  SetClock(environment.clock);
  SetVideoBackend(environment.video);
  SetMessageBoxSink(environment.messageBox);
  SetUserMessageProc(user.messageProc);
  SetFrameLimit(options.frames);
  g_failStep = environment.failStep;
  g_trace = environment.trace;
  const stRunSettings settings = BuildRunSettings(options);
  g_randomSeed = settings.seed;
  g_startFailureSaid = false;
  const bool displayOpened = environment.video->Open();
  environment.video->SetDisplayLostHandler(&OnDisplayLost);
  // After the video layer, which may set its own handlers for the same signals.
  InstallStopSignals();

  stBootRun run;
  run.argc = argc;
  run.argv = argv;
  run.user = user;
  run.options = options;
  run.settings = settings;
  run.env = std::move(environment);
  g_run = &run;
  g_startFailureReported = false;
  int code = RunBoot(run);
  g_run = nullptr;
  RestoreStopSignals();
  CheckScreenshotsWritten(GetFramesRun(), WhyTheRunEnded(run, code));
  if (code == 0 && RunFailureExitCode() != 0) code = RunFailureExitCode();
  if (code == 0 && HasOutputFailed()) code = kExitOutputFailed;
  if (code == kExitStartFailed && !displayOpened && !options.headless) {
    // The box above is the game's own text; say in plain words what is missing.
    std::fprintf(stderr, u8"kovelin: %s\n", kNoDisplay);
  }
  g_failStep = nullptr;
  g_trace = nullptr;
  return code;
}

void ReportStartFailure() {
  if (g_run == nullptr || g_startFailureReported) return;
  stBootRun& run = *g_run;
  if (!run.instance.IsHeld() &&
      run.instance.Acquire(LockName(), LockFolder(run)) == CSingleInstance::eResult::HeldElsewhere) {
    return;
  }
  g_startFailureReported = true;
  if (run.user.startFailed) run.user.startFailed();
}

int Boot(int argc, char** argv, const stUserCallbacks& user) {
  stLaunchOptions options;
  std::string error;
  if (!ParseLaunchOptions(argc, argv, &options, &error)) {
    const char* self = argc > 0 && argv[0] != nullptr ? argv[0] : "kovelin";
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", self, error.c_str(), self);
    return kExitBadSwitch;
  }
  if (options.help) {
    std::fputs(LaunchOptionsHelp(), stdout);
    return 0;
  }
  stBootEnvironment environment;
  if (!MakeBootEnvironment(options, &environment, &error)) {
    const char* self = argc > 0 && argv[0] != nullptr ? argv[0] : "kovelin";
    std::fprintf(stderr, "%s: %s\n", self, error.c_str());
    return kExitBadSwitch;
  }
  const int code = Boot(argc, argv, user, options, std::move(environment));
  // Close the window and the platform's video layer before the process's static objects go.
  SetVideoBackend(nullptr);
  SetMessageBoxSink(nullptr);
  return code;
}

}  // namespace Vesk
