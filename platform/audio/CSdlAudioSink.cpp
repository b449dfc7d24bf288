#include "platform/audio/CSdlAudioSink.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}

std::function<void(const std::string&)>& LibrarySink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

// ALSA's error handler type; the line it builds is the one ALSA's own handler prints.
extern "C" void AlsaMessage(const char* file, int line, const char* function, int err, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format != nullptr ? format : "", args);
  va_end(args);
  std::string message = "ALSA lib " + std::string(file != nullptr ? file : "") + ":" + std::to_string(line) + ":(" +
                        (function != nullptr ? function : "") + ") " + text;
  if (err != 0) message += std::string(": ") + std::strerror(err < 0 ? -err : err);
  std::lock_guard<std::mutex> hold(SinkLock());
  if (LibrarySink()) LibrarySink()(message);
}

// SDL loads ALSA at run time and offers no way to its error handler, so the handler is set on the same
// library before SDL opens it. The library stays loaded for good: SDL may unload and load it again, and
// the handler must stay with it.
void RouteAlsaMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;  // no ALSA: SDL will not use it either
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&AlsaMessage);
  });
}

}  // namespace

void CSdlAudioSink::SetLibraryMessageSink(std::function<void(const std::string& line)> sink) {
  std::lock_guard<std::mutex> hold(SinkLock());
  LibrarySink() = std::move(sink);
}

std::unique_ptr<CSdlAudioSink> CSdlAudioSink::Open(std::shared_ptr<CMixer> mixer, std::string* error) {
  RouteAlsaMessages();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<CSdlAudioSink> sink(new CSdlAudioSink(std::move(mixer)));
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kMixerRate);
  want.format = AUDIO_S16SYS;
  want.channels = kMixerChannels;
  want.samples = 1024;  // about 23 ms
  want.callback = &CSdlAudioSink::Callback;
  want.userdata = sink.get();
  // No changes allowed: SDL converts to whatever the card wants, the mixer always renders 44,100 Hz stereo.
  sink->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (sink->device_ == 0) {
    if (error) *error = SDL_GetError();
    sink.reset();  // its destructor quits the subsystem again
    return nullptr;
  }
  SDL_PauseAudioDevice(sink->device_, 0);
  return sink;
}

CSdlAudioSink::~CSdlAudioSink() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void CSdlAudioSink::Callback(void* self, uint8_t* stream, int len) {
  auto* sink = static_cast<CSdlAudioSink*>(self);
  sink->mixer_->Render(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / (2 * kMixerChannels));
}
