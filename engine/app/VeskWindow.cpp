#include "engine/app/VeskWindow.h"

#include <cstdio>
#include <deque>
#include <string>
#include <utility>

#include "engine/core/VeskCDDA.h"
#include "engine/core/VeskFrame.h"
#include "engine/core/VeskIme.h"
#include "engine/core/VeskLog.h"
#include "engine/core/VeskMedia.h"
#include "engine/core/VeskMicroThread.h"
#include "engine/core/VeskPlatform.h"
#include "engine/core/VeskRunStatus.h"
#include "engine/core/VeskSocket.h"
#include "engine/core/VeskSubWindow.h"
#include "engine/dialog/VeskDialog.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/input/VeskInput.h"
#include "engine/sound/VeskSound.h"
#include "platform/audio/AudioFormat.h"

namespace Vesk {
namespace {

constexpr uint32_t kKeepAwakeMs = 30000;
constexpr uint32_t kInactiveSleepMs = 50;
constexpr uint32_t kCloseWaitMs = 100;
constexpr int kIconSize = 32;

struct stWindowState {
  std::deque<stWindowMessage> queue;
  UserMessageProc userProc;
  bool classRegistered = false;
  bool active = false;
  bool clipCursor = false;
  bool quitPosted = false;
  int quitCode = 0;
  uint32_t keepAwakeTick = 0;
  uint64_t frameLimit = 0;
  uint64_t framesRun = 0;
  WindowHandle nextHandle = 1;
  bool customIcon = false;
  std::vector<uint32_t> icon;
  int iconWidth = 0;
  int iconHeight = 0;
};

stWindowState g_win;

class CEngineGpuWindow : public IGpuWindow {
 public:
  void PresentFrame(const uint32_t* argb, int width, int height, int pitch) override {
    // Frames count from 0, as the input script and the state hash count them; a picture presented before
    // the first frame belongs to none.
    if (g_win.framesRun > 0) WriteScreenshots(g_win.framesRun - 1, argb, width, height, pitch);
    if (pitch > 0) GetVideoBackend().Present(argb, width, height, static_cast<size_t>(pitch));
  }
};

// The built-in 32 x 32 title-bar icon: a ringed disc.
std::vector<uint32_t> BuiltInIcon() {
  std::vector<uint32_t> px(kIconSize * kIconSize, 0);
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const int dx = 2 * x + 1 - kIconSize;
      const int dy = 2 * y + 1 - kIconSize;
      const int d2 = dx * dx + dy * dy;
      if (d2 <= 30 * 30) px[static_cast<size_t>(y * kIconSize + x)] = d2 >= 24 * 24 ? 0xFFF0C040u : 0xFF2850A0u;
    }
  }
  return px;
}

// A close already taken from the platform waits in our queue behind other messages (the loop handles one
// a frame); a newer one is still with the platform.
bool WindowCloseWaiting() {
  if (App().window == 0) return false;
  for (const stWindowMessage& m : g_win.queue) {
    if (m.msg == WM_CLOSE) return true;
  }
  return GetVideoBackend().IsCloseWaiting();
}

}  // namespace

void SetUserMessageProc(UserMessageProc proc) { g_win.userProc = std::move(proc); }

bool RegisterWindowClass() {
  g_win.classRegistered = true;
  return true;
}

void UnregisterWindowClass() { g_win.classRegistered = false; }
bool IsWindowClassRegistered() { return g_win.classRegistered; }

bool CreateMainWindow() {
  stApplication& app = App();
  stWindowDesc desc;
  desc.titleUtf8 = GetApplicationNameUtf8();
  desc.clientWidth = app.clientWidth;
  desc.clientHeight = app.clientHeight;
  desc.windowed = app.windowed;
  desc.cursorVisible = app.cursorVisible;
  if (g_win.customIcon) {
    desc.iconArgb = g_win.icon;
    desc.iconWidth = g_win.iconWidth;
    desc.iconHeight = g_win.iconHeight;
  } else {
    desc.iconArgb = BuiltInIcon();
    desc.iconWidth = desc.iconHeight = kIconSize;
  }
  if (!GetVideoBackend().CreateWindow(desc)) return false;
  app.window = g_win.nextHandle++;
  SetCloseProbe(&WindowCloseWaiting);
  WindowProc(app.window, WM_CREATE, 0, 0);
  return true;
}

void UpdateWindowStyle() {
  const stApplication& app = App();
  GetVideoBackend().SetStyle(app.windowed, app.clientWidth, app.clientHeight);
}

void ToggleFullScreen() {
  stApplication& app = App();
  if (app.altEnterDisabled) return;
  if (app.windowed) {
    app.windowed = false;
    Vesk3D::ResetDevice(true);
    UpdateWindowStyle();
  } else {
    app.windowed = true;
    UpdateWindowStyle();
    Vesk3D::ResetDevice(true);
  }
}

intptr_t WindowProc(WindowHandle window, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  if (g_win.userProc) g_win.userProc(msg, wparam, lparam);
  stApplication& app = App();
  switch (msg) {
    case WM_CREATE:
      if (!app.cursorVisible) GetVideoBackend().SetCursorVisible(false);
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      break;
    case WM_MOVE:
      if (g_win.clipCursor) GetVideoBackend().ClipCursor(true);
      break;
    case WM_CLOSE:
      if (!VeskMicroThread::CanClose()) return 0;
      if (!app.cursorVisible) GetVideoBackend().SetCursorVisible(true);
      CloseSubWindow();
      app.window = 0;
      FrameClock().SetFrameCount(0xFFFFFFFFull);
      WindowProc(window, WM_DESTROY, 0, 0);
      break;  // the default handling destroys the window
    case WM_ACTIVATEAPP:
      g_win.active = wparam != 0;
      break;
    case WM_CHAR:
      VeskIme::OnChar(static_cast<uint32_t>(wparam));
      break;
    case WM_SYSKEYDOWN:
      if (wparam == VK_RETURN) {
        ToggleFullScreen();
      } else if (wparam == VK_F4) {
        Exit();
      }
      break;
    case WM_SYSCOMMAND: {
      const uintptr_t command = wparam & 0xFFF0;
      if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) return 0;  // refused
      break;
    }
    case WM_LBUTTONDBLCLK:
      VeskInput::SetDoubleClickLeft();
      break;
    case WM_RBUTTONDBLCLK:
      VeskInput::SetDoubleClickRight();
      break;
    case WM_MBUTTONDBLCLK:
      VeskInput::SetDoubleClickMiddle();
      break;
    case WM_MOUSEWHEEL:
      VeskInput::AddWheel(SignedHighWord(wparam));
      break;
    case MM_MCINOTIFY:
      VeskCDDA::OnNotify(static_cast<uint32_t>(wparam), static_cast<uint32_t>(lparam));
      break;
    case WM_USER + 1:
      VeskSocket::OnSocketMessage(reinterpret_cast<void*>(static_cast<uintptr_t>(window)), static_cast<int>(wparam),
                                  static_cast<uint32_t>(lparam));
      break;
    case WM_USER + 2:
      VeskMedia::OnGraphEvent();
      break;
    default:
      break;
  }
  // The dialogs see every message after the engine; one they take stops here.
  bool handled = false;
  const intptr_t result = VeskDialog::MsgProc(msg, wparam, lparam, &handled);
  if (handled) return result;
  return DefWindowProc(window, msg, wparam, lparam);
}

intptr_t DefWindowProc(WindowHandle, uint32_t msg, uintptr_t wparam, intptr_t) {
  switch (msg) {
    case WM_CLOSE:
      if (App().window == 0) GetVideoBackend().DestroyWindow();
      break;
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == SC_CLOSE) SendMessage(WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
  return 0;
}

bool Run(bool keepRunningWhileInactive) {
  stApplication& app = App();
  IVideoBackend& video = GetVideoBackend();
  for (;;) {
    video.PumpEvents(g_win.queue);
    // Text events reach the edit boxes before the character messages that carry their bytes.
    for (const stTextEvent& e : video.TakeTextEvents()) VeskDialog::OnTextEvent(e);
    if (!g_win.queue.empty()) {
      const stWindowMessage m = g_win.queue.front();
      g_win.queue.pop_front();
      if (m.msg == WM_QUIT) {
        g_win.active = true;
        while (!VeskMicroThread::CanClose()) GetClock().Sleep(kCloseWaitMs);
        return false;
      }
      // A message for a window that has gone is dropped, as the system drops it.
      if (app.window != 0) WindowProc(app.window, m.msg, m.wparam, m.lparam);
    }
    if (app.inactivePause && !keepRunningWhileInactive && !g_win.active && !IsStopRequested()) {
      GetClock().Sleep(kInactiveSleepMs);
      continue;
    }
    break;
  }
  const bool limitReached = g_win.frameLimit != 0 && g_win.framesRun >= g_win.frameLimit;
  if ((limitReached || IsStopRequested()) && app.window != 0) {
    SendMessage(WM_CLOSE, 0, 0);
  }
  if (app.window == 0) return false;

  WaitFrame();
  VeskInput::Update();
  VeskInput::UpdateJoystickState();
  // Sound into memory follows the frames (nothing while a sound card plays).
  const uint32_t rate = GetFrameRate();
  if (rate != 0) VeskSound::RenderNullOutput(kMixerRate / rate);

  const uint32_t tick = GetTickCount();
  if (static_cast<uint32_t>(tick - g_win.keepAwakeTick) >= kKeepAwakeMs) {
    video.KeepDisplayAwake();
    g_win.keepAwakeTick = tick;
  }
  ++g_win.framesRun;
  return true;
}

void Exit() {
  App().quit = true;
  PostMessage(WM_CLOSE, 0, 0);
  VeskLog::WriteLineEnd();
  VeskLog::WriteTitle("アプリケーション終了");
  VeskLog::WriteLineEnd();
}

void ClipCursor(bool on) {
  g_win.clipCursor = on;
  GetVideoBackend().ClipCursor(on);
}

bool IsCursorClipped() { return g_win.clipCursor; }
bool IsApplicationActive() { return g_win.active; }

void PostMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) { g_win.queue.push_back({msg, wparam, lparam}); }

intptr_t SendMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  const WindowHandle window = App().window;
  return window != 0 ? WindowProc(window, msg, wparam, lparam) : 0;
}

void PostQuitMessage(int code) {
  g_win.quitPosted = true;
  g_win.quitCode = code;
  g_win.queue.push_back({WM_QUIT, static_cast<uintptr_t>(code), 0});
}

size_t GetQueuedMessageCount() { return g_win.queue.size(); }
int GetExitCode() { return g_win.quitPosted ? g_win.quitCode : 0; }

void SetFrameLimit(uint64_t frames) { g_win.frameLimit = frames; }
uint64_t GetFramesRun() { return g_win.framesRun; }

void SetWindowIcon(std::vector<uint32_t> argb, int width, int height) {
  g_win.customIcon = true;
  g_win.icon = std::move(argb);
  g_win.iconWidth = width;
  g_win.iconHeight = height;
}

IGpuWindow* GetGpuWindow() {
  static CEngineGpuWindow window;
  return &window;
}

void ArmKeepAwake() { g_win.keepAwakeTick = GetTickCount(); }

void ResetWindowState() { g_win = stWindowState(); }

}  // namespace Vesk
