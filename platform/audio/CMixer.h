#pragma once
// The software mixer behind every sound: 44,100 Hz 16-bit stereo out, any number of voices (one per
// sound buffer) and streams. Sources may be 8- or 16-bit, mono or stereo, at any rate from
// kMinSourceRate to kMaxSourceRate; they are resampled linearly. Volumes are millibels
// (gain 10^(mB/2000)); pan follows the same law on the far side.
//
// Thread-safety: every call takes the mixer's lock, so an output thread may Render while the main thread
// plays and adjusts voices.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/AudioFormat.h"

// A source that the mixer pulls from while it plays (streamed music).
class IAudioStream {
 public:
  virtual ~IAudioStream() = default;
  // Channels (1 or 2) and frames a second of what Pull delivers; fixed for the stream's life.
  virtual int Channels() const = 0;
  virtual uint32_t Rate() const = 0;
  // Called from whichever thread renders, with the mixer's lock held: write up to `frames` interleaved
  // 16-bit frames into `out` and return how many were written. Fewer than asked means the stream ended.
  // Must not call back into the mixer, and should return quickly (it runs in the audio callback).
  virtual size_t Pull(int16_t* out, size_t frames) = 0;
};

class CMixer {
 public:
  using VoiceId = int32_t;   // -1: none
  using StreamId = int32_t;  // -1: none

  CMixer();
  ~CMixer();
  CMixer(const CMixer&) = delete;
  CMixer& operator=(const CMixer&) = delete;

  // Voices: a stopped voice at position 0, full volume, centred. The data must be a playable format
  // (IsPlayableFormat) with at least one whole frame, else -1.
  VoiceId CreateVoice(std::shared_ptr<const stPcmData> data);
  void DestroyVoice(VoiceId id);
  // Starts the voice from its current position; does nothing while it plays. A voice that reaches its
  // end stops and goes back to position 0.
  void Play(VoiceId id);
  void Stop(VoiceId id);  // keeps the position
  bool IsPlaying(VoiceId id) const;
  void SetPosition(VoiceId id, uint32_t frame);  // beyond the end: the end
  uint32_t GetPosition(VoiceId id) const;        // in source frames
  void SetVolume(VoiceId id, int32_t millibels);  // clamped to kVolumeMin..kVolumeMax
  int32_t GetVolume(VoiceId id) const;
  void SetPan(VoiceId id, int32_t millibels);  // -10,000 (left only) .. 10,000 (right only)
  int32_t GetPan(VoiceId id) const;
  std::shared_ptr<const stPcmData> GetData(VoiceId id) const;

  // Streams play from the moment they are added until removed or ended. Null or an unplayable format
  // (channels or rate out of range): -1.
  StreamId AddStream(std::shared_ptr<IAudioStream> stream, int32_t millibels = kVolumeMax);
  void RemoveStream(StreamId id);
  void SetStreamVolume(StreamId id, int32_t millibels);
  bool IsStreamFinished(StreamId id) const;  // also true for an unknown id

  // Mixes `frames` frames of interleaved stereo into `out`, advancing every voice and stream.
  void Render(int16_t* out, size_t frames);
  // Advances time by `frames` frames as Render would, without producing output.
  void Skip(size_t frames);

  size_t PlayingVoiceCount() const;

 private:
  struct stVoice;
  struct stStream;

  stVoice* FindVoice(VoiceId id);
  const stVoice* FindVoice(VoiceId id) const;
  stStream* FindStream(StreamId id);
  const stStream* FindStream(StreamId id) const;
  void MixLocked(size_t frames);  // into acc_
  static void UpdateGains(stVoice& v);

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<stVoice>> voices_;    // index = VoiceId; null = free
  std::vector<std::unique_ptr<stStream>> streams_;  // index = StreamId; null = free
  std::vector<float> acc_;
};
