#pragma once
// The engine's sound-effect service: a fixed table of sound slots, each holding one sound loaded from a
// file, played and adjusted by slot index. Slot -1 means none and is accepted everywhere. Music goes
// through the same mixer (GetMixer) but not through the slots.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/sound/CSoundSystem.h"

namespace VeskSound {

// Options, before Initialize.
void SetDllPath(const char* folder);  // the decoder's path: "<folder>/Ayame.dll" (one trailing slash dropped)
void SetMaxCount(int count);          // 0 (the default) gives 64 slots
// Null output for headless runs and tests (the default is the sound card, with the null output as fallback).
void SetOutput(eAudioOutput output);
void SetDecoderAvailable(bool available);  // false: every sound takes the wave path
// How names are found (default: the engine's file system).
void SetFileOpener(SoundFileOpener opener);

bool Initialize();
void Finalize();

// Slot index or -1. `decoderFlag` is handed to the decoder, `bufferFlag` chooses hardware buffers (no
// difference here), `count` buffers (1 to 32) share the data on the wave path.
int CreateFromFile(const char* name, uint8_t decoderFlag, bool useDecoder, bool bufferFlag, int count);
int CreateFromMemory(const char* name, const void* data, size_t size, uint8_t decoderFlag, bool useDecoder,
                     bool bufferFlag, int count);
void Release(int slot);  // drops one reference
void Play(int slot, int index);
void SetVolume(int slot, float percent, int index);

// The mixer (null before Initialize): streamed music adds itself here with CMixer::AddStream.
CMixer* GetMixer();
std::shared_ptr<CMixer> GetSharedMixer();
// The memory output (null while a sound card plays).
CNullAudioSink* GetNullSink();
// Advances the memory output by `frames` frames (the headless harness: kMixerRate / 60 each frame, so
// sounds end and can play again); does nothing while a sound card plays or before Initialize.
void RenderNullOutput(size_t frames);

// The module-wide instance (created on first use); ResetInstance finalises and destroys it.
CSoundSystem& Instance();
void ResetInstance();

}  // namespace VeskSound
