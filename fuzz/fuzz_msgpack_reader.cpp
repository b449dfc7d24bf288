// The shared MessagePack reader from arbitrary bytes, under bounds picked by the first byte. A refused input
// has a reason and no value; an accepted one keeps every bound (walked with every typed read), reads the same
// again from the bytes it took, and never throws.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/os/CMsgPackReader.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// `depth` counts the containers around `v`: the root is walked at 0 and a container's children one
// deeper. With `maxDepth` 1 the root may be an array of scalars, but an array inside it fails the
// check.
void Walk(const CMsgPackValue& v, uint32_t depth, const stMsgPackLimits& limits, size_t inputSize) {
  const bool container = v.IsArray() || v.IsMap();
  if (container) {
    Check(depth < limits.maxDepth);
    // A limit of 0 means no cap was picked; the input size then bounds the count, since every
    // MessagePack element takes at least one byte.
    Check(v.Size() <= (limits.maxElements ? limits.maxElements : inputSize));
  }
  std::string why, text;
  bool b = false;
  int8_t i8 = 0;
  int32_t i32 = 0;
  int64_t i64 = 0;
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  float f = 0;
  const bool reads[] = {v.Read(&b, &why),
                        v.Read(&i8, &why),
                        v.Read(&i32, &why),
                        v.Read(&i64, &why),
                        v.Read(&u8, &why),
                        v.Read(&u16, &why),
                        v.Read(&u32, &why),
                        v.Read(&u64, &why),
                        v.Read(&f, &why),
                        v.Read(&text, &why),
                        v.ReadStringOrBytes(&text, &why),
                        v.ExpectArray(&why),
                        v.ExpectMap(&why)};
  for (bool r : reads) Check(r || !why.empty());
  if (v.Read(&text)) Check(text.size() <= (limits.maxStringBytes ? limits.maxStringBytes : inputSize));
  for (uint32_t k = 0; k < v.Size(); ++k) {
    if (v.IsArray()) Walk(v[k], depth + 1, limits, inputSize);
    if (v.IsMap()) {
      Walk(v.Key(k), depth + 1, limits, inputSize);
      Walk(v.Value(k), depth + 1, limits, inputSize);
    }
  }
  // Indexing one past the last element must give an absent value, for scalars as well as
  // containers.
  Check(!v[v.Size()].Present());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  ++data;
  --size;
  stMsgPackLimits limits;
  // For example, 0x2B gives depth 4, at most 4 elements, no string cap, trailing bytes allowed and
  // the default input limit.
  limits.maxDepth = 1 + (pick & 7);
  limits.maxElements = (pick & 0x08) ? 4 : 0;
  limits.maxStringBytes = (pick & 0x10) ? 8 : 0;
  limits.allowTrailing = (pick & 0x20) != 0;
  limits.maxInputBytes = (pick & 0x40) ? 64 : limits.maxInputBytes;

  CMsgPackReader reader;
  if (!reader.Parse(data, size, limits)) {
    Check(reader.Error() != CMsgPackReader::kOk && !reader.ErrorText().empty() && !reader.Root().Present());
    return 0;
  }
  Check(reader.Error() == CMsgPackReader::kOk && reader.ErrorText().empty());
  Check(reader.Consumed() <= size && (limits.allowTrailing || reader.Consumed() == size));
  Walk(reader.Root(), 0, limits, size);

  // Parsing just the consumed bytes with trailing data refused shows that `Consumed()` ends
  // exactly where the value does: if 3 of 10 bytes were taken, those 3 must parse alone, under the
  // same other limits, to the same text.
  stMsgPackLimits exact = limits;
  exact.allowTrailing = false;
  CMsgPackReader again;
  Check(again.Parse(data, reader.Consumed(), exact));
  Check(again.Root().Text() == reader.Root().Text());
  return 0;
}
