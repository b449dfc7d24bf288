#pragma once
// Streamed music for the mixer: Ogg Vorbis decoded ahead into a ring of frames, with an optional loop
// region [loopStart, loopStart + loopLength) in frames of the track: the frame after the region's last
// is loopStart, exactly. Without a loop the stream ends with the track.
//
// The mixer pulls from the ring on the rendering thread, under its lock; decoding happens elsewhere:
// - eMusicDecode::Thread: a small decode thread of the stream's own keeps the ring full (sound cards);
// - eMusicDecode::OnPull: the ring is topped up inside Pull, on the thread that renders. Only for outputs
//   rendered by the main thread (the null sink): there is no real-time deadline to miss, and what is
//   rendered does not depend on thread timing.
// A ring that runs dry before the track's end gives silence (counted in Underruns), never an end.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/CMixer.h"
#include "platform/audio/COggVorbisReader.h"

enum class eMusicDecode { Thread, OnPull };

class CMusicStream : public IAudioStream {
 public:
  // `reader` must be open. `ringFrames` 0: a second of the track's rate.
  CMusicStream(std::unique_ptr<COggVorbisReader> reader, eMusicDecode mode, size_t ringFrames = 0);
  ~CMusicStream() override;  // stops the decode thread
  CMusicStream(const CMusicStream&) = delete;
  CMusicStream& operator=(const CMusicStream&) = delete;

  int Channels() const override { return channels_; }
  uint32_t Rate() const override { return rate_; }
  size_t Pull(int16_t* out, size_t frames) override;

  // The loop region; length 0 plays to the end. A region that reaches past the track is scaled onto it
  // (ScaleLoop). Decoding follows the new region from the frame it has reached: frames already in the
  // ring still play, and a position past the new region's end goes to loopStart at once.
  void SetLoop(uint64_t start, uint64_t length);
  void GetLoop(uint64_t* start, uint64_t* length) const;  // as applied
  // When start + length exceeds `total`, both become value * total / (start + length), rounded down, in
  // integers, so the region keeps its proportions and ends within the track. A region that scales to
  // nothing is no loop (0, 0).
  static void ScaleLoop(uint64_t total, uint64_t* start, uint64_t* length);
  uint64_t TotalFrames() const { return total_; }

  // Decodes until the ring is full or the track has ended; returns the frames buffered. Any thread; calls
  // are serialised with the decode thread.
  size_t Fill();
  void StartDecodeThread();  // Thread mode only; does nothing when it runs
  void StopDecodeThread();   // waits for it
  // Back to the track's start with an empty ring. Only while the mixer does not hold the stream.
  void Rewind();

  eMusicDecode Mode() const { return mode_; }
  size_t Capacity() const { return capacity_; }
  size_t Buffered() const;
  bool DecodeEnded() const { return ended_.load(std::memory_order_acquire); }
  uint64_t Underruns() const { return underruns_.load(std::memory_order_relaxed); }  // silent frames
  uint64_t FramesPulled() const { return pulled_.load(std::memory_order_relaxed); }

 private:
  void ThreadMain();
  size_t FillLocked();

  const eMusicDecode mode_;
  int channels_ = 2;
  uint32_t rate_ = 0;
  uint64_t total_ = 0;

  // Decoder side, under decodeMutex_.
  mutable std::mutex decodeMutex_;
  std::unique_ptr<COggVorbisReader> reader_;
  uint64_t pos_ = 0;  // track frame of the next decoded frame
  uint64_t loopStart_ = 0;
  uint64_t loopEnd_ = 0;  // == loopStart_: no loop
  // A region this short is kept in memory after its first pass and repeated from there: a short loop
  // would otherwise cost a seek of the decoder for every pass.
  static constexpr uint64_t kLoopCacheFrames = 1u << 16;
  std::vector<int16_t> loopCache_;
  uint64_t cached_ = 0;     // frames of the region kept, from its start
  bool fromCache_ = false;  // repeating from loopCache_; the decoder stands where it stopped

  // The ring: one producer at a time (under decodeMutex_), one consumer (Pull). Counters in frames.
  size_t capacity_ = 0;
  std::vector<int16_t> ring_;
  std::atomic<uint64_t> write_{0};
  std::atomic<uint64_t> read_{0};
  std::atomic<bool> ended_{false};  // set after the track's last frame is in the ring
  std::atomic<uint64_t> underruns_{0};
  std::atomic<uint64_t> pulled_{0};

  std::thread thread_;
  std::mutex threadMutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::atomic<bool> wanted_{false};
};
