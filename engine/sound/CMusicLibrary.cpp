/*
 * Opens Ogg Vorbis tracks and plays them as streams in a mixer. CreateSoundPlayer finds a file
 * record, wraps it as a byte source for the reader, puts the reader in a stream and the stream in
 * a player. Play hands that stream to the mixer, and Stop takes it back and rewinds it. Library
 * and players share a locked list, which lets End stop the players still open. Init has to succeed
 * before root paths are set or players created, and End does not delete players: their owners call
 * Release.
 */
#include "engine/sound/CMusicLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/VeskLog.h"
#include "engine/file/VeskFile.h"
#include "engine/sound/VeskSound.h"
#include "platform/audio/COggVorbisReader.h"

namespace {

// A file record of the engine as the decoder's byte source: an archive entry reads as a file of its own.
class CRecordSource : public IByteSource {
 public:
  // Takes over the record and closes it on destruction, so CreateSoundPlayer need not close it
  // when the reader fails to open.
  explicit CRecordSource(VeskFile::stFileData* file) : file_(file) {}
  ~CRecordSource() override { VeskFile::CFileSystem::FileClose(file_); }
  size_t Read(void* out, size_t size) override {
    // FileRead takes a 32-bit count, so a larger request is cut down and answered with a short
    // read.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    return VeskFile::CFileSystem::FileRead(file_, n, out);
  }
  bool SeekTo(uint64_t offset) override {
    // Offsets count from the start of the record; dataSize itself, the end, is accepted.
    return offset <= file_->dataSize && VeskFile::CFileSystem::FileSeek(file_, static_cast<int64_t>(offset), 1);
  }
  // position counts from the start of the containing file: a record starting at 4096 and read up
  // to 5000 gives 904.
  uint64_t Tell() const override { return file_->position - file_->dataStart; }
  uint64_t Size() const override { return file_->dataSize; }

 private:
  VeskFile::stFileData* file_;
};

// Linear gain to the mixer's millibels: 20 log10(gain) decibels.
int32_t GainToMillibels(float gain) {
  // Written as a negated test so that NaN lands here too, along with zero and negative gains.
  if (!(gain > 0.0f)) return kVolumeMin;
  if (gain >= 1.0f) return kVolumeMax;
  // A gain of 0.5 gives 2000 * -0.30103, rounded to -602.
  const double mb = 2000.0 * std::log10(static_cast<double>(gain));
  return mb <= kVolumeMin ? kVolumeMin : static_cast<int32_t>(std::lround(mb));
}

}  // namespace

class CMusicPlayer;

// Held by shared pointer from both sides, so a player released after the library is gone still
// finds the mutex and the list.
struct CMusicLibrary::stShared {
  std::mutex mutex;
  std::vector<CMusicPlayer*> players;
};

// One track's playback. streamId_ is -1 while the mixer does not hold the stream; a track that has
// played to its end keeps its id until Stop or the next Play. The private destructor leaves
// Release as the way to destroy a player.
class CMusicPlayer final : public IMusicPlayer {
 public:
  CMusicPlayer(std::shared_ptr<CMusicLibrary::stShared> shared, std::shared_ptr<CMixer> mixer, std::string name,
               std::shared_ptr<CMusicStream> stream)
      : shared_(std::move(shared)), mixer_(std::move(mixer)), name_(std::move(name)), stream_(std::move(stream)) {}

  void Release() override {
    Stop(0);
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      auto& list = shared_->players;
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // The lock's scope has to end first: this player may hold the last reference to the mutex.
    delete this;
  }

  void Play(uint32_t) override {
    if (streamId_ >= 0) {
      // Playing a track that is still sounding changes nothing; it does not restart.
      if (!mixer_->IsStreamFinished(streamId_)) return;
      Stop(0);  // played to its end: start over
    }
    stream_->Fill();  // the first frames are there before the mixer asks
    streamId_ = mixer_->AddStream(stream_, volumeMb_);
    // The decode thread starts only once the mixer has accepted the stream; after a refusal
    // streamId_ stays negative and a later Play tries again.
    if (streamId_ >= 0) stream_->StartDecodeThread();
  }

  void Stop(uint32_t) override {
    if (streamId_ < 0) return;
    mixer_->RemoveStream(streamId_);  // waits for a Pull in progress
    streamId_ = -1;
    // Rewinding comes after the removal, when the mixer no longer pulls from the stream.
    stream_->Rewind();
  }

  void SetVolume(float volume, uint32_t) override {
    // NaN is caught separately because std::clamp would let it through.
    volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    volumeMb_ = GainToMillibels(volume_);
    if (streamId_ >= 0) mixer_->SetStreamVolume(streamId_, volumeMb_);
  }

  void SetLoop(uint32_t start, uint32_t length) override { stream_->SetLoop(start, length); }

  bool IsPlaying() const override { return streamId_ >= 0 && !mixer_->IsStreamFinished(streamId_); }
  float GetVolume() const override { return volume_; }
  void GetLoop(uint64_t* start, uint64_t* length) const override { stream_->GetLoop(start, length); }
  uint64_t GetTotalFrames() const override { return stream_->TotalFrames(); }
  const char* GetName() const override { return name_.c_str(); }

 private:
  ~CMusicPlayer() override = default;

  std::shared_ptr<CMusicLibrary::stShared> shared_;
  std::shared_ptr<CMixer> mixer_;
  std::string name_;
  std::shared_ptr<CMusicStream> stream_;
  CMixer::StreamId streamId_ = -1;
  float volume_ = 1.0f;
  int32_t volumeMb_ = kVolumeMax;
};

CMusicLibrary::CMusicLibrary() : shared_(std::make_shared<stShared>()) {}

CMusicLibrary::~CMusicLibrary() { End(); }

void CMusicLibrary::SetMixer(std::shared_ptr<CMixer> mixer, eMusicDecode mode) {
  mixer_ = std::move(mixer);
  mode_ = mode;
  // Passing null returns the choice to Init, which then takes the sound service's mixer and picks
  // the decode mode itself.
  mixerGiven_ = mixer_ != nullptr;
}

void CMusicLibrary::SetProgramFolder(const std::string& folder) { programFolder_ = folder; }

bool CMusicLibrary::Init() {
  End();
  if (!mixerGiven_) {
    mixer_ = VeskSound::GetSharedMixer();
    // The null output renders on the main thread: decoding there keeps what it renders reproducible.
    mode_ = VeskSound::GetNullSink() ? eMusicDecode::OnPull : eMusicDecode::Thread;
  }
  if (!mixer_) {
    VeskLog::WriteError("VeskMusic::Init : the sound service is not running");
    return false;
  }
  files_.Initialize(programFolder_.empty() ? VeskFile::GetFileSystem().GetProgramFolder() : programFolder_);
  started_ = true;
  return true;
}

void CMusicLibrary::End() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // Stop does not take this mutex, so it can run under the lock; Release takes it and would
    // deadlock here. Stopped players stay in the list until they are released.
    for (CMusicPlayer* p : shared_->players) p->Stop(0);
  }
  if (started_) files_.Finalize();
  started_ = false;
}

bool CMusicLibrary::SetRootPath(int slot, const char* folder, const char* archive) {
  if (!started_) {
    VeskLog::WriteError("VeskMusic::SetRootPath : the module is not started");
    return false;
  }
  if (slot < 0 || slot >= kRootSlotCount) {
    VeskLog::WriteError("VeskMusic::SetRootPath : root %d does not exist (0 to %d)", slot, kRootSlotCount - 1);
    return false;
  }
  files_.SetPackFile(slot, folder ? folder : "", archive ? archive : "");
  return true;
}

IMusicPlayer* CMusicLibrary::CreateSoundPlayer(const char* file, int flag) {
  const char* name = file ? file : "";
  if (!started_) {
    VeskLog::WriteError("VeskMusic::CreateSoundPlayer : [ %s ] : the module is not started", name);
    return nullptr;
  }
  if (flag != kPlayerFlagStream) {
    VeskLog::WriteError("VeskMusic::CreateSoundPlayer : [ %s ] : unknown player flag %d", name, flag);
    return nullptr;
  }
  VeskFile::stFileData* record = files_.FileOpen(name, true);
  if (!record) {
    VeskLog::WriteError("VeskMusic::CreateSoundPlayer : [ %s ] is not found", name);
    return nullptr;
  }
  auto reader = std::make_unique<COggVorbisReader>();
  std::string why;
  if (!reader->Open(std::make_unique<CRecordSource>(record), &why)) {
    VeskLog::WriteError("VeskMusic::CreateSoundPlayer : [ %s ] cannot be played: %s", name, why.c_str());
    return nullptr;
  }
  VeskLog::Write("VeskMusic::CreateSoundPlayer : [ %s ] : %u Hz, %d channel(s), %llu samples", name, reader->Rate(),
                 reader->Channels(), static_cast<unsigned long long>(reader->TotalFrames()));
  VeskLog::WriteLineEnd();
  auto stream = std::make_shared<CMusicStream>(std::move(reader), mode_);
  auto* player = new CMusicPlayer(shared_, mixer_, name, std::move(stream));
  // The lock covers only the list, so opening and decoding the file's start never hold up other
  // users of it.
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->players.push_back(player);
  return player;
}

size_t CMusicLibrary::OpenPlayerCount() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->players.size();
}
