/*
 * Runs the HTML log and its console echo against real files and checks the bytes that land there.
 * Log and console are shared by the whole process, so the fixtures reset both before and after a
 * test. The usual path is settings first (folder, title, file name, rotation, error stream), then
 * Open, the writes and Close, and then a look at the file. The error and console streams are
 * temporary files, rewound and read back once the writing is over.
 */
#include "engine/core/VeskLog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/VeskConsole.h"
#include "tests/engine/core/TempDir.h"

namespace {

// Literals here are Shift-JIS, like the log file.
const char kHeader[] =
    "<HTML>\n"
    "<HEAD>\n"
    "<META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\n"
    "<TITLE>Kovelin！ ver1.2</TITLE>\n"
    "<STYLE type=\"text/css\">\n"
    "<!--\n"
    "BODY { font-size: 12px; font-family: \"ＭＳ ゴシック\"; }\n"
    "-->\n"
    "</STYLE>\n"
    "</HEAD>\n"
    "<BODY bgcolor=\"#ffffff\" text=\"#000000\" link=\"#444444\" vlink=\"#444444\" alink=\"#444444\">\n";
// Ends a page on Close and on rotation, so its presence shows that the page was completed.
const char kFooter[] = "</BODY>\n</HTML>\n";

// Points the log into an empty folder of its own but gives it no file name, so nothing opens until
// a test names one. Both Reset calls matter: the first drops settings left by earlier tests, and
// the second runs before dir_ is destroyed and its folder removed.
class VeskLogTest : public testing::Test {
 protected:
  void SetUp() override {
    VeskLog::Reset();
    VeskConsole::Reset();
    VeskLog::SetFolder(dir_.Path().string());
    VeskLog::SetTitle(u"Kovelin！ ver1.2");
  }
  void TearDown() override {
    VeskLog::Reset();
    VeskConsole::Reset();
  }
  std::string LogText() const { return ReadFile(dir_.Path() / "log.html"); }

  CTempDir dir_;
};

TEST_F(VeskLogTest, WithoutAFileNameNothingIsCreatedOrWritten) {
  EXPECT_FALSE(VeskLog::Open());
  EXPECT_FALSE(VeskLog::IsOpen());
  VeskLog::WriteTitle("title");
  VeskLog::Write("text %d", 1);
  VeskLog::WriteLineEnd();
  VeskLog::Close();
  EXPECT_TRUE(dir_.IsEmpty());

  ASSERT_TRUE(VeskLog::SetFileName("log.html"));
  ASSERT_TRUE(VeskLog::SetFileName(""));  // empty turns it off again
  EXPECT_FALSE(VeskLog::Open());
  EXPECT_TRUE(dir_.IsEmpty());
}

TEST_F(VeskLogTest, HeaderFragmentsAndFooter) {
  ASSERT_TRUE(VeskLog::SetFileName("log.html"));
  ASSERT_TRUE(VeskLog::Open());
  EXPECT_EQ(LogText(), kHeader);  // flushed at once

  VeskLog::WriteTitle("アプリケーション開始");
  VeskLog::WriteStrong("VeskMicroThread::%s", "Exit");
  VeskLog::Write(" : [%02d] : ", 3);
  VeskLog::WriteError("Error");
  VeskLog::WriteSuccess("Success!");
  VeskLog::WriteBold("bold");
  VeskLog::WriteLineEnd();
  VeskLog::Close();
  EXPECT_FALSE(VeskLog::IsOpen());

  const std::string expected = std::string(kHeader) +
                               "<TABLE width=\"100%\" bgcolor=\"#000000\"><TR><TD align=\"center\"><B><FONT "
                               "color=\"WHITE\">アプリケーション開始</FONT></B></TD></TR></TABLE>\n"
                               "<B><FONT color=\"BLUE\">VeskMicroThread::Exit</FONT></B>"
                               " : [03] : "
                               "<B><FONT color=\"RED\">Error</FONT></B>"
                               "<B><FONT color=\"GREEN\">Success!</FONT></B>"
                               "<B>bold</B>"
                               "<BR>\n" +
                               kFooter;
  // Fragments sit side by side with no breaks added: the title block ends its own line, and the
  // other line break comes from WriteLineEnd.
  EXPECT_EQ(LogText(), expected);

  // After Close nothing more reaches the file.
  VeskLog::Write("late");
  VeskLog::WriteLineEnd();
  VeskLog::Close();
  EXPECT_EQ(LogText(), expected);
}

// A record that must stand on a line of its own (a failure) ends the line before it when that was left open, and
// adds nothing at a line's start.
TEST_F(VeskLogTest, StartLineEndsOnlyALineLeftOpen) {
  ASSERT_TRUE(VeskLog::SetFileName("log.html"));
  ASSERT_TRUE(VeskLog::Open());
  // The header leaves no line open, so this adds nothing, and the title block ends its own line,
  // so the next call adds nothing either. After "a" the first of the two calls writes the break
  // and the second finds a fresh line.
  VeskLog::StartLine();
  VeskLog::WriteTitle("t");
  VeskLog::StartLine();
  VeskLog::Write("a");
  VeskLog::StartLine();
  VeskLog::StartLine();
  VeskLog::WriteError("b");
  VeskLog::WriteLineEnd();
  VeskLog::StartLine();
  VeskLog::Close();
  EXPECT_EQ(LogText(), std::string(kHeader) +
                           "<TABLE width=\"100%\" bgcolor=\"#000000\"><TR><TD align=\"center\"><B><FONT "
                           "color=\"WHITE\">t</FONT></B></TD></TR></TABLE>\n"
                           "a<BR>\n<B><FONT color=\"RED\">b</FONT></B><BR>\n" +
                           kFooter);
}

TEST_F(VeskLogTest, TextGivenAsDataIsNeverAFormat) {
  // Used as a format, %s%n would read arguments that were never passed, and %n would even write
  // through one, so the title has to reach the page as plain data.
  VeskLog::SetTitle(u"%s%n");
  ASSERT_TRUE(VeskLog::SetFileName("log.html"));
  ASSERT_TRUE(VeskLog::Open());
  VeskLog::Write("%s", "%s%n");
  // Formatted exactly once: %% becomes % and the argument %d is inserted as it is, giving 100% %d.
  VeskLog::WriteTitle("100%% %s", "%d");
  VeskLog::Close();
  const std::string text = LogText();
  EXPECT_NE(text.find("<TITLE>%s%n</TITLE>"), std::string::npos);
  EXPECT_NE(text.find("alink=\"#444444\">\n%s%n<TABLE"), std::string::npos);
  EXPECT_NE(text.find("<FONT color=\"WHITE\">100% %d</FONT>"), std::string::npos);
}

TEST_F(VeskLogTest, FileNamesAreShiftJisWithEitherSeparator) {
  std::filesystem::create_directory(dir_.Path() / u8"ログ");
  // The folder was created under its Unicode name, while the log gets a Shift-JIS path with a
  // backslash, so both encoding and separator have to be converted to reach the same place.
  ASSERT_TRUE(VeskLog::SetFileName("ログ\\engine.html"));
  ASSERT_TRUE(VeskLog::Open());
  VeskLog::Close();
  EXPECT_EQ(ReadFile(dir_.Path() / u8"ログ" / "engine.html"), std::string(kHeader) + kFooter);

  EXPECT_FALSE(VeskLog::SetFileName(std::string(VeskLog::kMaxFileName + 1, 'a').c_str()));
  // The limit is inclusive: kMaxFileName bytes are accepted and one more is refused.
  EXPECT_TRUE(VeskLog::SetFileName(std::string(VeskLog::kMaxFileName, 'a').c_str()));
}

// A log that cannot be written (a full disk: /dev/full) says so on the error stream with the reason and
// the path, once, not at every line.
TEST_F(VeskLogTest, AFailedWriteOfTheLogIsSaidOnceOnTheErrorStream) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::FILE* errors = std::tmpfile();
  ASSERT_NE(errors, nullptr);
  VeskLog::SetErrorStream(errors, "kv");
  VeskLog::SetFolder("/dev");
  ASSERT_TRUE(VeskLog::SetFileName("full"));
  // Opening the device works; it is writing to it that fails with ENOSPC.
  ASSERT_TRUE(VeskLog::Open());
  VeskLog::Write("%s", std::string(10000, 'x').c_str());
  VeskLog::WriteError("after");
  VeskLog::WriteLineEnd();
  VeskLog::Close();
  std::rewind(errors);
  std::string said;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, errors)) > 0;) said.append(buffer, n);
  std::fclose(errors);
  const std::string line = "kv: the log /dev/full cannot be written: " + std::string(std::strerror(ENOSPC)) + "\n";
  ASSERT_NE(said.find(line), std::string::npos) << said;
  // Searches again from one past the first hit, so npos means the message came once.
  EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << said;
  EXPECT_NE(said.find("kv: after\n"), std::string::npos) << said;
}

TEST_F(VeskLogTest, AFileThatCannotBeCreatedLeavesTheLogClosed) {
  ASSERT_TRUE(VeskLog::SetFileName("missing/log.html"));
  EXPECT_FALSE(VeskLog::Open());
  VeskLog::Write("x");
  EXPECT_FALSE(VeskLog::IsOpen());
}

// Fragments of different threads never interleave.
// A bounded log keeps the last run's file and rotates while running: no file ever passes the bound, each
// one is a whole page (header to footer), and only the number kept stays beside the current one.
TEST_F(VeskLogTest, ABoundedLogRotatesWholePages) {
  ASSERT_TRUE(VeskLog::SetFileName("kovelin-log.html"));
  constexpr size_t kBound = 2048;
  // At most 2048 bytes a page, with two older pages kept; copy 1 is the newest of them.
  VeskLog::SetRotation(kBound, 2);
  EXPECT_EQ(VeskLog::GetFilePath(), (dir_.Path() / "kovelin-log.html").string());
  EXPECT_EQ(VeskLog::GetRotatedPath(2), (dir_.Path() / "kovelin-log.2.html").string());

  // Expected state of the folder after one run. The runs share the folder and build on each other,
  // so their order is part of the test: the second finds the first one's page and moves it to copy
  // 1.
  struct stRun {
    int lines;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const stRun runs[] = {
      {3, {"kovelin-log.html"}, {"kovelin-log.1.html"}},
      {3, {"kovelin-log.html", "kovelin-log.1.html"}, {"kovelin-log.2.html"}},
      // Enough for several rotations within one run: the third copy never appears.
      {200, {"kovelin-log.html", "kovelin-log.1.html", "kovelin-log.2.html"}, {"kovelin-log.3.html"}},
  };
  for (const stRun& run : runs) {
    ASSERT_TRUE(VeskLog::Open());
    // The 200-line run writes 4290 bytes of lines alone (10 x 20 + 90 x 21 + 100 x 22, line breaks
    // included), more than two pages of 2048 can hold, so it has to rotate at least twice.
    for (int i = 0; i < run.lines; ++i) {
      VeskLog::Write("line %d of a run", i);
      VeskLog::WriteLineEnd();
    }
    VeskLog::Close();
    for (const char* name : run.present) {
      const std::string text = ReadFile(dir_.Path() / name);
      EXPECT_LE(text.size(), kBound) << name;
      // With position 0, rfind can match at the very start and nowhere else, so this asks whether
      // the page begins with the header.
      EXPECT_EQ(text.rfind(kHeader, 0), 0u) << name;
      EXPECT_EQ(text.substr(text.size() - std::strlen(kFooter)), kFooter) << name;
    }
    for (const char* name : run.absent) EXPECT_FALSE(std::filesystem::exists(dir_.Path() / name)) << name;
  }
  // The last line is in the current file, or in the one just rotated when the line end did not fit.
  EXPECT_NE((ReadFile(dir_.Path() / "kovelin-log.1.html") + ReadFile(dir_.Path() / "kovelin-log.html"))
                .find("line 199 of a run"),
            std::string::npos);
}

// Errors also reach the error stream as UTF-8 lines, with the file open or not; other writers do not.
TEST_F(VeskLogTest, ErrorsAlsoGoToTheErrorStream) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  VeskLog::SetErrorStream(stream, "kovelin");
  VeskLog::WriteError("before the file: %s", "ステージ");
  ASSERT_TRUE(VeskLog::SetFileName("log.html"));
  ASSERT_TRUE(VeskLog::Open());
  VeskLog::Write("plain");
  VeskLog::WriteStrong("strong");
  VeskLog::WriteError("in the file %d", 2);
  VeskLog::WriteError("CSprite2D Destruct");  // in the log only
  VeskLog::Close();
  std::rewind(stream);
  std::string echoed;
  for (int c; (c = std::fgetc(stream)) != EOF;) echoed.push_back(static_cast<char>(c));
  std::fclose(stream);
  // An exact match, so it also proves that the plain and strong fragments and the Destruct line
  // stayed off the stream.
  EXPECT_EQ(echoed, u8"kovelin: before the file: ステージ\nkovelin: in the file 2\n");
  EXPECT_NE(LogText().find("in the file 2"), std::string::npos);
  EXPECT_NE(LogText().find("CSprite2D Destruct"), std::string::npos);
  // An error written before Open goes to the stream alone and is not added to the file later.
  EXPECT_EQ(LogText().find("before the file"), std::string::npos);
}

TEST_F(VeskLogTest, FragmentsOfThreadsStayWhole) {
  ASSERT_TRUE(VeskLog::SetFileName("log.html"));
  ASSERT_TRUE(VeskLog::Open());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // WriteBold puts a tag on either side of its text, so locking each piece instead of the
      // whole fragment would show up as torn output.
      for (int i = 0; i < 200; ++i) VeskLog::WriteBold("[%d:%03d:%s]", t, i, "0123456789abcdef");
    });
  for (auto& th : threads) th.join();
  VeskLog::Close();
  const std::string text = LogText();
  size_t count = 0;
  for (size_t pos = text.find("<B>["); pos != std::string::npos; pos = text.find("<B>[", pos + 1)) {
    // Tag and bracket take 4 characters, the thread digit and its colon 2, the padded number 3: 9
    // in all. The 22 after them must be the rest of the same fragment, closing tag included.
    EXPECT_EQ(text.compare(pos + 9, 22, ":0123456789abcdef]</B>"), 0) << text.substr(pos, 40);
    ++count;
  }
  // 4 threads x 200 fragments, so none was lost.
  EXPECT_EQ(count, 800u);
}

// Adds a temporary stream that plays the terminal. In TearDown the base class goes first, so the
// console is reset before the stream it was given is closed.
class VeskConsoleTest : public VeskLogTest {
 protected:
  void SetUp() override {
    VeskLogTest::SetUp();
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
  }
  void TearDown() override {
    VeskLogTest::TearDown();
    std::fclose(out_);
  }
  std::string Output() {
    std::fflush(out_);
    std::rewind(out_);
    std::string s;
    for (int c; (c = std::fgetc(out_)) != EOF;) s.push_back(static_cast<char>(c));
    return s;
  }

  std::FILE* out_ = nullptr;
};

TEST_F(VeskConsoleTest, EchoesFragmentsInColourAsUtf8) {
  VeskConsole::SetOutput(out_, true);
  VeskLog::SetConsoleEcho(true);
  ASSERT_TRUE(VeskLog::SetFileName("log.html"));
  ASSERT_TRUE(VeskLog::Open());
  // With the echo flag set, the log's Open and Close also open and close the console.
  EXPECT_TRUE(VeskConsole::IsOpen());
  VeskLog::WriteTitle("開始");
  VeskLog::WriteError("E");
  VeskLog::WriteSuccess("S");
  VeskLog::WriteStrong("B");
  VeskLog::WriteBold("b");
  VeskLog::WriteLineEnd();
  VeskLog::Close();
  EXPECT_FALSE(VeskConsole::IsOpen());
  // Black on white, white on red, white on green, white on blue; white on black is the terminal default.
  EXPECT_EQ(Output(), u8"\x1b[0;30;47m開始\x1b[0m"
                      u8"\x1b[0;37;41mE\x1b[0m"
                      u8"\x1b[0;37;42mS\x1b[0m"
                      u8"\x1b[0;37;44mB\x1b[0m"
                      u8"b\n\x1b[0m");
}

TEST_F(VeskConsoleTest, PlainStreamsGetNoEscapesAndEchoNeedsTheFlag) {
  VeskConsole::SetOutput(out_, false);
  ASSERT_TRUE(VeskLog::SetFileName("log.html"));
  ASSERT_TRUE(VeskLog::Open());
  VeskLog::Write("quiet");
  // An output alone is not enough: without the echo flag, Open leaves the console closed.
  EXPECT_FALSE(VeskConsole::IsOpen());
  VeskLog::Close();

  VeskLog::SetConsoleEcho(true);
  ASSERT_TRUE(VeskLog::Open());
  VeskLog::WriteError("loud");
  VeskLog::Close();
  // Neither the earlier "quiet" nor the page's header and footer reach the console, which gets the
  // fragment's text without its tags.
  EXPECT_EQ(Output(), "loud");
}

TEST_F(VeskConsoleTest, WriteIsCutAt1023BytesWithoutSplittingACharacter) {
  VeskConsole::SetOutput(out_, false);
  VeskConsole::Write("%s", "closed");  // not open yet: nothing
  ASSERT_TRUE(VeskConsole::Open());
  VeskConsole::Write("%s%s", std::string(1022, 'a').c_str(), "あ");  // the pair would end at byte 1024
  VeskConsole::WriteText("\n");
  VeskConsole::Write("%s", std::string(2000, 'b').c_str());
  VeskConsole::Finalize();
  // The first write ends at 1022 because the two-byte character is dropped whole; the second, all
  // single bytes, uses the full 1023.
  EXPECT_EQ(Output(), std::string(1022, 'a') + "\n" + std::string(1023, 'b'));
}

}  // namespace
