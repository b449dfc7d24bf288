/*
 * Compares lock-step state between copies from a ring of recently recorded frames. A hash mismatch
 * goes through NoteDesync, which opens the report or moves it to an earlier frame and makes this
 * copy's line hashes due. LineHashEntry then hands those out window by window, while
 * OnLineHashEntry checks the other side's windows against the ring and completes the report that
 * ReportText words. RecordFrame must have run for a frame before an entry about it can count.
 */
#include "src/Network/CDesyncCheck.h"

#include <algorithm>

#include "engine/text/VeskString.h"
#include "platform/os/ByteOrder.h"
#include "platform/os/Crc32.h"

namespace {

// Frame 0xFFFFFFFF uses slot 63 and the next one, frame 0, uses slot 0, so the ring rolls over
// without a collision.
static_assert((uint64_t{1} << 32) % CDesyncCheck::kRingFrames == 0, "a frame keeps its slot across the wrap");
static_assert(CDesyncCheck::kMaxDumpLines <= 0xFFFF, "line numbers are u16");

// Frame numbers wrap: a frame is earlier when the signed distance says so.
bool Earlier(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void AppendLe32(std::string* out, uint32_t v) {
  uint8_t b[4];
  StoreLe32(b, v);
  out->append(reinterpret_cast<const char*>(b), sizeof b);
}

// A long line keeps its head, which names the actor; a double-byte character is never split.
void AppendCut(std::string* out, const char* line, size_t size) {
  if (size <= CDesyncCheck::kMaxLineText) {
    out->append(line, size);
    return;
  }
  // Three bytes are left for the dots. With room 253, a lead byte at index 252 would need 254, so
  // the text ends at 252 bytes and comes to 255 with the dots.
  const size_t room = CDesyncCheck::kMaxLineText - 3;
  size_t kept = 0;
  while (kept < room) {
    const size_t width = VeskString::IsLeadByte(static_cast<unsigned char>(line[kept])) ? 2 : 1;
    if (kept + width > room) break;
    kept += width;
  }
  out->append(line, kept);
  out->append("...");
}

}  // namespace

void CDesyncCheck::RecordFrame(uint32_t frame, uint64_t hash, const std::string& dump) {
  stFrameRecord& r = ring_[frame % kRingFrames];
  r.used = true;
  r.frame = frame;
  r.hash = hash;
  r.lineHashes.clear();
  r.text.clear();
  r.textEnds.clear();
  size_t pos = 0;
  while (pos < dump.size() && r.lineHashes.size() < kMaxDumpLines) {
    // A final '\n' adds no empty line, but one in the middle counts: "a\n\nb\n" gives three lines.
    // Both copies must split alike for their line numbers to match.
    size_t end = dump.find('\n', pos);
    if (end == std::string::npos) end = dump.size();
    // The hash covers the whole line, so a difference beyond the text cut is still found.
    r.lineHashes.push_back(Crc32(dump.data() + pos, end - pos));
    if (keepDumps_) {
      AppendCut(&r.text, dump.data() + pos, end - pos);
      r.textEnds.push_back(static_cast<uint32_t>(r.text.size()));
    }
    pos = end + 1;
  }
  recorded_ = true;
  lastFrame_ = frame;
}

const CDesyncCheck::stFrameRecord* CDesyncCheck::Find(uint32_t frame) const {
  if (!recorded_) return nullptr;
  // The unsigned subtraction survives the wrap: last frame 2 and frame 0xFFFFFFFE give age 4. A
  // frame not run yet gives a negative age.
  const int32_t age = static_cast<int32_t>(lastFrame_ - frame);
  if (age < 0 || age >= static_cast<int32_t>(kRingFrames)) return nullptr;
  const stFrameRecord& r = ring_[frame % kRingFrames];
  // The slot may still hold an older frame if numbers were skipped, or a record that Reset
  // dropped.
  return r.used && r.frame == frame ? &r : nullptr;
}

// Without kept dumps textEnds is empty, so the result is an empty string.
std::string CDesyncCheck::LineText(const stFrameRecord& record, size_t line) const {
  if (line >= record.textEnds.size()) return std::string();
  const size_t begin = line == 0 ? 0 : record.textEnds[line - 1];
  return record.text.substr(begin, record.textEnds[line] - begin);
}

std::string CDesyncCheck::HashEntry() const {
  const stFrameRecord* r = Find(lastFrame_);
  if (!r) return std::string();
  std::string out;
  AppendLe32(&out, r->frame);
  AppendLe32(&out, static_cast<uint32_t>(r->hash));
  AppendLe32(&out, static_cast<uint32_t>(r->hash >> 32));
  return out;
}

void CDesyncCheck::OnHashEntry(uint8_t node, const std::string& bytes) {
  if (bytes.size() != kHashEntrySize) return;
  const uint8_t* p = Bytes(bytes);
  const uint32_t frame = LoadLe32(p);
  const uint64_t hash = LoadLe32(p + 4) | uint64_t{LoadLe32(p + 8)} << 32;
  const stFrameRecord* r = Find(frame);
  // A frame outside the ring gives no verdict either way.
  if (r && r->hash != hash) NoteDesync(frame, node);
}

// A later frame than the reported one changes nothing; the same frame only adds the node to those
// that differ.
void CDesyncCheck::NoteDesync(uint32_t frame, uint8_t node) {
  if (!found_ || Earlier(frame, report_.frame)) {
    found_ = true;
    report_ = stDesyncReport{};
    report_.frame = frame;
    report_.node = node;
    differingNodes_.reset();
    lineEntryDue_ = true;
    // The windows start over because they now describe another frame's dump.
    nextWindow_ = 0;
  }
  if (frame == report_.frame) differingNodes_.set(node);
}

std::string CDesyncCheck::LineHashEntry() {
  if (!lineEntryDue_) return std::string();
  const stFrameRecord* r = Find(report_.frame);
  if (!r) {
    lineEntryDue_ = false;
    return std::string();
  }
  const size_t total = r->lineHashes.size();
  // A dump of 200 lines goes out as windows starting at 0, 96 and 192 with 96, 96 and 8 hashes. An
  // empty dump still sends one bare header, which tells the other side that it has no lines.
  const size_t start = std::min(nextWindow_, total);
  const size_t count = std::min(kMaxLineHashes, total - start);
  nextWindow_ = start + count;
  if (nextWindow_ >= total) lineEntryDue_ = false;
  std::string out;
  AppendLe32(&out, r->frame);
  uint8_t header[6];
  StoreLe16(header, static_cast<uint16_t>(start));
  StoreLe16(header + 2, static_cast<uint16_t>(total));
  StoreLe16(header + 4, static_cast<uint16_t>(count));
  out.append(reinterpret_cast<const char*>(header), sizeof header);
  for (size_t i = start; i < start + count; ++i) AppendLe32(&out, r->lineHashes[i]);
  return out;
}

void CDesyncCheck::OnLineHashEntry(uint8_t node, const std::string& bytes) {
  if (bytes.size() < kLineHashHeaderSize) return;
  const uint8_t* p = Bytes(bytes);
  const uint32_t frame = LoadLe32(p);
  const size_t start = LoadLe16(p + 4);
  const size_t total = LoadLe16(p + 6);
  const size_t count = LoadLe16(p + 8);
  // These checks keep the reads below inside the bytes: 8 hashes need exactly 42. A count of 0 is
  // accepted only at the dump's end.
  if (count > kMaxLineHashes || total > kMaxDumpLines || start + count > total || (count == 0 && start != total) ||
      bytes.size() != kLineHashHeaderSize + 4 * count) {
    return;
  }
  const stFrameRecord* r = Find(frame);
  if (!r) return;
  // Only an earlier frame can improve a report; the reported one only until it is complete.
  if (found_ && !Earlier(frame, report_.frame) && (frame != report_.frame || report_.complete)) return;

  // Windows arrive in order, so the first line that differs in one is the first that differs at all.
  const size_t ours = r->lineHashes.size();
  int32_t first = -1;
  for (size_t i = start; i < start + count && first < 0; ++i) {
    // A line the other dump has beyond our end counts as different.
    if (i >= ours || r->lineHashes[i] != LoadLe32(p + kLineHashHeaderSize + 4 * (i - start))) {
      first = static_cast<int32_t>(i);
    }
  }
  const bool last = start + count == total;
  // The other dump ended: a line this copy has beyond it is the first difference.
  if (first < 0 && last && ours > total) first = static_cast<int32_t>(total);
  if (first >= 0) {
    // The check above let through only a first, an earlier or the same frame, so after this call
    // the report is about this frame.
    NoteDesync(frame, node);
  } else if (!(found_ && frame == report_.frame && differingNodes_[node])) {
    return;  // matching lines from a node whose hash was not seen to differ: it may agree with us
  } else if (!last) {
    return;  // no difference yet: the next window tells more
  }
  report_.node = node;
  report_.firstDifferingLine = first;
  report_.comparedLines = static_cast<int32_t>(first >= 0 ? first + 1 : std::min(ours, total));
  report_.ourLine = first >= 0 ? LineText(*r, static_cast<size_t>(first)) : std::string();
  report_.complete = true;
  // An empty ourLine can also mean that dumps are not kept, so the missing line needs its own
  // flag.
  ourLineMissing_ = first >= 0 && static_cast<size_t>(first) >= ours;
}

std::string CDesyncCheck::ReportText() const {
  if (!found_) return std::string();
  std::string text =
      "desync at frame " + std::to_string(report_.frame) + " with node " + std::to_string(report_.node) + ": ";
  // Until the report is complete, firstDifferingLine is still -1 and must not be read as a full
  // match.
  if (!report_.complete) return text + "first differing actor not known yet";
  const int32_t line = report_.firstDifferingLine;
  if (line < 0) return text + "every dump line matches, the difference is outside the dump";
  text += "first differing actor (line " + std::to_string(line + 1) + ")";
  if (ourLineMissing_) return text + ": missing on this copy";
  if (keepDumps_) text += ": " + report_.ourLine;
  return text;
}

void CDesyncCheck::Reset() {
  // Clearing the flag is enough, since Find refuses unused slots and RecordFrame clears the old
  // contents before refilling one.
  for (stFrameRecord& r : ring_) r.used = false;
  recorded_ = false;
  lastFrame_ = 0;
  found_ = false;
  report_ = stDesyncReport{};
  differingNodes_.reset();
  lineEntryDue_ = false;
  nextWindow_ = 0;
  ourLineMissing_ = false;
}
