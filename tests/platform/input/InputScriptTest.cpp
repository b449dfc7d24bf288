/*
 * Follows an input script through its stages: text is parsed into entries, At gives the keys and
 * pads held at a frame, and CScriptedInputProvider plays them, one frame for each BeginFrame. An
 * entry replaces the whole state before it instead of adding to it. The provider works out key
 * transitions by comparing neighbouring frames and hands text to a sink. Refusals are compared as
 * complete messages, so a new wording has to be changed here as well.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/input/scripted/CInputScript.h"
#include "platform/input/scripted/CScriptedInputProvider.h"
#include "tests/ReadmeBlock.h"

TEST(InputScript, HoldsEachEntryUntilTheNextAndRangesOnlyForTheirFrames) {
  const char* text =
      "# a run\n"
      "pads: 2\n"
      "10: key=200,0x2C   # up and Z\n"
      "20-22: pad1=0,47 pad1.x=-32768 pad1.y=32767 pad1.hat=315\n"
      "23: key=57\n"
      "30:\n";
  CInputScript s;
  std::string error;
  ASSERT_TRUE(CInputScript::Parse(text, &s, &error)) << error;
  EXPECT_EQ(s.PadCount(), 2);
  EXPECT_EQ(s.EntryCount(), 4u);
  EXPECT_TRUE(s.At(9).keys.none());
  EXPECT_TRUE(s.At(10).keys[200] && s.At(10).keys[44]);
  EXPECT_TRUE(s.At(19).keys[200]);
  // The entry at 20 names no keys, and that alone releases 200 and 44.
  EXPECT_TRUE(s.At(20).keys.none());
  const stScriptedPad& p = s.At(22).pads[1];
  EXPECT_TRUE(p.buttons[0] && p.buttons[47]);
  EXPECT_EQ(p.x, -32768);
  EXPECT_EQ(p.y, 32767);
  EXPECT_EQ(p.hat, 315);
  EXPECT_TRUE(s.At(23).keys[57]);
  // Frame 23 says nothing of pad 1, so its hat goes back to -1, the centred position.
  EXPECT_EQ(s.At(23).pads[1].hat, -1);
  EXPECT_TRUE(s.At(29).keys[57]);
  EXPECT_TRUE(s.At(30).keys.none());
  // "30:" has no items and so lets everything go; as the last entry it has no end.
  EXPECT_TRUE(s.At(1000000).keys.none());

  CInputScript after;
  ASSERT_TRUE(CInputScript::Parse("0-4: key=1\n", &after, &error));
  EXPECT_TRUE(after.At(4).keys[1]);
  // Both ends of a range count: frame 4 still has the key, frame 5 does not, and no later entry is
  // needed to end it.
  EXPECT_TRUE(after.At(5).keys.none());
  EXPECT_EQ(after.PadCount(), 0);
  ASSERT_TRUE(CInputScript::Parse("0: pad3=1\n", &after, &error));
  EXPECT_EQ(after.PadCount(), 4);  // one more than the highest pad named
}

// A UTF-8 byte-order mark at the start of the file, as some editors write one, is no part of the first line; one
// anywhere else is no frame number.
TEST(InputScript, AByteOrderMarkAtTheStartIsSkipped) {
  // The first literal is split after the mark because a hex escape takes in every hex digit that
  // follows: joined, "\xBF10" would be read as one escape. The '#' in the second text is no hex
  // digit, so it needs no split.
  for (const char* text : {"\xEF\xBB\xBF" "10: key=1\n", "\xEF\xBB\xBF# first\n10: key=1\n"}) {
    CInputScript s;
    std::string error;
    ASSERT_TRUE(CInputScript::Parse(text, &s, &error)) << error;
    EXPECT_TRUE(s.At(10).keys[1]);
    EXPECT_TRUE(s.At(9).keys.none());
  }
  CInputScript s;
  std::string error;
  EXPECT_FALSE(CInputScript::Parse("0: key=1\n\xEF\xBB\xBF" "5: key=2\n", &s, &error));
  EXPECT_EQ(error, "line 2: bad frame number");
}

TEST(InputScript, ErrorsNameTheLine) {
  struct {
    const char* text;
    const char* error;
  } rows[] = {
      {"0 key=1\n", "line 1: expected \"frame: items\""},
      {"\n\nx: key=1\n", "line 3: bad frame number"},
      {"5-3: key=1\n", "line 1: bad frame range"},
      {"0: key=256\n", "line 1: key codes are 0 to 255"},
      {"0: key=1,,2\n", "line 1: key codes are 0 to 255"},
      {"0: pad16=1\n", "line 1: pad numbers are 0 to 15"},
      {"0: pad0=48\n", "line 1: pad buttons are 0 to 47"},
      {"0: pad0.x=40000\n", "line 1: stick positions are -32768 to 32767"},
      {"0: pad0.hat=360\n", "line 1: hat positions are 0 to 359 degrees, or -1"},
      {"0: pad0.z=1\n", "line 1: unknown pad field \"z\""},
      {"0: mouse=1\n", "line 1: unknown item \"mouse\""},
      {"0: key\n", "line 1: expected name=value, got \"key\""},
      {"5: key=1\n5: key=2\n", "line 2: frames must increase from entry to entry"},
      {"0-9: key=1\n9: key=2\n", "line 2: frames must increase from entry to entry"},
      {"pads: 17\n", "line 1: pads: 0 to 16"},
      {"pads: 2 whatever\n", "line 1: pads: one count, then nothing; got \"whatever\" after it"},
      {"# two pads\n\npads: 2 2\n", "line 3: pads: one count, then nothing; got \"2\" after it"},
      {"pads: 1\n0: pad1=0\n", "pad 1 is named, but pads: is 1"},
      {"0: text=\n", "line 1: text is printable ASCII without spaces"},
      {"0: text=ab\x01\n", "line 1: text is printable ASCII without spaces"},
      {"0: text=\xE3\x81\x82\n", "line 1: text is printable ASCII without spaces"},
  };
  for (const auto& r : rows) {
    CInputScript s;
    std::string error;
    EXPECT_FALSE(CInputScript::Parse(r.text, &s, &error)) << r.text;
    EXPECT_EQ(error, r.error) << r.text;
  }
}

// Text is typed once, at its entry's first frame, however long the entry holds.
TEST(ScriptedInputProvider, TextGoesToTheSinkOnceAtItsEntrysFirstFrame) {
  CInputScript s;
  std::string error;
  ASSERT_TRUE(CInputScript::Parse("2-5: text=ab1 key=3 text=Z\n6: key=4\n8: text=x-y\n", &s, &error)) << error;
  CScriptedInputProvider provider(s);
  std::vector<std::pair<uint32_t, std::string>> typed;
  // The frame is read inside the sink, so BeginFrame must have moved to the new frame before it
  // hands the text over.
  provider.SetTextSink([&](const std::string& t) { typed.emplace_back(provider.CurrentFrame(), t); });
  for (int f = 0; f < 12; ++f) provider.BeginFrame();
  // Twelve calls play frames 0 to 11. The two text items of 2-5 are joined into one string, which
  // arrives at frame 2 and not again at 3, 4 or 5.
  EXPECT_EQ(typed, (std::vector<std::pair<uint32_t, std::string>>{{2, "ab1Z"}, {8, "x-y"}}));
  EXPECT_TRUE(s.At(3).keys[3]);
}

// What Load refuses says what is wrong, without the path (the caller names the file once).
// The README's example input file, copied as it stands, is a script: its explanations are comment lines.
TEST(InputScript, TheReadmesExampleParsesAsItStands) {
  const std::string example = readme::Block("# pads attached (default: one more than the highest pad named)");
  // Text without entries can parse without error, so a README block that was not found has to stop
  // the test here.
  ASSERT_FALSE(example.empty()) << "the README's input file example";
  CInputScript s;
  std::string error;
  ASSERT_TRUE(CInputScript::Parse(example, &s, &error)) << error << "\n" << example;
  EXPECT_EQ(s.PadCount(), 2);
  EXPECT_EQ(s.At(60).keys, s.At(79).keys);
  EXPECT_NE(s.At(60).keys, s.At(0).keys);
  EXPECT_TRUE(s.At(80).keys.none());
  EXPECT_TRUE(s.At(95).keys[208] && s.At(95).keys[44]);
  EXPECT_TRUE(s.At(96).keys.none());
}

TEST(InputScript, LoadRefusesWhatIsNoScriptFile) {
  // mkdtemp writes the finished name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/kv_script_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string folder = dir;
  const std::string atCap = folder + "/at_cap.txt", overCap = folder + "/over_cap.txt";
  // Comment lines up to the byte: a file exactly at the cap is read, one byte more is not.
  for (const auto& [path, size] :
       {std::pair{atCap, CInputScript::kMaxFileBytes}, std::pair{overCap, CInputScript::kMaxFileBytes + 1}}) {
    // The whole file is one comment ended by a newline, so nothing but its size can decide whether
    // it loads.
    std::string text(size, '#');
    text.back() = '\n';
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before Load reads them.
    std::ofstream(path, std::ios::binary) << text;
  }
  CInputScript s;
  std::string error;
  EXPECT_TRUE(CInputScript::Load(atCap, &s, &error)) << error;

  const struct {
    std::string path;
    const char* error;
  } rows[] = {
      {"/no/such/input.txt", "cannot read: No such file or directory"},
      {folder, "is a folder, not a file"},  // no empty script
      {"/dev/null", "not a regular file"},
      {overCap, "larger than 16 MiB"},
  };
  for (const auto& r : rows) {
    EXPECT_FALSE(CInputScript::Load(r.path, &s, &error)) << r.path;
    EXPECT_EQ(error, r.error) << r.path;
  }
  std::ofstream(folder + "/bad.txt") << "0: key=1\n1: key=x\n";
  EXPECT_FALSE(CInputScript::Load(folder + "/bad.txt", &s, &error));
  EXPECT_EQ(error, "line 2: key codes are 0 to 255");
  std::filesystem::remove_all(folder);
}

// Events are the difference between two frames' keys. From {10, 50} to {10, 20, 30}, key 10 stays
// down and gives none, 20 and 30 are presses, and the release of 50 follows them. The order in the
// script plays no part: 50,10 arrives as 10, 50.
TEST(ScriptedInputProvider, KeyBufferGivesPressesThenReleasesInCodeOrder) {
  CInputScript s;
  std::string error;
  ASSERT_TRUE(CInputScript::Parse("0: key=50,10\n1: key=10,30,20\n", &s, &error)) << error;
  CScriptedInputProvider provider(s);
  auto keyboard = provider.CreateKeyboard();
  stKeyEvent ev[kKeyBufferSize];
  int n = 0;
  provider.BeginFrame();
  ASSERT_TRUE(keyboard->GetEvents(ev, kKeyBufferSize, &n));
  ASSERT_EQ(n, 2);
  EXPECT_EQ(ev[0].code, 10);
  EXPECT_EQ(ev[1].code, 50);
  provider.BeginFrame();
  ASSERT_TRUE(keyboard->GetEvents(ev, kKeyBufferSize, &n));
  ASSERT_EQ(n, 3);
  EXPECT_EQ(ev[0].code, 20);
  EXPECT_EQ(ev[0].data, kKeyDataPressed);
  EXPECT_EQ(ev[1].code, 30);
  EXPECT_EQ(ev[2].code, 50);
  EXPECT_EQ(ev[2].data, 0);
  EXPECT_LT(ev[0].sequence, ev[2].sequence);
  uint8_t state[kKeyCount];
  ASSERT_TRUE(keyboard->GetState(state));
  EXPECT_EQ(state[30], kKeyDataPressed);
  EXPECT_EQ(state[50], 0);

  // More than 32 transitions in a frame: the first 32 are kept.
  CInputScript many;
  ASSERT_TRUE(CInputScript::Parse(
      "0: key=" +
          [] {
            std::string list;
            for (int k = 1; k <= 40; ++k) list += (k > 1 ? "," : "") + std::to_string(k);
            return list;
          }(),
      &many, &error))
      << error;
  CScriptedInputProvider busy(many);
  auto kb = busy.CreateKeyboard();
  busy.BeginFrame();
  ASSERT_TRUE(kb->GetEvents(ev, kKeyBufferSize, &n));
  EXPECT_EQ(n, kKeyBufferSize);
  // All 40 keys go down in one frame in ascending order, so 1 to 32 fill the buffer and 33 to 40
  // are dropped.
  EXPECT_EQ(ev[31].code, 32);
  ASSERT_TRUE(kb->GetEvents(ev, kKeyBufferSize, &n));  // the rest are lost, not held over
  EXPECT_EQ(n, 0);
}
