#include "platform/video/sdl/CSdlVideo.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/video/sdl/CSdlEventTranslator.h"
#include "platform/video/sdl/WindowingLibraryMessages.h"

namespace {

constexpr uint32_t kFullScreenFlag = SDL_WINDOW_FULLSCREEN_DESKTOP;

// Drivers that exist without a screen: a box shown there would be seen by nobody.
bool IsScreenlessDriver(const char* name) {
  return name == nullptr || std::strcmp(name, "dummy") == 0 || std::strcmp(name, "offscreen") == 0 ||
         std::strcmp(name, "evdev") == 0;
}

// OpenGL drawn by the processor (a virtual display's llvmpipe): presenting the streamed picture through it costs
// about three times what SDL's own software renderer spends copying it into the window.
bool IsSoftwareOpenGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0) {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned int);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (name == nullptr) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (std::strstr(name, soft) != nullptr) return true;
  }
  return false;
}

// KV_PRESENT: "software" always presents through SDL's software renderer, "gpu" keeps the first renderer SDL
// offers even when its OpenGL is drawn by the processor; unset (or anything else) chooses.
enum class ePresent { Choose, Software, Gpu };
ePresent PresentSetting() {
  const char* v = SDL_getenv("KV_PRESENT");
  if (v != nullptr && std::strcmp(v, "software") == 0) return ePresent::Software;
  if (v != nullptr && std::strcmp(v, "gpu") == 0) return ePresent::Gpu;
  return ePresent::Choose;
}

SDL_Renderer* CreateSoftwareRenderer(SDL_Window* window) {
  // The window's own framebuffer, not one more OpenGL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// A stop signal while a box is open. SDL shows the box from a child process of the thread that asked for it
// and waits for that child without end, so the signal would be held until someone closes the box.
const int kBoxStopSignals[] = {SIGINT, SIGTERM};
struct sigaction g_beforeBox[2];
std::atomic<pid_t> g_boxThread{0};
// Told of the stop (the write end of a pipe; -1 when no box is open).
std::atomic<int> g_boxStopWake{-1};

// Ends the box's processes (children of the showing thread); false when there was none (a box of our own
// process). Only async-signal-safe calls.
bool EndBoxProcesses() {
  char path[64] = "/proc/self/task/";
  size_t n = std::strlen(path);
  char digits[16];
  size_t d = 0;
  for (long t = static_cast<long>(g_boxThread.load()); t > 0 && d < sizeof(digits); t /= 10)
    digits[d++] = char('0' + t % 10);
  while (d > 0) path[n++] = digits[--d];
  std::memcpy(path + n, "/children", sizeof("/children"));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[256];
  const ssize_t got = read(fd, text, sizeof(text) - 1);
  close(fd);
  bool ended = false;
  long pid = 0;
  for (ssize_t i = 0; i <= got; ++i) {
    if (i < got && text[i] >= '0' && text[i] <= '9') {
      pid = pid * 10 + (text[i] - '0');
    } else if (pid > 0) {
      // It inherited our stop handlers, which would only note the signal.
      ended |= kill(static_cast<pid_t>(pid), SIGKILL) == 0;
      pid = 0;
    }
  }
  return ended;
}

void OnStopSignalDuringBox(int signal) {
  const int savedErrno = errno;
  struct sigaction& before = g_beforeBox[signal == SIGINT ? 0 : 1];
  if (before.sa_handler == SIG_IGN) return;
  const bool handled = before.sa_handler != SIG_DFL && (before.sa_flags & SA_SIGINFO) == 0;
  // The program's own handler learns of the stop; without one the signal ends the program as it would have.
  if (handled) {
    before.sa_handler(signal);
    if ((before.sa_flags & SA_RESETHAND) != 0) before.sa_handler = SIG_DFL;
  }
  if (!EndBoxProcesses() || !handled) {
    ::signal(signal, SIG_DFL);
    raise(signal);
  }
  const int wake = g_boxStopWake.load();
  if (wake >= 0) (void)!write(wake, "s", 1);
  errno = savedErrno;
}

// SDL tries its other ways of showing a box when one fails, and a box ended by a signal has failed: a desktop with
// zenity would get a new box in its place. Once a stop has come, or `closeAfterMs` has passed (not negative), this
// ends every box process the showing thread starts until SDL gives up.
class CBoxStopWatch {
 public:
  explicit CBoxStopWatch(int64_t closeAfterMs) {
    if (pipe2(fds_, O_CLOEXEC) != 0) {
      fds_[0] = fds_[1] = -1;
      return;
    }
    g_boxStopWake.store(fds_[1]);
    thread_ = std::thread([this, closeAfterMs] {
      const int timeout = closeAfterMs < 0 ? -1 : static_cast<int>(std::min<int64_t>(closeAfterMs, INT_MAX));
      pollfd wake{fds_[0], POLLIN, 0};
      int ready = 0;
      while ((ready = poll(&wake, 1, timeout)) < 0 && errno == EINTR) {
      }
      char c = 0;
      if (ready > 0 && read(fds_[0], &c, 1) != 1) return;
      while (!done_.load()) {
        EndBoxProcesses();
        poll(nullptr, 0, 10);
      }
    });
  }
  ~CBoxStopWatch() {
    if (fds_[0] < 0) return;
    g_boxStopWake.store(-1);
    done_.store(true);
    (void)!write(fds_[1], "d", 1);
    thread_.join();
    close(fds_[0]);
    close(fds_[1]);
  }
  CBoxStopWatch(const CBoxStopWatch&) = delete;
  CBoxStopWatch& operator=(const CBoxStopWatch&) = delete;

 private:
  int fds_[2] = {-1, -1};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Xlib ends the process from inside the call that found its display gone (exit(1) after its I/O error handler),
// with a line of its own on standard error. Its handler, on the library SDL loaded, lets the program say why in
// its own words and end as it chooses.
std::atomic<IVideoBackend::DisplayLostHandler> g_displayLost{nullptr};
using XIoErrorHandler = int (*)(void*);
std::atomic<XIoErrorHandler> g_xDefaultHandler{nullptr};
using XDisplayStringFn = char* (*)(void*);
std::atomic<XDisplayStringFn> g_xDisplayString{nullptr};

extern "C" int OnXDisplayLost(void* display) {
  static std::atomic<bool> lost{false};
  // Found again on the way out (a destructor that reaches the window): it was said, the process is ending.
  if (lost.exchange(true)) _exit(1);
  const IVideoBackend::DisplayLostHandler handler = g_displayLost.load();
  if (handler == nullptr) {
    const XIoErrorHandler library = g_xDefaultHandler.load();
    return library != nullptr ? library(display) : 0;
  }
  const XDisplayStringFn displayString = g_xDisplayString.load();
  const char* name = displayString != nullptr && display != nullptr ? displayString(display) : nullptr;
  handler(std::string("the connection to the X server of display ") +
          (name != nullptr && name[0] != '\0' ? name : "(unnamed)") + " broke");
  return 0;
}

void WatchXDisplay() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Only a library SDL already loaded: a display reached another way (Wayland) needs none of this.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (x11 == nullptr) return;
    using SetHandler = XIoErrorHandler (*)(XIoErrorHandler);
    g_xDisplayString.store(reinterpret_cast<XDisplayStringFn>(dlsym(x11, "XDisplayString")));
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"))) {
      g_xDefaultHandler.store(set(&OnXDisplayLost));
    }
  });
}

}  // namespace

CSdlVideo::CSdlVideo() : translator_(std::make_unique<CSdlEventTranslator>()) {}

void CSdlVideo::SetDisplayLostHandler(DisplayLostHandler handler) { g_displayLost.store(handler); }

CSdlVideo::~CSdlVideo() {
  DestroyWindow();
  if (open_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {

// The reason, then each different line the windowing libraries said while SDL looked for a display.
std::string DescribeProblem(const std::string& reason) {
  std::string out = reason;
  std::string last;
  for (const std::string& line : WindowingLibraryMessages::Take()) {
    if (line != last) out += "; " + line;
    last = line;
  }
  return out;
}

}  // namespace

bool CSdlVideo::Open() {
  if (open_) return true;
  WindowingLibraryMessages::Route();
  WindowingLibraryMessages::Take();  // what was said before is no part of this answer
  problem_.clear();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    problem_ = DescribeProblem(std::string("SDL: ") + SDL_GetError());
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  display_ = !IsScreenlessDriver(driver);
  // SDL falls back to a driver without a screen when no display can be reached; a window there would be
  // seen by nobody. Such a driver is used only when asked for by name (SDL_VIDEODRIVER).
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (!display_ && (asked == nullptr || asked[0] == '\0')) {
    problem_ = DescribeProblem(std::string("SDL found only its driver without a screen (") +
                               (driver != nullptr ? driver : "none") + ")");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  WindowingLibraryMessages::Take();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) WatchXDisplay();
  open_ = true;
  return true;
}

std::string CSdlVideo::DriverName() const {
  const char* name = open_ ? SDL_GetCurrentVideoDriver() : nullptr;
  return name != nullptr ? name : "";
}

std::string CSdlVideo::RendererName() const {
  SDL_RendererInfo info;
  if (renderer_ == nullptr || SDL_GetRendererInfo(renderer_, &info) != 0 || info.name == nullptr) return "";
  return info.name;
}

bool CSdlVideo::CreateWindow(const stWindowDesc& desc) {
  if (!Open()) return false;
  DestroyWindow();
  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (!desc.windowed) flags |= kFullScreenFlag;
  window_ = SDL_CreateWindow(desc.titleUtf8.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desc.clientWidth,
                             desc.clientHeight, flags);
  if (window_ == nullptr) return false;
  SetIcon(desc);
  // Pacing is the frame clock's: no vertical sync here.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  const ePresent present = PresentSetting();
  renderer_ = present == ePresent::Software ? nullptr : SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ != nullptr && present == ePresent::Choose && IsSoftwareOpenGl(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = CreateSoftwareRenderer(window_);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  }
  if (renderer_ == nullptr) renderer_ = CreateSoftwareRenderer(window_);
  if (renderer_ != nullptr) {
    SDL_RenderSetLogicalSize(renderer_, desc.clientWidth, desc.clientHeight);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);  // the class's black background
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  }
  SDL_ShowWindow(window_);
  SDL_ShowCursor(desc.cursorVisible ? SDL_ENABLE : SDL_DISABLE);
  SDL_DisableScreenSaver();
  pending_.push_back({WM_ACTIVATEAPP, 1, 0});
  return true;
}

void CSdlVideo::SetIcon(const stWindowDesc& desc) {
  if (desc.iconArgb.empty() || desc.iconWidth <= 0 || desc.iconHeight <= 0 ||
      desc.iconArgb.size() < static_cast<size_t>(desc.iconWidth) * static_cast<size_t>(desc.iconHeight)) {
    return;  // no icon: the system's default stays
  }
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(desc.iconArgb.data()), desc.iconWidth, desc.iconHeight,
                                         32, desc.iconWidth * 4, SDL_PIXELFORMAT_ARGB8888);
  if (s == nullptr) return;
  SDL_SetWindowIcon(window_, s);
  SDL_FreeSurface(s);
}

void CSdlVideo::DestroyWindow() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  textureWidth_ = textureHeight_ = 0;
}

void CSdlVideo::SetTitle(const std::string& utf8) {
  if (window_ != nullptr) SDL_SetWindowTitle(window_, utf8.c_str());
}

void CSdlVideo::SetStyle(bool windowed, int clientWidth, int clientHeight) {
  if (window_ == nullptr) return;
  if (windowed) {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowAlwaysOnTop(window_, SDL_FALSE);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, clientWidth, clientHeight);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  } else {
    SDL_SetWindowAlwaysOnTop(window_, SDL_TRUE);
    SDL_SetWindowFullscreen(window_, kFullScreenFlag);
  }
  if (renderer_ != nullptr) SDL_RenderSetLogicalSize(renderer_, clientWidth, clientHeight);
}

void CSdlVideo::SetCursorVisible(bool visible) {
  if (open_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void CSdlVideo::ClipCursor(bool on) {
  if (window_ != nullptr) SDL_SetWindowGrab(window_, on ? SDL_TRUE : SDL_FALSE);
}

void CSdlVideo::PumpEvents(std::deque<stWindowMessage>& queue) {
  while (!pending_.empty()) {
    AppendWindowMessage(queue, pending_.front());
    pending_.pop_front();
  }
  if (!open_) return;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) translator_->Translate(e, queue, text_);
}

bool CSdlVideo::IsCloseWaiting() {
  if (!open_) return false;
  // Moves the system's events into SDL's queue, where PumpEvents finds them as they came; peeking takes none.
  SDL_PumpEvents();
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
  const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  if (count <= 0) return false;
  std::vector<SDL_Event> events(static_cast<size_t>(count));
  const int seen = SDL_PeepEvents(events.data(), count, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < seen; ++i) {
    if (events[static_cast<size_t>(i)].window.event == SDL_WINDOWEVENT_CLOSE) return true;
  }
  return false;
}

std::vector<stTextEvent> CSdlVideo::TakeTextEvents() {
  std::vector<stTextEvent> out;
  out.swap(text_);
  return out;
}

void CSdlVideo::SetSystemAwake(bool on) {
  if (!open_) return;
  if (on) {
    SDL_DisableScreenSaver();
  } else {
    SDL_EnableScreenSaver();
  }
}

void CSdlVideo::KeepDisplayAwake() {
  if (open_) SDL_DisableScreenSaver();
}

void CSdlVideo::Present(const uint32_t* argb, int width, int height, size_t pitchBytes) {
  if (renderer_ == nullptr || argb == nullptr || width <= 0 || height <= 0) return;
  if (pitchBytes < static_cast<size_t>(width) * 4 || pitchBytes > static_cast<size_t>(INT_MAX)) return;
  if (texture_ == nullptr || width != textureWidth_ || height != textureHeight_) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (texture_ == nullptr) {
      textureWidth_ = textureHeight_ = 0;
      return;
    }
    textureWidth_ = width;
    textureHeight_ = height;
  }
  if (SDL_UpdateTexture(texture_, nullptr, argb, static_cast<int>(pitchBytes)) != 0) return;
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

bool CSdlVideo::ShowMessageBox(uint32_t icon, const std::string& captionUtf8, const std::string& textUtf8,
                               int64_t closeAfterMs) {
  if (!display_) return false;
  uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
  if ((icon & 0xF0) == 0x10) {
    flags = SDL_MESSAGEBOX_ERROR;
  } else if ((icon & 0xF0) == 0x30) {
    flags = SDL_MESSAGEBOX_WARNING;
  }
  // A stop signal closes the box and then stops the program as it would have without the box.
  g_boxThread.store(gettid());
  struct sigaction during {};
  during.sa_handler = OnStopSignalDuringBox;
  sigemptyset(&during.sa_mask);
  during.sa_flags = SA_RESTART;
  bool shown = false;
  {
    CBoxStopWatch watch(closeAfterMs);
    for (int i = 0; i < 2; ++i) sigaction(kBoxStopSignals[i], &during, &g_beforeBox[i]);
    shown = SDL_ShowSimpleMessageBox(flags, captionUtf8.c_str(), textUtf8.c_str(), window_) == 0;
    for (int i = 0; i < 2; ++i) sigaction(kBoxStopSignals[i], &g_beforeBox[i], nullptr);
  }
  return shown;
}
