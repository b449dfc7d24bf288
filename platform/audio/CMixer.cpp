/*
 * Mixes voices, which play shared sample data, and streams, which are pulled as they play, into
 * 16-bit stereo. Both step through their source in 32.32 fixed point, interpolate between
 * neighbouring frames and add into the float buffer acc_, which Render clamps and rounds block by
 * block. Skip advances the same state without output. One mutex guards the voice and stream tables
 * and is held for a whole Render or Skip, so a stream's Pull runs under it and must not call back
 * into the mixer.
 */
#include "platform/audio/CMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/os/ByteOrder.h"

namespace {

constexpr size_t kBlockFrames = 1024;  // mixing works through a float block of this many frames
constexpr size_t kStreamChunk = 1024;  // frames pulled from a stream at a time
// 2^-32: turns the low 32 bits of a position into a fraction of a frame.
constexpr float kFracScale = 1.0f / 4294967296.0f;

// Source position step per output frame, in 32.32 fixed point.
uint64_t StepFor(uint32_t rate) { return (static_cast<uint64_t>(rate) << 32) / kMixerRate; }

// Index counts single samples, not frames. Unsigned 8-bit data is centred on 128 and scaled to the
// 16-bit range, so 0 gives -32768 and 255 gives 32512.
template <int Bits>
float SampleAt(const uint8_t* base, size_t index) {
  if (Bits == 8) return static_cast<float>((static_cast<int>(base[index]) - 128) * 256);
  const uint8_t* p = base + index * 2;
  return static_cast<float>(static_cast<int16_t>(LoadLe16(p)));
}

// Pan only weakens the side it moves away from: +600 leaves the right at 1 and lowers the left to
// about 0.5.
void PanGains(int32_t pan, float* left, float* right) {
  *left = pan > 0 ? MillibelsToGain(-pan) : 1.0f;
  *right = pan < 0 ? MillibelsToGain(pan) : 1.0f;
}

}  // namespace

struct CMixer::stVoice {
  std::shared_ptr<const stPcmData> data;
  // Whole frames in data; a position at or past this count is the end of the sound.
  uint32_t frames = 0;
  uint64_t pos = 0;   // 32.32 source frames
  uint64_t step = 0;
  bool playing = false;
  int32_t volume = kVolumeMax;
  int32_t pan = 0;
  float gainLeft = 1.0f;
  float gainRight = 1.0f;
};

struct CMixer::stStream {
  std::shared_ptr<IAudioStream> stream;
  int channels = 2;
  uint64_t step = 0;
  std::vector<int16_t> buf;  // pulled frames not yet passed, interleaved
  size_t bufFrames = 0;
  uint64_t pos = 0;  // 32.32, relative to the start of buf
  bool ended = false;     // Pull delivered less than asked
  bool finished = false;  // ended and every pulled frame mixed
  float gain = 1.0f;
};

namespace {

// Adds up to `frames` output frames of one voice to acc. Halfway between samples 100 and 200 it
// mixes 150 times the gain; a mono sample goes to both sides.
template <int Bits, int Channels, typename Voice>
void MixVoice(Voice& v, float* acc, size_t frames) {
  const uint8_t* base = v.data->bytes.data();
  const uint32_t n = v.frames;
  const float gl = v.gainLeft;
  const float gr = v.gainRight;
  for (size_t i = 0; i < frames; ++i) {
    const uint32_t idx = static_cast<uint32_t>(v.pos >> 32);
    if (idx >= n) break;
    const float frac = static_cast<float>(static_cast<uint32_t>(v.pos)) * kFracScale;
    // The last frame has no successor, so it is interpolated with itself instead of reading past
    // the data.
    const uint32_t next = idx + 1 < n ? idx + 1 : idx;
    const float l0 = SampleAt<Bits>(base, static_cast<size_t>(idx) * Channels);
    const float l1 = SampleAt<Bits>(base, static_cast<size_t>(next) * Channels);
    const float l = l0 + (l1 - l0) * frac;
    float r = l;
    if (Channels == 2) {
      const float r0 = SampleAt<Bits>(base, static_cast<size_t>(idx) * 2 + 1);
      const float r1 = SampleAt<Bits>(base, static_cast<size_t>(next) * 2 + 1);
      r = r0 + (r1 - r0) * frac;
    }
    acc[2 * i] += l * gl;
    acc[2 * i + 1] += r * gr;
    v.pos += v.step;
  }
  // Tested after the loop so that a sound ending exactly on the block's edge stops in this block.
  // The rewind makes the next Play start from the beginning.
  if ((v.pos >> 32) >= n) {
    v.playing = false;
    v.pos = 0;
  }
}

}  // namespace

CMixer::CMixer() = default;
CMixer::~CMixer() = default;

// The caller must hold mutex_. Gives null for an id out of range and for a slot that has been
// emptied.
CMixer::stVoice* CMixer::FindVoice(VoiceId id) {
  if (id < 0 || static_cast<size_t>(id) >= voices_.size()) return nullptr;
  return voices_[id].get();
}
const CMixer::stVoice* CMixer::FindVoice(VoiceId id) const {
  if (id < 0 || static_cast<size_t>(id) >= voices_.size()) return nullptr;
  return voices_[id].get();
}
CMixer::stStream* CMixer::FindStream(StreamId id) {
  if (id < 0 || static_cast<size_t>(id) >= streams_.size()) return nullptr;
  return streams_[id].get();
}
const CMixer::stStream* CMixer::FindStream(StreamId id) const {
  if (id < 0 || static_cast<size_t>(id) >= streams_.size()) return nullptr;
  return streams_[id].get();
}

// Must follow each change of volume or pan, since mixing reads only the two gains. Volume -2000
// with pan +2000 gives 0.01 on the left and 0.1 on the right.
void CMixer::UpdateGains(stVoice& v) {
  const float g = MillibelsToGain(v.volume);
  PanGains(v.pan, &v.gainLeft, &v.gainRight);
  v.gainLeft *= g;
  v.gainRight *= g;
}

// Returns -1 for data that cannot be played or holds no whole frame; a partial frame at the end is
// not counted. The voice starts stopped. Freed slots are filled first, so an id kept after
// DestroyVoice may later name another voice.
CMixer::VoiceId CMixer::CreateVoice(std::shared_ptr<const stPcmData> data) {
  if (!data || !IsPlayableFormat(data->format)) return -1;
  const size_t frames = data->bytes.size() / data->format.blockAlign;
  if (frames == 0 || frames > UINT32_MAX) return -1;
  auto v = std::make_unique<stVoice>();
  v->frames = static_cast<uint32_t>(frames);
  v->step = StepFor(data->format.samplesPerSec);
  v->data = std::move(data);
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < voices_.size(); ++i) {
    if (!voices_[i]) {
      voices_[i] = std::move(v);
      return static_cast<VoiceId>(i);
    }
  }
  voices_.push_back(std::move(v));
  return static_cast<VoiceId>(voices_.size() - 1);
}

void CMixer::DestroyVoice(VoiceId id) {
  std::unique_ptr<stVoice> gone;  // freed outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  if (FindVoice(id)) gone = std::move(voices_[id]);
}

void CMixer::Play(VoiceId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stVoice* v = FindVoice(id)) v->playing = true;
}

// The position stays, so a later Play resumes where the sound stopped.
void CMixer::Stop(VoiceId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stVoice* v = FindVoice(id)) v->playing = false;
}

bool CMixer::IsPlaying(VoiceId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const stVoice* v = FindVoice(id);
  return v && v->playing;
}

void CMixer::SetPosition(VoiceId id, uint32_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A position at the very end is allowed: a playing voice then adds nothing and is stopped and
  // rewound by the next mix.
  if (stVoice* v = FindVoice(id)) v->pos = static_cast<uint64_t>(std::min(frame, v->frames)) << 32;
}

uint32_t CMixer::GetPosition(VoiceId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const stVoice* v = FindVoice(id);
  return v ? static_cast<uint32_t>(v->pos >> 32) : 0;
}

void CMixer::SetVolume(VoiceId id, int32_t millibels) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stVoice* v = FindVoice(id)) {
    v->volume = std::clamp(millibels, kVolumeMin, kVolumeMax);
    UpdateGains(*v);
  }
}

int32_t CMixer::GetVolume(VoiceId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const stVoice* v = FindVoice(id);
  return v ? v->volume : kVolumeMin;
}

void CMixer::SetPan(VoiceId id, int32_t millibels) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stVoice* v = FindVoice(id)) {
    v->pan = std::clamp(millibels, -10000, 10000);
    UpdateGains(*v);
  }
}

int32_t CMixer::GetPan(VoiceId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const stVoice* v = FindVoice(id);
  return v ? v->pan : 0;
}

std::shared_ptr<const stPcmData> CMixer::GetData(VoiceId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const stVoice* v = FindVoice(id);
  return v ? v->data : nullptr;
}

// Channels and rate are read once here, so later changes in the stream go unnoticed. The stream is
// mixed from the next Render on, with no Play needed.
CMixer::StreamId CMixer::AddStream(std::shared_ptr<IAudioStream> stream, int32_t millibels) {
  if (!stream) return -1;
  const int channels = stream->Channels();
  const uint32_t rate = stream->Rate();
  if ((channels != 1 && channels != 2) || rate < kMinSourceRate || rate > kMaxSourceRate) return -1;
  auto s = std::make_unique<stStream>();
  s->channels = channels;
  s->step = StepFor(rate);
  s->gain = MillibelsToGain(millibels);
  s->stream = std::move(stream);
  // Refill keeps at most one old frame beside a new chunk, so this room spares it from
  // reallocating while mixing.
  s->buf.reserve((kStreamChunk + 2) * channels);
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < streams_.size(); ++i) {
    if (!streams_[i]) {
      streams_[i] = std::move(s);
      return static_cast<StreamId>(i);
    }
  }
  streams_.push_back(std::move(s));
  return static_cast<StreamId>(streams_.size() - 1);
}

void CMixer::RemoveStream(StreamId id) {
  // Declared before the lock, so it is destroyed after the unlock and a stream's destructor does
  // not run under mutex_.
  std::unique_ptr<stStream> gone;
  std::lock_guard<std::mutex> lock(mutex_);
  if (FindStream(id)) gone = std::move(streams_[id]);
}

void CMixer::SetStreamVolume(StreamId id, int32_t millibels) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stStream* s = FindStream(id)) s->gain = MillibelsToGain(millibels);
}

bool CMixer::IsStreamFinished(StreamId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const stStream* s = FindStream(id);
  // An unknown or removed id counts as finished, so a caller waiting for the end does not wait
  // forever.
  return !s || s->finished;
}

size_t CMixer::PlayingVoiceCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& v : voices_) n += v && v->playing;
  return n;
}

namespace {

// Keeps frames idx and idx + 1 of a stream in its buffer, pulling more when they are not there.
template <typename Stream>
void Refill(Stream& s) {
  // With 1024 frames held and pos at 1023.25, one frame is kept, 1023 are dropped and pos becomes
  // 0.25. A fast source may have stepped past the buffer: at 1026.5 nothing is kept and pos
  // becomes 2.5, so the overshoot carries into the new chunk.
  const size_t idx = static_cast<size_t>(s.pos >> 32);
  if (s.ended || idx + 1 < s.bufFrames) return;
  const size_t keep = idx < s.bufFrames ? s.bufFrames - idx : 0;
  const size_t drop = s.bufFrames - keep;
  s.buf.erase(s.buf.begin(), s.buf.begin() + static_cast<ptrdiff_t>(drop * s.channels));
  s.bufFrames = keep;
  s.pos -= static_cast<uint64_t>(drop) << 32;
  s.buf.resize((keep + kStreamChunk) * s.channels);
  const size_t got = std::min(s.stream->Pull(s.buf.data() + keep * s.channels, kStreamChunk), kStreamChunk);
  // A short pull is final, even if the stream would have more later; Pull is not called again.
  if (got < kStreamChunk) s.ended = true;
  s.bufFrames = keep + got;
  s.buf.resize(s.bufFrames * s.channels);
}

template <typename Stream>
void MixStream(Stream& s, float* acc, size_t frames) {
  for (size_t i = 0; i < frames && !s.finished; ++i) {
    Refill(s);
    const size_t idx = static_cast<size_t>(s.pos >> 32);
    // A full chunk always covers the position, so this is reached only after the stream has ended
    // and its buffer is used up.
    if (idx >= s.bufFrames) {
      s.finished = true;
      break;
    }
    const float frac = static_cast<float>(static_cast<uint32_t>(s.pos)) * kFracScale;
    const size_t next = idx + 1 < s.bufFrames ? idx + 1 : idx;
    const int16_t* b = s.buf.data();
    float l, r;
    if (s.channels == 2) {
      l = b[idx * 2] + (b[next * 2] - b[idx * 2]) * frac;
      r = b[idx * 2 + 1] + (b[next * 2 + 1] - b[idx * 2 + 1]) * frac;
    } else {
      l = r = b[idx] + (b[next] - b[idx]) * frac;
    }
    acc[2 * i] += l * s.gain;
    acc[2 * i + 1] += r * s.gain;
    s.pos += s.step;
  }
}

}  // namespace

// Needs mutex_ held, acc_ already sized and frames no more than kBlockFrames.
void CMixer::MixLocked(size_t frames) {
  std::fill(acc_.begin(), acc_.begin() + static_cast<ptrdiff_t>(frames * 2), 0.0f);
  float* acc = acc_.data();
  for (auto& vp : voices_) {
    if (!vp || !vp->playing) continue;
    stVoice& v = *vp;
    const bool stereo = v.data->format.channels == 2;
    if (v.data->format.bitsPerSample == 16)
      stereo ? MixVoice<16, 2>(v, acc, frames) : MixVoice<16, 1>(v, acc, frames);
    else
      stereo ? MixVoice<8, 2>(v, acc, frames) : MixVoice<8, 1>(v, acc, frames);
  }
  for (auto& sp : streams_)
    if (sp && !sp->finished) MixStream(*sp, acc, frames);
}

void CMixer::Render(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  acc_.resize(kBlockFrames * 2);
  while (frames > 0) {
    const size_t n = std::min(frames, kBlockFrames);
    MixLocked(n);
    for (size_t i = 0; i < n * 2; ++i) {
      // Clamping waits until everything is summed: 30000 and 10000 clip to 32767, while 30000 and
      // -10000 still give 20000.
      const float s = std::clamp(acc_[i], -32768.0f, 32767.0f);
      out[i] = static_cast<int16_t>(std::lrint(s));
    }
    out += n * 2;
    frames -= n;
  }
}

void CMixer::Skip(size_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Voices move in one step, however long the time skipped (a silent output may catch up on hours).
  for (auto& vp : voices_) {
    if (!vp || !vp->playing) continue;
    stVoice& v = *vp;
    const uint64_t remaining = (static_cast<uint64_t>(v.frames) << 32) - v.pos;
    // The division rounds up to the number of output frames left. With 100 source frames at 22050
    // Hz that is 200: skipping 200 ends the voice, skipping 199 leaves it at 99.5. The minimum
    // source rate keeps step above zero.
    if (frames >= (remaining + v.step - 1) / v.step) {
      v.playing = false;
      v.pos = 0;
    } else {
      v.pos += v.step * frames;
    }
  }
  // Streams are pulled as they would be while playing.
  acc_.resize(kBlockFrames * 2);
  for (auto& sp : streams_) {
    if (!sp) continue;
    for (size_t left = frames; left > 0 && !sp->finished;) {
      const size_t n = std::min(left, kBlockFrames);
      // The mixed samples are thrown away; clearing keeps them from piling up over a long skip.
      std::fill(acc_.begin(), acc_.begin() + static_cast<ptrdiff_t>(n * 2), 0.0f);
      MixStream(*sp, acc_.data(), n);
      left -= n;
    }
  }
}
