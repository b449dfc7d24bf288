// Stage files from arbitrary bytes: the reader refuses what is broken with a reason and an empty model,
// never throws, and what it accepts keeps its promises (whole grids, finite floats) and reads back the
// same after being written again.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <msgpack.hpp>

#include "src/stage/CStageInfo.h"

namespace {

// Aborting, unlike assert, still stops the run when NDEBUG is defined, so a broken property always
// ends as a crash the fuzzer records.
void Check(bool ok) {
  if (!ok) std::abort();
}

using Packer = msgpack::packer<msgpack::sbuffer>;

// The library's packer writes a float with an integral value as an integer, which a stage file may not
// hold, so floats go to the buffer as float32 directly (the packer writes through at once).
void PackFloat(msgpack::sbuffer& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  // 0xca is MessagePack's float32 marker and the value follows high byte first: 1.0f has the bits
  // 0x3f800000 and goes out as ca 3f 80 00 00.
  const char bytes[5] = {static_cast<char>(0xca), static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                         static_cast<char>(bits >> 8), static_cast<char>(bits)};
  out.write(bytes, 5);
}

// The header carries the byte count, not a character count, so zero bytes inside the text survive.
void PackText(Packer& p, const std::string& s) {
  p.pack_str(static_cast<uint32_t>(s.size()));
  p.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
}

// p must write into out, since integers go through the packer and floats straight to the buffer.
// The 13 announced values are four integers, four floats and five integers; their order is the
// array's layout, so moving a line changes which field is read back. float2 is packed as an
// integer despite its name.
void PackPlacement(Packer& p, msgpack::sbuffer& out, const CObjectChip& c) {
  p.pack_array(13);
  p.pack_int32(c.int2);
  p.pack_int32(c.reservedInt[0]);
  p.pack_int32(c.reservedInt[1]);
  p.pack_int32(c.kind);
  PackFloat(out, c.speed);
  PackFloat(out, c.mode);
  PackFloat(out, c.reservedFloat[0]);
  PackFloat(out, c.reservedFloat[1]);
  p.pack_int32(c.int1);
  p.pack_int32(c.int3);
  p.pack_int32(c.float2);
  p.pack_int32(c.column);
  p.pack_int32(c.row);
}

// Chips and placements each count as one of the 13 values, being nested arrays. reservedText[1]
// comes first and reservedText[0] only after the chips.
void PackMap(Packer& p, msgpack::sbuffer& out, const CMapModel& m) {
  p.pack_array(13);
  PackText(p, m.reservedText[1]);
  p.pack_int32(m.music);
  p.pack_int32(m.background);
  p.pack_int32(m.height);
  p.pack_int32(m.mapId);
  p.pack_array(static_cast<uint32_t>(m.chips.size()));
  for (const CMapChip& c : m.chips) {
    // Each chip is an array of its own with one element, not a bare integer.
    p.pack_array(1);
    p.pack_int32(c.chip);
  }
  p.pack_int32(m.reservedInt);
  PackText(p, m.reservedText[0]);
  p.pack_array(static_cast<uint32_t>(m.placements.size()));
  for (const CObjectChip& c : m.placements) PackPlacement(p, out, c);
  p.pack_int32(m.scrollAngle);
  p.pack_int32(m.scrollSpeed);
  p.pack_int32(m.timeLimit);
  p.pack_int32(m.width);
}

// secondText goes before title. The ANSI copies are not written.
msgpack::sbuffer Pack(const CStageModel& s) {
  msgpack::sbuffer out;
  Packer p(out);
  p.pack_array(5);
  p.pack_array(static_cast<uint32_t>(s.maps.size()));
  for (const CMapModel& m : s.maps) PackMap(p, out, m);
  p.pack_int32(s.number);
  PackText(p, s.secondText);
  PackText(p, s.title);
  p.pack_int32(s.reservedInt);
  return out;
}

// Floats compare by value, so a NaN would never equal itself; the entry point has checked that
// they are finite before this runs.
bool Same(const CObjectChip& a, const CObjectChip& b) {
  return a.kind == b.kind && a.column == b.column && a.row == b.row && a.int1 == b.int1 && a.int2 == b.int2 &&
         a.int3 == b.int3 && a.speed == b.speed && a.mode == b.mode && a.float2 == b.float2 &&
         a.reservedInt[0] == b.reservedInt[0] && a.reservedInt[1] == b.reservedInt[1] &&
         a.reservedFloat[0] == b.reservedFloat[0] && a.reservedFloat[1] == b.reservedFloat[1];
}

// The sizes are compared first, so the loops below can index b by a's counts.
bool Same(const CMapModel& a, const CMapModel& b) {
  if (a.music != b.music || a.background != b.background || a.mapId != b.mapId || a.reservedInt != b.reservedInt ||
      a.scrollAngle != b.scrollAngle || a.scrollSpeed != b.scrollSpeed || a.timeLimit != b.timeLimit ||
      a.height != b.height || a.width != b.width || a.reservedText[0] != b.reservedText[0] ||
      a.reservedText[1] != b.reservedText[1] || a.chips.size() != b.chips.size() ||
      a.placements.size() != b.placements.size())
    return false;
  for (size_t k = 0; k < a.chips.size(); ++k)
    if (a.chips[k].chip != b.chips[k].chip) return false;
  for (size_t k = 0; k < a.placements.size(); ++k)
    if (!Same(a.placements[k], b.placements[k])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CStageModel s;
  std::string error;
  if (!DecodeStageFile(data, size, &s, &error)) {
    Check(!error.empty() && s.maps.empty() && s.title.empty() && s.number == 0);
    return 0;
  }
  Check(error.empty());
  Check(s.titleAnsi == ConvertUtf8ToAnsi(s.title) && s.secondTextAnsi == ConvertUtf8ToAnsi(s.secondText));
  for (const CMapModel& m : s.maps) {
    Check(m.width > 0 && m.height > 0);
    // Both sides are known to be positive here, and widening before multiplying keeps a product
    // such as 65536 * 65536 from overflowing int.
    Check(m.chips.size() == static_cast<size_t>(m.width) * static_cast<size_t>(m.height));
    for (const CObjectChip& p : m.placements)
      Check(std::isfinite(p.speed) && std::isfinite(p.mode) && std::isfinite(p.reservedFloat[0]) &&
            std::isfinite(p.reservedFloat[1]));
  }
  // The models are compared, not the bytes, because MessagePack allows several encodings of one
  // integer and the input need not use the one the packer picks.
  const msgpack::sbuffer again = Pack(s);
  CStageModel t;
  Check(DecodeStageFile(again.data(), again.size(), &t, &error));
  // Equal map counts must be established here, as the loop below indexes t.maps by the size of
  // s.maps.
  Check(t.number == s.number && t.reservedInt == s.reservedInt && t.title == s.title &&
        t.secondText == s.secondText && t.maps.size() == s.maps.size());
  for (size_t k = 0; k < s.maps.size(); ++k) Check(Same(s.maps[k], t.maps[k]));
  return 0;
}
