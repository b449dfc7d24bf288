#pragma once
// The state behind VeskSound: a fixed table of sound slots over the mixer. Tests create their own instance;
// the game reaches the module-wide one through the VeskSound facade.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/CAudioDevice.h"
#include "platform/audio/CSoundBuffer.h"
#include "platform/audio/CSoundDecoder.h"
#include "platform/os/CCriticalSection.h"

// Where a sound named by the game lies: a byte range of a file on disk (a loose file, or an entry of a
// PACK archive).
struct stSoundFileRef {
  std::string path;
  uint64_t offset = 0;
  uint64_t size = 0;
};

// Resolves a sound's name; false when it is nowhere. The default asks the engine's file system.
using SoundFileOpener = std::function<bool(const char* name, stSoundFileRef* out)>;

class CSoundSystem {
 public:
  static constexpr int kMaxBuffers = 32;
  static constexpr int kDefaultSlotCount = 64;

  CSoundSystem();
  ~CSoundSystem();  // finalises
  CSoundSystem(const CSoundSystem&) = delete;
  CSoundSystem& operator=(const CSoundSystem&) = delete;

  // Options, before Initialize.
  void SetDllPath(const char* folder);
  const std::string& GetDllPath() const { return dllPath_; }
  void SetMaxCount(int count);
  void SetOutput(eAudioOutput output) { output_ = output; }
  // Whether the decoder is there; without it every sound takes the wave path (as without the outside library).
  void SetDecoderAvailable(bool available) { decoderWanted_ = available; }
  void SetFileOpener(SoundFileOpener opener);

  bool Initialize();
  void Finalize();
  bool IsInitialized() const { return device_ != nullptr; }

  int CreateFromFile(const char* name, uint8_t decoderFlag, bool useDecoder, bool bufferFlag, int count);
  // As CreateFromFile, from bytes in memory; `name` is only recorded.
  int CreateFromMemory(const char* name, const void* data, size_t size, uint8_t decoderFlag, bool useDecoder,
                       bool bufferFlag, int count);
  bool Release(int slot);
  void Play(int slot, int index);
  void SetVolume(int slot, float percent, int index);

  // Inspection, for tests and the engine.
  int GetSlotCount() const { return static_cast<int>(slots_.size()); }
  bool IsInUse(int slot) const;
  bool IsDecoded(int slot) const;
  int GetBufferCount(int slot) const;
  bool IsPlaying(int slot, int index) const;
  int32_t GetBufferVolume(int slot, int index) const;  // millibels; kVolumeMin when there is no such buffer
  CAudioDevice* GetDevice() { return device_.get(); }

 private:
  struct stSoundSlot {
    bool inUse = false;
    int refCount = 0;
    std::string name;
    std::array<std::unique_ptr<CSoundBuffer>, kMaxBuffers> buffers;
    int bufferCount = 0;
    std::unique_ptr<CDecodedSound> decoded;
  };

  stSoundSlot* Find(int slot);
  const stSoundSlot* Find(int slot) const;
  int TakeFreeSlot();
  bool DropReference(int slot);
  bool CreateBuffers(stSoundSlot& slot, const uint8_t* data, size_t size, bool bufferFlag);
  // The steps both creations share: log and take a slot (-1 when none is free); keep a decoded sound or
  // fill the buffers from wave data, freeing the slot on failure; record the name.
  int BeginCreate(const char* title, const char* name, int count);
  int FinishDecoded(int index, const char* name, std::unique_ptr<CDecodedSound> sound);
  int FinishWave(int index, const char* name, const uint8_t* data, size_t size, bool bufferFlag);
  int Finish(int index, const char* name);

  CCriticalSection lock_;
  std::string dllPath_ = "./Ayame.dll";
  int maxCount_ = 0;
  eAudioOutput output_ = eAudioOutput::Sdl;
  bool decoderWanted_ = true;
  SoundFileOpener opener_;
  std::vector<stSoundSlot> slots_;
  std::unique_ptr<CAudioDevice> device_;
  std::unique_ptr<CSoundDecoder> decoder_;
};
