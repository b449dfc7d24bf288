/*
 * Turns MessagePack stage files into CStageModel trees and fills the catalogue from the list file.
 * LoadStageList parses the list, passes over unusable keys and calls LoadStageFile for the rest,
 * which goes through DecodeStageFile to ReadStage, ReadMap and ReadPlacement. CRecord reads a
 * record by element position and turns a bad element into false plus a text naming the place, so
 * the readers chain their calls and stop at the first error.
 */
#include "src/stage/CStageInfo.h"

#include <cstdio>
#include <new>
#include <utility>

#include "engine/core/VeskLog.h"
#include "engine/file/VeskFile.h"
#include "engine/text/VeskEncoding.h"
#include "platform/os/ByteOrder.h"
#include "platform/os/CMsgPackReader.h"

namespace {

// Bounds of what a stage may hold, well above the largest real stage. A value past one is no stage.
constexpr uint32_t kMaxPlacements = 100000;

// These caps go to the parser with the input, so they apply before any part of the model is sized
// from the file.
stMsgPackLimits StageFileLimits() {
  stMsgPackLimits limits;
  limits.maxInputBytes = 32u << 20;
  limits.maxElements = 1000000;  // chips of one map; no other list comes close
  limits.maxStringBytes = 64u * 1024u;
  limits.maxDepth = 8;  // the format nests five deep
  limits.inputName = "file";
  limits.valueName = "stage record";
  return limits;
}

constexpr const char* kStageListPath = "stage/stagelist.bin";

// Where in the file a record lies, spelled out only when something is wrong there.
struct stWhere {
  int32_t map = -1;
  const char* list = nullptr;  // "placement", "chip"
  int64_t item = -1;

  // Map 2, list "chip" and item 7 give "map 2, chip 7"; with the defaults it stays "stage record".
  std::string Text() const {
    std::string s = "stage record";
    if (map >= 0) s = "map " + std::to_string(map);
    if (list) s += std::string(", ") + list + " " + std::to_string(item);
    return s;
  }
};

// The elements of one record, read by position with the format's strict types. An element past the
// record's end leaves the member as it is (its default).
class CRecord {
 public:
  CRecord(const CMsgPackValue& value, const stWhere& where, std::string* error)
      : value_(value), where_(where), error_(error) {
    // A constructor cannot answer false, so it only stores the text; callers test Valid() before
    // their first read.
    if (!value_.IsArray()) *error_ = where_.Text() + ": an array was expected, found " + value_.TypeName();
  }

  bool Valid() const { return value_.IsArray(); }

  bool Int(uint32_t i, int32_t* out, const char* name) {
    return Element(i, name, [&](const CMsgPackValue& v, std::string* why) { return v.Read(out, why); });
  }
  bool Float(uint32_t i, float* out, const char* name) {
    return Element(i, name, [&](const CMsgPackValue& v, std::string* why) { return v.Read(out, why); });
  }
  bool Text(uint32_t i, std::string* out, const char* name) {
    return Element(i, name, [&](const CMsgPackValue& v, std::string* why) { return v.ReadStringOrBytes(out, why); });
  }
  // An array element; an empty (absent) list when the record is too short for it.
  bool List(uint32_t i, CMsgPackValue* out, const char* name) {
    return Element(i, name, [&](const CMsgPackValue& v, std::string* why) {
      if (!v.ExpectArray(why)) return false;
      *out = v;
      return true;
    });
  }

  bool Fail(const std::string& why) {
    *error_ = where_.Text() + ": " + why;
    return false;
  }

 private:
  template <class ReadFn>
  bool Element(uint32_t i, const char* name, ReadFn read) {
    const CMsgPackValue v = value_[i];
    // Absence counts as success, so a chain of reads breaks only on an element that is there but
    // cannot be read as asked.
    if (!v.Present()) return true;
    std::string why;
    return read(v, &why) || Fail("element " + std::to_string(i) + " (" + name + ") " + why);
  }

  CMsgPackValue value_;
  stWhere where_;
  std::string* error_;
};

// The indexes are the file's order, not the members': int2 comes first, the kind fourth, the tile
// last. Element 10 is read as an integer because float2 is held as one, while mode is read as a
// float.
bool ReadPlacement(const CMsgPackValue& o, const stWhere& where, CObjectChip* p, std::string* error) {
  CRecord r(o, where, error);
  return r.Valid() && r.Int(0, &p->int2, "placement int 2") && r.Int(1, &p->reservedInt[0], "reserved int") &&
         r.Int(2, &p->reservedInt[1], "reserved int") && r.Int(3, &p->kind, "kind") &&
         r.Float(4, &p->speed, "speed") && r.Float(5, &p->mode, "mode") &&
         r.Float(6, &p->reservedFloat[0], "reserved float") && r.Float(7, &p->reservedFloat[1], "reserved float") &&
         r.Int(8, &p->int1, "placement int 1") && r.Int(9, &p->int3, "placement int 3") &&
         r.Int(10, &p->float2, "placement float 2") && r.Int(11, &p->column, "tile column") &&
         r.Int(12, &p->row, "tile row");
}

bool ReadMap(const CMsgPackValue& o, int32_t index, CMapModel* m, std::string* error) {
  stWhere where;
  where.map = index;
  CRecord r(o, where, error);
  CMsgPackValue chips;
  CMsgPackValue placements;
  // Height is element 3 and width element 12, after both lists, so chips and placements are held
  // as values until the whole chain has been read and the grid can be checked. A record too short
  // to give a width keeps 0 and is refused below.
  if (!r.Valid() || !r.Text(0, &m->reservedText[1], "second reserved text") || !r.Int(1, &m->music, "music") ||
      !r.Int(2, &m->background, "background") || !r.Int(3, &m->height, "height") ||
      !r.Int(4, &m->mapId, "map id") || !r.List(5, &chips, "chips") || !r.Int(6, &m->reservedInt, "reserved int") ||
      !r.Text(7, &m->reservedText[0], "first reserved text") || !r.List(8, &placements, "placements") ||
      !r.Int(9, &m->scrollAngle, "scroll angle") || !r.Int(10, &m->scrollSpeed, "scroll speed") ||
      !r.Int(11, &m->timeLimit, "time limit") || !r.Int(12, &m->width, "width"))
    return false;

  // The chip walk divides the list by the width and stops at the height: both must be real and the grid whole.
  if (m->width <= 0 || m->height <= 0)
    return r.Fail("a map of " + std::to_string(m->width) + " x " + std::to_string(m->height) + " tiles");
  // Multiplied in 64 bits: 70000 x 70000 is 4,900,000,000, past the int32 range.
  const int64_t cells = int64_t{m->width} * m->height;
  // A 3 x 2 map needs 6 chips, so a list of 5 is refused and one of 7 loses its last.
  if (cells > chips.Size())
    return r.Fail("a map of " + std::to_string(m->width) + " x " + std::to_string(m->height) + " tiles has only " +
                  std::to_string(chips.Size()) + " chips");
  // Bounded before the resize below: an empty array takes one byte in the file but a whole
  // CObjectChip in memory.
  if (placements.Size() > kMaxPlacements)
    return r.Fail(std::to_string(placements.Size()) + " placements (at most " + std::to_string(kMaxPlacements) + ")");

  m->chips.resize(static_cast<size_t>(cells));  // chips past width x height lie outside the map
  where.list = "chip";
  for (int64_t k = 0; k < cells; ++k) {
    const CMsgPackValue c = chips[static_cast<uint32_t>(k)];
    // The common case, a one-element array of a number, without building a record.
    if (c.Size() == 1 && c.IsArray() && c[0].Read(&m->chips[k].chip)) continue;
    where.item = k;
    // Other shapes end up here: an empty array leaves the chip at 0, a longer one gives its first
    // element, and anything else is reported with its index.
    CRecord chip(c, where, error);
    if (!chip.Valid() || !chip.Int(0, &m->chips[k].chip, "chip")) return false;
  }

  m->placements.resize(placements.Size());
  where.list = "placement";
  for (uint32_t k = 0; k < placements.Size(); ++k) {
    where.item = k;
    if (!ReadPlacement(placements[k], where, &m->placements[k], error)) return false;
  }
  return true;
}

bool ReadStage(const CMsgPackValue& root, CStageModel* s, std::string* error) {
  CRecord r(root, stWhere(), error);
  CMsgPackValue maps;
  if (!r.Valid() || !r.List(0, &maps, "maps") || !r.Int(1, &s->number, "stage number") ||
      !r.Text(2, &s->secondText, "second text") || !r.Text(3, &s->title, "title") ||
      !r.Int(4, &s->reservedInt, "reserved int"))
    return false;
  // An absent or empty list is accepted; the stage then has its texts but no maps.
  s->maps.resize(maps.Size());
  for (uint32_t k = 0; k < maps.Size(); ++k)
    if (!ReadMap(maps[k], static_cast<int32_t>(k), &s->maps[k], error)) return false;
  // The 8-bit copies are made once, from the final UTF-8 texts; code that changes title later must
  // convert it again.
  s->titleAnsi = ConvertUtf8ToAnsi(s->title);
  s->secondTextAnsi = ConvertUtf8ToAnsi(s->secondText);
  return true;
}

bool Decode(const char* bytes, size_t size, CStageModel* model, std::string* error) {
  CMsgPackReader reader;
  if (!reader.Parse(bytes, size, StageFileLimits())) {
    *error = reader.ErrorText();
    return false;
  }
  // An allocation that fails while the model is being built becomes a refused file instead of an
  // exception.
  try {
    return ReadStage(reader.Root(), model, error);
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
  }
  return false;
}

// The static owns the catalogue, so it is destroyed at program exit if DestroyInstance has not
// done so before.
std::unique_ptr<CStageInfoManager>& Catalogue() {
  static std::unique_ptr<CStageInfoManager> instance;
  return instance;
}

// A long list of bad records says the same thing every time; the first few are enough to find it.
constexpr size_t kMaxSkipNotes = 16;

}  // namespace

const CMapModel* CStageModel::FindMap(int32_t mapId) const {
  for (const CMapModel& m : maps)
    if (m.mapId == mapId) return &m;
  return nullptr;
}

bool DecodeStageFile(const void* data, size_t size, CStageModel* model, std::string* error) {
  // The readers write their error text without a null check, so they get this local string and the
  // caller may still pass none.
  std::string why;
  // Decoded apart from the caller's model, which therefore never holds the half of a stage read
  // before an error.
  CStageModel decoded;
  static const char kNothing = 0;
  // An empty file's vector may have a null data(), so null with size 0 is replaced by the address
  // of one byte and left to the parser to judge; null with a size above 0 is refused here.
  const bool ok = data || size == 0 ? Decode(data ? static_cast<const char*>(data) : &kNothing, size, &decoded, &why)
                                    : (why = "no data", false);
  *model = ok ? std::move(decoded) : CStageModel();
  if (error) *error = ok ? std::string() : why;
  return ok;
}

bool LoadStageFile(CStageInfo* info, const char* path, std::string* error) {
  // Reset first, so that a reused info does not keep its earlier stage when this load fails.
  info->model = CStageModel();
  info->loaded = false;
  if (error) error->clear();
  std::vector<uint8_t> bytes;
  // The error text stays empty on this path, which is how LoadStageList tells a missing file from
  // a refused one.
  if (!path || !VeskFile::FileLoad(path, &bytes)) return false;
  std::string why;
  if (!DecodeStageFile(bytes.data(), bytes.size(), &info->model, &why)) {
    if (error) *error = std::string(path) + ": " + why;
    return false;
  }
  info->loaded = true;
  return true;
}

std::string ConvertUtf8ToAnsi(const std::string& text) { return VeskEncoding::Utf8ToSjis(text); }

// World 2, stage 3 gives 2 x 65536 + 3 = 131075. The mask keeps a negative stage out of the world
// half: -1 becomes 65535.
int32_t StageKey(int32_t world, int32_t stage) {
  // In unsigned arithmetic: a world far out of range wraps instead of overflowing.
  return static_cast<int32_t>((static_cast<uint32_t>(world) << 16) | (static_cast<uint32_t>(stage) & 0xFFFFu));
}

CStageInfoManager* CStageInfoManager::GetInstance() {
  std::unique_ptr<CStageInfoManager>& c = Catalogue();
  if (!c) c = std::make_unique<CStageInfoManager>();
  return c.get();
}

void CStageInfoManager::DestroyInstance() { Catalogue().reset(); }

// Takes ownership in either case: an info refused for a held key is destroyed, not handed back.
bool CStageInfoManager::Insert(int32_t key, std::unique_ptr<CStageInfo> info) {
  if (!info) return false;
  return stages_.emplace(key, std::move(info)).second;
}

// The map holds each stage through a unique_ptr, so the pointer stays valid while more stages are
// inserted; Clear and DestroyInstance end it.
const CStageInfo* CStageInfoManager::Find(int32_t key) const {
  const auto it = stages_.find(key);
  return it == stages_.end() ? nullptr : it->second.get();
}

void CStageInfoManager::Clear() { stages_.clear(); }

std::vector<stStageListEntry> ParseStageList(const void* data, size_t size) {
  std::vector<stStageListEntry> entries;
  if (!data) return entries;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  entries.reserve(size / 8);
  // 20 bytes give records at 0 and 8; at 16 the test 24 <= 20 ends the loop.
  for (size_t at = 0; at + 8 <= size; at += 8)  // a trailing partial record is no record
    entries.push_back({static_cast<int32_t>(LoadLe32(p + at)), static_cast<int32_t>(LoadLe32(p + at + 4))});
  return entries;
}

// World 20 ends at stage 7, since 20 x 10 + 7 = 207 is the last index. Without the limit of 9,
// world 1 stage 11 would share index 21 with world 2 stage 1. The world is bounded before the
// multiplication, so that cannot overflow.
bool IsCatalogueStage(int32_t world, int32_t stage) {
  // Per-stage tables elsewhere are indexed by world x 10 + stage and hold kStageTableSize entries.
  return world >= 1 && world <= kMaxCatalogueWorld && stage >= 1 && stage <= 9 &&
         world * 10 + stage < kStageTableSize;
}

size_t LoadStageList(CStageInfoManager* catalogue, std::vector<std::string>* notes) {
  std::vector<uint8_t> bytes;
  if (!VeskFile::FileLoad(kStageListPath, &bytes)) return 0;
  size_t inserted = 0, skipped = 0;
  auto note = [notes](const std::string& text) {
    if (notes) notes->push_back(text);
  };
  if (bytes.size() % 8 != 0)
    note(std::string(kStageListPath) + ": " + std::to_string(bytes.size() % 8) + " bytes after the last record");
  for (const stStageListEntry& e : ParseStageList(bytes.data(), bytes.size())) {
    if (!IsCatalogueStage(e.world, e.stage)) {
      // Each skipped record is counted but only the first 16 are spelled out; with 20 of them, the
      // line after the loop reports the other 4.
      if (skipped++ < kMaxSkipNotes)
        note(std::string(kStageListPath) + ": world " + std::to_string(e.world) + " stage " +
             std::to_string(e.stage) + " is outside the stage tables, skipped");
      continue;
    }
    const int32_t key = StageKey(e.world, e.stage);
    // Looked up before the file is read, so a repeated record costs no second load.
    if (catalogue->Find(key)) continue;  // listed twice: the first stays
    auto info = std::make_unique<CStageInfo>();
    const std::string path = StageFilePath(e.world, e.stage);
    std::string why;
    if (!LoadStageFile(info.get(), path.c_str(), &why)) note(why.empty() ? path + ": not found" : why);
    // Inserted even after a failed load, so a later record with the same key does not try the file
    // again.
    catalogue->Insert(key, std::move(info));
    ++inserted;
  }
  if (skipped > kMaxSkipNotes)
    note(std::string(kStageListPath) + ": " + std::to_string(skipped - kMaxSkipNotes) + " more records skipped");
  return inserted;
}

void LoadStageList() {
  std::vector<std::string> notes;
  LoadStageList(CStageInfoManager::GetInstance(), &notes);
  // The note is an argument, not the format, so a percent sign in it prints as it is.
  for (const std::string& n : notes) VeskLog::WriteError("%s", n.c_str());
}

// An int32 prints as at most 11 characters, so the longest path is 33 characters and fits the
// buffer.
std::string StageFilePath(int32_t world, int32_t stage) {
  char path[64];
  std::snprintf(path, sizeof path, "stage/%d_%d.dsm", world, stage);
  return path;
}
