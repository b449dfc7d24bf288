#include "platform/video/sdl/WindowingLibraryMessages.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace WindowingLibraryMessages {
namespace {

constexpr size_t kMaxKept = 64;  // a library that repeats itself does not fill the memory

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& Kept() {
  static std::vector<std::string> lines;
  return lines;
}

extern "C" void WaylandMessage(const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof(text), format != nullptr ? format : "", args);
  std::string line = std::string("wayland: ") + text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::lock_guard<std::mutex> hold(Lock());
  if (Kept().size() < kMaxKept) Kept().push_back(std::move(line));
}

}  // namespace

// SDL loads libwayland at run time and offers no way to its log handler, so the handler is set on the same
// library before SDL opens it; the library stays loaded, so the handler stays with it.
void Route() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* wayland = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (wayland == nullptr) return;  // no Wayland: SDL will not use it either
    using Handler = void (*)(const char*, va_list);
    using SetHandler = void (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(wayland, "wl_log_set_handler_client"))) set(&WaylandMessage);
  });
}

std::vector<std::string> Take() {
  std::lock_guard<std::mutex> hold(Lock());
  std::vector<std::string> out;
  out.swap(Kept());
  return out;
}

}  // namespace WindowingLibraryMessages
