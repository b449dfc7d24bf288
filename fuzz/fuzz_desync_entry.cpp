// The desync check's readers of other nodes' entries (state hash, line hashes), fed in any order.
// Input: a flags byte (bit 0: keep dumps), then records {u8 kind (odd: line hashes), u8 node, u16 LE size,
// bytes}; a record cut short takes what is left. Properties: a report stays within its bounds, and the
// entries this copy sends stay within their sizes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Network/CDesyncCheck.h"
#include "platform/os/ByteOrder.h"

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

// The frames recorded before the entries come are the same for every input (around the u32 wrap, with long
// and short lines): made once for each kind of check, each input works on a copy. Making them for each input
// took nearly all of its time.
const CDesyncCheck& Recorded(bool keepDumps) {
  static const CDesyncCheck* made[2] = {nullptr, nullptr};
  const CDesyncCheck*& check = made[keepDumps ? 1 : 0];
  if (check == nullptr) {
    auto* fresh = new CDesyncCheck(keepDumps);
    for (uint32_t n = 0; n < 80; ++n) {
      const uint32_t frame = 0xFFFFFFE0u + n;
      std::string dump;
      for (uint32_t i = 0; i < n % 5 * 40; ++i) {
        dump += std::string(i * 7 % 300, static_cast<char>('a' + i % 26)) + "\n";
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
  CDesyncCheck check(Recorded((data[0] & 1) != 0));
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
