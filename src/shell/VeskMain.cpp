#include "src/shell/VeskMain.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/3d/VeskCamera.h"
#include "engine/app/Vesk.h"
#include "engine/core/VeskLaunchOptions.h"
#include "engine/core/VeskLog.h"
#include "engine/core/VeskRunStatus.h"
#include "engine/dialog/VeskDialog.h"
#include "engine/file/VeskFile.h"
#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/math/VeskMath.h"
#include "engine/sound/VeskSound.h"
#include "platform/os/OsProcess.h"
#include "platform/os/XdgPaths.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/CFrameLoop.h"
#include "src/shell/CMainTaskManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/CSoundEffectBank.h"
#include "src/shell/CrashDumps.h"
#include "src/shell/EngineInputDevices.h"
#include "src/shell/GamePorts.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/InputDevices.h"
#include "src/shell/KeyMap.h"
#include "src/shell/SaveData.h"
#include "src/shell/SaveNotice.h"
#include "src/shell/StartupData.h"
#include "src/shell/StateHash.h"
#include "src/shell/VisualRandom.h"

namespace {

constexpr uint32_t kWmKeyDown = 0x0100;
constexpr int kWipeSlot = 61;
constexpr int kOwnedScreenSlots = 14;  // slots 0 to 13, released by the game itself at the end
constexpr int kFontFormatCode = 14;
// The log in the save folder: two earlier files are kept beside it, each at most 1 MiB.
constexpr char kLogFileName[] = "kovelin-log.html";
constexpr size_t kLogMaxBytes = 1024 * 1024;
constexpr int kLogFilesKept = 2;
// The network game's headless pace, kept by the screens before it too.
constexpr int kHeadlessLobbyPaceMs = 4;

struct stMainState {
  uint8_t pressedKeys[kPressedKeyCount] = {};
  bool firstBoot = false;
  int dialogFont = -1;
  int camera = -1;
  std::function<void(const char*)> trace;
  Vesk::stRunSettings settings;  // as the boot handed them to Init
};

stMainState& State() {
  static stMainState state;
  return state;
}

void Trace(const char* step) {
  if (State().trace) State().trace(step);
}

// --- Drawing the fade ------------------------------------------------------------------------------

// Draws nothing while the wipe image is not loaded (before set-up, after shut-down).
class CWipeFadePainter : public IFadePainter {
 public:
  void Paint(const stFadeQuad& quad) override {
    const stImageSlot* wipe = GetImageSlot(kWipeSlot);
    if (!wipe || !wipe->sprite) return;
    const stRect2D destination{quad.x, quad.y, quad.width, quad.height};
    const stRect2D source{static_cast<float>(quad.srcX), static_cast<float>(quad.srcY),
                          static_cast<float>(quad.srcWidth), static_cast<float>(quad.srcHeight)};
    VeskSprite::Begin(wipe->sprite);
    VeskSprite::DrawSquare(wipe->sprite, destination, quad.depth, &source, quad.color, 1);
    VeskSprite::End(wipe->sprite);
    VeskSprite::Rendering(wipe->sprite);
  }
};

// --- The frame, on the engine and the game --------------------------------------------------------

class CGameFrameHost : public IFrameHost {
 public:
  void ClearFrameEvents() override { GamePorts::Content().ClearFrameEvents(); }
  bool IsNetworkPlay() override { return GamePorts::NetworkPlay().IsActive(); }
  void RunNetworkFrame() override { GamePorts::NetworkPlay().RunFrame(); }
  int64_t GetDelayFrameCount() override { return Vesk::GetDelayFrameCount(); }
  uint32_t GetFrameRate() override { return Vesk::GetFrameRate(); }
  void AddFrameCount(int64_t frames) override { Vesk::AddFrameCount(frames); }
  void UpdateButtonStates() override { ::UpdateButtonStates(); }
  void TickPlayTime() override { ::TickPlayTime(GetSaveData()); }
  void UpdateSceneRequest() override { ::UpdateSceneRequest(); }
  void UpdateTasks() override {
    CMainTaskManager::CreateInstance()->Update();
    TickSaveNotice();
  }
  bool BeginScene() override { return Vesk3D::BeginScene(); }
  void DrawFrame() override {
    // The colour alone first: a device without a depth-stencil surface refuses a clear that names one, and
    // the frame would then be drawn over the last.
    Vesk3D::Clear(Gpu::ClearTarget, 0xFFFFFFFFu, 1.0f, 0, nullptr);
    Vesk3D::Clear(Gpu::ClearZBuffer | Gpu::ClearStencil, 0xFFFFFFFFu, 1.0f, 0, nullptr);
    stGpuRect clip{0, 0, 2048, 1024};
    Vesk3D::SetClipRect2D(true, &clip);
    CMainTaskManager::CreateInstance()->Draw();
    DrawSceneRequest(*GetSceneRequest());
    // Over the fade: a save that failed as the screen went dark is still seen.
    DrawSaveNotice();
  }
  void EndScene() override { Vesk3D::EndScene(); }
  void SwitchScene() override { CMainTaskManager::CreateInstance()->SwitchScene(); }
  void Present() override { Vesk3D::Present(nullptr); }
  void UpdateSoundEffects() override {
    CSoundEffectBank::GetInstance()->Update();
    // Headless, nothing drains the memory output: advance it by one frame of sound so sounds end.
    VeskSound::RenderNullOutput(44100 / 60);
  }
  void ClearPressedKeys() override {
    for (uint8_t& k : State().pressedKeys) k = 0;
  }
};

}  // namespace

IFrameHost& GameFrameHost() {
  static CGameFrameHost host;
  return host;
}

std::shared_ptr<IFadePainter> MakeWipeFadePainter() { return std::make_shared<CWipeFadePainter>(); }

std::string DumpFrame(uint64_t frame) {
  std::string text = "frame " + std::to_string(frame) + "\n";
  const CMainTaskManager* tasks = CMainTaskManager::GetInstance();
  text += "scene " + std::to_string(static_cast<int32_t>(tasks ? tasks->GetCurrentScene() : SceneId::None)) + "\n";
  const CSceneRequest* fade = GetSceneRequest();
  char line[160];
  std::snprintf(line, sizeof line, "fade kind=%d count=%d done=%d random=%016llx\n", static_cast<int>(fade->kind),
                static_cast<int>(fade->count), static_cast<int>(fade->done),
                static_cast<unsigned long long>(VeskMath::GetRandStateDigest()));
  text += line;
  text += "buttons";
  for (int p = 0; p < kMaxPlayers; ++p) {
    const stButtonState& b = ButtonStates()[p];
    std::snprintf(line, sizeof line, " %04x,%04x,%04x,%04x", b.idle, b.pressed, b.held, b.released);
    text += line;
  }
  text += "\n";
  text += GamePorts::Content().DumpSimulation();
  return text;
}

namespace {

// What the simulation holds after a frame: a replay that hashes the same lines played the same game.
uint64_t HashFrame(uint64_t frame) {
  CStateHash hash;
  hash.AddValue(frame);
  hash.AddRandomSource();
  const CMainTaskManager* tasks = CMainTaskManager::GetInstance();
  hash.AddValue(static_cast<int32_t>(tasks ? tasks->GetCurrentScene() : SceneId::None));
  const CSceneRequest* fade = GetSceneRequest();
  hash.AddValue(fade->kind);
  hash.AddValue(fade->count);
  hash.AddValue(static_cast<uint8_t>(fade->done));
  for (int p = 0; p < kMaxPlayers; ++p) hash.AddValue(ButtonStates()[p]);
  GamePorts::Content().HashSimulation(hash);
  return hash.Value();
}

// A failed write ends the run like a failed state hash.
void WriteStateDumps(uint64_t frame) {
  for (const Vesk::stStateDumpRequest& request : Vesk::GetLaunchOptions().stateDumps) {
    if (request.frame != frame) continue;
    const std::string text = DumpFrame(frame);
    errno = 0;
    std::FILE* file = std::fopen(request.path.c_str(), "wb");
    if (file == nullptr) {
      Vesk::ReportOutputFailure("cannot create the state dump " + request.path + ": " + std::strerror(errno));
      continue;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    int err = errno;
    // A full disk often shows only when the buffer is written out at the close.
    if (std::fclose(file) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (!ok) {
      Vesk::ReportOutputFailure("cannot write the state dump " + request.path + ": " + std::strerror(err ? err : EIO));
    }
  }
}

// --- Set-up ---------------------------------------------------------------------------------------

void SetRenderStates() {
  Vesk3D::SetAlphaTestEnable(false);
  Vesk3D::SetFilterEnable(true);
  Vesk3D::SetBlendingType(1);
  Vesk3D::SetZBufferEnable(false);
  Vesk3D::SetZWriteEnable(false);
}

void SetUpCamera() {
  State().camera = VeskCamera::Create();
  VeskCamera::SetProjection(State().camera, 1.0471976f, 1.0f, 1000.0f, 1.7777778f);
  Vesk3D::SetBlendingType(1);
  Vesk3D::SetPerspective2D(true, 512.0f, 288.0f, 100.0f);
}

void RegisterGameFont() {
  VeskFile::FileBytes bytes;
  if (!VeskFile::FileLoad("Konatu.ttf", &bytes)) {
    VeskLog::WriteError("Konatu.ttf not found: the dialog text uses the system's font");
    return;
  }
  if (VeskDialog::AddFontMemory(bytes.data(), bytes.size()) <= 0)
    VeskLog::WriteError("Konatu.ttf holds no usable font");
}

void CreateFontSprites() {
  static const char* const kFonts[] = {"font.lfd", "font.lfd", "font_message.lfd", "font.lfd", "font_network.lfd"};
  for (int i = 0; i < 5; ++i) {
    FontSlot(i) = VeskFontSprite::CreateFromFile(kFonts[i], ".tga", 1, 1024, false, kFontFormatCode);
    if (!FontSlot(i)) VeskLog::WriteError("font slot %d: %s could not be loaded", i, kFonts[i]);
  }
}

void CreateDialogFont() {
  stVeskFontDesc desc;
  desc.height = 26;
  desc.width = 0;
  desc.weight = 400;
  desc.mipLevels = 1;
  desc.italic = false;
  desc.charSet = 1;
  desc.outputPrecision = 0;
  desc.quality = 5;
  desc.pitchAndFamily = 0;
  desc.faceName = u"小夏";
  State().dialogFont = VeskDialog::CreateFont(desc);
}

void SetUpSoundEffects() {
  CSoundEffectBank* bank = CSoundEffectBank::GetInstance();
  bank->LoadAll();
  bank->SetVolume(static_cast<float>(GetSaveData().global.seVolume));
}

void SetUpMusic() {
  CBGMManager::CreateInstance();
  if (!CBGMManager::GetInstance()) CBGMManager::CreateInstance();
  CBGMManager* music = CBGMManager::GetInstance();
  music->SetVolume(static_cast<float>(GetSaveData().global.bgmVolume));
  if (music->HasPlayer()) music->ApplyVolume();
}

void RequestFirstScene() {
  CMainTaskManager* tasks = CMainTaskManager::CreateInstance();
  if (State().firstBoot) {
    AnyDeviceFlag() = 1;
    tasks->RequestScene(SceneId::FirstBoot);
  } else if (GetSaveData().global.updateCheck != 0) {
    tasks->RequestScene(SceneId::UpdateConfirm);
  } else {
    tasks->RequestScene(SceneId::Title);
  }
  GetSceneRequest()->Start(CSceneRequest::kCover, 0);
}

struct stStep {
  const char* name;
  std::function<void()> run;
};

const std::vector<stStep>& SetUpSteps() {
  static const std::vector<stStep> steps = {
      {"ports", GamePorts::LogUnwired},
      {"seed", [] { SeedVisualRandom(State().settings.visualSeed); }},
      {"priority",
       [] {
         std::string why;
         if (!OsProcess::RaisePriority(&why)) {
           VeskLog::Write("priority stays normal: %s", why.c_str());
           VeskLog::WriteLineEnd();
         }
       }},
      // Before the key map, which counts the pads through them; every button evaluation reads them.
      {"input devices", [] { SetInputDevices(&EngineInputDevices()); }},
      {"render states", SetRenderStates},
      {"camera", SetUpCamera},
      {"fade", [] { GetSceneRequest(); }},
      {"game font", RegisterGameFont},
      {"font sprites", CreateFontSprites},
      {"dialog font", CreateDialogFont},
      {"save data", [] { CreateSaveData(); }},
      {"sound effects", SetUpSoundEffects},
      {"music", SetUpMusic},
      // Also tells the saves found damaged at the start: the log was not open yet.
      {"key map",
       [] {
         ReadKeyMap();
         ReportDamagedSaves();
       }},
      {"talk manager", [] { GamePorts::TalkManager().Create(); }},
      {"stage-select map", [] { GamePorts::Content().LoadStageSelectMap(); }},
      {"stage catalogue", [] { GamePorts::Content().LoadStageCatalogue(); }},
      {"images", PreloadImages},
      {"draw-request queue", [] { GamePorts::Content().CreateDrawRequestQueue(); }},
      {"run state", [] { GamePorts::Content().CreateRunState(); }},
      {"scenes", [] { GamePorts::Content().RegisterScenes(); }},
      {"first scene", RequestFirstScene},
      // Not after a failure at the start (a --stage the map does not have): the run is ending.
      {"network game",
       [] {
         if (Vesk::RunFailureExitCode() == 0) GamePorts::NetworkPlay().StartFromCommandLine();
       }},
      {"pressed keys",
       [] {
         for (uint8_t& k : State().pressedKeys) k = 0;
       }},
  };
  return steps;
}

// --- Shut-down ------------------------------------------------------------------------------------

void ReleaseGameImages() {
  for (int slot = 0; slot < kOwnedScreenSlots; ++slot) {
    const stImageSlot* s = GetImageSlot(slot);
    if (s && s->notOwned == 0) ReleaseImageSlot(slot);
  }
  VeskFontSprite::Release(FontSlot(0));
  FontSlot(0) = nullptr;
  VeskCamera::Release(State().camera);
  State().camera = -1;
  ReleaseImageSlots();
}

const std::vector<stStep>& ShutDownSteps() {
  static const std::vector<stStep> steps = {
      {"close network game", [] { GamePorts::NetworkPlay().CloseGame(); }},
      {"port mapping", [] { GamePorts::PortMapping().Close(); }},
      {"global save",
       [] {
         const stSaveData& data = GetSaveData();
         if (data.firstBootPending != 0) return;
         if (const int error = WriteGlobalSave(data)) {
           const std::string path = GetSaveFolderPath() + "globalsave.dat";
           // The log echoes errors on standard error.
           VeskLog::WriteError("the global save was not written to %s: %s", path.c_str(), std::strerror(error));
         }
       }},
      {"draw-request queue", [] { GamePorts::Content().ReleaseDrawRequestQueue(); }},
      {"images", ReleaseGameImages},
      {"stage catalogue", [] { GamePorts::Content().ReleaseStageCatalogue(); }},
      {"talk manager", [] { GamePorts::TalkManager().Destroy(); }},
      {"music", [] { CBGMManager::DestroyInstance(); }},
      {"sound effects", [] { CSoundEffectBank::DestroyInstance(); }},
      {"run state",
       [] {
         GamePorts::Content().DeleteRunState();
         DeleteSceneRequest();
         DestroySaveData();
       }},
      {"main task manager", [] { CMainTaskManager::DestroyInstance(); }},
  };
  return steps;
}

void RunSteps(const std::vector<stStep>& steps) {
  for (const stStep& step : steps) {
    Trace(step.name);
    step.run();
  }
}

void ShutDown() { RunSteps(ShutDownSteps()); }

}  // namespace

// --- Public -----------------------------------------------------------------------------------------

bool& FirstBootFlag() { return State().firstBoot; }
uint8_t* PressedKeys() { return State().pressedKeys; }
bool WasKeyPressed(int virtualKey) {
  return virtualKey >= 0 && virtualKey < kPressedKeyCount && State().pressedKeys[virtualKey] != 0;
}
int GetDialogFont() { return State().dialogFont; }
int GetGameCamera() { return State().camera; }
void SetGameFloatControl() {}
void SetMainTrace(std::function<void(const char* step)> trace) { State().trace = std::move(trace); }

bool UserMessageProc(uint32_t msg, uintptr_t wparam, intptr_t) {
  if (msg == kWmKeyDown && wparam < static_cast<uintptr_t>(kPressedKeyCount)) State().pressedKeys[wparam] = 1;
  return true;
}

bool UserInit(int argc, char** argv, const Vesk::stRunSettings& settings) {
  State().settings = settings;
  // Before anything can fail: errors are seen on the terminal even before the log file is open.
  VeskLog::SetErrorStream(stderr, "kovelin");
  Trace("hand-over");
  if (!GamePorts::VersionCheck().HandOver(argc, argv)) std::exit(0);

  Trace("engine settings");
  SetGameFloatControl();
  Vesk::SetApplicationName(u"Kovelin！ ver1.2");
  Vesk::SetScreenInfo(1024, 576, true);
  Vesk::SetFrameRate(60);
  Vesk::ShowFrameRate();
  Vesk::ShowMouseCursor();
  Vesk::SetInactivePause(false);
  Vesk::SetGpuSync(false);
  Vesk::SetFrameWait(true);
  VeskFile::SetPackFile(0, "data2", "data2.bin");
  VeskFile::SetPackFile(1, "data", "data.bin");
  // The save folder is named first: a second copy on the same saves is refused, so the lock lives there, and
  // a start that fails keeps its reason in the folder's log.
  SetSaveFolder(settings.saveFolder);
  std::string lockFolder = GetSaveFolderPath();
  if (lockFolder.size() > 1 && lockFolder.back() == '/') lockFolder.pop_back();  // the lock's path is printed
  Vesk::SetInstanceLock(lockFolder, u8"kovelin");

  Trace("title data");
  std::string missing;
  if (!CheckTitleData(&missing)) {
    Vesk::ReportStartFailure();
    // The box for the player; the line names the file for whoever started the game from a terminal.
    VeskLog::WriteError("cannot start: %s", missing.c_str());
    VeskLog::WriteLineEnd();
    Vesk::MessageBox(MB_ICONERROR, "ERROR", "The game's data cannot be read:\n%s", missing.c_str());
    return false;
  }
  Vesk::SetUseOption(Vesk::USE_INPUT | Vesk::USE_SOUND);

  Trace("tables");
  ResizeImageSlots(110);
  State().camera = -1;
  ResizeImageSlots(kImageSlotCount);

  // Without a folder there is nowhere to save: the start fails with the folder's own message.
  Trace("save folder");
  SetSaveFolderErrorReporter([](const char* caption, const char* text) {
    Vesk::ReportStartFailure();
    Vesk::MessageBox(MB_ICONERROR, caption, "%s", text);
  });
  if (!CreateSaveFolder()) return false;
  InstallCrashHandlers(settings.programFolder, GetSaveFolderPathA());

  Trace("save data");
  stSaveData& data = CreateSaveData();
  ResetSaveData(data);
  State().firstBoot = false;
  int readError = 0;
  if (!ReadGlobalSave(data, &readError)) {
    if (readError == 0) {
      State().firstBoot = true;
      data.firstBootPending = 1;
    } else {
      // A save that exists but cannot be read is not a first start; its writes stay held, so it is kept.
      VeskLog::WriteError("globalsave.dat could not be read (%s): playing on the defaults", std::strerror(readError));
      std::fprintf(stderr, u8"kovelin: globalsave.dat could not be read (%s); it is left as it is\n",
                   std::strerror(readError));
    }
  }
  // Files found damaged here are told once the log is open (the key map's step), before the first screen.
  ReadSlotSaves(data);

  Trace("version");
  GamePorts::VersionCheck().InitLocalVersion();
  if (data.global.updateCheck != 0) GamePorts::VersionCheck().StartUpdateCheck();

  Trace("sound settings");
  VeskSound::SetDllPath(".");
  VeskSound::SetMaxCount(128);
  Vesk::SetAltEnterDisable(true);

  Trace("main task manager");
  CMainTaskManager::CreateInstance();
  return true;
}

int RunMainLoop() {
  Trace("engine");
  if (!Vesk::Initialize()) {
    ReportDamagedSaves();
    Trace("main task manager");
    CMainTaskManager::DestroyInstance();
    return 0;
  }
  RunSteps(SetUpSteps());

  // The writer reports its own failure, which ends the run with its exit code.
  CStateHashWriter hashes;
  if (!hashes.Open(Vesk::GetLaunchOptions().stateHashFile)) Vesk::RequestStop();

  CFrameLoop loop(GameFrameHost());
  loop.SetAlwaysLate(Vesk::GetLaunchOptions().skipDraws);
  // A headless run that takes the lobby's way into a network game waits on real outside services in its
  // screens: its local frames keep the network game's pace instead of spinning, and only the frames of the
  // network game are hashed (their numbers are the lock-step's).
  const bool lobbyRun = Vesk::GetLaunchOptions().lobby != Vesk::stLaunchOptions::eLobbyRole::None;
  const bool paceLocalFrames = lobbyRun && Vesk::GetLaunchOptions().headless;
  uint64_t frame = 0;
  while (Vesk::Run(false)) {
    loop.Step();
    INetworkPlay& network = GamePorts::NetworkPlay();
    uint32_t lockStepFrame = 0;
    if (network.TakeFrameRun(&lockStepFrame)) {
      // Network play numbers the frames every copy runs alike, so the copies' lines can be compared.
      const uint64_t hash = HashFrame(lockStepFrame);
      hashes.Write(lockStepFrame, hash);
      WriteStateDumps(lockStepFrame);
      network.RecordFrameHash(lockStepFrame, hash);
      // Frames run alone after the network game go on from its last: no number is written twice.
      frame = lockStepFrame;
    } else if (!network.IsActive()) {
      if (!lobbyRun) {
        hashes.Write(frame, HashFrame(frame));
        WriteStateDumps(frame);
      }
      if (paceLocalFrames) std::this_thread::sleep_for(std::chrono::milliseconds(kHeadlessLobbyPaceMs));
    }
    ++frame;
  }
  hashes.Close();

  ShutDown();
  SetInputDevices(nullptr);
  return 0;
}

// Opened only once this copy holds the save folder's lock: a refused second copy must not rotate the log of
// the copy that runs.
void OpenGameLog() {
  VeskLog::SetFolder(GetSaveFolderPath());
  VeskLog::SetFileName(kLogFileName);
  VeskLog::SetRotation(kLogMaxBytes, kLogFilesKept);
  if (!VeskLog::Open()) {
    std::fprintf(stderr, u8"kovelin: the log %s cannot be written (%s); errors are shown here only\n",
                 VeskLog::GetFilePath().c_str(), std::strerror(errno));
  }
}

// A start that fails keeps its reason (and its boxes' texts, where no box can be shown) in the save folder's
// log. The folder is made as a start that goes on would make it; where it cannot be, nothing is kept, and
// standard error has said why already.
void OpenStartFailureLog() {
  if (VeskLog::IsOpen() || XdgPaths::MakeDirectories(GetSaveFolderPath()) != 0) return;
  VeskLog::SetFolder(GetSaveFolderPath());
  VeskLog::SetFileName(kLogFileName);
  VeskLog::SetRotation(kLogMaxBytes, kLogFilesKept);
  VeskLog::Open();
}

int UserMain(int, char**) {
  OpenGameLog();
  try {
    return RunMainLoop();
  } catch (const std::exception& e) {
    const std::string report = WriteMiniDump(kCrashKindFrameLoop);
    VeskLog::WriteError("the main loop ended by an exception: %s", e.what());
    std::fprintf(stderr, u8"kovelin: the main loop ended by an exception: %s (report: %s)\n", e.what(),
                 report.empty() ? u8"none written" : report.c_str());
  } catch (...) {
    const std::string report = WriteMiniDump(kCrashKindFrameLoop);
    VeskLog::WriteError("the main loop ended by an unknown exception");
    std::fprintf(stderr, u8"kovelin: the main loop ended by an unknown exception (report: %s)\n",
                 report.empty() ? u8"none written" : report.c_str());
  }
  return 1;
}

Vesk::stUserCallbacks GameCallbacks(int argc, char** argv) {
  Vesk::stUserCallbacks c;
  c.init = [argc, argv](const Vesk::stRunSettings& settings) { return UserInit(argc, argv, settings); };
  c.main = UserMain;
  c.messageProc = UserMessageProc;
  c.startFailed = OpenStartFailureLog;
  return c;
}

// --- PreloadImages ----------------------------------------------------------------------------------

void PreloadImages() {
  for (const stImageFile& image : PreloadImageFiles()) LoadImageSlot(image.slot, image.file, image.capacity);
  // Slot 60 holds the system's shield icon where the system has one; there is none here, so the slot
  // keeps an untextured sprite of its own.
  if (stImageSlot* shield = GetImageSlot(60)) {
    shield->texture = nullptr;
    shield->sprite = VeskSprite::Create(256, 1, false);
    shield->notOwned = 0;
  }
  for (const stImageFile& image : SharedImageFiles()) RegisterSharedImage(image.capacity, image.file);
}
