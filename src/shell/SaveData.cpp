#include "src/shell/SaveData.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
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
  std::map<std::string, int> unreadable;  // record paths whose last read failed, with the error
  std::vector<stDamagedSave> damaged;     // not yet taken by TakeDamagedSaves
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

// The newest complete record among X.new, X and X.bak, put back in place as X. 0 when read; ENOENT
// when no copy is usable; else the error of a copy that could not be read, and nothing changed on disk.
int ReadRecordFile(const std::string& path, size_t size, std::vector<uint8_t>* bytes) {
  IFileOps& ops = SaveFileOps();
  // A checked copy is known whole; an unchecked one may be damage that reached the tag, so any
  // checked copy wins over every unchecked one. Among unchecked copies F and F.bak come before F.new,
  // which alone can be torn by a crash.
  std::string found[AtomicFile::COPY_COUNT];  // what is wrong with each copy refused
  const auto rate = [size, &found](AtomicFile::eCopy copy, const std::vector<uint8_t>& b) {
    switch (CheckSaveRecord(b.data(), b.size(), size)) {
      case SAVE_CHECK_GOOD:
        return 3;
      case SAVE_CHECK_LEGACY:
        return copy == AtomicFile::COPY_NEW ? 1 : 2;
      case SAVE_CHECK_BAD:
        break;
    }
    found[copy] = SaveDamageText(FindSaveDamage(b.data(), b.size(), size), b.size(), size);
    return 0;
  };
  const AtomicFile::stNewestCopy copy = AtomicFile::ReadNewest(
      ops, path, {AtomicFile::COPY_NEW, AtomicFile::COPY_MAIN, AtomicFile::COPY_BACKUP}, size, rate);
  std::map<std::string, int>& held = Module().unreadable;
  if (copy.error != 0) {
    held[path] = copy.error;
    return copy.error;
  }
  held.erase(path);
  if (!copy.found) {
    // Copies that exist, none of them whole (a file cut short with no backup): the record starts afresh,
    // and the damaged file is moved aside for the player instead of being pushed out by the next writes.
    for (const AtomicFile::eCopy c : {AtomicFile::COPY_MAIN, AtomicFile::COPY_BACKUP, AtomicFile::COPY_NEW}) {
      const std::string from = AtomicFile::CopyPath(path, c);
      if (!ops.Exists(from)) continue;
      if (const int err = KeepDamagedSaveFile(path, from, "", found[c])) return err;
      break;
    }
    return ENOENT;
  }
  if (copy.copy != AtomicFile::COPY_MAIN && copy.ratings[AtomicFile::COPY_MAIN] == 0 && ops.Exists(path)) {
    // The file itself is damaged and an older (or unfinished newer) copy stands in: the file may still
    // hold the last save's progress, so it is kept and the player told, not overwritten in place.
    if (KeepDamagedSaveFile(path, path, AtomicFile::CopyPath(path, copy.copy), found[AtomicFile::COPY_MAIN]) != 0) {
      *bytes = copy.bytes;
      return 0;
    }
  }
  // Best effort: a later write must not start by truncating the only copy of this record.
  AtomicFile::RestoreMain(ops, path, copy);
  *bytes = copy.bytes;
  return 0;
}

// Replaces a record file, unless its last read failed: the file may hold a newer record than memory,
// and a write would push it out (to X.bak, and then away).
int WriteRecordFile(const std::string& path, const uint8_t* bytes, size_t size) {
  const std::map<std::string, int>& held = Module().unreadable;
  const auto it = held.find(path);
  if (it != held.end()) return it->second;
  return AtomicFile::Replace(SaveFileOps(), path, bytes, size);
}

bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

template <typename T, size_t N>
bool AllInRange(const T (&values)[N], int32_t low, int32_t high) {
  for (const T& v : values) {
    if (!InRange(v, low, high)) return false;
  }
  return true;
}

// The ranges the game keeps each field in; a value outside them is damage. Reserved bytes and the
// unused word may hold anything.
bool GlobalInRange(const stGlobalSave& g) {
  return InRange(g.bgmVolume, 0, 100) && InRange(g.seVolume, 0, 100) && InRange(g.upnpEnabled, 0, 1) &&
         InRange(g.updateCheck, 0, 1) && InRange(g.friendlyMode, 0, 1) &&
         InRange(g.totalPlayFrames, 0, kPlayFramesCap) && InRange(g.totalDeaths, 0, kCounterCap) &&
         InRange(g.totalContinues, 0, kCounterCap) && AllInRange(g.stagePlays, 0, kCounterCap) &&
         AllInRange(g.stageClears, 0, INT32_MAX) && AllInRange(g.stageHoleFound, 0, 1) &&
         AllInRange(g.bestTimeSolo, 0, kNoTime) && AllInRange(g.bestTimeMulti, 0, kNoTime);
}

bool SlotInRange(const stSlotSave& s) {
  return AllInRange(s.cleared, 0, 1) && AllInRange(s.clearedAltGoal, 0, 1) && AllInRange(s.holeFound, 0, 1) &&
         InRange(s.mapWorld, 0, kMaxMapWorld) && InRange(s.mapColumn, 0, kMapColumns - 1) &&
         InRange(s.mapRow, 0, kMapRows - 1) && AllInRange(s.lives, 0, kMaxLives) &&
         AllInRange(s.coins, 0, kMaxCoins) && AllInRange(s.deaths, 0, kCounterCap) &&
         AllInRange(s.continues, 0, INT32_MAX) && InRange(s.playFrames, 0, kPlayFramesCap) &&
         AllInRange(s.bestTimeSolo, 0, kNoTime) && AllInRange(s.bestTimeMulti, 0, kNoTime) &&
         InRange(s.totalDeaths, 0, kCounterCap) && InRange(s.noticeShown, 0, 1);
}

// An unchecked record is accepted only when every field is in its range.
bool UncheckedRecordInRange(const uint8_t* bytes, size_t recordSize) {
  if (recordSize == kGlobalSaveSize) {
    auto g = std::make_unique<stGlobalSave>();
    DecodeGlobalSave(bytes, g.get());
    return GlobalInRange(*g);
  }
  if (recordSize == kSlotSaveSize) {
    auto s = std::make_unique<stSlotSave>();
    DecodeSlotSave(bytes, s.get());
    return SlotInRange(*s);
  }
  return true;
}

}  // namespace

// --- Encoding ---

eSaveDamage FindSaveDamage(const uint8_t* bytes, size_t size, size_t recordSize) {
  if (recordSize < kSaveCheckSize || size < recordSize) return SAVE_DAMAGE_SHORT;
  if (std::memcmp(bytes + recordSize - kSaveCheckSize, kCheckTag, sizeof(kCheckTag)) == 0) {
    return GetU32(bytes, recordSize - 4) == Crc(bytes, recordSize - 4) ? SAVE_DAMAGE_NONE : SAVE_DAMAGE_CHECK;
  }
  // Older files carry no check; a zero-filled one is what a crash leaves, never a real record.
  bool allZero = true;
  for (size_t i = 0; i < recordSize && allZero; ++i) allZero = bytes[i] == 0;
  if (allZero) return SAVE_DAMAGE_ZEROS;
  return UncheckedRecordInRange(bytes, recordSize) ? SAVE_DAMAGE_NONE : SAVE_DAMAGE_RANGE;
}

eSaveCheck CheckSaveRecord(const uint8_t* bytes, size_t size, size_t recordSize) {
  if (FindSaveDamage(bytes, size, recordSize) != SAVE_DAMAGE_NONE) return SAVE_CHECK_BAD;
  const bool sealed = std::memcmp(bytes + recordSize - kSaveCheckSize, kCheckTag, sizeof(kCheckTag)) == 0;
  return sealed ? SAVE_CHECK_GOOD : SAVE_CHECK_LEGACY;
}

std::string SaveDamageText(eSaveDamage damage, size_t size, size_t recordSize) {
  switch (damage) {
    case SAVE_DAMAGE_NONE:
      break;
    case SAVE_DAMAGE_SHORT:
      return "cut short: " + std::to_string(size) + " of its " + std::to_string(recordSize) + " bytes";
    case SAVE_DAMAGE_CHECK:
      return "its contents do not match its check (CRC-32): bytes in it were changed";
    case SAVE_DAMAGE_ZEROS:
      return "it holds nothing but zero bytes";
    case SAVE_DAMAGE_RANGE:
      return "it has no check and values outside their ranges: not a save of this game";
  }
  return "";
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

bool ReadGlobalSave(stSaveData& data, int* error) {
  std::vector<uint8_t> bytes;
  const int err = ReadRecordFile(GetSaveFolderPath() + "globalsave.dat", kGlobalSaveSize, &bytes);
  if (error != nullptr) *error = err == ENOENT ? 0 : err;
  if (err != 0) return false;
  DecodeGlobalSave(bytes.data(), &data.global);
  return true;
}

int KeepDamagedSaveFile(const std::string& path, const std::string& from, const std::string& usedCopy,
                        const std::string& found, const std::string& goesOn) {
  std::string keptAs;
  const int err = AtomicFile::MoveAside(SaveFileOps(), from, path, &keptAs);
  if (err != 0) {
    // Left where it is, then, and held: a write would push it out.
    SetSaveFileReadError(path, err);
    keptAs = from;
  }
  Module().damaged.push_back({path, keptAs, err, usedCopy, found, goesOn});
  return err;
}

std::string DamagedSaveText(const stDamagedSave& d) {
  std::string text = d.path + " was damaged" + (d.found.empty() ? "" : " (" + d.found + ")");
  if (!d.goesOn.empty()) {
    text += " and had no good backup: " + d.goesOn;
  } else if (d.usedCopy.empty()) {
    text += " and had no good backup: the game starts on the defaults.";
  } else {
    const bool backup = d.usedCopy.size() > 4 && d.usedCopy.compare(d.usedCopy.size() - 4, 4, ".bak") == 0;
    text += ": the game goes on from its copy " + d.usedCopy +
            (backup ? ", as it was before the last save (what that save added is not in it)." : ".");
  }
  if (d.error == 0) {
    text += " The damaged file was moved to " + d.keptAs + ".";
  } else {
    text += " It could not be moved aside (" + std::string(std::strerror(d.error)) +
            "): it is left as it is, and nothing is saved to it in this run.";
  }
  return text;
}

std::vector<stDamagedSave> TakeDamagedSaves() {
  std::vector<stDamagedSave> out;
  out.swap(Module().damaged);
  return out;
}

int ReadSlotSaves(stSaveData& data) {
  int firstError = 0;
  for (int slot = 0; slot < kSaveSlotFileCount; ++slot) {
    std::vector<uint8_t> bytes;
    const int err = ReadRecordFile(GetSaveFolderPath() + SlotFileName(slot), kSlotSaveSize, &bytes);
    if (err == 0) {
      DecodeSlotSave(bytes.data(), &data.slots[slot]);
    } else if (err != ENOENT && firstError == 0) {
      firstError = err;
    }
  }
  return firstError;
}

std::string GlobalSavePath() { return GetSaveFolderPath() + "globalsave.dat"; }

std::string SlotSavePath(int slot) { return GetSaveFolderPath() + SlotFileName(slot); }

int WriteGlobalSave(const stSaveData& data) {
  uint8_t bytes[kGlobalSaveSize];
  EncodeGlobalSave(data.global, bytes);
  return WriteRecordFile(GetSaveFolderPath() + "globalsave.dat", bytes, sizeof(bytes));
}

int WriteSlotSave(int slot, const stSaveData& data) {
  if (slot < 0 || slot >= kSaveSlotCount) return EINVAL;
  uint8_t bytes[kSlotSaveSize];
  EncodeSlotSave(data.slots[slot], bytes);
  return WriteRecordFile(GetSaveFolderPath() + SlotFileName(slot), bytes, sizeof(bytes));
}

int SaveFileReadError(const std::string& path) {
  const std::map<std::string, int>& held = Module().unreadable;
  const auto it = held.find(path);
  return it == held.end() ? 0 : it->second;
}

void SetSaveFileReadError(const std::string& path, int error) {
  if (error == 0) {
    Module().unreadable.erase(path);
  } else {
    Module().unreadable[path] = error;
  }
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

namespace {

// Whether a file can be made in the folder: a folder that exists but refuses writes (read-only, another
// user's) would let a game be played whose progress is never kept.
int ProbeWrite(const std::string& folder) {
  IFileOps& ops = SaveFileOps();
  // Two copies starting on one folder may share the name: either's removal leaves the other's answer right.
  const std::string probe = folder + ".kovelin-write-test";
  const int err = ops.WriteFile(probe, nullptr, 0);
  if (err == 0) ops.Remove(probe);
  return err;
}

}  // namespace

bool CreateSaveFolder() {
  const std::string folder = GetSaveFolderPath();
  int err = XdgPaths::MakeDirectories(folder);
  const bool made = err == 0;
  if (made) err = ProbeWrite(folder);
  if (err == 0) return true;
  stSaveModule& m = Module();
  const auto& report = m.reporter ? m.reporter : ReportToStderr;
  report("エラー", "セーブフォルダを作れませんでした。\nQuilmore☆までご連絡ください。");
  // The system's text names neither the folder nor the reason.
  std::fprintf(stderr,
               u8"kovelin: the save folder %s cannot be %s (%s); start with --save-dir DIR on a folder you can "
               u8"write\n",
               folder.c_str(), made ? u8"written" : u8"made", std::strerror(err));
  return false;
}

void SetSaveFolderErrorReporter(std::function<void(const char*, const char*)> reporter) {
  Module().reporter = std::move(reporter);
}

void SetSaveFileOps(IFileOps* ops) {
  Module().ops = ops;
  Module().unreadable.clear();
  Module().damaged.clear();
}

IFileOps& SaveFileOps() {
  IFileOps* ops = Module().ops;
  return ops ? *ops : PosixFileOps();
}
