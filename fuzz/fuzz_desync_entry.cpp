// The desync check's readers of other nodes' entries (state hash, line hashes), fed in any order.
// Input: a flags byte (bit 0: keep dumps), then records {u8 kind (odd: line hashes), u8 node, u16 LE size,
// bytes}; a record cut short takes what is left. Properties: a report stays within its bounds, and the
// entries this copy sends stay within their sizes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/ByteOrder.h"
#include "src/Network/CDesyncCheck.h"

namespace {

void Check(CDesyncCheck& check) {
  if (check.HashEntry().size() != CDesyncCheck::kHashEntrySize) std::abort();
  const std::string lines = check.LineHashEntry();
  if (lines.size() > CDesyncCheck::kLineHashHeaderSize + 4 * CDesyncCheck::kMaxLineHashes) std::abort();
  const stDesyncReport& r = check.Report();
  if (r.comparedLines < 0 || r.comparedLines > static_cast<int32_t>(CDesyncCheck::kMaxDumpLines)) std::abort();
  if (r.firstDifferingLine > r.comparedLines) std::abort();
  if (r.ourLine.size() > CDesyncCheck::kMaxLineText) std::abort();
  if (check.Found() != !check.ReportText().empty()) std::abort();
}

// The frames recorded before the entries come are the same for every input, made once for each kind of
// check; each input works on a copy, and under the sanitizers the bytes a copy allocates are nearly all an
// input costs, so the frames are few and their lines mostly short. Two runs of frames (one across the u32
// wrap, one up to the latest), slots left empty between them, and one slot holding a frame from a lap before
// (for the frame it stands for, Find must say no); 0 to 160 lines a frame (two windows of line hashes), most
// of them a few bytes (empty ones hash to 0, which the fuzzer finds easily), every 32nd one past the kept
// length, in single- or double-byte text.
const CDesyncCheck& Recorded(bool keepDumps) {
  static const CDesyncCheck* made[2] = {nullptr, nullptr};
  const CDesyncCheck*& check = made[keepDumps ? 1 : 0];
  if (check == nullptr) {
    auto* fresh = new CDesyncCheck(keepDumps);
    const uint32_t first = 0xFFFFFFE0u;
    std::vector<uint32_t> frames = {first - 1};  // its slot is the one of frame 31, left empty
    for (uint32_t n = 30; n < 34; ++n) frames.push_back(first + n);  // 0xFFFFFFFE to 1
    for (uint32_t n = 76; n < 80; ++n) frames.push_back(first + n);  // 44 to 47, the latest
    for (const uint32_t frame : frames) {
      const uint32_t n = frame - first;
      std::string dump;
      for (uint32_t i = 0; i < n % 5 * 40; ++i) {
        if (i % 32 != 31) {
          dump += std::string(i % 4, static_cast<char>('a' + i % 26));
        } else if (i % 64 == 31) {
          dump += std::string(200 + i * 7 % 120, static_cast<char>('a' + i % 26));
        } else {
          for (uint32_t k = 0; k < 130 + i % 60; ++k) dump += "\x82\xA0";  // a double-byte character
        }
        dump += "\n";
      }
      fresh->RecordFrame(frame, frame * 0x9E3779B97F4A7C15ull, dump);
    }
    check = fresh;  // kept for the process's life
  }
  return *check;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Assigned over the last input's copy: the same frames go into the same buffers, which keep the exact sizes
  // a fresh copy has (a read past a line's hashes still trips ASan), and an input allocates nothing for them.
  static CDesyncCheck copies[2];
  const bool keepDumps = (data[0] & 1) != 0;
  CDesyncCheck& check = copies[keepDumps ? 1 : 0];
  check = Recorded(keepDumps);
  size_t pos = 1;
  while (pos + 4 <= size) {
    const bool lineHashes = (data[pos] & 1) != 0;
    const uint8_t node = data[pos + 1];
    const size_t want = LoadLe16(data + pos + 2);
    pos += 4;
    const size_t take = want < size - pos ? want : size - pos;
    const std::string bytes(reinterpret_cast<const char*>(data + pos), take);
    pos += take;
    if (lineHashes) {
      check.OnLineHashEntry(node, bytes);
    } else {
      check.OnHashEntry(node, bytes);
    }
    Check(check);
  }
  return 0;
}
