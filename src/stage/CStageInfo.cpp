#include "src/stage/CStageInfo.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <new>
#include <utility>

#include <msgpack.hpp>

#include "engine/core/VeskLog.h"
#include "engine/file/VeskFile.h"
#include "engine/text/VeskEncoding.h"
#include "platform/os/ByteOrder.h"

namespace {

// Bounds of what a stage may hold, well above the largest real stage. A value past one is no stage.
constexpr size_t kMaxStageFileBytes = 32u << 20;
constexpr uint32_t kMaxArray = 1000000;  // chips of one map; no other list comes close
constexpr uint32_t kMaxPlacements = 100000;
constexpr uint32_t kMaxString = 64u * 1024u;
constexpr uint32_t kMaxDepth = 8;  // the format nests five deep

constexpr const char* kStageListPath = "stage/stagelist.bin";

// Walks the bytes once without building anything, so that the unpacker below only ever allocates for
// containers whose elements are really in the file: a header that claims a million elements over ten
// bytes is refused here, not allocated there.
class CStageBytesCheck : public msgpack::v2::null_visitor {
 public:
  bool start_array(uint32_t count) { return Enter(count, "an array"); }
  bool end_array() { return Leave(); }
  bool start_map(uint32_t count) { return Enter(count, "a map"); }
  bool end_map() { return Leave(); }
  bool visit_str(const char*, uint32_t size) { return Bytes(size, "a string"); }
  bool visit_bin(const char*, uint32_t size) { return Bytes(size, "a byte string"); }
  bool visit_ext(const char*, uint32_t size) { return Bytes(size, "an extension"); }
  void parse_error(size_t, size_t at) { Fail("not MessagePack: a bad byte at offset " + std::to_string(at)); }
  void insufficient_bytes(size_t, size_t) { Fail("the file ends inside the stage record"); }

  const std::string& Error() const { return error_; }

 private:
  bool Enter(uint32_t count, const char* what) {
    if (++depth_ > kMaxDepth) return Fail("nested deeper than " + std::to_string(kMaxDepth));
    if (count > kMaxArray)
      return Fail(std::string(what) + " of " + std::to_string(count) + " elements (at most " +
                  std::to_string(kMaxArray) + ")");
    return true;
  }
  bool Leave() {
    --depth_;
    return true;
  }
  bool Bytes(uint32_t size, const char* what) {
    if (size > kMaxString)
      return Fail(std::string(what) + " of " + std::to_string(size) + " bytes (at most " +
                  std::to_string(kMaxString) + ")");
    return true;
  }
  bool Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  uint32_t depth_ = 0;
  std::string error_;
};

const char* TypeName(const msgpack::object& o) {
  switch (o.type) {
    case msgpack::type::NIL: return "nil";
    case msgpack::type::BOOLEAN: return "a boolean";
    case msgpack::type::POSITIVE_INTEGER:
    case msgpack::type::NEGATIVE_INTEGER: return "an integer";
    case msgpack::type::FLOAT32:
    case msgpack::type::FLOAT64: return "a float";
    case msgpack::type::STR: return "a string";
    case msgpack::type::BIN: return "a byte string";
    case msgpack::type::ARRAY: return "an array";
    case msgpack::type::MAP: return "a map";
    case msgpack::type::EXT: return "an extension";
  }
  return "an unknown object";
}

// Where in the file a record lies, spelled out only when something is wrong there.
struct stWhere {
  int32_t map = -1;
  const char* list = nullptr;  // "placement", "chip"
  int64_t item = -1;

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
  CRecord(const msgpack::object& o, const stWhere& where, std::string* error) : where_(where), error_(error) {
    if (o.type == msgpack::type::ARRAY) {
      items_ = o.via.array.ptr;
      size_ = o.via.array.size;
      valid_ = true;
    } else {
      *error_ = where_.Text() + ": an array was expected, found " + TypeName(o);
    }
  }

  bool Valid() const { return valid_; }
  uint32_t Size() const { return size_; }
  const msgpack::object* At(uint32_t i) const { return i < size_ ? &items_[i] : nullptr; }

  bool Int(uint32_t i, int32_t* out, const char* name) {
    const msgpack::object* o = At(i);
    if (!o) return true;
    if (o->type == msgpack::type::POSITIVE_INTEGER) {
      if (o->via.u64 <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        *out = static_cast<int32_t>(o->via.u64);
        return true;
      }
      return Wrong(i, name, "a 32-bit integer", "a larger integer");
    }
    if (o->type == msgpack::type::NEGATIVE_INTEGER) {
      if (o->via.i64 >= std::numeric_limits<int32_t>::min()) {
        *out = static_cast<int32_t>(o->via.i64);
        return true;
      }
      return Wrong(i, name, "a 32-bit integer", "a smaller integer");
    }
    return Wrong(i, name, "an integer", TypeName(*o));
  }

  // The game computes with these, so a value a float cannot hold is refused with the rest.
  bool Float(uint32_t i, float* out, const char* name) {
    const msgpack::object* o = At(i);
    if (!o) return true;
    if (o->type != msgpack::type::FLOAT32 && o->type != msgpack::type::FLOAT64)
      return Wrong(i, name, "a float", TypeName(*o));
    const double v = o->via.f64;
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return Wrong(i, name, "a finite float", "an infinity, NaN or huge value");
    *out = static_cast<float>(v);
    return true;
  }

  bool Text(uint32_t i, std::string* out, const char* name) {
    const msgpack::object* o = At(i);
    if (!o) return true;
    if (o->type == msgpack::type::STR) {
      out->assign(o->via.str.ptr, o->via.str.size);
      return true;
    }
    if (o->type == msgpack::type::BIN) {
      out->assign(o->via.bin.ptr, o->via.bin.size);
      return true;
    }
    return Wrong(i, name, "a string", TypeName(*o));
  }

  // An array element, or nullptr when the record is too short for it (an empty list).
  bool List(uint32_t i, const msgpack::object_array** out, const char* name) {
    static const msgpack::object_array kEmpty{0, nullptr};
    const msgpack::object* o = At(i);
    if (!o) {
      *out = &kEmpty;
      return true;
    }
    if (o->type != msgpack::type::ARRAY) return Wrong(i, name, "an array", TypeName(*o));
    *out = &o->via.array;
    return true;
  }

  bool Fail(const std::string& why) {
    *error_ = where_.Text() + ": " + why;
    return false;
  }

 private:
  bool Wrong(uint32_t i, const char* name, const char* wanted, const char* found) {
    return Fail("element " + std::to_string(i) + " (" + name + ") must be " + wanted + ", found " + found);
  }

  const msgpack::object* items_ = nullptr;
  uint32_t size_ = 0;
  bool valid_ = false;
  stWhere where_;
  std::string* error_;
};

bool ReadPlacement(const msgpack::object& o, const stWhere& where, CObjectChip* p, std::string* error) {
  CRecord r(o, where, error);
  return r.Valid() && r.Int(0, &p->int2, "placement int 2") && r.Int(1, &p->reservedInt[0], "reserved int") &&
         r.Int(2, &p->reservedInt[1], "reserved int") && r.Int(3, &p->kind, "kind") &&
         r.Float(4, &p->speed, "speed") && r.Float(5, &p->mode, "mode") &&
         r.Float(6, &p->reservedFloat[0], "reserved float") && r.Float(7, &p->reservedFloat[1], "reserved float") &&
         r.Int(8, &p->int1, "placement int 1") && r.Int(9, &p->int3, "placement int 3") &&
         r.Int(10, &p->float2, "placement float 2") && r.Int(11, &p->column, "tile column") &&
         r.Int(12, &p->row, "tile row");
}

bool ReadMap(const msgpack::object& o, int32_t index, CMapModel* m, std::string* error) {
  stWhere where;
  where.map = index;
  CRecord r(o, where, error);
  const msgpack::object_array* chips = nullptr;
  const msgpack::object_array* placements = nullptr;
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
  const int64_t cells = int64_t{m->width} * m->height;
  if (cells > chips->size)
    return r.Fail("a map of " + std::to_string(m->width) + " x " + std::to_string(m->height) + " tiles has only " +
                  std::to_string(chips->size) + " chips");
  if (placements->size > kMaxPlacements)
    return r.Fail(std::to_string(placements->size) + " placements (at most " + std::to_string(kMaxPlacements) + ")");

  m->chips.resize(static_cast<size_t>(cells));  // chips past width x height lie outside the map
  where.list = "chip";
  for (int64_t k = 0; k < cells; ++k) {
    const msgpack::object& c = chips->ptr[k];
    // The common case, a one-element array of a small number, without the general path.
    if (c.type == msgpack::type::ARRAY && c.via.array.size == 1 &&
        c.via.array.ptr[0].type == msgpack::type::POSITIVE_INTEGER && c.via.array.ptr[0].via.u64 <= 0x7FFFFFFF) {
      m->chips[k].chip = static_cast<int32_t>(c.via.array.ptr[0].via.u64);
      continue;
    }
    where.item = k;
    CRecord chip(c, where, error);
    if (!chip.Valid() || !chip.Int(0, &m->chips[k].chip, "chip")) return false;
  }

  m->placements.resize(placements->size);
  where.list = "placement";
  for (uint32_t k = 0; k < placements->size; ++k) {
    where.item = k;
    if (!ReadPlacement(placements->ptr[k], where, &m->placements[k], error)) return false;
  }
  return true;
}

bool ReadStage(const msgpack::object& root, CStageModel* s, std::string* error) {
  CRecord r(root, stWhere(), error);
  const msgpack::object_array* maps = nullptr;
  if (!r.Valid() || !r.List(0, &maps, "maps") || !r.Int(1, &s->number, "stage number") ||
      !r.Text(2, &s->secondText, "second text") || !r.Text(3, &s->title, "title") ||
      !r.Int(4, &s->reservedInt, "reserved int"))
    return false;
  s->maps.resize(maps->size);
  for (uint32_t k = 0; k < maps->size; ++k)
    if (!ReadMap(maps->ptr[k], static_cast<int32_t>(k), &s->maps[k], error)) return false;
  s->titleAnsi = ConvertUtf8ToAnsi(s->title);
  s->secondTextAnsi = ConvertUtf8ToAnsi(s->secondText);
  return true;
}

bool Decode(const char* bytes, size_t size, CStageModel* model, std::string* error) {
  if (size > kMaxStageFileBytes) {
    *error = std::to_string(size) + " bytes is too large for a stage file";
    return false;
  }
  CStageBytesCheck check;
  size_t end = 0;
  if (!msgpack::v2::parse(bytes, size, end, check)) {
    *error = check.Error().empty() ? "not a MessagePack object" : check.Error();
    return false;
  }
  if (end != size) {
    *error = std::to_string(size - end) + " bytes after the stage record";
    return false;
  }
  try {
    const msgpack::unpack_limit limit(kMaxArray, kMaxArray, kMaxString, kMaxString, kMaxString, kMaxDepth);
    size_t offset = 0;
    const msgpack::object_handle handle = msgpack::unpack(bytes, size, offset, nullptr, nullptr, limit);
    return ReadStage(handle.get(), model, error);
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
  } catch (const std::exception& e) {
    *error = std::string("not a MessagePack object (") + e.what() + ")";
  }
  return false;
}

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
  std::string why;
  CStageModel decoded;
  static const char kNothing = 0;
  const bool ok = data || size == 0 ? Decode(data ? static_cast<const char*>(data) : &kNothing, size, &decoded, &why)
                                    : (why = "no data", false);
  *model = ok ? std::move(decoded) : CStageModel();
  if (error) *error = ok ? std::string() : why;
  return ok;
}

bool LoadStageFile(CStageInfo* info, const char* path, std::string* error) {
  info->model = CStageModel();
  info->loaded = false;
  if (error) error->clear();
  std::vector<uint8_t> bytes;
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

bool CStageInfoManager::Insert(int32_t key, std::unique_ptr<CStageInfo> info) {
  if (!info) return false;
  return stages_.emplace(key, std::move(info)).second;
}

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
  for (size_t at = 0; at + 8 <= size; at += 8)  // a trailing partial record is no record
    entries.push_back({static_cast<int32_t>(LoadLe32(p + at)), static_cast<int32_t>(LoadLe32(p + at + 4))});
  return entries;
}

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
      if (skipped++ < kMaxSkipNotes)
        note(std::string(kStageListPath) + ": world " + std::to_string(e.world) + " stage " +
             std::to_string(e.stage) + " is outside the stage tables, skipped");
      continue;
    }
    const int32_t key = StageKey(e.world, e.stage);
    if (catalogue->Find(key)) continue;  // listed twice: the first stays
    auto info = std::make_unique<CStageInfo>();
    const std::string path = StageFilePath(e.world, e.stage);
    std::string why;
    if (!LoadStageFile(info.get(), path.c_str(), &why)) note(why.empty() ? path + ": not found" : why);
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
  for (const std::string& n : notes) VeskLog::WriteError("%s", n.c_str());
}

std::string StageFilePath(int32_t world, int32_t stage) {
  char path[64];
  std::snprintf(path, sizeof path, "stage/%d_%d.dsm", world, stage);
  return path;
}
