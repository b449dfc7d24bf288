#include "shell/SaveData.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/os/AtomicFile.h"
#include "platform/os/ByteOrder.h"
#include "platform/os/Crc32.h"
#include "platform/os/XdgPaths.h"

namespace {

// --- Little-endian fields at fixed offsets ---

void PutU8(uint8_t* out, size_t at, uint8_t v) { out[at] = v; }

void PutU16(uint8_t* out, size_t at, uint16_t v) { StoreLe16(out + at, v); }

void PutU32(uint8_t* out, size_t at, uint32_t v) { StoreLe32(out + at, v); }

void PutI32(uint8_t* out, size_t at, int32_t v) { PutU32(out, at, static_cast<uint32_t>(v)); }

uint16_t GetU16(const uint8_t* in, size_t at) { return LoadLe16(in + at); }

uint32_t GetU32(const uint8_t* in, size_t at) { return LoadLe32(in + at); }

int32_t GetI32(const uint8_t* in, size_t at) { return static_cast<int32_t>(GetU32(in, at)); }

template <size_t N>
void PutI32s(uint8_t* out, size_t at, const int32_t (&v)[N]) {
  for (size_t i = 0; i < N; ++i) PutI32(out, at + 4 * i, v[i]);
}

template <size_t N>
void GetI32s(const uint8_t* in, size_t at, int32_t (&v)[N]) {
  for (size_t i = 0; i < N; ++i) v[i] = GetI32(in, at + 4 * i);
}

template <size_t N>
void PutBytes(uint8_t* out, size_t at, const uint8_t (&v)[N]) {
  std::memcpy(out + at, v, N);
}

template <size_t N>
void GetBytes(const uint8_t* in, size_t at, uint8_t (&v)[N]) {
  std::memcpy(v, in + at, N);
}

// --- The check at the end of a record ---

constexpr uint8_t kCheckTag[4] = {'K', 'V', 'S', '1'};

uint32_t Crc(const uint8_t* bytes, size_t size) { return Crc32(bytes, size); }

void SealRecord(uint8_t* out, size_t size) {
  std::memcpy(out + size - kSaveCheckSize, kCheckTag, sizeof(kCheckTag));
  PutU32(out, size - 4, Crc(out, size - 4));
}

// --- Offsets of the file formats ---

namespace global {
constexpr size_t kBgmVolume = 0, kSeVolume = 4, kUnusedWord = 8, kUpnp = 10, kUpdateCheck = 11, kFriendly = 12,
                 kReserved13 = 13, kTotalPlayFrames = 20, kTotalDeaths = 24, kTotalContinues = 28, kStagePlays = 32,
                 kStageClears = 864, kStageHoleFound = 1696, kBestTimeSolo = 2528, kBestTimeMulti = 3360,
                 kReserved4192 = 4192;
static_assert(kReserved4192 + sizeof(stGlobalSave::reserved4192) + kSaveCheckSize == kGlobalSaveSize,
              "global record layout");
}  // namespace global

namespace slot {
constexpr size_t kCleared = 0, kClearedAltGoal = 208, kHoleFound = 416, kMapWorld = 624, kMapColumn = 628,
                 kMapRow = 632, kLives = 636, kCoins = 652, kDeaths = 668, kContinues = 684, kPlayFrames = 700,
                 kBestTimeSolo = 704, kBestTimeMulti = 1536, kTotalDeaths = 2368, kNoticeShown = 2372,
                 kReserved2373 = 2373;
static_assert(kReserved2373 + sizeof(stSlotSave::reserved2373) + kSaveCheckSize == kSlotSaveSize,
              "slot record layout");
}  // namespace slot

// --- Module state ---

struct stSaveModule {
  std::unique_ptr<stSaveData> data;
  std::string folderOverride;
  std::function<void(const char*, const char*)> reporter;
  IFileOps* ops = nullptr;
};

stSaveModule& Module() {
  static stSaveModule module;
  return module;
}

void ReportToStderr(const char*, const char*) {
  std::fputs(u8"エラー: セーブフォルダを作れませんでした。Quilmore☆までご連絡ください。\n", stderr);
}

void ResetGlobal(stGlobalSave& g) {
  g = stGlobalSave{};
  g.bgmVolume = 80;
  g.seVolume = 80;
  g.unusedWord = 10800;
  g.upnpEnabled = 1;
  g.updateCheck = 1;
  g.friendlyMode = 1;
  for (int i = 0; i < kStageCount; ++i) {
    g.bestTimeSolo[i] = kNoTime;
    g.bestTimeMulti[i] = kNoTime;
  }
}

void ResetSlot(stSlotSave& s) {
  s = stSlotSave{};
  for (int32_t& lives : s.lives) lives = 10;
  for (int i = 0; i < kStageCount; ++i) {
    s.bestTimeSolo[i] = kNoTime;
    s.bestTimeMulti[i] = kNoTime;
  }
}

std::string SlotFileName(int slot) {
  char name[32];
  std::snprintf(name, sizeof(name), "save0%d.dat", slot);
  return name;
}

// The newest complete record among X.new, X and X.bak, put back in place as X.
bool ReadRecordFile(const std::string& path, size_t size, std::vector<uint8_t>* bytes) {
  IFileOps& ops = SaveFileOps();
  // The check only tells torn copies from whole ones. F and F.bak are always whole (they get their
  // names from a flushed F.new), so an older file without a check there counts as much as a checked
  // one: else a backup would win over, and then replace, a file the player put in place. Only an
  // unchecked F.new may be torn; it is taken when nothing else is whole.
  const auto rate = [size](AtomicFile::eCopy copy, const std::vector<uint8_t>& b) {
    const eSaveCheck check = CheckSaveRecord(b.data(), b.size(), size);
    if (check == SAVE_CHECK_BAD) return 0;
    return check == SAVE_CHECK_LEGACY && copy == AtomicFile::COPY_NEW ? 1 : 2;
  };
  const AtomicFile::stNewestCopy copy = AtomicFile::ReadNewest(
      ops, path, {AtomicFile::COPY_NEW, AtomicFile::COPY_MAIN, AtomicFile::COPY_BACKUP}, size, rate);
  if (!copy.found) return false;
  // Best effort: a later write must not start by truncating the only copy of this record.
  AtomicFile::RestoreMain(ops, path, copy);
  *bytes = copy.bytes;
  return true;
}

}  // namespace

// --- Encoding ---

eSaveCheck CheckSaveRecord(const uint8_t* bytes, size_t size, size_t recordSize) {
  if (recordSize < kSaveCheckSize || size < recordSize) return SAVE_CHECK_BAD;
  if (std::memcmp(bytes + recordSize - kSaveCheckSize, kCheckTag, sizeof(kCheckTag)) == 0) {
    return GetU32(bytes, recordSize - 4) == Crc(bytes, recordSize - 4) ? SAVE_CHECK_GOOD : SAVE_CHECK_BAD;
  }
  // Older files carry no check; a zero-filled one is what a crash leaves, never a real record.
  for (size_t i = 0; i < recordSize; ++i) {
    if (bytes[i] != 0) return SAVE_CHECK_LEGACY;
  }
  return SAVE_CHECK_BAD;
}

void EncodeGlobalSave(const stGlobalSave& g, uint8_t out[kGlobalSaveSize]) {
  using namespace global;
  std::memset(out, 0, kGlobalSaveSize);
  PutI32(out, kBgmVolume, g.bgmVolume);
  PutI32(out, kSeVolume, g.seVolume);
  PutU16(out, kUnusedWord, g.unusedWord);
  PutU8(out, kUpnp, g.upnpEnabled);
  PutU8(out, kUpdateCheck, g.updateCheck);
  PutU8(out, kFriendly, g.friendlyMode);
  PutBytes(out, kReserved13, g.reserved13);
  PutI32(out, kTotalPlayFrames, g.totalPlayFrames);
  PutI32(out, kTotalDeaths, g.totalDeaths);
  PutI32(out, kTotalContinues, g.totalContinues);
  PutI32s(out, kStagePlays, g.stagePlays);
  PutI32s(out, kStageClears, g.stageClears);
  PutI32s(out, kStageHoleFound, g.stageHoleFound);
  PutI32s(out, kBestTimeSolo, g.bestTimeSolo);
  PutI32s(out, kBestTimeMulti, g.bestTimeMulti);
  PutBytes(out, kReserved4192, g.reserved4192);
  SealRecord(out, kGlobalSaveSize);
}

void DecodeGlobalSave(const uint8_t in[kGlobalSaveSize], stGlobalSave* g) {
  using namespace global;
  g->bgmVolume = GetI32(in, kBgmVolume);
  g->seVolume = GetI32(in, kSeVolume);
  g->unusedWord = GetU16(in, kUnusedWord);
  g->upnpEnabled = in[kUpnp];
  g->updateCheck = in[kUpdateCheck];
  g->friendlyMode = in[kFriendly];
  GetBytes(in, kReserved13, g->reserved13);
  g->totalPlayFrames = GetI32(in, kTotalPlayFrames);
  g->totalDeaths = GetI32(in, kTotalDeaths);
  g->totalContinues = GetI32(in, kTotalContinues);
  GetI32s(in, kStagePlays, g->stagePlays);
  GetI32s(in, kStageClears, g->stageClears);
  GetI32s(in, kStageHoleFound, g->stageHoleFound);
  GetI32s(in, kBestTimeSolo, g->bestTimeSolo);
  GetI32s(in, kBestTimeMulti, g->bestTimeMulti);
  GetBytes(in, kReserved4192, g->reserved4192);
}

void EncodeSlotSave(const stSlotSave& s, uint8_t out[kSlotSaveSize]) {
  using namespace slot;
  std::memset(out, 0, kSlotSaveSize);
  PutBytes(out, kCleared, s.cleared);
  PutBytes(out, kClearedAltGoal, s.clearedAltGoal);
  PutBytes(out, kHoleFound, s.holeFound);
  PutI32(out, kMapWorld, s.mapWorld);
  PutI32(out, kMapColumn, s.mapColumn);
  PutI32(out, kMapRow, s.mapRow);
  PutI32s(out, kLives, s.lives);
  PutI32s(out, kCoins, s.coins);
  PutI32s(out, kDeaths, s.deaths);
  PutI32s(out, kContinues, s.continues);
  PutI32(out, kPlayFrames, s.playFrames);
  PutI32s(out, kBestTimeSolo, s.bestTimeSolo);
  PutI32s(out, kBestTimeMulti, s.bestTimeMulti);
  PutI32(out, kTotalDeaths, s.totalDeaths);
  PutU8(out, kNoticeShown, s.noticeShown);
  PutBytes(out, kReserved2373, s.reserved2373);
  SealRecord(out, kSlotSaveSize);
}

void DecodeSlotSave(const uint8_t in[kSlotSaveSize], stSlotSave* s) {
  using namespace slot;
  GetBytes(in, kCleared, s->cleared);
  GetBytes(in, kClearedAltGoal, s->clearedAltGoal);
  GetBytes(in, kHoleFound, s->holeFound);
  s->mapWorld = GetI32(in, kMapWorld);
  s->mapColumn = GetI32(in, kMapColumn);
  s->mapRow = GetI32(in, kMapRow);
  GetI32s(in, kLives, s->lives);
  GetI32s(in, kCoins, s->coins);
  GetI32s(in, kDeaths, s->deaths);
  GetI32s(in, kContinues, s->continues);
  s->playFrames = GetI32(in, kPlayFrames);
  GetI32s(in, kBestTimeSolo, s->bestTimeSolo);
  GetI32s(in, kBestTimeMulti, s->bestTimeMulti);
  s->totalDeaths = GetI32(in, kTotalDeaths);
  s->noticeShown = in[kNoticeShown];
  GetBytes(in, kReserved2373, s->reserved2373);
}

// --- The record ---

stSaveData& CreateSaveData() {
  stSaveModule& m = Module();
  if (!m.data) m.data = std::make_unique<stSaveData>();
  return *m.data;
}

stSaveData& GetSaveData() { return CreateSaveData(); }

void DestroySaveData() { Module().data.reset(); }

void ResetSaveData(stSaveData& data) {
  ResetGlobal(data.global);
  for (stSlotSave& s : data.slots) ResetSlot(s);
  data.currentSlot = -1;
}

void ResetSlotSave(int slot, stSaveData& data) {
  if (slot < 0 || slot >= kSaveSlotCount) return;
  ResetSlot(data.slots[slot]);
}

void TickPlayTime(stSaveData& data) {
  AddCapped(data.global.totalPlayFrames, kPlayFramesCap);
  if (data.currentSlot >= 0 && data.currentSlot < kSaveSlotCount) {
    AddCapped(data.slots[data.currentSlot].playFrames, kPlayFramesCap);
  }
}

// --- Files ---

bool ReadGlobalSave(stSaveData& data) {
  std::vector<uint8_t> bytes;
  if (!ReadRecordFile(GetSaveFolderPath() + "globalsave.dat", kGlobalSaveSize, &bytes)) return false;
  DecodeGlobalSave(bytes.data(), &data.global);
  return true;
}

void ReadSlotSaves(stSaveData& data) {
  for (int slot = 0; slot < kSaveSlotFileCount; ++slot) {
    std::vector<uint8_t> bytes;
    if (ReadRecordFile(GetSaveFolderPath() + SlotFileName(slot), kSlotSaveSize, &bytes)) {
      DecodeSlotSave(bytes.data(), &data.slots[slot]);
    }
  }
}

int WriteGlobalSave(const stSaveData& data) {
  uint8_t bytes[kGlobalSaveSize];
  EncodeGlobalSave(data.global, bytes);
  return AtomicFile::Replace(SaveFileOps(), GetSaveFolderPath() + "globalsave.dat", bytes, sizeof(bytes));
}

int WriteSlotSave(int slot, const stSaveData& data) {
  if (slot < 0 || slot >= kSaveSlotCount) return EINVAL;
  uint8_t bytes[kSlotSaveSize];
  EncodeSlotSave(data.slots[slot], bytes);
  return AtomicFile::Replace(SaveFileOps(), GetSaveFolderPath() + SlotFileName(slot), bytes, sizeof(bytes));
}

// --- Save folder ---

std::string GetSaveFolderPath() {
  const stSaveModule& m = Module();
  if (!m.folderOverride.empty()) {
    return m.folderOverride.back() == '/' ? m.folderOverride : m.folderOverride + "/";
  }
  const std::string home = XdgPaths::DataHome();
  if (home.empty()) return "./save/";
  return home + "/Quilmore/KovelinSave/";
}

std::string GetSaveFolderPathA() { return GetSaveFolderPath(); }

void SetSaveFolder(const std::string& path) { Module().folderOverride = path; }

bool CreateSaveFolder() {
  if (XdgPaths::MakeDirectories(GetSaveFolderPath()) == 0) return true;
  stSaveModule& m = Module();
  const auto& report = m.reporter ? m.reporter : ReportToStderr;
  report("エラー", "セーブフォルダを作れませんでした。\nQuilmore☆までご連絡ください。");
  return false;
}

void SetSaveFolderErrorReporter(std::function<void(const char*, const char*)> reporter) {
  Module().reporter = std::move(reporter);
}

void SetSaveFileOps(IFileOps* ops) { Module().ops = ops; }

IFileOps& SaveFileOps() {
  IFileOps* ops = Module().ops;
  return ops ? *ops : PosixFileOps();
}
