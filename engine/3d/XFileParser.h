#pragma once
// A reader of the X model file format, text and binary, with 32- or 64-bit floats. It knows no template
// definitions (they are skipped): each data object becomes its template identifier, its name, the flat
// list of its data values (numbers and strings, in file order, whatever the nesting of its members) and
// its children (nested data objects and references by name). The loader reads the values by the layout
// of the standard templates it knows.
//
// Input is untrusted: nesting deeper than kMaxDepth, more than kMaxValues values or kMaxObjects objects, a
// truncated token or an unknown binary token refuse the whole file; compressed files are refused.
#include <cstdint>
#include <string>
#include <vector>

struct stXValue {
  double number = 0.0;
  std::string text;
  bool isString = false;
};

struct stXObject {
  std::string type;  // template identifier; empty for a reference
  std::string name;  // the object's name, or the referenced object's name
  bool isReference = false;
  std::vector<stXValue> values;
  std::vector<stXObject> children;
};

struct stXDocument {
  bool binary = false;
  int floatBits = 32;
  std::vector<stXObject> objects;  // top level, file order
};

namespace XFile {

constexpr int kMaxDepth = 32;
constexpr size_t kMaxValues = size_t(1) << 24;
constexpr size_t kMaxObjects = size_t(1) << 20;

// False with the reason in `error` (may be none) when the data is not a readable X file.
bool Parse(const void* data, size_t size, stXDocument* out, std::string* error);

// Sequential reading of one object's values; every read past the end or of the wrong kind fails and the
// reader stays failed, so a caller checks ok() once after a block of reads.
class CValueReader {
 public:
  explicit CValueReader(const stXObject& object) : values_(object.values) {}
  double Number();
  // A count: a whole number from 0 to `limit`, and no more than the values left (each counted item takes at
  // least `valuesPerItem` values).
  uint32_t Count(uint32_t limit, uint32_t valuesPerItem);
  float Float() { return float(Number()); }
  std::string String();
  size_t Left() const { return ok_ ? values_.size() - next_ : 0; }
  bool ok() const { return ok_; }
  void Fail() { ok_ = false; }

 private:
  const std::vector<stXValue>& values_;
  size_t next_ = 0;
  bool ok_ = true;
};

}  // namespace XFile
