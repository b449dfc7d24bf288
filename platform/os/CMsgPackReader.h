#pragma once
// The one reader of MessagePack from outside (stage files, the world map, network bodies, the developer's
// dump). A first walk checks every bound without building anything, so nothing is allocated for counts the
// bytes do not back; then the value is built once and read through typed accessors that answer false and
// say what was wanted and what was found, instead of throwing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <msgpack/object_fwd_decl.hpp>
#include <string>

// The bounds of one input; a value past any of them refuses the whole input.
struct stMsgPackLimits {
  size_t maxInputBytes = 64u << 20;
  // Elements of one array or pairs of one map, and bytes of one string, byte string or extension. 0: the
  // input's size (no element takes less than a byte, so a larger count cannot be backed anyway).
  uint32_t maxElements = 0;
  uint32_t maxStringBytes = 0;
  uint32_t maxDepth = 8;  // containers inside one another
  // Bytes after the first value are left unread instead of refusing the input.
  bool allowTrailing = false;
  // What the error texts call the input and its value: "the file ends inside the stage record".
  const char* inputName = "input";
  const char* valueName = "value";
};

// A view of one value of a parsed input; valid while its reader lives. A default one is absent (an
// element past an array's end): it has no type, no elements, and every read of it fails.
class CMsgPackValue {
 public:
  enum eType { kAbsent, kNil, kBoolean, kInteger, kFloat, kString, kBytes, kArray, kMap, kExtension };

  CMsgPackValue() = default;

  eType Type() const;
  bool Present() const { return object_ != nullptr; }
  bool IsNil() const { return Type() == kNil; }
  bool IsArray() const { return Type() == kArray; }
  bool IsMap() const { return Type() == kMap; }
  // "an integer", "a map", ... ("nothing" when absent), for error texts.
  const char* TypeName() const;

  // Elements of an array, pairs of a map; 0 for anything else.
  uint32_t Size() const;
  // Element i of an array; absent past the end or when this is no array.
  CMsgPackValue operator[](uint32_t i) const;
  // Key and value of pair i of a map; absent past the end or when this is no map.
  CMsgPackValue Key(uint32_t i) const;
  CMsgPackValue Value(uint32_t i) const;

  // Typed reads: true with *out set, or false with *out untouched and `why` saying so in the form
  // "must be an integer, found a float". An integer must fit the type, whatever its encoding.
  bool Read(bool* out, std::string* why = nullptr) const;
  bool Read(int8_t* out, std::string* why = nullptr) const;
  bool Read(int32_t* out, std::string* why = nullptr) const;
  bool Read(int64_t* out, std::string* why = nullptr) const;
  bool Read(uint8_t* out, std::string* why = nullptr) const;
  bool Read(uint16_t* out, std::string* why = nullptr) const;
  bool Read(uint32_t* out, std::string* why = nullptr) const;
  bool Read(uint64_t* out, std::string* why = nullptr) const;
  // A float32 or float64 (an integer is refused) that is finite and within a float's range.
  bool Read(float* out, std::string* why = nullptr) const;
  // A string (str or the old raw family); a byte string is refused.
  bool Read(std::string* out, std::string* why = nullptr) const;
  // A string or a byte string.
  bool ReadStringOrBytes(std::string* out, std::string* why = nullptr) const;
  // True for an array (a map); else false with `why` as above.
  bool ExpectArray(std::string* why = nullptr) const;
  bool ExpectMap(std::string* why = nullptr) const;

  // The value as text: [1,"ab",{"k":-1}].
  std::string Text() const;

 private:
  friend class CMsgPackReader;
  explicit CMsgPackValue(const msgpack::object* object) : object_(object) {}
  bool ReadSigned(int64_t min, int64_t max, const char* sized, int64_t* out, std::string* why) const;
  bool ReadUnsigned(uint64_t max, const char* sized, uint64_t* out, std::string* why) const;

  const msgpack::object* object_ = nullptr;
};

class CMsgPackReader {
 public:
  enum eError {
    kOk,
    kInputTooLarge,  // more bytes than maxInputBytes
    kBadByte,        // bytes that are not MessagePack
    kTruncated,      // the input ends inside the value
    kTooDeep,        // containers nested deeper than maxDepth
    kTooLong,        // a container or string longer than its bound
    kTrailing,       // bytes after the value (unless allowed)
    kNoMemory,
  };

  CMsgPackReader();
  ~CMsgPackReader();
  CMsgPackReader(const CMsgPackReader&) = delete;
  CMsgPackReader& operator=(const CMsgPackReader&) = delete;

  // Reads one value from the bytes. False, with Error and ErrorText set and no root, when they are not one
  // value within the limits. The bytes may be released afterwards: the value keeps copies.
  bool Parse(const void* data, size_t size, const stMsgPackLimits& limits = stMsgPackLimits());

  // The value read; absent until a Parse succeeded.
  CMsgPackValue Root() const;
  // The bytes the value took (less than the input's size only with allowTrailing).
  size_t Consumed() const { return consumed_; }
  eError Error() const { return error_; }
  // Why the last Parse failed: "nested deeper than 8", "the file ends inside the stage record", ...
  const std::string& ErrorText() const { return errorText_; }

 private:
  struct stDocument;
  bool Fail(eError error, std::string text);

  std::unique_ptr<stDocument> document_;
  size_t consumed_ = 0;
  eError error_ = kOk;
  std::string errorText_;
};
