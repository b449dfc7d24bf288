#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/ByteOrder.h"
#include "src/Network/CDesyncCheck.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CNetCodec.h"
#include "src/Network/CNetworkPlay.h"
#include "src/shell/StateHash.h"

namespace {

// How one copy's simulation goes wrong: from `frame` on, its dump line `line` differs (or, with `line` -1,
// something outside the dump), and it may carry one line more than the others.
struct stFault {
  int copy = -1;
  uint32_t frame = 0;
  int line = -1;
  bool extraLine = false;
};

std::string Line(int copy, uint32_t frame, int line, const stFault& fault) {
  const bool wrong = copy == fault.copy && static_cast<int32_t>(frame - fault.frame) >= 0;
  std::string text = std::to_string(line) + " kind 7 id " + std::to_string(100 + line) + " pos " +
                     std::to_string(frame * 3 + static_cast<uint32_t>(line));
  if (wrong && line == fault.line) text += " vel 1";
  return text;
}

std::string Dump(int copy, uint32_t frame, int lines, const stFault& fault) {
  std::string out;
  const bool wrong = copy == fault.copy && static_cast<int32_t>(frame - fault.frame) >= 0;
  const int count = lines + (wrong && fault.extraLine ? 1 : 0);
  for (int i = 0; i < count; ++i) out += Line(copy, frame, i, fault) + "\n";
  return out;
}

uint64_t HashOf(int copy, uint32_t frame, const std::string& dump, const stFault& fault) {
  CStateHash hash;
  hash.AddValue(frame);
  hash.Add(dump.data(), dump.size());
  // A difference the dump does not show (the random source, say).
  if (copy == fault.copy && fault.line < 0 && !fault.extraLine && static_cast<int32_t>(frame - fault.frame) >= 0) {
    hash.AddValue(1);
  }
  return hash.Value();
}

// Copies in lock-step: in frame G each copy sends its entries for G + delay, then takes every node's entries
// of G (node order), then runs G and records it, as the network frame does.
class CLockStep {
 public:
  CLockStep(int copies, uint32_t delay, int lines, stFault fault, bool keepDumps = false)
      : delay_(delay), lines_(lines), fault_(fault) {
    for (int i = 0; i < copies; ++i) checks_.push_back(std::make_unique<CDesyncCheck>(keepDumps));
  }

  static uint8_t Node(int copy) { return static_cast<uint8_t>(copy + 1); }

  void Step(uint32_t frame) {
    for (size_t i = 0; i < checks_.size(); ++i) {
      std::vector<stEntry>& out = pending_[frame + delay_];
      const std::string hash = checks_[i]->HashEntry();
      if (!hash.empty()) out.push_back({Node(static_cast<int>(i)), kFrameKindStateHash, hash});
      const std::string lines = checks_[i]->LineHashEntry();
      if (!lines.empty()) out.push_back({Node(static_cast<int>(i)), kFrameKindLineHashes, lines});
    }
    auto due = pending_.find(frame);
    if (due != pending_.end()) {
      for (const stEntry& e : due->second) {
        for (size_t i = 0; i < checks_.size(); ++i) {
          if (Node(static_cast<int>(i)) == e.node) continue;
          if (e.kind == kFrameKindStateHash) checks_[i]->OnHashEntry(e.node, e.bytes);
          if (e.kind == kFrameKindLineHashes) checks_[i]->OnLineHashEntry(e.node, e.bytes);
        }
      }
      pending_.erase(due);
    }
    for (size_t i = 0; i < checks_.size(); ++i) {
      const std::string dump = Dump(static_cast<int>(i), frame, lines_, fault_);
      checks_[i]->RecordFrame(frame, HashOf(static_cast<int>(i), frame, dump, fault_), dump);
    }
  }
  void Run(uint32_t first, uint32_t count) {
    for (uint32_t n = 0; n < count; ++n) Step(first + n);
  }

  CDesyncCheck& Check(int copy) { return *checks_[static_cast<size_t>(copy)]; }
  int Copies() const { return static_cast<int>(checks_.size()); }

 private:
  struct stEntry {
    uint8_t node;
    int8_t kind;
    std::string bytes;
  };
  uint32_t delay_;
  int lines_;
  stFault fault_;
  std::vector<std::unique_ptr<CDesyncCheck>> checks_;
  std::map<uint32_t, std::vector<stEntry>> pending_;
};

std::string HashEntry(uint32_t frame, uint64_t hash) {
  uint8_t b[12];
  StoreLe32(b, frame);
  StoreLe32(b + 4, static_cast<uint32_t>(hash));
  StoreLe32(b + 8, static_cast<uint32_t>(hash >> 32));
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// One window of line hashes: `count` lines from `start` of a dump of `total` lines.
std::string LineEntry(uint32_t frame, uint16_t count, const std::vector<uint32_t>& hashes, uint16_t start = 0,
                      int total = -1) {
  std::string out(10 + 4 * hashes.size(), '\0');
  auto* b = reinterpret_cast<uint8_t*>(&out[0]);
  StoreLe32(b, frame);
  StoreLe16(b + 4, start);
  StoreLe16(b + 6, static_cast<uint16_t>(total < 0 ? start + count : total));
  StoreLe16(b + 8, count);
  for (size_t i = 0; i < hashes.size(); ++i) StoreLe32(b + 10 + 4 * i, hashes[i]);
  return out;
}

TEST(DesyncCheckTest, CopiesThatAgreeReportNothing) {
  struct Case {
    int copies;
    uint32_t delay;
    uint32_t first;
  };
  // Past the ring's length, and across the u32 wrap.
  const Case cases[] = {{2, 0, 0}, {2, 3, 0}, {3, 2, 1000}, {4, 6, 0xFFFFFF80u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.copies << " copies, delay " << c.delay << ", from " << c.first);
    CLockStep run(c.copies, c.delay, 20, stFault{});
    run.Run(c.first, 300);
    for (int i = 0; i < run.Copies(); ++i) {
      EXPECT_FALSE(run.Check(i).Found());
      EXPECT_EQ(run.Check(i).ReportText(), "");
      EXPECT_EQ(run.Check(i).LineHashEntry(), "");
      EXPECT_EQ(run.Check(i).HashEntry().substr(0, 4), HashEntry(c.first + 299, 0).substr(0, 4));
    }
  }
}

TEST(DesyncCheckTest, TheFirstDifferingFrameAndLineAreFoundAsSoonAsTheLockStepAllows) {
  struct Case {
    int copies;
    uint32_t delay;
    int lines;
    stFault fault;
    int wantLine;  // -1: none of the compared lines differs
    int wantCompared;
  };
  const Case cases[] = {
      {2, 0, 20, {1, 40, 17}, 17, 18},
      {2, 4, 20, {0, 70, 0}, 0, 1},
      {3, 2, 30, {2, 100, 29}, 29, 30},
      {4, 6, 10, {1, 5, 3}, 3, 4},
      // Across the wrap: the frame after 0xFFFFFFFF is 0.
      {2, 3, 20, {1, 0xFFFFFFFEu, 5}, 5, 6},
      {3, 3, 20, {0, 1, 8}, 8, 9},
      // Long dumps travel in windows of lines, one a frame: a difference in a later window is found there.
      {2, 2, 200, {1, 50, 150}, 150, 151},
      {2, 2, 200, {1, 50, 95}, 95, 96},
      {2, 0, 400, {1, 50, 399}, 399, 400},
      // Same dump lines, a different hash.
      {3, 2, 20, {1, 60, -1}, -1, 20},
      // One copy has a line more: the first line one side lacks.
      {3, 1, 20, {2, 60, -1, true}, 20, 21},
  };
  for (const Case& c : cases) {
    const uint32_t start = c.fault.frame - 30;
    SCOPED_TRACE(testing::Message() << c.copies << " copies, delay " << c.delay << ", copy " << c.fault.copy
                                    << " wrong from frame " << c.fault.frame << " at line " << c.fault.line);
    CLockStep run(c.copies, c.delay, c.lines, c.fault);
    // Frame F's hash goes out in frame F + 1 for F + 1 + delay; the lines in the frame after for two delays on.
    const uint32_t found = c.fault.frame + 1 + c.delay;
    const uint32_t complete = found + 1 + c.delay;
    run.Run(start, found - start);
    for (int i = 0; i < run.Copies(); ++i) EXPECT_FALSE(run.Check(i).Found());
    run.Step(found);
    for (int i = 0; i < run.Copies(); ++i) {
      ASSERT_TRUE(run.Check(i).Found()) << "copy " << i;
      EXPECT_FALSE(run.Check(i).Report().complete);
    }
    run.Run(found + 1, complete - found - 1);
    for (int i = 0; i < run.Copies(); ++i) EXPECT_FALSE(run.Check(i).Report().complete);
    run.Run(complete, 40);  // what follows, all frames differing, changes nothing
    for (int i = 0; i < run.Copies(); ++i) {
      SCOPED_TRACE(testing::Message() << "copy " << i);
      const stDesyncReport& r = run.Check(i).Report();
      EXPECT_TRUE(r.complete);
      EXPECT_EQ(r.frame, c.fault.frame);
      // The wrong copy names the first node it heard from; the others name the wrong copy.
      EXPECT_EQ(r.node, CLockStep::Node(i == c.fault.copy ? (i == 0 ? 1 : 0) : c.fault.copy));
      EXPECT_EQ(r.firstDifferingLine, c.wantLine);
      EXPECT_EQ(r.comparedLines, c.wantCompared);
      EXPECT_EQ(r.ourLine, "");  // no dumps kept
    }
  }
}

TEST(DesyncCheckTest, ReportTextNamesTheActorLine) {
  struct Case {
    int lines;
    stFault fault;
    bool keepDumps;
    int copy;
    std::string want;
  };
  const std::string at = "desync at frame 40 with node ";
  const Case cases[] = {
      {20, {1, 40, 17}, true, 0, at + "2: first differing actor (line 18): 17 kind 7 id 117 pos 137"},
      {20, {1, 40, 17}, true, 1, at + "1: first differing actor (line 18): 17 kind 7 id 117 pos 137 vel 1"},
      {20, {1, 40, 17}, false, 0, at + "2: first differing actor (line 18)"},
      {200, {1, 40, 120}, true, 0, at + "2: first differing actor (line 121): 120 kind 7 id 220 pos 240"},
      {20, {1, 40, -1}, true, 0, at + "2: every dump line matches, the difference is outside the dump"},
      {20, {1, 40, -1, true}, true, 1, at + "1: first differing actor (line 21): 20 kind 7 id 120 pos 140"},
      {20, {1, 40, -1, true}, true, 0, at + "2: first differing actor (line 21): missing on this copy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    CLockStep run(2, 2, c.lines, c.fault, c.keepDumps);
    run.Run(10, 34);  // found in frame 43, complete in frame 46
    EXPECT_EQ(run.Check(c.copy).ReportText(),
              "desync at frame 40 with node " + std::to_string(2 - c.copy) + ": first differing actor not known yet");
    run.Run(44, 10);
    EXPECT_EQ(run.Check(c.copy).ReportText(), c.want);
  }
}

TEST(DesyncCheckTest, LongLinesAreKeptCutWithoutSplittingACharacter) {
  const std::string pair = "\x82\xa0";  // one double-byte character
  struct Case {
    std::string head;
    size_t wantBytes;
  };
  // 253 bytes of room before the "...": a pair that would straddle it is left out.
  const Case cases[] = {{"", 252}, {"x", 253}};
  for (const Case& c : cases) {
    std::string line = c.head;
    for (int i = 0; i < 200; ++i) line += pair;
    CDesyncCheck a(true), b(true);
    a.RecordFrame(5, 1, line + "\n");
    b.RecordFrame(5, 2, line + "!\n");
    a.OnHashEntry(2, b.HashEntry());
    b.OnHashEntry(1, a.HashEntry());
    a.OnLineHashEntry(2, b.LineHashEntry());
    ASSERT_TRUE(a.Report().complete);
    EXPECT_EQ(a.Report().ourLine, line.substr(0, c.wantBytes) + "...");
    EXPECT_EQ(a.Report().ourLine.size(), c.wantBytes + 3);
  }
}

TEST(DesyncCheckTest, MalformedEntriesAreIgnored) {
  CDesyncCheck check(true);
  for (uint32_t f = 0; f < 10; ++f) check.RecordFrame(f, f, "a\nb\nc\n");
  const std::vector<uint32_t> three(3, 0);
  const std::vector<uint32_t> huge(CDesyncCheck::kMaxLineHashes + 1, 0);
  const std::string hashEntry = HashEntry(5, 99);
  const std::string bad[] = {
      std::string(),
      hashEntry.substr(0, 11),
      hashEntry + "x",
      std::string(4096, '\xff'),
  };
  for (const std::string& bytes : bad) {
    check.OnHashEntry(2, bytes);
    check.OnLineHashEntry(2, bytes);
  }
  EXPECT_FALSE(check.Found());

  // A real mismatch; then line entries that do not add up to their count must not complete it.
  check.OnHashEntry(2, hashEntry);
  ASSERT_TRUE(check.Found());
  const std::string badLines[] = {
      LineEntry(5, 3, three).substr(0, 5),
      LineEntry(5, 4, three),
      LineEntry(5, 2, three),
      LineEntry(5, static_cast<uint16_t>(huge.size()), huge),
      LineEntry(5, 0xFFFF, three),
      LineEntry(5, 3, three, 0, 2),            // more lines than in all
      LineEntry(5, 3, three, 0xFFFE, 0xFFFF),  // beyond any dump
      LineEntry(5, 0, {}, 0, 3),               // an empty window before the end
  };
  for (const std::string& bytes : badLines) check.OnLineHashEntry(2, bytes);
  EXPECT_FALSE(check.Report().complete);
  check.OnLineHashEntry(2, LineEntry(5, 3, three));
  EXPECT_TRUE(check.Report().complete);
  EXPECT_EQ(check.Report().firstDifferingLine, 0);
  EXPECT_EQ(check.Report().ourLine, "a");
}

TEST(DesyncCheckTest, OnlyFramesInTheRingAreCompared) {
  struct Case {
    int32_t age;  // frames before the last recorded one; negative: not run yet
    bool found;
  };
  const int32_t ring = static_cast<int32_t>(CDesyncCheck::kRingFrames);
  const Case cases[] = {{-1, false}, {0, true}, {1, true}, {ring - 1, true}, {ring, false}, {1000, false}};
  for (const uint32_t last : {500u, 20u, 0u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "last " << last << ", age " << c.age);
      CDesyncCheck check;
      for (uint32_t n = 0; n < 300; ++n) check.RecordFrame(last - 299 + n, 7, "x\n");
      check.OnHashEntry(3, HashEntry(last - static_cast<uint32_t>(c.age), 8));
      EXPECT_EQ(check.Found(), c.found);
      // A frame out of the ring has no lines to send either.
      EXPECT_EQ(check.LineHashEntry().empty(), !c.found);
    }
  }
  // After a gap, an old frame's slot may still hold it: it is out of the ring all the same.
  CDesyncCheck check;
  for (uint32_t f = 0; f < 10; ++f) check.RecordFrame(f, 7, "x\n");
  check.RecordFrame(200, 7, "x\n");
  check.OnHashEntry(3, HashEntry(5, 8));
  EXPECT_FALSE(check.Found());
  check.OnHashEntry(3, HashEntry(200, 8));
  EXPECT_TRUE(check.Found());
}

TEST(DesyncCheckTest, TheEarliestDifferingFrameWins) {
  CDesyncCheck check;
  for (uint32_t n = 0; n < 20; ++n) check.RecordFrame(0xFFFFFFF8u + n, n, "a\nb\n");
  const std::vector<uint32_t> wrong(2, 0);
  check.OnHashEntry(2, HashEntry(3, 0));
  EXPECT_EQ(check.Report().frame, 3u);
  EXPECT_EQ(check.LineHashEntry().substr(0, 4), HashEntry(3, 0).substr(0, 4));
  EXPECT_EQ(check.LineHashEntry(), "");  // once
  check.OnLineHashEntry(2, LineEntry(3, 2, wrong));
  ASSERT_TRUE(check.Report().complete);

  // 0xFFFFFFFE comes before 3 across the wrap: it replaces the finished report, and its lines go out.
  check.OnHashEntry(4, HashEntry(0xFFFFFFFEu, 0));
  EXPECT_EQ(check.Report().frame, 0xFFFFFFFEu);
  EXPECT_EQ(check.Report().node, 4);
  EXPECT_FALSE(check.Report().complete);
  EXPECT_EQ(check.LineHashEntry().substr(0, 4), HashEntry(0xFFFFFFFEu, 0).substr(0, 4));
  // Later frames, and lines of another frame, change nothing.
  check.OnHashEntry(2, HashEntry(5, 0));
  check.OnLineHashEntry(2, LineEntry(3, 2, wrong));
  EXPECT_EQ(check.Report().frame, 0xFFFFFFFEu);
  EXPECT_FALSE(check.Report().complete);
  EXPECT_EQ(check.LineHashEntry(), "");

  check.Reset();
  EXPECT_FALSE(check.Found());
  EXPECT_EQ(check.HashEntry(), "");
  check.OnHashEntry(2, HashEntry(3, 0));
  EXPECT_FALSE(check.Found());
}

TEST(DesyncCheckTest, AFramePacketWithBothEntriesFitsTheSmallestPacket) {
  CDesyncCheck check;
  std::string dump;
  for (int i = 0; i < 1000; ++i) dump += "actor " + std::to_string(i) + "\n";
  check.RecordFrame(0xFFFFFFFFu, ~uint64_t{0}, dump);
  check.OnHashEntry(2, HashEntry(0xFFFFFFFFu, 0));
  const std::string lines = check.LineHashEntry();
  ASSERT_EQ(lines.size(), CDesyncCheck::kLineHashHeaderSize + 4 * CDesyncCheck::kMaxLineHashes);

  Network::stFramePacket packet;
  packet.frame = 0xFFFFFFFFu;
  packet.entries = {
      {Network::CFrameSync::kKindInput, std::string(stNetInputPacket::kHostSize, '\xff')},
      {kFrameKindSeed, std::string(4, '\xff')},
      {kFrameKindStateHash, check.HashEntry()},
      {kFrameKindLineHashes, lines},
  };
  packet.tag = std::string(Network::CFrameSync::kTagSize, '\xff');  // a joiner's packets carry their tag
  const std::string message = Network::MakePlainMessage(Network::kSysFrameData, packet);
  // A reliable message leaves only when it and 28 bytes of packet and message headers fit the link's limit.
  EXPECT_LE(message.size() + 28, static_cast<size_t>(Network::CAgent::kSmallPacket));
}

}  // namespace
