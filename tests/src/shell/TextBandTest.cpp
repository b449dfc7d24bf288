// A band's lines wrapped to its width in the font the notices use (the sample's message font): where they
// break, that nothing is lost or split inside a character, and that every piece fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "engine/font/CFontSprite2D.h"
#include "engine/font/CFontSprite2DMgr.h"
#include "engine/font/CRecordingFontDevice.h"
#include "engine/font/FontLayout.h"
#include "engine/text/VeskString.h"
#include "src/shell/TextBand.h"

namespace {

// Loads the font from the sample data and measures with it, so the band widths in the cases follow
// the font's own metrics instead of fixed numbers.
class TextBandWrap : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str()));
    VeskFile::SetPackFile(1, "data", "no-such.bin");  // the loose files
    manager_ = std::make_unique<CFontSprite2DMgr>(nullptr, &device_);
    font_ = manager_->CreateFromFile("font_message.lfd", ".tga", 1024, false, 14);
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override {
    // The font goes back before the manager that created it, and the file system closes last. The
    // pointer is null if SetUp stopped early, since TearDown runs even then.
    if (font_) font_->Release();
    manager_.reset();
    VeskFile::Finalize();
  }
  int Width(const std::string& text) const {
    return FontLayout::Measure(*font_, text.c_str(), 0, 0, stFontStyle{eFontAdvance::Proportional, 0, true}).x;
  }

  // Declared before the manager, which is given its address, so it is destroyed after it.
  CRecordingFontDevice device_;
  std::unique_ptr<CFontSprite2DMgr> manager_;
  CFontSprite2D* font_ = nullptr;
};

TEST_F(TextBandWrap, BreaksAfterPunctuationOrSpacesElseBetweenCharacters) {
  const std::string ready = "参加の準備ができました。ホストがステージ選択に戻るのを待っています。";
  const std::string kana = "あいうえおかきくけこさしすせそたちつてとなにぬねの";
  // The widths are chosen around the break. Width(ready) - 1 is one unit too narrow for the whole
  // text, and a width measured up to two characters past the comma makes the wrap go back to the
  // comma.
  struct stCase {
    const char* name;
    std::string line;
    int width;
    std::vector<std::string> want;  // empty: only the general rules below
  } cases[] = {
      {"fits", ready, Width(ready), {ready}},
      {"after the full stop",
       ready,
       Width(ready) - 1,
       {"参加の準備ができました。", "ホストがステージ選択に戻るのを待っています。"}},
      {"after the comma that fits",
       "同じネットワークのプレイヤーがゲームを止めたため、しばらくのあいだ参加が制限されています。",
       Width("同じネットワークのプレイヤーがゲームを止めたため、しば"),
       {"同じネットワークのプレイヤーがゲームを止めたため、", "しばらくのあいだ参加が制限されています。"}},
      {"at spaces, which no line keeps at its ends",
       "Not written: save00.dat, save01.dat (see the log).",
       Width("Not written: save00.dat, save"),
       {"Not written: save00.dat,", "save01.dat (see the log)."}},
      {"between characters where nothing else fits", kana, Width(kana) / 3 + 1, {}},
      {"a character a line in a band narrower than one", "あいう", 1, {"あ", "い", "う"}},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines = WrapText(*font_, c.line, c.width);
    if (!c.want.empty()) {
      EXPECT_EQ(lines, c.want);
    }
    std::string joined;
    // The search position moves past each piece, so repeated text is found at its own place and
    // the pieces must come in order.
    size_t at = 0;
    for (const std::string& line : lines) {
      // At width 1 no character fits, so each stands alone on a line wider than the band.
      EXPECT_TRUE(line.size() == 0 || Width(line) <= c.width || c.width == 1) << line;
      // Every break falls between two characters of the line as given.
      if (!line.empty()) at = c.line.find(line, at);
      ASSERT_NE(at, std::string::npos) << line;
      // Steps from the start by whole characters. If a break fell inside one, the walk would
      // overshoot it: with two-byte characters it goes 0, 2, 4, and a break at 3 would give 4.
      size_t boundary = 0;
      while (boundary < at) boundary += VeskString::GetCharCode(std::string_view(c.line), boundary, nullptr);
      EXPECT_EQ(boundary, at) << line;
      at += line.size();
      joined += line;
    }
    // Spaces are removed from both sides, because the wrap drops those at line ends.
    std::string unspaced = c.line;
    unspaced.erase(std::remove(unspaced.begin(), unspaced.end(), ' '), unspaced.end());
    joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
    EXPECT_EQ(joined, unspaced) << "nothing lost";
  }
  // Kana with nothing to break after fill each line as far as it goes.
  const int width = Width(kana) / 3 + 1;
  const std::vector<std::string> kanaLines = WrapText(*font_, kana, width);
  ASSERT_GE(kanaLines.size(), 3u);
  // The last line is left out: it has no follower and may be short.
  for (size_t i = 0; i + 1 < kanaLines.size(); ++i) {
    EXPECT_GT(Width(kanaLines[i] + kanaLines[i + 1].substr(0, 2)), width) << kanaLines[i];
  }
}

}  // namespace
