/*
 * Carries music from the decoder to the mixer through a ring of frames. FillLocked is the only
 * writer and runs under decodeMutex_, which also guards the reader, the track position and the
 * loop state. Pull is the only reader of the ring. The two sides meet in write_ and read_, which
 * count frames since the last Rewind and are taken modulo capacity_ to find a place in the ring. A
 * new stream holds no frames, so in Thread mode it stays silent until Fill or StartDecodeThread is
 * called.
 */
#include "platform/audio/CMusicStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
constexpr size_t kMinRingFrames = 4096;
// The decode thread also wakes on its own this often, so a missed notification costs little.
constexpr auto kDecodePeriod = std::chrono::milliseconds(10);
}  // namespace

// The reader is used at once, so it must not be null. Channels and rate are copied so that the
// rendering thread never touches the reader, and the ring is never resized afterwards.
CMusicStream::CMusicStream(std::unique_ptr<COggVorbisReader> reader, eMusicDecode mode, size_t ringFrames)
    : mode_(mode), reader_(std::move(reader)) {
  channels_ = reader_->Channels();
  rate_ = reader_->Rate();
  total_ = reader_->TotalFrames();
  capacity_ = std::max(ringFrames ? ringFrames : static_cast<size_t>(rate_), kMinRingFrames);
  ring_.assign(capacity_ * static_cast<size_t>(channels_), 0);
}

CMusicStream::~CMusicStream() { StopDecodeThread(); }

// With total 1000, a region of start 600 and length 600 ends at 1200 and becomes 500 and 500. The
// products need 128 bits because two 64-bit factors can overflow.
void CMusicStream::ScaleLoop(uint64_t total, uint64_t* start, uint64_t* length) {
  using u128 = unsigned __int128;
  const u128 end = u128(*start) + *length;
  if (end > total) {
    *start = static_cast<uint64_t>(u128(*start) * total / end);
    *length = static_cast<uint64_t>(u128(*length) * total / end);
  }
  if (*length == 0) *start = 0;
}

void CMusicStream::SetLoop(uint64_t start, uint64_t length) {
  std::lock_guard<std::mutex> lock(decodeMutex_);
  if (length > UINT64_MAX - start) length = UINT64_MAX - start;
  ScaleLoop(total_, &start, &length);
  // While passes come from the cache the decoder stands still, so it must be moved to pos_ before
  // decoding takes over again.
  if (fromCache_ && !reader_->SeekFrame(pos_)) ended_.store(true, std::memory_order_release);
  loopStart_ = start;
  loopEnd_ = start + length;
  fromCache_ = false;
  cached_ = 0;
}

void CMusicStream::GetLoop(uint64_t* start, uint64_t* length) const {
  std::lock_guard<std::mutex> lock(decodeMutex_);
  *start = loopStart_;
  *length = loopEnd_ - loopStart_;
}

size_t CMusicStream::Buffered() const {
  return static_cast<size_t>(write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

size_t CMusicStream::Fill() {
  std::lock_guard<std::mutex> lock(decodeMutex_);
  return FillLocked();
}

size_t CMusicStream::FillLocked() {
  const size_t ch = static_cast<size_t>(channels_);
  const bool looping = loopEnd_ > loopStart_;
  const uint64_t regionFrames = loopEnd_ - loopStart_;
  const bool cacheable = looping && regionFrames <= kLoopCacheFrames;
  if (cacheable && loopCache_.size() < regionFrames * ch) loopCache_.resize(regionFrames * ch);
  while (!ended_.load(std::memory_order_relaxed)) {
    const uint64_t w = write_.load(std::memory_order_relaxed);
    // The acquire pairs with the release in Pull: places count as free only once their frames have
    // been copied out.
    const uint64_t room = capacity_ - (w - read_.load(std::memory_order_acquire));
    if (room == 0) break;
    // Also catches a position that SetLoop has left beyond a new region.
    if (looping && pos_ >= loopEnd_) {
      if (cacheable && cached_ == regionFrames) {
        fromCache_ = true;  // the whole region is in memory: no more decoding
      } else if (!reader_->SeekFrame(loopStart_)) {
        ended_.store(true, std::memory_order_release);
        break;
      } else {
        cached_ = 0;
      }
      pos_ = loopStart_;
    }
    const size_t at = static_cast<size_t>(w % capacity_);
    // One pass writes a single unbroken run. With capacity 4096, write 8000 and read 6000, room is
    // 2096, but index 3904 leaves 192 before the wrap; the next pass goes on at index 0.
    uint64_t n = std::min<uint64_t>(room, capacity_ - at);
    if (looping) n = std::min(n, loopEnd_ - pos_);
    int16_t* dst = ring_.data() + at * ch;
    size_t got = 0;
    if (fromCache_) {
      got = static_cast<size_t>(n);
      std::memcpy(dst, loopCache_.data() + (pos_ - loopStart_) * ch, got * ch * sizeof(int16_t));
    } else {
      got = reader_->Read(dst, static_cast<size_t>(n));
      if (got == 0) {
        // The data ended before the region did (granule positions that overstate the length): the real
        // end closes the loop. Without progress since the loop's start there is nothing to repeat.
        if (looping && !reader_->Failed() && pos_ > loopStart_) {
          // regionFrames keeps the old, larger size for the rest of this call, so the cache can
          // count as complete only from the next call on.
          loopEnd_ = pos_;
          cached_ = 0;  // the region changed under the cache
          continue;
        }
        ended_.store(true, std::memory_order_release);
        break;
      }
      // Keep a short region's frames as they are first decoded, in order from its start.
      if (cacheable && pos_ + got > loopStart_ && pos_ <= loopStart_ + cached_) {
        const uint64_t from = std::max(pos_, loopStart_ + cached_);
        const uint64_t count = pos_ + got - from;
        std::memcpy(loopCache_.data() + (from - loopStart_) * ch, dst + (from - pos_) * ch,
                    static_cast<size_t>(count) * ch * sizeof(int16_t));
        cached_ = from + count - loopStart_;
      }
    }
    pos_ += got;
    // Published only after the samples are written, so Pull never sees a frame that is not there
    // yet.
    write_.store(w + got, std::memory_order_release);
  }
  return Buffered();
}

size_t CMusicStream::Pull(int16_t* out, size_t frames) {
  const size_t ch = static_cast<size_t>(channels_);
  if (mode_ == eMusicDecode::OnPull && Buffered() < frames) Fill();
  // The end flag first: once it is seen, the write counter read after it is final.
  const bool ended = ended_.load(std::memory_order_acquire);
  const uint64_t w = write_.load(std::memory_order_acquire);
  const uint64_t r = read_.load(std::memory_order_relaxed);
  const size_t n = static_cast<size_t>(std::min<uint64_t>(w - r, frames));
  const size_t at = static_cast<size_t>(r % capacity_);
  const size_t first = std::min(n, capacity_ - at);
  std::memcpy(out, ring_.data() + at * ch, first * ch * sizeof(int16_t));
  if (n > first) std::memcpy(out + first * ch, ring_.data(), (n - first) * ch * sizeof(int16_t));
  read_.store(r + n, std::memory_order_release);
  pulled_.fetch_add(n, std::memory_order_relaxed);
  // Signals without taking threadMutex_, so the rendering thread does not wait for the decode
  // thread.
  if (mode_ == eMusicDecode::Thread) {
    wanted_.store(true, std::memory_order_relaxed);
    wake_.notify_one();
  }
  // A short count would end the stream in the mixer, so it is returned only after decoding has
  // ended. Otherwise, 1000 frames buffered of 1024 asked are followed by 24 silent ones.
  if (n == frames || ended) return n;
  std::memset(out + n * ch, 0, (frames - n) * ch * sizeof(int16_t));
  underruns_.fetch_add(frames - n, std::memory_order_relaxed);
  return frames;
}

void CMusicStream::StartDecodeThread() {
  if (mode_ != eMusicDecode::Thread || thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(threadMutex_);
    stop_ = false;
  }
  thread_ = std::thread([this] { ThreadMain(); });
}

void CMusicStream::StopDecodeThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(threadMutex_);
    // Set under the lock so that the thread cannot miss it between testing its condition and going
    // to sleep.
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void CMusicStream::ThreadMain() {
  std::unique_lock<std::mutex> lock(threadMutex_);
  while (!stop_) {
    lock.unlock();
    Fill();
    lock.lock();
    // The exchange clears the request as it reads it, so several pulls during one fill cause a
    // single further fill.
    wake_.wait_for(lock, kDecodePeriod, [this] { return stop_ || wanted_.exchange(false); });
  }
}

void CMusicStream::Rewind() {
  // Must come before decodeMutex_ is taken: the thread may need that lock to finish its Fill, and
  // the join would wait forever. The thread is not started again here; the loop region stays.
  StopDecodeThread();
  std::lock_guard<std::mutex> lock(decodeMutex_);
  const bool ok = reader_->SeekFrame(0);
  pos_ = 0;
  fromCache_ = false;
  cached_ = 0;
  write_.store(0, std::memory_order_relaxed);
  read_.store(0, std::memory_order_relaxed);
  ended_.store(!ok, std::memory_order_release);
}
