#pragma once
// The engine's application record and its settings: plain setters that the game's Init calls before the
// window and the device exist, read back by accessors. Written on the main thread before the services
// start and read afterwards without locks.
#include <cstdint>
#include <string>

namespace Vesk {

using WindowHandle = uint32_t;       // 0: no window
using InstanceHandle = const void*;  // the process's stand-in for a module instance

// Services the engine starts besides the always-on ones (Vesk::SetUseOption).
enum eUseOption : uint32_t {
  USE_INPUT = 0x1,
  USE_SOUND = 0x2,
  USE_MEDIA = 0x8,
  USE_CDDA = 0x10,
  USE_FIBER = 0x20,
};

// The engine's version text: the application name until the game sets one.
extern const char16_t kVersionText[];

struct stApplication {
  std::string programFolder;  // UTF-8 path of the program's data folder, no trailing '/'
  std::u16string applicationName = kVersionText;
  InstanceHandle instance = nullptr;
  WindowHandle window = 0;    // 0 until the window exists, and again once it has closed
  int clientWidth = 640;
  int clientHeight = 480;
  bool windowed = false;
  uint32_t useOption = 0;
  bool engineStarted = false;  // set by Vesk::Initialize, cleared by Vesk::Finalize
  bool quit = false;           // set by Vesk::Exit

  float scaleX = 0.0f;  // window size / virtual screen size
  float scaleY = 0.0f;
  bool cursorVisible = false;
  bool showFrameRate = false;
  std::u16string titleText;
  // The single-instance lock: the folder it is held in and its name (UTF-8); empty: the defaults.
  std::string instanceLockFolder;
  std::string instanceLockName;
  bool altEnterDisabled = false;
  bool inactivePause = true;
  bool gpuSync = true;
};

// The one record. Tests may read and write it; ResetApplication restores the values at boot.
stApplication& App();
void ResetApplication();

void SetApplicationName(const char16_t* name);  // null leaves the name unchanged
const std::u16string& GetApplicationName();
std::string GetApplicationNameUtf8();
// Where the boot holds the single-instance lock: the folder of what a second copy must not share (the
// game's save folder) and the lock's name. Unset: the application name in $XDG_RUNTIME_DIR (else /tmp).
void SetInstanceLock(const std::string& folderUtf8, const std::string& nameUtf8);

// Also sets the virtual screen to the client size (scale factors 1).
void SetScreenInfo(int width, int height, bool windowed);
void GetScreenInfo(int* width, int* height, bool* windowed);  // each output optional
// A virtual size of 0 or less leaves that factor at 0.
void SetVirtualScreen(int windowWidth, int windowHeight, int virtualWidth, int virtualHeight);
float ScaleX(float x);
float ScaleY(float y);

void SetUseOption(uint32_t bits);
uint32_t GetUseOption();
void ShowMouseCursor();
void ShowFrameRate();
void SetAltEnterDisable(bool disable);
void SetInactivePause(bool pause);
void SetGpuSync(bool sync);
bool GetGpuSync();
void SetTitleText(const char16_t* text);  // null clears it

InstanceHandle GetInstanceHandle();
WindowHandle GetWindowHandle();

// The program folder (the executable's, or the one given with --program-dir).
const std::string& GetProgramFolder();
// Makes the program folder the current directory again (before files are opened by plain name).
bool SetCurrentDirectoryToProgram();

}  // namespace Vesk
