#pragma once
// All progress and options: one global record and four slot records, kept in memory for the whole
// run and stored in the save folder as "globalsave.dat" and "save00.dat" to "save02.dat".
//
// Files are the records field by field at fixed offsets, little-endian. The last 8 reserved bytes
// of each record carry a check (tag "KVS1" and the CRC-32 of everything before the CRC), so a
// reader can tell a complete record from a torn or zero-filled one; files without the check are
// still read ("X.new" without it only when no other copy is whole, since only "X.new" can be torn).
// Files are replaced durably (platform/os/AtomicFile.h): "X.new", "X", "X.bak". Any checked copy is
// preferred to every unchecked one, and an unchecked copy must have every field in its range.
//
// A copy that cannot be read (EIO, EACCES, a short read) is neither skipped nor mended: the read
// fails, nothing on disk changes, and writes of that file are refused with the read's error until a
// later read succeeds (a write would push the unread file out as "X.bak", and the next one away).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IFileOps;

constexpr int kStageCount = 208;             // stage index = world * 10 + stage
constexpr int kSaveSlotCount = 4;            // slot 3 is the one a network guest receives
constexpr int kSaveSlotFileCount = 3;        // slots read from files
constexpr int kSavePlayerCount = 4;
constexpr int32_t kNoTime = 0xFFFF;          // best time not set yet
constexpr int32_t kCounterCap = 999999;      // counters marked capped stop here
constexpr int32_t kPlayFramesCap = 215999999;
// Ranges the game keeps slot fields in (a file without a check is refused outside them).
constexpr int32_t kMaxMapWorld = (kStageCount - 1) / 10;  // world * 10 + stage indexes the stage arrays
constexpr int32_t kMapColumns = 11;                       // the stage-select grid
constexpr int32_t kMapRows = 5;
constexpr int32_t kMaxLives = 999;  // lives stop at 999
constexpr int32_t kMaxCoins = 99;   // 100 coins turn into a life

constexpr size_t kGlobalSaveSize = 4724;
constexpr size_t kSlotSaveSize = 2600;
constexpr size_t kSaveCheckSize = 8;  // tag + CRC-32 at the end of each record

struct stGlobalSave {
  int32_t bgmVolume;  // 0..100, steps of 5
  int32_t seVolume;
  uint16_t unusedWord;  // 10,800 by default; read by nothing
  uint8_t upnpEnabled;
  uint8_t updateCheck;
  uint8_t friendlyMode;  // 1 friendly, 0 battle play
  uint8_t reserved13[7];
  int32_t totalPlayFrames;  // capped at kPlayFramesCap
  int32_t totalDeaths;      // capped
  int32_t totalContinues;   // capped
  int32_t stagePlays[kStageCount];
  int32_t stageClears[kStageCount];
  int32_t stageHoleFound[kStageCount];
  int32_t bestTimeSolo[kStageCount];   // frames, kNoTime when unset
  int32_t bestTimeMulti[kStageCount];
  uint8_t reserved4192[532 - kSaveCheckSize];
};

struct stSlotSave {
  uint8_t cleared[kStageCount];
  uint8_t clearedAltGoal[kStageCount];
  uint8_t holeFound[kStageCount];
  int32_t mapWorld;  // 0: a new slot
  int32_t mapColumn;
  int32_t mapRow;
  int32_t lives[kSavePlayerCount];
  int32_t coins[kSavePlayerCount];
  int32_t deaths[kSavePlayerCount];  // capped
  int32_t continues[kSavePlayerCount];
  int32_t playFrames;  // capped at kPlayFramesCap
  int32_t bestTimeSolo[kStageCount];
  int32_t bestTimeMulti[kStageCount];
  int32_t totalDeaths;  // capped
  uint8_t noticeShown;
  uint8_t reserved2373[227 - kSaveCheckSize];
};

struct stSaveData {
  stGlobalSave global;
  stSlotSave slots[kSaveSlotCount];
  int32_t currentSlot;       // -1 none, else 0..3
  uint8_t firstBootPending;  // while set the global save is not written at the end of the program
};

// --- The record ---------------------------------------------------------------------------
stSaveData& CreateSaveData();  // makes the record zeroed when absent; returns it
stSaveData& GetSaveData();     // the record (created on first use)
void DestroySaveData();        // tests: the next GetSaveData starts from zero

void ResetSaveData(stSaveData& data);  // defaults of the global record and all slots; no slot in use
void ResetSlotSave(int slot, stSaveData& data);
void TickPlayTime(stSaveData& data);  // once a frame
// value + 1, stopping at cap (counters and play time).
inline void AddCapped(int32_t& value, int32_t cap) {
  if (value < cap) ++value;
}

// --- Files --------------------------------------------------------------------------------
// True when a global record was read; false leaves the record as it was: a first boot when *error
// is 0, else the errno of a copy that could not be read (the file is then held, see above).
bool ReadGlobalSave(stSaveData& data, int* error = nullptr);
// Reads slots 0..2; a slot without a usable file keeps its contents. 0, or the first read error.
int ReadSlotSaves(stSaveData& data);
// A save-folder file found damaged is moved aside to "<file>.damaged-<n>" (the first free n: no kept copy
// is ever replaced) instead of being pushed out by the writes that follow. With a whole copy beside it
// (".bak", or a complete ".new") that copy is read and put in place; with none the record reads as absent
// (for the global save: a first start). Each such file since the last call: the file's path, where the
// damaged file is now, the copy read instead (empty: none, the defaults), and 0, or the errno of a move
// that failed (the file then stays in place and is held, as an unreadable one), and what was found wrong
// with it (SaveDamageText, or the key map's own words).
struct stDamagedSave {
  std::string path;
  std::string keptAs;
  int error;
  std::string usedCopy;
  std::string found;
  std::string goesOn;  // how the game goes on, when neither a copy nor the defaults (said as it is)
};
std::vector<stDamagedSave> TakeDamagedSaves();
// Moves the damaged `from` (one of the copies of the save-folder file `path`) aside as above and records
// it for TakeDamagedSaves; `usedCopy` is the copy read instead, empty when none; `found` says what is wrong
// with it. 0, or the errno of the move, and `path` is then held.
int KeepDamagedSaveFile(const std::string& path, const std::string& from, const std::string& usedCopy,
                        const std::string& found, const std::string& goesOn = "");
// The text that tells the player of a damaged file: which file, what was found, which copy the game goes on
// from, and where the damaged file is now (one line; said in the log and in a box).
std::string DamagedSaveText(const stDamagedSave& damaged);
// The files' paths: the save folder + "globalsave.dat", "save0<slot>.dat".
std::string GlobalSavePath();
std::string SlotSavePath(int slot);
// 0 or the errno of the failing step; callers may ignore it (the previous file stays).
int WriteGlobalSave(const stSaveData& data);
int WriteSlotSave(int slot, const stSaveData& data);  // slot 0..3 ("save03.dat" is never read)

// --- Save folder --------------------------------------------------------------------------
// The folder for every file the game keeps per user: $XDG_DATA_HOME/Quilmore/KovelinSave/
// (default ~/.local/share/...), or "./save/" without a home. Always ends with "/".
std::string GetSaveFolderPath();
// Same text, for the network settings file (narrow text; paths on disk are UTF-8).
std::string GetSaveFolderPathA();
// Uses `path` (the --save-dir option) instead; empty goes back to the default.
void SetSaveFolder(const std::string& path);
// Makes the save folder and its parents, and checks that a file can be made in it (a probe file, made
// and removed through the save file operations). On failure reports the error (see below) and returns
// false; the game's start ends there.
bool CreateSaveFolder();
// Shows the error of CreateSaveFolder (caption and text are Shift-JIS). The default writes a
// UTF-8 line to stderr; the game puts its message box here. Empty restores the default.
void SetSaveFolderErrorReporter(std::function<void(const char* caption, const char* text)> reporter);

// The file operations of every save-folder file (tests: a CMemoryFileOps). Null: the real ones.
// Forgets the held files and the damaged ones not yet taken.
void SetSaveFileOps(IFileOps* ops);
// A save-folder file whose last read failed is held: its writes are refused with that error.
// 0 when the file is not held. Setting 0 releases it. (Used for every file of the folder.)
int SaveFileReadError(const std::string& path);
void SetSaveFileReadError(const std::string& path, int error);
IFileOps& SaveFileOps();

// --- Record encoding (exposed for tests and the fuzz target) ------------------------------
enum eSaveCheck {
  SAVE_CHECK_BAD = 0,     // wrong size, broken check, or all zeros: not a record
  SAVE_CHECK_LEGACY = 1,  // full size, no check (an older file), every field in range: accepted
  SAVE_CHECK_GOOD = 2,    // full size and the check matches
};
// Rates the first bytes of a file as a record of `recordSize` bytes (longer files give their
// first bytes).
eSaveCheck CheckSaveRecord(const uint8_t* bytes, size_t size, size_t recordSize);
// Why CheckSaveRecord refuses a file (SAVE_DAMAGE_NONE when it does not).
enum eSaveDamage {
  SAVE_DAMAGE_NONE = 0,
  SAVE_DAMAGE_SHORT = 1,  // fewer bytes than the record: cut short
  SAVE_DAMAGE_CHECK = 2,  // carries the check, which its contents do not match (bytes changed)
  SAVE_DAMAGE_ZEROS = 3,  // zero bytes only, what a crash can leave
  SAVE_DAMAGE_RANGE = 4,  // no check, and fields outside their ranges: not a record of this game
};
eSaveDamage FindSaveDamage(const uint8_t* bytes, size_t size, size_t recordSize);
// What was found, in words: "cut short: 100 of its 2600 bytes", "its contents do not match its check (CRC-32)".
std::string SaveDamageText(eSaveDamage damage, size_t size, size_t recordSize);

void EncodeGlobalSave(const stGlobalSave& record, uint8_t out[kGlobalSaveSize]);
void EncodeSlotSave(const stSlotSave& record, uint8_t out[kSlotSaveSize]);
// Decode the first record-size bytes; the caller checks the size first (CheckSaveRecord).
void DecodeGlobalSave(const uint8_t in[kGlobalSaveSize], stGlobalSave* record);
void DecodeSlotSave(const uint8_t in[kSlotSaveSize], stSlotSave* record);
