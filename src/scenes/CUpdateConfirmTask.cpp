/*
 * Waits for the version check, offers the update and either starts the updater or moves on to the
 * title. Enter switches state_ and sets count_ back to 0, so the wait limit, the panel's fades and
 * the minimum leaving time are all measured from the start of their state. The answer stays in
 * cursor_, which moves only while asking, and is read once the fade-out is over. A failed start
 * leads to the report, which OK or cancel closes.
 */
#include "src/scenes/CUpdateConfirmTask.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/app/VeskWindow.h"
#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/VeskSprite.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CMainTaskManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/SoundRequest.h"
#include "src/shell/VersionCheck.h"

namespace {

constexpr int32_t kSoundOffer = 33;
constexpr int32_t kSoundDecide = 41;
constexpr int kPanelSlot = 10;
constexpr int kFontSlot = 1;
constexpr float kDepth = 32767.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The frame is cleared to white and the report has no panel of its own: dark text.
constexpr uint32_t kReportColour = 0xFF202020u;

// One launcher shared by all tasks and built on first use; while it is empty, StartUpdater falls
// back to VersionCheck::LaunchProgram.
CUpdateConfirmTask::Launcher& CurrentLauncher() {
  static CUpdateConfirmTask::Launcher launcher;
  return launcher;
}

// Adds the slash only where it is missing. An empty folder gives the bare name, which is then
// relative to the working directory.
std::string InProgramFolder(const char* name) {
  std::string folder = VersionCheck::ProgramFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + name;
}

// Opening for appending creates a missing file empty, as the updater would; a file or folder this user
// cannot write fails here.
bool CanAppend(const std::string& path) {
  // Without O_TRUNC an existing file keeps its contents. O_NOFOLLOW makes a path that ends in a
  // symbolic link fail, so it counts as not writable.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Takes a signed 64-bit value because the fade-out runs below zero: at count 13, 255 - 260 is -5
// and clamps to 0, where unsigned arithmetic would wrap to a huge number and show as opaque.
uint32_t WhiteWithAlpha(int64_t alpha) {
  return (static_cast<uint32_t>(std::clamp<int64_t>(alpha, 0, 255)) << 24) | 0x00FFFFFFu;
}

}  // namespace

void CUpdateConfirmTask::SetLauncher(Launcher launcher) { CurrentLauncher() = std::move(launcher); }

void CUpdateConfirmTask::Init() {
  cursor_.min = 0;
  cursor_.max = 1;
  cursor_.step = 1;
  cursor_.current = kYes;
  cursor_.players[0] = 0;
  cursor_.playerCount = 1;
  cursor_.mode = CChoiceCount::kHorizontalClamp;
  state_ = kWaiting;
  count_ = 0;
  if (VersionCheck::NoUpdateCheck()) {
    CMainTaskManager::CreateInstance()->RequestScene(SceneId::Title);
    return;
  }
  // Found out before the question is asked but used only in StartUpdater. If the first file cannot
  // be opened, the second is not tried.
  needsElevation_ = !CanAppend(InProgramFolder(VersionCheck::kUpdateUrlFile)) ||
                    !CanAppend(InProgramFolder(VersionCheck::kVersionFile));
}

void CUpdateConfirmTask::Enter(int32_t state) {
  state_ = state;
  count_ = 0;
}

void CUpdateConfirmTask::Update() {
  ITask::Update();
  ++count_;
  switch (state_) {
    case kWaiting:
      UpdateWaiting();
      break;
    case kAsking:
      UpdateAsking();
      break;
    case kLeaving:
      UpdateLeaving();
      break;
    case kReporting:
      if ((ButtonStates()[0].pressed & (BUTTON_OK | BUTTON_CANCEL)) != 0) {
        RequestSound(kSoundDecide);
        CMainTaskManager::CreateInstance()->RequestScene(SceneId::Title);
      }
      break;
    default:
      break;
  }
}

void CUpdateConfirmTask::UpdateWaiting() {
  // A check still running after the wait is abandoned here; its thread ends on its own time-outs.
  const bool done = VersionCheck::PollVersionCheck();
  // Counts 1 to 180 wait for the check. At 181 the title is requested even if the result arrives
  // in that very update.
  if (count_ <= kWaitFrames && !done) return;
  if (done && count_ <= kWaitFrames && VersionCheck::NewerVersionAvailable()) {
    RequestSound(kSoundOffer);
    Enter(kAsking);
    GetSceneRequest()->Start(CSceneRequest::kFadeIn, 0);
    return;
  }
  CMainTaskManager::CreateInstance()->RequestScene(SceneId::Title);
}

// Only OK leaves this state; cancel is not read, so declining means moving the cursor to no and
// pressing OK.
void CUpdateConfirmTask::UpdateAsking() {
  cursor_.Update();
  if ((ButtonStates()[0].pressed & BUTTON_OK) == 0) return;
  RequestSound(kSoundDecide);
  Enter(kLeaving);
  GetSceneRequest()->Start(CSceneRequest::kFadeOut, 0);
}

void CUpdateConfirmTask::UpdateLeaving() {
  // Both conditions must hold, so a fade that ends early still waits for the 60th update.
  if (count_ < kLeaveFrames || !GetSceneRequest()->done) return;
  if (cursor_.current == kYes) {
    StartUpdater();
  } else {
    CMainTaskManager::CreateInstance()->RequestScene(SceneId::Title);
  }
}

void CUpdateConfirmTask::StartUpdater() {
  // Without elevation to ask for, an updater that cannot write the program folder would fail half-way.
  if (needsElevation_) {
    std::fprintf(stderr, "update: the program folder %s cannot be written by this user\n",
                 VersionCheck::ProgramFolder().c_str());
    report_ = "プログラムのフォルダに書き込めないため、アップデートできません。";
    GetSceneRequest()->Start(CSceneRequest::kFadeIn, 0);
    Enter(kReporting);
    return;
  }
  const std::string program = InProgramFolder(VersionCheck::kUpdaterName);
  // Drops five characters, the length of "-pid" and one separator, so that the rest travels as an
  // argument of its own. substr throws if the string is shorter than that.
  const std::vector<std::string> args = {"-pid", VersionCheck::MakePidArgument().substr(5)};
  const Launcher& launcher = CurrentLauncher();
  const int err = launcher ? launcher(program, args) : VersionCheck::LaunchProgram(program, args);
  if (err == 0) {
    Enter(kEnding);  // once: the window closes on the next pass of the loop
    Vesk::Exit();
    return;
  }
  std::fprintf(stderr, "update: cannot start %s: %s\n", program.c_str(), std::strerror(err));
  report_ = "アップデーターを起動できませんでした。";
  // The screen was faded out on leaving, so it has to be uncovered for the report to be seen.
  GetSceneRequest()->Start(CSceneRequest::kFadeIn, 0);
  Enter(kReporting);
}

void CUpdateConfirmTask::Draw() {
  switch (state_) {
    case kWaiting:
      DrawText("なうろーでぃんぐ", 804, 540, kWhite);
      break;
    case kAsking:
      DrawPanel(WhiteWithAlpha(static_cast<int64_t>(count_) * 20));
      break;
    case kLeaving:
      DrawPanel(WhiteWithAlpha(255 - static_cast<int64_t>(count_) * 20));
      break;
    case kReporting:
      DrawText(report_.c_str(), 200, 270, kReportColour);
      break;
    default:
      break;
  }
}

// No shield beside "yes": there is no elevation to ask for here (see StartUpdater).
void CUpdateConfirmTask::DrawPanel(uint32_t color) {
  stImageSlot* panel = GetImageSlot(kPanelSlot);
  // Returns before BeginImageSlot, so begin and end stay paired.
  if (!panel || !panel->sprite) return;
  BeginImageSlot(kPanelSlot);
  const stRect2D panelSource{0, 0, 451, 244};
  VeskSprite::DrawSquare(panel->sprite, stRect2D{267, 166, 451, 244}, kDepth, &panelSource, color, 1);
  const stRect2D highlightSource{0, 246, 180, 61};
  // Yes puts the highlight at x 330, no at 510.
  const float highlightX = 330.0f + 180.0f * static_cast<float>(cursor_.current);
  VeskSprite::DrawSquare(panel->sprite, stRect2D{highlightX, 311, 180, 61}, kDepth, &highlightSource, color, 1);
  EndImageSlot(kPanelSlot);
  RenderImageSlot(kPanelSlot);
}

void CUpdateConfirmTask::DrawText(const char* text, int x, int y, uint32_t colour) {
  CFontSprite2D* font = GetFontSlot(kFontSlot);
  if (!font) return;
  VeskFontSprite::Begin(font, 0);
  VeskFontSprite::DrawString(font, text, x, y, kDepth, colour);
  VeskFontSprite::End(font);
  VeskFontSprite::Rendering(font);
}

void RegisterUpdateConfirmScene() {
  CMainTaskManager::SetSceneCreator(SceneId::UpdateConfirm,
                                    []() -> std::shared_ptr<ITask> { return std::make_shared<CUpdateConfirmTask>(0); });
}
