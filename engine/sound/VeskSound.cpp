/*
 * Forwards free functions to one CSoundSystem, made by whichever call comes first. Making it opens
 * no device: until Initialize succeeds, GetDevice gives null, and the output getters below pass
 * that null on. Options therefore go in first, then Initialize, then slot calls.
 */
#include "engine/sound/VeskSound.h"

namespace VeskSound {

namespace {
// A function-local static is built on first use, so calls from other files' static initialisers
// find it ready.
std::unique_ptr<CSoundSystem>& Holder() {
  static std::unique_ptr<CSoundSystem> instance;
  return instance;
}
}  // namespace

CSoundSystem& Instance() {
  auto& h = Holder();
  if (!h) h = std::make_unique<CSoundSystem>();
  return *h;
}

// Destroying the system finalises it; options set earlier are lost, as the next call starts from
// defaults.
void ResetInstance() { Holder().reset(); }

void SetDllPath(const char* folder) { Instance().SetDllPath(folder); }
void SetMaxCount(int count) { Instance().SetMaxCount(count); }
void SetOutput(eAudioOutput output) { Instance().SetOutput(output); }
void SetDecoderAvailable(bool available) { Instance().SetDecoderAvailable(available); }
void SetFileOpener(SoundFileOpener opener) { Instance().SetFileOpener(std::move(opener)); }
bool Initialize() { return Instance().Initialize(); }
void Finalize() { Instance().Finalize(); }

int CreateFromFile(const char* name, uint8_t decoderFlag, bool useDecoder, bool bufferFlag, int count) {
  return Instance().CreateFromFile(name, decoderFlag, useDecoder, bufferFlag, count);
}

int CreateFromMemory(const char* name, const void* data, size_t size, uint8_t decoderFlag, bool useDecoder,
                     bool bufferFlag, int count) {
  return Instance().CreateFromMemory(name, data, size, decoderFlag, useDecoder, bufferFlag, count);
}

// The system's bool result is dropped here; callers who need it go through Instance().
void Release(int slot) { Instance().Release(slot); }
void Play(int slot, int index) { Instance().Play(slot, index); }
void SetVolume(int slot, float percent, int index) { Instance().SetVolume(slot, percent, index); }

CMixer* GetMixer() {
  CAudioDevice* d = Instance().GetDevice();
  return d ? &d->Mixer() : nullptr;
}

// Returns a shared pointer, for holders that may outlast the device; the raw one from GetMixer
// does not keep the mixer alive.
std::shared_ptr<CMixer> GetSharedMixer() {
  CAudioDevice* d = Instance().GetDevice();
  return d ? d->SharedMixer() : nullptr;
}

CNullAudioSink* GetNullSink() {
  CAudioDevice* d = Instance().GetDevice();
  return d ? d->NullSink() : nullptr;
}

void RenderNullOutput(size_t frames) {
  CAudioDevice* d = Instance().GetDevice();
  // A clocked null sink (no sound card) keeps its own time.
  if (d && d->NullSink() && !d->NullSink()->HasClock()) d->NullSink()->Render(frames);
}

}  // namespace VeskSound
