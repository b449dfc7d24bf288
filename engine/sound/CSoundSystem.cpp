/*
 * Keeps a table of numbered sound slots, each holding either mixer buffers made from one decoded
 * wave or a single sound from the decoder. Initialize sizes the table and opens the device; until
 * then creation finds no free slot. Creating runs in stages: BeginCreate claims a slot, FinishWave
 * or FinishDecoded fills it, and a failure on the way gives it back through DropReference.
 * Creation, release and shutdown hold lock_ while they change the table. The slot number returned
 * to the caller is the handle for playing, volume, queries and release.
 */
#include "engine/sound/CSoundSystem.h"

#include <algorithm>

#include "engine/core/VeskLog.h"
#include "engine/file/VeskFile.h"
#include "platform/audio/CSdlAudioSink.h"
#include "platform/audio/SoundDecoder.h"
#include "platform/audio/WaveFile.h"

namespace {

// Names are found by the engine's file system (search slots, loose files and archives).
bool OpenThroughFileSystem(const char* name, stSoundFileRef* out) {
  // The result is a byte range in a disk file, so a sound inside an archive is described by the
  // archive's path plus an offset and a size.
  VeskFile::stFileLocation where;
  if (!name || !VeskFile::Locate(name, &where)) return false;
  out->path = where.diskPath;
  out->offset = where.offset;
  out->size = where.size;
  return true;
}

}  // namespace

CSoundSystem::CSoundSystem() : opener_(&OpenThroughFileSystem) {}

CSoundSystem::~CSoundSystem() { Finalize(); }

void CSoundSystem::SetDllPath(const char* folder) {
  std::string f = folder ? folder : "";
  // One trailing separator of either kind is dropped: "bgm/" and "bgm" both give "bgm/Ayame.dll".
  if (!f.empty() && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  dllPath_ = f + "/Ayame.dll";
}

// Negative counts become 0, which Initialize replaces with kDefaultSlotCount. The table is sized
// there, so a change made while the device is open has no effect on it.
void CSoundSystem::SetMaxCount(int count) { maxCount_ = std::max(count, 0); }

void CSoundSystem::SetFileOpener(SoundFileOpener opener) {
  // An empty opener restores the default search instead of leaving nothing to call.
  opener_ = opener ? std::move(opener) : SoundFileOpener(&OpenThroughFileSystem);
}

bool CSoundSystem::Initialize() {
  // A repeated call must leave the table alone, since rebuilding it would drop the sounds in it.
  if (device_) return true;
  VeskLog::WriteTitle("VeskSound::Initialize");
  if (maxCount_ == 0) maxCount_ = kDefaultSlotCount;
  slots_ = std::vector<stSoundSlot>(static_cast<size_t>(maxCount_));

  std::string note;
  // The sound library's own lines belong in the log, not on standard error.
  CSdlAudioSink::SetLibraryMessageSink([](const std::string& line) {
    VeskLog::Write("%s", line.c_str());
    VeskLog::WriteLineEnd();
  });
  device_ = CAudioDevice::Open(output_, &note);
  // A note is logged as an error but does not stop the start: the output is still reported and the
  // call returns true.
  if (!note.empty()) {
    // Standard error gets the English note alone; the log keeps the label in front of it.
    VeskLog::Write("　エラー : ");
    VeskLog::WriteError("%s", note.c_str());
  }
  VeskLog::Write("　出力 : %s, %u Hz, 16 bit, stereo, slots %d", device_->Sink().Name(), kMixerRate, maxCount_);
  VeskLog::WriteLineEnd();

  // Our decoder is linked in; nothing is ever loaded from a folder, so the path only names it.
  if (decoderWanted_) {
    decoder_ = std::make_unique<CSoundDecoder>(device_->SharedMixer());
    VeskLog::Write("　デコーダ : %s", dllPath_.c_str());
    VeskLog::WriteLineEnd();
  }
  VeskLog::WriteSuccess("Success!");
  return true;
}

void CSoundSystem::Finalize() {
  CScopedLock lock(lock_);
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i].inUse) continue;
    VeskLog::Write("Sound Destroy [ No.%u ]", static_cast<unsigned>(i));
    VeskLog::WriteLineEnd();
    // Forcing the count to 1 makes the single DropReference below empty the slot, however many
    // references were left.
    slots_[i].refCount = 1;
    DropReference(static_cast<int>(i));
  }
  // Teardown runs from users to what they use: sounds, then the decoder, then the device whose
  // mixer they play through. The message sink goes last, so lines from closing the device still
  // reach the log.
  slots_.clear();
  decoder_.reset();
  device_.reset();
  CSdlAudioSink::SetLibraryMessageSink(nullptr);
}

// Gives null for a negative number, one past the table or a slot not in use, so callers can pass
// on any number they were given.
CSoundSystem::stSoundSlot* CSoundSystem::Find(int slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= slots_.size() || !slots_[slot].inUse) return nullptr;
  return &slots_[slot];
}

const CSoundSystem::stSoundSlot* CSoundSystem::Find(int slot) const {
  if (slot < 0 || static_cast<size_t>(slot) >= slots_.size() || !slots_[slot].inUse) return nullptr;
  return &slots_[slot];
}

// Claims the lowest free slot: with 0 and 2 taken it returns 1. The slot counts as used from here
// on, before it holds a sound, so a creation that fails must call DropReference or the slot stays
// occupied.
int CSoundSystem::TakeFreeSlot() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i].inUse) {
      slots_[i].inUse = true;
      slots_[i].refCount = 1;
      return static_cast<int>(i);
    }
  }
  return -1;
}

// True means the slot was in use, not that it is now free: going from 2 references to 1 also
// returns true. At the last reference a decoded sound is stopped, and assigning an empty slot
// drops the buffers and makes the number available again.
bool CSoundSystem::DropReference(int index) {
  stSoundSlot* slot = Find(index);
  if (!slot) return false;
  if (--slot->refCount > 0) return true;
  if (slot->decoded) slot->decoded->Stop();
  *slot = stSoundSlot();
  return true;
}

bool CSoundSystem::CreateBuffers(stSoundSlot& slot, const uint8_t* data, size_t size, bool bufferFlag) {
  (void)bufferFlag;  // hardware or software location: one mixer serves both
  std::string error;
  // The wave is decoded once; the first buffer takes over this data and the others are duplicated
  // from that buffer.
  auto pcm = std::make_shared<stPcmData>();
  if (!DecodeWave(data, size, pcm.get(), &error)) {
    VeskLog::WriteError("%s", error.c_str());
    return false;
  }
  slot.buffers[0] = CSoundBuffer::Create(device_->SharedMixer(), std::move(pcm), &error);
  if (!slot.buffers[0]) {
    VeskLog::WriteError("%s", error.c_str());
    return false;
  }
  slot.buffers[0]->SetCurrentPosition(0);
  slot.buffers[0]->SetVolume(kVolumeMax);
  slot.buffers[0]->SetPan(0);
  // BeginCreate has already limited bufferCount to 1 to kMaxBuffers; with a count of 1 the loop
  // does nothing. Position, volume and pan are set on buffer 0 before it is duplicated. A null
  // duplicate does not fail the creation, which is why users of the array test each pointer.
  for (int i = 1; i < slot.bufferCount; ++i) slot.buffers[i] = slot.buffers[0]->Duplicate();
  return true;
}

int CSoundSystem::Finish(int index, const char* name) {
  slots_[index].name = name ? name : "";
  VeskLog::WriteSuccess("Success!");
  return index;
}

// First stage of both create calls, to be called with lock_ held. Once it returns a valid index,
// the caller has to end with Finish or DropReference.
int CSoundSystem::BeginCreate(const char* title, const char* name, int count) {
  VeskLog::WriteStrong("%s", title);
  VeskLog::Write(" : %s : ", name ? name : "");
  const int index = TakeFreeSlot();
  if (index < 0) {
    VeskLog::WriteError("空きサウンドが見つかりませんでした");
    return -1;
  }
  VeskLog::Write("[ No.%u ] : ", static_cast<unsigned>(index));
  // A count of 0 or less still gives one buffer.
  slots_[index].bufferCount = std::clamp(count, 1, kMaxBuffers);
  return index;
}

// A null sound is how the decoder reports failure; its LastError is logged before the slot is
// given back. Callers come here only when decoder_ exists.
int CSoundSystem::FinishDecoded(int index, const char* name, std::unique_ptr<CDecodedSound> sound) {
  if (!sound) {
    VeskLog::WriteError("Ayameインターフェースの確保に失敗しました");
    VeskLog::WriteError("%s", decoder_->LastError().c_str());
    DropReference(index);
    return -1;
  }
  slots_[index].decoded = std::move(sound);
  return Finish(index, name);
}

int CSoundSystem::FinishWave(int index, const char* name, const uint8_t* data, size_t size, bool bufferFlag) {
  if (!CreateBuffers(slots_[index], data, size, bufferFlag)) {
    DropReference(index);
    return -1;
  }
  return Finish(index, name);
}

int CSoundSystem::CreateFromFile(const char* name, uint8_t decoderFlag, bool useDecoder, bool bufferFlag, int count) {
  CScopedLock lock(lock_);
  const int index = BeginCreate("VeskSound::CreateFromFile", name, count);
  if (index < 0) return -1;
  stSoundFileRef ref;
  if (!device_ || !opener_(name, &ref)) {
    VeskLog::WriteError("ファイル読み込みに失敗しました");
    DropReference(index);
    return -1;
  }
  // The decoder gets the file range and does its own reading, while the wave path below loads the
  // range into memory first. Asking for the decoder when none was created falls through to the
  // wave path.
  if (useDecoder && decoder_)
    return FinishDecoded(index, name, decoder_->CreateInstanceFromFileEx(ref.path, ref.offset, ref.size, decoderFlag));
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileRange(ref.path, ref.offset, ref.size, &bytes, &error)) {
    // Only the message depends on the size: a range above kMaxDecodedBytes is reported as a memory
    // failure in KB, anything else as a read failure.
    if (ref.size > kMaxDecodedBytes)
      VeskLog::WriteError("メモリ確保に失敗しました [%dKB]", static_cast<int>(ref.size / 1024));
    else
      VeskLog::WriteError("ファイル読み込みに失敗しました");
    DropReference(index);
    return -1;
  }
  return FinishWave(index, name, bytes.data(), bytes.size(), bufferFlag);
}

int CSoundSystem::CreateFromMemory(const char* name, const void* data, size_t size, uint8_t decoderFlag,
                                   bool useDecoder, bool bufferFlag, int count) {
  CScopedLock lock(lock_);
  const int index = BeginCreate("VeskSound::CreateFromMemory", name, count);
  if (index < 0) return -1;
  if (!device_) {
    DropReference(index);
    return -1;
  }
  if (useDecoder && decoder_)
    return FinishDecoded(index, name, decoder_->CreateInstanceFromMemory(data, size, decoderFlag));
  return FinishWave(index, name, static_cast<const uint8_t*>(data), size, bufferFlag);
}

bool CSoundSystem::Release(int slot) {
  CScopedLock lock(lock_);
  // The log line is written for each successful call, including one that only lowers the count and
  // leaves the sound in place.
  if (!DropReference(slot)) return false;
  VeskLog::Write("VeskSound::Release");
  VeskLog::Write(" : [ No.%u ]", static_cast<unsigned>(slot));
  VeskLog::WriteLineEnd();
  return true;
}

void CSoundSystem::Play(int index, int buffer) {
  stSoundSlot* slot = Find(index);
  if (!slot) return;
  // A slot in use implies an open device: creation gives its slot back when there is none, and
  // Finalize empties the table before closing it.
  device_->Update();
  if (slot->decoded) {
    // A decoded sound is a single voice, so the buffer number is ignored for it.
    slot->decoded->Play(0, 0);
  } else if (buffer >= 0 && buffer < slot->bufferCount && slot->buffers[buffer]) {
    slot->buffers[buffer]->Play();
  }
}

void CSoundSystem::SetVolume(int index, float percent, int buffer) {
  stSoundSlot* slot = Find(index);
  if (!slot) return;
  // A decoded sound takes the percentage as it is; mixer buffers need it converted to millibels
  // first.
  if (slot->decoded) {
    slot->decoded->SetVolume(percent);
  } else if (buffer >= 0 && buffer < slot->bufferCount && slot->buffers[buffer]) {
    slot->buffers[buffer]->SetVolume(PercentToMillibels(percent));
  }
}

bool CSoundSystem::IsInUse(int slot) const { return Find(slot) != nullptr; }

bool CSoundSystem::IsDecoded(int slot) const {
  const stSoundSlot* s = Find(slot);
  return s && s->decoded;
}

int CSoundSystem::GetBufferCount(int slot) const {
  const stSoundSlot* s = Find(slot);
  return s ? s->bufferCount : 0;
}

bool CSoundSystem::IsPlaying(int index, int buffer) const {
  const stSoundSlot* s = Find(index);
  if (!s) return false;
  if (s->decoded) return s->decoded->IsPlaying();
  return buffer >= 0 && buffer < s->bufferCount && s->buffers[buffer] && s->buffers[buffer]->IsPlaying();
}

// An unused slot or absent buffer reads as kVolumeMin, the same value as a sound turned fully
// down; IsInUse tells an unused slot apart.
int32_t CSoundSystem::GetBufferVolume(int index, int buffer) const {
  const stSoundSlot* s = Find(index);
  if (!s) return kVolumeMin;
  if (s->decoded) return s->decoded->Buffer().GetVolume();
  if (buffer < 0 || buffer >= s->bufferCount || !s->buffers[buffer]) return kVolumeMin;
  return s->buffers[buffer]->GetVolume();
}
