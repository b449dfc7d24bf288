#pragma once
// Stage files: one msgpack file a stage ("stage/<world>_<stage>.dsm": title, number, maps of chips and
// placements) and the list of every stage ("stage/stagelist.bin"), both read through the engine's file
// system, and the catalogue of every listed stage that the stage select shows titles from.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One tile of a map's grid: 0 or below is empty.
class CMapChip {
 public:
  virtual ~CMapChip() = default;
  int32_t chip = 0;
};

// One placement: 1..139 enemy, 140..299 map object, 300 common player start, 301..304 start of player 1..4.
class CObjectChip {
 public:
  virtual ~CObjectChip() = default;
  int32_t kind = 0;
  int32_t column = 0;
  int32_t row = 0;
  int32_t int1 = 0;
  int32_t int2 = 0;
  int32_t int3 = 0;
  float speed = 0.0f;
  float mode = 0.0f;     // an integer kept as a float; the factories get it cut toward zero
  int32_t float2 = 0;    // a float kept as an integer; the factories get it converted
  int32_t reservedInt[2] = {};
  float reservedFloat[2] = {};
};

// One map (room) of a stage.
class CMapModel {
 public:
  virtual ~CMapModel() = default;
  int32_t music = 0;
  int32_t background = 0;  // 0..17
  int32_t mapId = 0;
  int32_t reservedInt = 0;
  int32_t scrollAngle = 0;
  int32_t scrollSpeed = 0;  // 0: no forced scroll
  int32_t timeLimit = 0;    // seconds; below 1: none
  int32_t height = 0;       // tiles
  int32_t width = 0;        // tiles
  std::string reservedText[2];
  std::vector<CObjectChip> placements;
  std::vector<CMapChip> chips;  // row by row: chip k at column k % width, row k / width
};

class CStageModel {
 public:
  virtual ~CStageModel() = default;
  std::string title;       // UTF-8 as read
  std::string secondText;  // UTF-8 as read
  int32_t number = 0;      // the displayed stage number
  int32_t reservedInt = 0;
  std::vector<CMapModel> maps;  // file order
  std::string titleAnsi;        // the game's 8-bit (Shift-JIS) copies
  std::string secondTextAnsi;

  // The first map with this id, or nullptr.
  const CMapModel* FindMap(int32_t mapId) const;
};

class CStageInfo {
 public:
  virtual ~CStageInfo() = default;
  CStageModel model;
  bool loaded = false;  // a file was read and accepted
};

// Reads "path" through the engine's file system into `info`. A missing file leaves the stage empty and
// answers false with no error text; a file that is not a valid stage (bad msgpack, a wrong type, a map
// of width or height 0, a grid shorter than width x height, limits exceeded) leaves it empty, answers false
// and says why in `error`. Nothing is thrown. Bounds: files of 32 MiB, lists of 1,000,000 elements,
// 100,000 placements a map, strings of 64 KiB, nesting 8 deep; floats must be finite.
bool LoadStageFile(CStageInfo* info, const char* path, std::string* error = nullptr);
// Decodes a stage file already in memory (the same checks).
bool DecodeStageFile(const void* data, size_t size, CStageModel* model, std::string* error = nullptr);

// UTF-8 to the game's 8-bit text (Shift-JIS); characters it cannot hold become "?".
std::string ConvertUtf8ToAnsi(const std::string& text);

// The catalogue key of a stage: world x 65536 + (stage mod 65536).
int32_t StageKey(int32_t world, int32_t stage);

class CStageInfoManager {
 public:
  static CStageInfoManager* GetInstance();
  static void DestroyInstance();

  // Inserts unless the key is already held (the first one stays). True when inserted.
  bool Insert(int32_t key, std::unique_ptr<CStageInfo> info);
  // The stage under the key, or nullptr.
  const CStageInfo* Find(int32_t key) const;
  const CStageInfo* Find(int32_t world, int32_t stage) const { return Find(StageKey(world, stage)); }
  size_t Size() const { return stages_.size(); }
  void Clear();

 private:
  std::unordered_map<int32_t, std::unique_ptr<CStageInfo>> stages_;
};

// One record of "stage/stagelist.bin": two little-endian int32.
struct stStageListEntry {
  int32_t world = 0;
  int32_t stage = 0;
};
// Every whole 8-byte record of the list, in file order; a trailing partial record is dropped.
std::vector<stStageListEntry> ParseStageList(const void* data, size_t size);

// The game's per-stage tables (save flags, play counts) are indexed by world x 10 + stage.
constexpr int32_t kStageTableSize = 208;
constexpr int32_t kMaxCatalogueWorld = 20;
// Worlds 1..20, stages 1..9, and world x 10 + stage inside the per-stage tables.
bool IsCatalogueStage(int32_t world, int32_t stage);

// Reads "stage/stagelist.bin" and every stage it lists into the catalogue. A missing list leaves it empty;
// a record outside the stage tables is skipped; a key listed twice keeps the first; a stage whose file is
// missing or refused is kept empty (no title, no maps). Each of these is one line of `notes`. Returns the
// number of stages inserted.
size_t LoadStageList(CStageInfoManager* catalogue, std::vector<std::string>* notes);
// The same into the catalogue's instance, the notes written to the engine log.
void LoadStageList();
// The path of a stage's file: "stage/<world>_<stage>.dsm".
std::string StageFilePath(int32_t world, int32_t stage);
