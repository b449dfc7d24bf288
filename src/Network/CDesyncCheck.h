#pragma once
// Finds the first lock-step frame whose state differs between copies, and the first line of the simulation dump
// that differs in it. Every copy sends, with its input, the state hash of the last frame it ran (frame-data
// kind 3); each copy compares the others' hashes with its own. On a mismatch, both sides send the 32-bit hashes
// of their dump's lines for that frame (kind 4), kMaxLineHashes lines a frame in order, and each finds the first
// line that differs.
//
// Game thread only. Memory stays bounded: the last kRingFrames frames, each with at most kMaxDumpLines line
// hashes and, when dumps are kept, at most that many lines of at most kMaxLineText bytes; lines past the cap
// are neither hashed nor kept.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// {u32 LE frame, u64 LE state hash}: the last frame the sender ran.
constexpr int8_t kFrameKindStateHash = 3;
// {u32 LE frame, u16 LE count, count x u32 LE line hashes}: the sender's dump of a frame whose hash differed.
constexpr int8_t kFrameKindLineHashes = 4;

struct stDesyncReport {
  uint32_t frame = 0;
  uint8_t node = 0;
  // Counted from 0; -1 when none of the compared lines differs (see comparedLines).
  int32_t firstDifferingLine = -1;
  // This copy's text of that line (cut to kMaxLineText bytes), when dumps are kept and it has the line.
  std::string ourLine;
  // The lines compared up to the first difference; with none, every line of both dumps matched and the
  // difference is outside the dump.
  int32_t comparedLines = 0;
  // True once the line comparison is done.
  bool complete = false;
};

class CDesyncCheck {
 public:
  static constexpr size_t kRingFrames = 64;
  // A whole frame packet (input, seed, both entries of ours, its tag, the message framing) fits the smallest
  // packet size a link may have (512 bytes): a larger one could not be sent, and the lock-step would wait for it.
  static constexpr size_t kMaxLineHashes = 96;  // in one kind-4 entry
  static constexpr size_t kMaxDumpLines = 4096;
  static constexpr size_t kMaxLineText = 256;
  static constexpr size_t kHashEntrySize = 12;
  static constexpr size_t kLineHashHeaderSize = 10;  // {u32 frame, u16 first line, u16 lines in all, u16 count}

  explicit CDesyncCheck(bool keepDumps = false) : keepDumps_(keepDumps) {}

  // After this copy ran lock-step frame `frame`; `dump` is its simulation dump, one line an actor ('\n'
  // ends a line). Recording a frame again replaces it. Frames more than kRingFrames - 1 before the latest
  // one recorded are forgotten: entries naming them are ignored, as are entries for frames not run yet.
  void RecordFrame(uint32_t frame, uint64_t hash, const std::string& dump);
  // The kind-3 entry to send with the next input; empty before the first recorded frame.
  std::string HashEntry() const;
  // Another node's kind-3 entry, as its frame is applied. Malformed bytes are ignored.
  void OnHashEntry(uint8_t node, const std::string& bytes);
  // The next kind-4 entry for the reported frame: its lines' hashes, one window of kMaxLineHashes a call until
  // the dump's end (empty otherwise). Call it only when the entry will be sent. Empty as well when that frame
  // has already left the ring.
  std::string LineHashEntry();
  // Another node's kind-4 entry. Counted only for a frame in the ring and from a node seen to differ there,
  // or when one of its lines differs from ours; malformed bytes are ignored.
  void OnLineHashEntry(uint8_t node, const std::string& bytes);

  // A desync was found. The report names the earliest differing frame seen.
  bool Found() const { return found_; }
  const stDesyncReport& Report() const { return report_; }
  // One English line for the player; line numbers in it count from 1. Empty while nothing is found.
  std::string ReportText() const;
  // Forgets everything (a new network game).
  void Reset();

 private:
  struct stFrameRecord {
    bool used = false;
    uint32_t frame = 0;
    uint64_t hash = 0;
    std::vector<uint32_t> lineHashes;
    // The kept line texts back to back; line i is [textEnds[i - 1], textEnds[i]).
    std::string text;
    std::vector<uint32_t> textEnds;
  };

  const stFrameRecord* Find(uint32_t frame) const;
  std::string LineText(const stFrameRecord& record, size_t line) const;
  // A mismatch with `node` at `frame`: an earlier frame than the report's starts a new report.
  void NoteDesync(uint32_t frame, uint8_t node);

  bool keepDumps_;
  stFrameRecord ring_[kRingFrames];
  bool recorded_ = false;
  uint32_t lastFrame_ = 0;
  bool found_ = false;
  stDesyncReport report_;
  // Nodes whose hash differed from ours at the reported frame.
  std::bitset<256> differingNodes_;
  bool lineEntryDue_ = false;
  size_t nextWindow_ = 0;  // the first line of the next kind-4 entry
  // The differing line is one this copy's dump does not have.
  bool ourLineMissing_ = false;
};
