/*
 * Turns MessagePack bytes into a value tree in two passes and hands out views into it. Parse first
 * lets CBoundsCheck walk the input against the resolved limits, and msgpack::unpack builds the
 * tree once that walk has succeeded. Root gives a CMsgPackValue, a bare pointer into the tree the
 * reader owns; indexing yields further views, and the Read overloads copy values out after type
 * and range checks. A new Parse drops the old tree first, so earlier views must not be used once
 * it starts.
 */
#include "platform/os/CMsgPackReader.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <msgpack.hpp>
#include <new>
#include <sstream>
#include <utility>

namespace {

// The bounds of one Parse, with the 0s of stMsgPackLimits resolved against the input's size.
struct stBounds {
  uint32_t elements;
  uint32_t stringBytes;
  uint32_t depth;
  const char* inputName;
  const char* valueName;
};

// A limit of 0 becomes the input's size, held at the 32-bit maximum: with no limit set, a 300-byte
// input allows 300 elements.
uint32_t OrInputSize(uint32_t limit, size_t size) {
  if (limit != 0) return limit;
  return size > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                     : static_cast<uint32_t>(size);
}

// Walks the bytes once without building anything and stops at the first bound exceeded.
class CBoundsCheck : public msgpack::v2::null_visitor {
 public:
  explicit CBoundsCheck(const stBounds& bounds) : bounds_(bounds) {}

  // A false from a visitor callback makes msgpack stop the walk, so an oversized count is refused
  // at its header, before its elements are visited.
  bool start_array(uint32_t count) { return Enter(count, "an array"); }
  bool end_array() { return Leave(); }
  bool start_map(uint32_t count) { return Enter(count, "a map"); }
  bool end_map() { return Leave(); }
  bool visit_str(const char*, uint32_t size) { return Bytes(size, "a string"); }
  bool visit_bin(const char*, uint32_t size) { return Bytes(size, "a byte string"); }
  bool visit_ext(const char*, uint32_t size) { return Bytes(size, "an extension"); }
  void parse_error(size_t, size_t at) {
    Fail(CMsgPackReader::kBadByte, "not MessagePack: a bad byte at offset " + std::to_string(at));
  }
  void insufficient_bytes(size_t, size_t) {
    Fail(CMsgPackReader::kTruncated, std::string("the ") + bounds_.inputName + " ends inside the " + bounds_.valueName);
  }

  CMsgPackReader::eError Error() const { return error_; }
  const std::string& Text() const { return text_; }

 private:
  // The depth is raised before the test, so with a bound of 8 the eighth nested container passes
  // and the ninth is refused. Siblings do not add up, because Leave lowers the depth again at each
  // end.
  bool Enter(uint32_t count, const char* what) {
    if (++depth_ > bounds_.depth)
      return Fail(CMsgPackReader::kTooDeep, "nested deeper than " + std::to_string(bounds_.depth));
    if (count > bounds_.elements)
      return Fail(CMsgPackReader::kTooLong, std::string(what) + " of " + std::to_string(count) + " elements (at most " +
                                                std::to_string(bounds_.elements) + ")");
    return true;
  }
  bool Leave() {
    --depth_;
    return true;
  }
  bool Bytes(uint32_t size, const char* what) {
    if (size > bounds_.stringBytes)
      return Fail(CMsgPackReader::kTooLong, std::string(what) + " of " + std::to_string(size) + " bytes (at most " +
                                                std::to_string(bounds_.stringBytes) + ")");
    return true;
  }
  // Keeps the first error and its text, so a later report cannot hide the cause, and returns false
  // so that callers can pass it straight on to stop the walk.
  bool Fail(CMsgPackReader::eError error, std::string text) {
    if (error_ == CMsgPackReader::kOk) {
      error_ = error;
      text_ = std::move(text);
    }
    return false;
  }

  stBounds bounds_;
  uint32_t depth_ = 0;
  CMsgPackReader::eError error_ = CMsgPackReader::kOk;
  std::string text_;
};

// Returns false so that a failed check can report and return in one statement; a null `why` skips
// building the text.
bool Say(std::string* why, const char* wanted, const char* found) {
  if (why) *why = std::string("must be ") + wanted + ", found " + found;
  return false;
}

}  // namespace

// ---- CMsgPackValue

CMsgPackValue::eType CMsgPackValue::Type() const {
  if (!object_) return kAbsent;
  switch (object_->type) {
    case msgpack::type::NIL:
      return kNil;
    case msgpack::type::BOOLEAN:
      return kBoolean;
    // Both signs become kInteger here; ReadSigned and ReadUnsigned look at object_->type again to
    // pick the right union member.
    case msgpack::type::POSITIVE_INTEGER:
    case msgpack::type::NEGATIVE_INTEGER:
      return kInteger;
    case msgpack::type::FLOAT32:
    case msgpack::type::FLOAT64:
      return kFloat;
    case msgpack::type::STR:
      return kString;
    case msgpack::type::BIN:
      return kBytes;
    case msgpack::type::ARRAY:
      return kArray;
    case msgpack::type::MAP:
      return kMap;
    case msgpack::type::EXT:
      return kExtension;
  }
  return kAbsent;
}

const char* CMsgPackValue::TypeName() const {
  switch (Type()) {
    case kAbsent:
      return "nothing";
    case kNil:
      return "nil";
    case kBoolean:
      return "a boolean";
    case kInteger:
      return "an integer";
    case kFloat:
      return "a float";
    case kString:
      return "a string";
    case kBytes:
      return "a byte string";
    case kArray:
      return "an array";
    case kMap:
      return "a map";
    case kExtension:
      return "an extension";
  }
  return "nothing";
}

uint32_t CMsgPackValue::Size() const {
  switch (Type()) {
    case kArray:
      return object_->via.array.size;
    case kMap:
      return object_->via.map.size;
    default:
      return 0;
  }
}

CMsgPackValue CMsgPackValue::operator[](uint32_t i) const {
  // An absent view has type kAbsent, so the type test also keeps a null object_ from being read,
  // and chained lookups on missing elements simply stay absent.
  if (!IsArray() || i >= object_->via.array.size) return CMsgPackValue();
  return CMsgPackValue(&object_->via.array.ptr[i]);
}

CMsgPackValue CMsgPackValue::Key(uint32_t i) const {
  if (!IsMap() || i >= object_->via.map.size) return CMsgPackValue();
  return CMsgPackValue(&object_->via.map.ptr[i].key);
}

CMsgPackValue CMsgPackValue::Value(uint32_t i) const {
  if (!IsMap() || i >= object_->via.map.size) return CMsgPackValue();
  return CMsgPackValue(&object_->via.map.ptr[i].val);
}

// Non-negative values are held in via.u64 and negative ones in via.i64, so each sign is tested
// against one bound only. For an int8_t, 200 exceeds 127 and is refused as larger, while -129 is
// below -128 and is refused as smaller. `max` must not be negative, as it is compared as unsigned.
bool CMsgPackValue::ReadSigned(int64_t min, int64_t max, const char* sized, int64_t* out, std::string* why) const {
  if (Type() != kInteger) return Say(why, "an integer", TypeName());
  if (object_->type == msgpack::type::POSITIVE_INTEGER) {
    if (object_->via.u64 > static_cast<uint64_t>(max)) return Say(why, sized, "a larger integer");
    *out = static_cast<int64_t>(object_->via.u64);
    return true;
  }
  if (object_->via.i64 < min) return Say(why, sized, "a smaller integer");
  *out = object_->via.i64;
  return true;
}

bool CMsgPackValue::ReadUnsigned(uint64_t max, const char* sized, uint64_t* out, std::string* why) const {
  if (Type() != kInteger) return Say(why, "an integer", TypeName());
  // This must come before via.u64 is used, where the bits of -1 would read as 18446744073709551615
  // and pass the uint64_t bound.
  if (object_->type == msgpack::type::NEGATIVE_INTEGER) return Say(why, sized, "a negative integer");
  if (object_->via.u64 > max) return Say(why, sized, "a larger integer");
  *out = object_->via.u64;
  return true;
}

bool CMsgPackValue::Read(int8_t* out, std::string* why) const {
  // Read into a wide local first, so that *out stays untouched on failure and the narrowing cast
  // below sees only values that fit.
  int64_t v = 0;
  if (!ReadSigned(INT8_MIN, INT8_MAX, "an 8-bit integer", &v, why)) return false;
  *out = static_cast<int8_t>(v);
  return true;
}

bool CMsgPackValue::Read(int32_t* out, std::string* why) const {
  int64_t v = 0;
  if (!ReadSigned(INT32_MIN, INT32_MAX, "a 32-bit integer", &v, why)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool CMsgPackValue::Read(int64_t* out, std::string* why) const {
  return ReadSigned(INT64_MIN, INT64_MAX, "a 64-bit integer", out, why);
}

bool CMsgPackValue::Read(uint8_t* out, std::string* why) const {
  uint64_t v = 0;
  if (!ReadUnsigned(UINT8_MAX, "an unsigned 8-bit integer", &v, why)) return false;
  *out = static_cast<uint8_t>(v);
  return true;
}

bool CMsgPackValue::Read(uint16_t* out, std::string* why) const {
  uint64_t v = 0;
  if (!ReadUnsigned(UINT16_MAX, "an unsigned 16-bit integer", &v, why)) return false;
  *out = static_cast<uint16_t>(v);
  return true;
}

bool CMsgPackValue::Read(uint32_t* out, std::string* why) const {
  uint64_t v = 0;
  if (!ReadUnsigned(UINT32_MAX, "an unsigned 32-bit integer", &v, why)) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool CMsgPackValue::Read(uint64_t* out, std::string* why) const {
  return ReadUnsigned(UINT64_MAX, "an unsigned 64-bit integer", out, why);
}

bool CMsgPackValue::Read(bool* out, std::string* why) const {
  if (Type() != kBoolean) return Say(why, "a boolean", TypeName());
  *out = object_->via.boolean;
  return true;
}

bool CMsgPackValue::Read(float* out, std::string* why) const {
  if (Type() != kFloat) return Say(why, "a float", TypeName());
  // The game computes with these, so a value a float cannot hold is refused with the rest.
  const double v = object_->via.f64;
  // msgpack widens a float32 to double in via.f64, so one test serves both encodings. It comes
  // before the cast because converting a double beyond float's range is undefined: 1e39 is
  // refused, while 0.1 passes and is rounded to a nearby float.
  if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return Say(why, "a finite float", "an infinity, NaN or huge value");
  *out = static_cast<float>(v);
  return true;
}

bool CMsgPackValue::Read(std::string* out, std::string* why) const {
  if (Type() != kString) return Say(why, "a string", TypeName());
  // The length is passed because the bytes are not zero-terminated and may contain zeros.
  out->assign(object_->via.str.ptr, object_->via.str.size);
  return true;
}

bool CMsgPackValue::ReadStringOrBytes(std::string* out, std::string* why) const {
  if (Type() == kBytes) {
    out->assign(object_->via.bin.ptr, object_->via.bin.size);
    return true;
  }
  return Read(out, why);
}

bool CMsgPackValue::ExpectArray(std::string* why) const { return IsArray() || Say(why, "an array", TypeName()); }

bool CMsgPackValue::ExpectMap(std::string* why) const { return IsMap() || Say(why, "a map", TypeName()); }

std::string CMsgPackValue::Text() const {
  if (!object_) return std::string();
  std::ostringstream text;
  text << *object_;
  return text.str();
}

// ---- CMsgPackReader

struct CMsgPackReader::stDocument {
  // Owns the unpacked object together with the zone that holds its elements and strings, so views
  // into it are valid only while this lives.
  msgpack::object_handle handle;
};

CMsgPackReader::CMsgPackReader() = default;
CMsgPackReader::~CMsgPackReader() = default;

CMsgPackValue CMsgPackReader::Root() const {
  return document_ ? CMsgPackValue(&document_->handle.get()) : CMsgPackValue();
}

// Leaves no root and nothing consumed, whichever stage failed.
bool CMsgPackReader::Fail(eError error, std::string text) {
  document_.reset();
  consumed_ = 0;
  error_ = error;
  errorText_ = std::move(text);
  return false;
}

bool CMsgPackReader::Parse(const void* data, size_t size, const stMsgPackLimits& limits) {
  document_.reset();
  consumed_ = 0;
  error_ = kOk;
  errorText_.clear();
  if (!data && size > 0) return Fail(kBadByte, "no bytes to read");
  if (size > limits.maxInputBytes)
    return Fail(kInputTooLarge, std::string("the ") + limits.inputName + " has " + std::to_string(size) +
                                    " bytes (at most " + std::to_string(limits.maxInputBytes) + ")");
  static const char kNothing = 0;
  const char* bytes = data ? static_cast<const char*>(data) : &kNothing;
  const stBounds bounds{OrInputSize(limits.maxElements, size), OrInputSize(limits.maxStringBytes, size),
                        limits.maxDepth, limits.inputName, limits.valueName};
  try {
    CBoundsCheck check(bounds);
    size_t end = 0;
    if (!msgpack::v2::parse(bytes, size, end, check)) {
      if (check.Error() == kOk) return Fail(kBadByte, "not MessagePack");
      return Fail(check.Error(), check.Text());
    }
    // `end` is where the first value stopped: a 12-byte input whose value takes 10 is refused with
    // "2 bytes after the value" unless trailing bytes are allowed.
    if (end != size && !limits.allowTrailing)
      return Fail(kTrailing, std::to_string(size - end) + " bytes after the " + limits.valueName);
    // The walk above has held every count and size within these, so the build meets no limit of its own.
    const msgpack::unpack_limit unpackLimit(bounds.elements, bounds.elements, bounds.stringBytes, bounds.stringBytes,
                                            bounds.stringBytes, bounds.depth);
    // Built aside and moved in last, so an exception from unpack leaves document_ empty.
    auto document = std::make_unique<stDocument>();
    size_t offset = 0;
    // The size passed is `end`, which keeps allowed trailing bytes out of the build. With no
    // reference function given, msgpack copies strings into the zone, so the caller may release
    // the input.
    document->handle = msgpack::unpack(bytes, end, offset, nullptr, nullptr, unpackLimit);
    document_ = std::move(document);
    consumed_ = end;
    return true;
  } catch (const std::bad_alloc&) {
    // This handler must stand before the one for std::exception, a base of bad_alloc, or running
    // out of memory would be reported as kBadByte.
    return Fail(kNoMemory, "out of memory");
  } catch (const std::exception& e) {
    return Fail(kBadByte, std::string("not MessagePack (") + e.what() + ")");
  }
}
