/*
 * Stores the engine's settings in one file-wide record that the setters write and the accessors
 * read, with no checks of order or locking. Most functions touch a single field. The screen
 * functions are linked: SetScreenInfo also rewrites the scale factors through SetVirtualScreen, so
 * a different virtual size has to be set after it.
 */
#include "engine/core/VeskSettings.h"

#include "platform/os/TextEncoding.h"
#include "platform/os/OsProcess.h"

namespace Vesk {

const char16_t kVersionText[] = u"Vesk for \"DirectX 9.0c\" - Phase 35.58 : 2007.12.01";

namespace {
stApplication g_app;
}

stApplication& App() { return g_app; }

// Assigns in place, so references from App stay valid, but the window handle and the started and
// quit flags go back to their defaults too.
void ResetApplication() { g_app = stApplication(); }

void SetApplicationName(const char16_t* name) {
  if (name != nullptr) g_app.applicationName = name;
}

const std::u16string& GetApplicationName() { return g_app.applicationName; }

std::string GetApplicationNameUtf8() { return TextEncoding::Utf16ToUtf8(g_app.applicationName); }

void SetInstanceLock(const std::string& folderUtf8, const std::string& nameUtf8) {
  g_app.instanceLockFolder = folderUtf8;
  g_app.instanceLockName = nameUtf8;
}

void SetScreenInfo(int width, int height, bool windowed) {
  g_app.clientWidth = width;
  g_app.clientHeight = height;
  g_app.windowed = windowed;
  SetVirtualScreen(width, height, width, height);
}

void GetScreenInfo(int* width, int* height, bool* windowed) {
  if (width) *width = g_app.clientWidth;
  if (height) *height = g_app.clientHeight;
  if (windowed) *windowed = g_app.windowed;
}

void SetVirtualScreen(int windowWidth, int windowHeight, int virtualWidth, int virtualHeight) {
  // A 1280-wide window over a 640-wide virtual screen gives 2.0, so ScaleX(100) returns 200. The
  // test avoids a division by zero; the factor 0 then turns every finite coordinate into 0.
  g_app.scaleX = virtualWidth > 0 ? static_cast<float>(windowWidth) / static_cast<float>(virtualWidth) : 0.0f;
  g_app.scaleY = virtualHeight > 0 ? static_cast<float>(windowHeight) / static_cast<float>(virtualHeight) : 0.0f;
}

// Returns 0 as well until SetScreenInfo or SetVirtualScreen has run, because the factors start at
// 0.
float ScaleX(float x) { return x * g_app.scaleX; }
float ScaleY(float y) { return y * g_app.scaleY; }

void SetUseOption(uint32_t bits) { g_app.useOption = bits; }
uint32_t GetUseOption() { return g_app.useOption; }
void ShowMouseCursor() { g_app.cursorVisible = true; }
void ShowFrameRate() { g_app.showFrameRate = true; }
void SetAltEnterDisable(bool disable) { g_app.altEnterDisabled = disable; }
void SetInactivePause(bool pause) { g_app.inactivePause = pause; }
void SetGpuSync(bool sync) { g_app.gpuSync = sync; }
bool GetGpuSync() { return g_app.gpuSync; }

void SetTitleText(const char16_t* text) {
  if (text != nullptr) {
    g_app.titleText = text;
  } else {
    g_app.titleText.clear();
  }
}

InstanceHandle GetInstanceHandle() { return g_app.instance; }
WindowHandle GetWindowHandle() { return g_app.window; }

const std::string& GetProgramFolder() { return g_app.programFolder; }

bool SetCurrentDirectoryToProgram() { return OsProcess::SetCurrentDirectory(g_app.programFolder); }

}  // namespace Vesk
