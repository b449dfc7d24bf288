// One run of the update procedure against a loopback server that serves a version list and archives made by
// python's zipfile and Info-ZIP: the version files' edge cases, success, and every failure kind with its lines;
// a failed run leaves the folder as it was.
#include "updater/UpdateRun.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>

#include "tests/TestHttpServer.h"
#include "tests/updater/UpdaterTestUtil.h"

using namespace updater_test;
using Updater::CUpdateRun;

namespace {

// Runs CUpdateRun on a scratch program folder against a loopback server and judges it by its
// outcome, its log and the files left behind. Serve puts a version list under the server's root
// and writes its address and the package prefix to UpdateURL.dat; Run then hands the run a
// CTestHost, which records the log and answers whether to cancel. The server and its packages live
// for the whole suite, while the program folder is new for each test. A successful run rewrites
// Version.dat, so tests that loop set the folder up again before each case.
class CTestHost : public Updater::IRunHost {
 public:
  void AddLog(const std::string& line) override { log.push_back(line); }
  // Cancels from the start with cancel, or with cancelOnProgress from the first progress report
  // on, which places the cancel inside a transfer.
  bool IsCancelRequested() override { return cancel || (cancelOnProgress && progressCalls > 0); }
  void DisableCancel() override { cancelDisabled = true; }
  void Progress(uint64_t, uint64_t) override { ++progressCalls; }
  bool Has(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
  // The whole log as one text, for failure messages and for searching part of a line; Has matches
  // whole lines only.
  std::string Joined() const {
    std::string all;
    for (const std::string& l : log) all += l + "\n";
    return all;
  }
  // A plain vector without a lock, so the tests read it only after Run has returned.
  std::vector<std::string> log;
  std::atomic<bool> cancel{false};
  bool cancelOnProgress = false;
  std::atomic<int> progressCalls{0};
  bool cancelDisabled = false;
};

class UpdateRunTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. Starting a server and building the packages for
  // every test would repeat the same work, and the packages are only read afterwards.
  static void SetUpTestSuite() {
    serverRoot_ = new fs::path(MakeScratch("server"));
    server_ = new TestHttpServer("", "", serverRoot_->string());
    // The packages every case may name.
    struct Pkg {
      const char* name;
      // Several packages write the file "v" with their own letter, so its content after a run
      // tells which was applied last. blocked.zip puts "p" before "q" and "blk/x", so a run can
      // fail there with changes already made.
      std::vector<std::string> args;
    } pkgs[] = {
        {"a.zip", {"data/", "data/a.bin=from a", "v=a"}},
        {"b.zip", {"data/b.bin=from b", "v=b", "--infozip"}},
        {"c.zip", {"v=c", "run.sh:755=#!/bin/sh"}},
        {"my pack.zip", {"spaced.txt=space", "--infozip"}},
        {"hostile.zip", {"ok=1", "../escape=x"}},
        {"link.zip", {"ok=1", "l->/etc/passwd", "--infozip"}},
        {"corrupt.zip", {"v=some text that deflates well well well", "--corrupt"}},
        {"blocked.zip", {"p=1", "q=2", "blk/x=3", "r=4"}},
        {"big.zip", {"big#200000"}},
    };
    for (const Pkg& p : pkgs) ASSERT_TRUE(MakeZip(*serverRoot_ / "pkg" / p.name, p.args)) << p.name;
    // A download that succeeds but is a web page under a package's name.
    WriteText(*serverRoot_ / "pkg" / "not-a-zip.zip", "<html>surprise</html>");
  }
  static void TearDownTestSuite() {
    // The server goes first, since it serves files from the folder removed next.
    delete server_;
    fs::remove_all(*serverRoot_);
    delete serverRoot_;
  }
  void SetUp() override {
    ASSERT_GT(server_->port(), 0);
    dir_ = MakeScratch("run", true);
    // One level below dir_, so an entry such as "../escape" would still land inside what TearDown
    // removes.
    folder_ = dir_ / "program";
    fs::create_directories(folder_);
    // No package holds kept.txt; it stands for the files an update has no business with. "v" is
    // the one the packages replace.
    WriteText(folder_ / "kept.txt", "kept");
    WriteText(folder_ / "v", "original");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Serves `list` and points UpdateURL.dat at it and at `packagePrefix` (a route of the server).
  void Serve(const std::string& list, const std::string& packagePrefix = "/files/pkg/") {
    // Numbers the lists across the suite, because the server's root is shared: every call gets a
    // file name of its own and no case can be served an earlier list.
    static int n = 0;
    std::string name = "list" + std::to_string(++n) + ".txt";
    WriteText(*serverRoot_ / name, list);
    // The first line is the list's address, the second the prefix that package names are appended
    // to. The prefix therefore ends with a slash.
    WriteText(folder_ / "UpdateURL.dat", server_->url("/files/" + name) + "\r\n" + server_->url(packagePrefix) + "\r\n");
  }
  // Makes a new CUpdateRun for each call, so two runs in one test share only what is on disk.
  Updater::eOutcome Run(CTestHost& host) {
    Updater::stRunOptions o;
    o.folder = folder_.string();
    CUpdateRun run(host, o);
    return run.Run();
  }

  static fs::path* serverRoot_;
  static TestHttpServer* server_;
  fs::path dir_, folder_;
};

fs::path* UpdateRunTest::serverRoot_ = nullptr;
TestHttpServer* UpdateRunTest::server_ = nullptr;

// Has compares whole lines, so a change to the updater's wording has to be made here as well.
const char* kVersionFail = "現在のバージョン番号の確認に失敗しました。";
const char* kBadData = "ダウンロードしたデータが破損しています。";
const char* kDownloadFail = "データのダウンロードに失敗しました。";

}  // namespace

TEST_F(UpdateRunTest, VersionFilesAndListsGiveTheRightOutcome) {
  struct Case {
    const char* what;
    const char* versionDat;  // nullptr: missing
    std::string list;
    Updater::eOutcome outcome;
    // The exact bytes. A run that finds nothing to do leaves "12\r\n" or a byte-order mark as it
    // was, while an update writes the bare number.
    const char* versionAfter;
    // Shows the order of applying: from version 0 the list "7, 7 c.zip, 6 b.zip" must leave "c",
    // since 6 goes before 7. Following the list's own order would leave "b".
    const char* vAfter;       // content of "v" afterwards
    const char* logLine;      // a line the log must hold
  } cases[] = {
      {"missing Version.dat", nullptr, "5\n3 a.zip", Updater::OUTCOME_UPDATED, "5", "a", "アップデートに成功しました。"},
      {"CR LF, same version", "12\r\n", "12", Updater::OUTCOME_NONE_NEEDED, "12\r\n", "original",
       "アップデートの必要はありません。"},
      {"byte-order mark", "\xEF\xBB\xBF" "12\r\n", "12\r\n", Updater::OUTCOME_NONE_NEEDED, "\xEF\xBB\xBF" "12\r\n",
       "original", "アップデートの必要はありません。"},
      {"newer without packages", "4", "5", Updater::OUTCOME_UPDATED, "5", "original", "アップデートに成功しました。"},
      {"only newer ones", "4", "5\n4 a.zip\n5 b.zip", Updater::OUTCOME_UPDATED, "5", "b", "アップデートを適用しています…"},
      {"lone CR line ends", "4", "5\r4 a.zip\r5 b.zip", Updater::OUTCOME_UPDATED, "5", "b", "アップデートに成功しました。"},
      {"version order, not list order", "0", "7\n7 c.zip\n6 b.zip", Updater::OUTCOME_UPDATED, "7", "c",
       "アップデートに成功しました。"},
      {"a space in the name", "6", "7\n7 my pack.zip", Updater::OUTCOME_UPDATED, "7", "original",
       "アップデートに成功しました。"},
      {"final line break, older", "4", "5\n5 b.zip\n", Updater::OUTCOME_UPDATED, "5", "b", "アップデートに成功しました。"},
      {"final CR LF, older", "4", "5\r\n5 b.zip\r\n", Updater::OUTCOME_UPDATED, "5", "b", "アップデートに成功しました。"},
      {"final line break, newest only", "4", "5\n", Updater::OUTCOME_UPDATED, "5", "original",
       "アップデートに成功しました。"},
      {"final line break, same", "5", "5\n5 b.zip\n", Updater::OUTCOME_NONE_NEEDED, "5", "original",
       "アップデートの必要はありません。"},
      {"local not a number", "abc", "5", Updater::OUTCOME_FAILED, "abc", "original", kVersionFail},
      {"local with a sign", "-1", "5", Updater::OUTCOME_FAILED, "-1", "original", kVersionFail},
      {"local above 2^63-1", "9223372036854775808", "5", Updater::OUTCOME_FAILED, "9223372036854775808", "original",
       kVersionFail},
      {"newest above 2^63-1", "4", "9223372036854775808", Updater::OUTCOME_FAILED, "4", "original", kBadData},
      {"list not a number", "4", "<html>", Updater::OUTCOME_FAILED, "4", "original", kBadData},
      {"empty list", "4", "", Updater::OUTCOME_FAILED, "4", "original", kBadData},
      {"package line without a name", "4", "5\n5 ", Updater::OUTCOME_FAILED, "4", "original", kBadData},
      {"package line without a space", "4", "5\n5", Updater::OUTCOME_FAILED, "4", "original", kBadData},
      {"empty line inside", "4", "5\n\n5 b.zip", Updater::OUTCOME_FAILED, "4", "original", kBadData},
      {"package version not a number", "4", "5\nx5 a.zip", Updater::OUTCOME_FAILED, "4", "original", kBadData},
      {"package missing on the server", "4", "5\n5 none.zip", Updater::OUTCOME_FAILED, "4", "original", kDownloadFail},
      {"package not an archive", "4", "5\n5 not-a-zip.zip", Updater::OUTCOME_FAILED, "4", "original", "not-a-zip.zip"},
      {"package with ../", "4", "5\n5 hostile.zip", Updater::OUTCOME_FAILED, "4", "original", "hostile.zip"},
      {"package with a link", "4", "5\n5 link.zip", Updater::OUTCOME_FAILED, "4", "original", "link.zip"},
      {"package damaged", "4", "5\n5 corrupt.zip", Updater::OUTCOME_FAILED, "4", "original", kBadData},
      {"good then damaged", "4", "6\n5 a.zip\n6 corrupt.zip", Updater::OUTCOME_FAILED, "4", "original", kBadData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away what an earlier case may have installed and puts "v" back. Without this, a row
    // that expects "original" could fail on its predecessor's files.
    fs::remove(folder_ / "Version.dat");
    fs::remove_all(folder_ / "data");
    fs::remove(folder_ / "spaced.txt");
    fs::remove(folder_ / "run.sh");
    WriteText(folder_ / "v", "original");
    if (c.versionDat) WriteText(folder_ / "Version.dat", c.versionDat);
    Serve(c.list);
    // Taken after Serve, which rewrites UpdateURL.dat; an earlier snapshot would differ by that
    // file alone.
    auto before = Snapshot(folder_);
    CTestHost host;
    EXPECT_EQ(Run(host), c.outcome) << host.Joined();
    EXPECT_TRUE(host.Has(c.logLine)) << host.Joined();
    EXPECT_EQ(ReadText(folder_ / "Version.dat"), c.versionAfter);
    EXPECT_EQ(ReadText(folder_ / "v"), c.vAfter);
    // The bookkeeping files must be gone after failures as well as successes, or the next start
    // would find an update that looks unfinished.
    EXPECT_FALSE(fs::exists(folder_ / "update.lock"));
    EXPECT_FALSE(fs::exists(folder_ / "update.journal"));
    EXPECT_FALSE(fs::exists(folder_ / "update.backup"));
    if (c.outcome != Updater::OUTCOME_UPDATED) {
      auto after = Snapshot(folder_);
      // Leaves Version.dat out of the comparison for a folder that began without one, by copying
      // whatever the run left into the expected side.
      if (!c.versionDat) before["Version.dat"] = after["Version.dat"];
      EXPECT_EQ(after, before) << "a run that changes nothing leaves every file as it was";
    }
    EXPECT_EQ(host.log.front(), "アップデートを開始します。");
    // A run with nothing to do ends on the same line as a successful one; only a failure has its
    // own.
    EXPECT_EQ(host.log.back(), c.outcome == Updater::OUTCOME_FAILED ? "アップデートに失敗しました。"
                                                                     : "3秒後にアップデータを終了します。");
  }
  // The space stayed in the name and came through the URL.
  EXPECT_EQ(CUpdateRun::MakePackageUrl("http://h/p/", "my pack.zip"), "http://h/p/my%20pack.zip");
  // The slash stays because it separates folders. A raw "?" or "#" would begin a query or a
  // fragment, and a raw "%" would be read as the start of an escape, so these three are encoded.
  EXPECT_EQ(CUpdateRun::MakePackageUrl("http://h/p/", "a/b?c#d%"), "http://h/p/a/b%3Fc%23d%25");
}

// A list that cannot be read is named as the list, with its line at fault, in the log and on standard error; the
// local version is not blamed.
TEST_F(UpdateRunTest, ABadListNamesTheListAndItsLine) {
  const struct {
    std::string list;
    const char* line;   // the log's line that names it
    const char* cause;  // part of the English line on standard error
  } cases[] = {
      {"<html>\n", "1行目: \"<html>\"", "line 1 (\"<html>\") is not the newest version"},
      {"", "1行目: \"\"", "line 1 (\"\") is not the newest version"},
      {"6\r\n5 a.zip\r\n6\r\n", "3行目: \"6\"", "line 3 (\"6\") is not \"<version> <file name>\""},
      {"6\n5 a.zip\nx6 b.zip\n", "3行目: \"x6 b.zip\"", "line 3 (\"x6 b.zip\") is not \"<version> <file name>\""},
      {"6\n\t5 a.zip", "2行目: \"?5 a.zip\"", "line 2 (\"?5 a.zip\") is not"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    WriteText(folder_ / "Version.dat", "4");
    Serve(c.list);
    // Serve ends the first line with CR LF, so cutting at the CR gives the list's address as the
    // messages print it.
    const std::string url = ReadText(folder_ / "UpdateURL.dat").substr(0, ReadText(folder_ / "UpdateURL.dat").find('\r'));
    CTestHost host;
    // Wraps the run alone. The capture has to be ended by GetCapturedStderr, or later output to
    // standard error would stay hidden.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(host), Updater::OUTCOME_FAILED) << host.Joined();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(host.Has(kBadData)) << host.Joined();
    EXPECT_TRUE(host.Has("バージョンリスト: " + url)) << host.Joined();
    EXPECT_TRUE(host.Has(c.line)) << host.Joined();
    // The local version was readable, so its message would send the user to the wrong file.
    EXPECT_FALSE(host.Has(kVersionFail)) << host.Joined();
    EXPECT_NE(err.find("KovelinUpdater: the version list " + url + " cannot be read: " + c.cause), std::string::npos)
        << err;
    EXPECT_EQ(ReadText(folder_ / "Version.dat"), "4");
  }
}

TEST_F(UpdateRunTest, AppliedFilesHaveTheirContentFoldersAndModes) {
  WriteText(folder_ / "Version.dat", "0");
  WriteText(folder_ / "run.sh", "old");
  // 0700 differs from the package's 755 and from the default 644, so the mode found afterwards
  // shows where it came from.
  fs::permissions(folder_ / "run.sh", static_cast<fs::perms>(0700));
  // Listed as 5, 7, 6 but applied by version, so c.zip comes last and "v" ends as "c".
  Serve("7\n5 a.zip\n7 c.zip\n6 my pack.zip");
  CTestHost host;
  ASSERT_EQ(Run(host), Updater::OUTCOME_UPDATED) << host.Joined();
  auto now = Snapshot(folder_);
  // A snapshot holds "d" for a folder and "f", the mode and the content for a file, so one
  // comparison covers all three.
  EXPECT_EQ(now["data"], "d");
  EXPECT_EQ(now["data/a.bin"], "f 644 from a");
  EXPECT_EQ(now["spaced.txt"], "f 644 space");
  EXPECT_EQ(now["v"], "f 644 c");
  EXPECT_EQ(now["run.sh"], "f 700 #!/bin/sh") << "a replaced file keeps its own bits";
  EXPECT_EQ(now["kept.txt"], "f 644 kept");
  EXPECT_EQ(now["Version.dat"], "f 644 7");
  // An updated run must have passed the point where it tells the host that cancelling is no longer
  // possible.
  EXPECT_TRUE(host.cancelDisabled);
  EXPECT_TRUE(host.Has("バックアップを削除しています…"));
}

TEST_F(UpdateRunTest, AFailureWhileApplyingPutsEveryFileBack) {
  struct Case {
    const char* what;
    // Puts the obstacle in place. It has to run after the folder is emptied and before the
    // snapshot, so that the obstacle itself counts as something to keep.
    std::function<void()> block;
    const char* line;
  } cases[] = {
      {"a file where a folder must go", [&] { WriteText(folder_ / "blk", "a file"); }, "ディレクトリの作成失敗しました。"},
      {"a folder where a file must go", [&] { fs::create_directories(folder_ / "q"); }, "ファイルの更新に失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    WriteText(folder_ / "Version.dat", "4");
    WriteText(folder_ / "v", "original");
    WriteText(folder_ / "p", "old p");
    c.block();
    Serve("6\n5 a.zip\n6 blocked.zip");  // the failure comes at the 2nd or 3rd entry of the second package
    // By the time of the failure a.zip has replaced "v" and added data/a.bin, and blocked.zip has
    // replaced "p". Matching this snapshot means restoring the replaced files and also removing
    // the added file and its folder.
    auto before = Snapshot(folder_);
    CTestHost host;
    EXPECT_EQ(Run(host), Updater::OUTCOME_FAILED);
    EXPECT_TRUE(host.Has(c.line)) << host.Joined();
    EXPECT_TRUE(host.Has("データを変更前に戻しています。")) << host.Joined();
    EXPECT_EQ(Snapshot(folder_), before) << host.Joined();
  }
}

TEST_F(UpdateRunTest, MissingAddressesALockHeldElsewhereAndACancelFail) {
  // The blocks below share this folder and run in order: the first needs UpdateURL.dat to be
  // absent still, and later ones build on the files left before them.
  WriteText(folder_ / "Version.dat", "4");
  {
    SCOPED_TRACE("no UpdateURL.dat");
    CTestHost host;
    EXPECT_EQ(Run(host), Updater::OUTCOME_FAILED);
    EXPECT_TRUE(host.Has("アップデートURLの読み込みに失敗しました。")) << host.Joined();
    EXPECT_TRUE(host.Has("パス: " + (folder_ / "UpdateURL.dat").string())) << host.Joined();
  }
  {
    SCOPED_TRACE("one line only");
    // The address of the packages is missing, which counts as an unreadable file and not as an
    // empty prefix.
    WriteText(folder_ / "UpdateURL.dat", server_->url("/files/x") + "\n");
    CTestHost host;
    EXPECT_EQ(Run(host), Updater::OUTCOME_FAILED);
    EXPECT_TRUE(host.Has("アップデートURLの読み込みに失敗しました。")) << host.Joined();
  }
  {
    SCOPED_TRACE("list answered 404");
    WriteText(folder_ / "UpdateURL.dat", server_->url("/missing") + "\n" + server_->url("/files/pkg/") + "\n");
    CTestHost host;
    EXPECT_EQ(Run(host), Updater::OUTCOME_FAILED);
    EXPECT_TRUE(host.Has(kDownloadFail)) << host.Joined();
  }
  {
    SCOPED_TRACE("a body shorter than its length");
    // The /short/ route sends less than the length it announces, so the package must not be taken
    // as complete just because the connection ended.
    Serve("5\n5 a.zip", "/short/pkg/");
    CTestHost host;
    EXPECT_EQ(Run(host), Updater::OUTCOME_FAILED);
    EXPECT_TRUE(host.Has(kDownloadFail)) << host.Joined();
  }
  {
    SCOPED_TRACE("another updater holds the lock");
    // The list names no packages, so the run after the lock is released has only the version
    // number to write.
    Serve("5");
    int fd = open((folder_ / "update.lock").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // An flock belongs to the open file, not to the process, so this descriptor shuts out the
    // updater's own one although both are in the same process.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    CTestHost host;
    EXPECT_EQ(Run(host), Updater::OUTCOME_FAILED);
    EXPECT_TRUE(host.Has("ファイルの書き込みに失敗しました。")) << host.Joined();
    EXPECT_TRUE(host.Has((folder_ / "update.lock").string() + " : ファイルが書き込み可能かどうかを確認してください。"));
    EXPECT_TRUE(fs::exists(folder_ / "update.lock")) << "the holder's lock file stays";
    // Releases the lock but leaves the file, which is the state a crashed run leaves behind.
    close(fd);
    // A lock file left by a crashed run (no holder) does not shut the next run out.
    CTestHost next;
    EXPECT_EQ(Run(next), Updater::OUTCOME_UPDATED) << next.Joined();
    EXPECT_FALSE(fs::exists(folder_ / "update.lock"));
  }
  {
    SCOPED_TRACE("cancel before anything");
    // The run above raised the version to 5; set back to 4, the list offers something newer again.
    WriteText(folder_ / "Version.dat", "4");
    CTestHost host;
    host.cancel = true;
    EXPECT_EQ(Run(host), Updater::OUTCOME_FAILED);
    EXPECT_TRUE(host.Has("アップデートをキャンセルしています。")) << host.Joined();
  }
  {
    // The package trickles a byte every 100 ms (20 000 s whole): the cancel stops it at once.
    SCOPED_TRACE("cancel during a download");
    Serve("5\n5 big.zip", "/slowfiles/pkg/");
    CTestHost host;
    host.cancelOnProgress = true;
    EXPECT_EQ(Run(host), Updater::OUTCOME_FAILED);
    EXPECT_TRUE(host.Has("アップデートをキャンセルしています。")) << host.Joined();
    EXPECT_EQ(ReadText(folder_ / "Version.dat"), "4");
  }
}

// A failed download says why: in the log after the kind's own lines (the address, then the reason), and in one
// English line on standard error.
TEST_F(UpdateRunTest, AFailedDownloadSaysWhyInTheLogAndOnStandardError) {
  // Gives addresses on a port that refuses connections; it is kept for the whole test because the
  // cases hold its URLs.
  const CRefusingPort refusing;
  ASSERT_GT(refusing.port(), 0);
  WriteText(*serverRoot_ / "cause-list", "5\n5 a.zip");
  struct stCauseCase {
    const char* what;
    std::string listUrl;
    std::string packageBase;
    // The address that must be blamed. For a package it is the prefix with the file name, not the
    // prefix as written in UpdateURL.dat.
    std::string failedUrl;
    std::vector<std::string> cause;  // parts of the reason, in order
  };
  const stCauseCase cases[] = {
      {"nothing listens",
       refusing.url("/list"),
       refusing.url("/pkg/"),
       refusing.url("/list"),
       {"no connection: ", "Connection refused"}},
      {"the list answered 404",
       server_->url("/missing"),
       server_->url("/files/pkg/"),
       server_->url("/missing"),
       {"the server answered with HTTP status 404"}},
      {"a package shorter than its length",
       server_->url("/files/cause-list"),
       server_->url("/short/pkg/"),
       server_->url("/short/pkg/a.zip"),
       {"bytes"}},
  };
  for (const stCauseCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(folder_ / "Version.dat", "4");
    WriteText(folder_ / "UpdateURL.dat", c.listUrl + "\n" + c.packageBase + "\n");
    CTestHost host;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(host), Updater::OUTCOME_FAILED);
    const std::string err = testing::internal::GetCapturedStderr();
    const auto failed = std::find(host.log.begin(), host.log.end(), kDownloadFail);
    // failed[4] is read below, so at least five lines must follow from the one found, itself
    // included.
    ASSERT_LE(failed + 5, host.log.end()) << host.Joined();
    EXPECT_EQ(failed[1], "インターネットに接続しているかどうかを確認してください。") << host.Joined();
    EXPECT_EQ(failed[3], "URL: " + c.failedUrl) << host.Joined();
    const std::string said = failed[4];
    const std::string line = "KovelinUpdater: " + c.failedUrl + " could not be downloaded: ";
    // rfind with position 0 matches only at the very start, so nothing may be printed before this
    // line.
    EXPECT_EQ(err.rfind(line, 0), 0u) << err;
    // Together with the check above, this means one line and no more.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("; the update failed and the program folder keeps its old files\n"), std::string::npos) << err;
    // Both positions hold npos once a part is missing, and the loop then carries it through to the
    // end. In the log the search starts only if the line begins with the label of the reason.
    size_t inLog = said.rfind("理由: ", 0) == 0 ? 0 : std::string::npos;
    // Starts behind the address, so that a part of the reason cannot be found in the URL by
    // chance.
    size_t onStderr = line.size();
    for (const std::string& part : c.cause) {
      inLog = inLog == std::string::npos ? inLog : said.find(part, inLog);
      onStderr = onStderr == std::string::npos ? onStderr : err.find(part, onStderr);
    }
    EXPECT_NE(inLog, std::string::npos) << said;
    EXPECT_NE(onStderr, std::string::npos) << err;
    EXPECT_EQ(ReadText(folder_ / "Version.dat"), "4");
  }
}

TEST_F(UpdateRunTest, AnInterruptedEarlierRunIsUndoneFirst) {
  WriteText(folder_ / "Version.dat", "5");
  // Builds by hand what a run killed in the middle leaves: backup b0 with the old content, "v"
  // already overwritten, and a journal line that ties backup 0 to "v".
  fs::create_directories(folder_ / "update.backup");
  WriteText(folder_ / "update.backup" / "b0", "original v");
  WriteText(folder_ / "v", "half-applied");
  WriteText(folder_ / "update.journal", "KVJ1\nB 0 v\n");
  // The same version as the local one, so this run applies nothing and the old content of "v" can
  // only come from undoing the earlier run.
  Serve("5");
  CTestHost host;
  EXPECT_EQ(Run(host), Updater::OUTCOME_NONE_NEEDED) << host.Joined();
  EXPECT_TRUE(host.Has("中断されたアップデートを元に戻しました。")) << host.Joined();
  EXPECT_EQ(ReadText(folder_ / "v"), "original v");
}

// A damaged journal stops the run without undoing anything, tells where it is damaged and where it went;
// the run after it updates.
TEST_F(UpdateRunTest, ADamagedJournalIsSetAsideAndTheNextRunUpdates) {
  struct Case {
    const char* what;
    const char* journal;
    const char* line;  // the log line naming the journal's line
  } cases[] = {
      {"outside the folder", "KVJ1\nB 0 ../v\n", "update.journal line 2: a path that is not plain and inside the folder"},
      {"unknown record", "KVJ1\nN v\nQ v\n", "update.journal line 3: an unknown record: \"Q v\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Also removes what the previous row set aside, so the number in the damaged names is 1 again.
    fs::remove_all(folder_);
    WriteText(folder_ / "Version.dat", "4");
    WriteText(folder_ / "v", "half-applied");
    WriteText(folder_ / "update.backup" / "b0", "original v");
    WriteText(folder_ / "update.journal", c.journal);
    Serve("5\n5 a.zip");
    CTestHost first;
    EXPECT_EQ(Run(first), Updater::OUTCOME_FAILED);
    const std::string log = first.Joined();
    EXPECT_TRUE(first.Has("中断されたアップデートの記録が壊れているため、元に戻す処理は行いませんでした。")) << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_NE(log.find("moved to update.journal.damaged-1 and the backups to update.backup.damaged-1"),
              std::string::npos) << log;
    EXPECT_TRUE(first.Has("フォルダの中身はそのままです。もう一度アップデートを実行してください。")) << log;
    // The half-applied content stays: a journal that cannot be read in full is not acted on, not
    // even for "v", whose backup is there.
    EXPECT_EQ(ReadText(folder_ / "v"), "half-applied");
    EXPECT_EQ(ReadText(folder_ / "Version.dat"), "4");
    EXPECT_EQ(ReadText(folder_ / "update.journal.damaged-1"), c.journal);
    EXPECT_EQ(ReadText(folder_ / "update.backup.damaged-1" / "b0"), "original v");

    // Starts from the folder as the first run left it. With the journal out of the way it updates
    // normally and replaces the half-applied "v".
    CTestHost second;
    EXPECT_EQ(Run(second), Updater::OUTCOME_UPDATED) << second.Joined();
    EXPECT_EQ(ReadText(folder_ / "v"), "a");
    EXPECT_EQ(ReadText(folder_ / "Version.dat"), "5");
    EXPECT_EQ(ReadText(folder_ / "update.journal.damaged-1"), c.journal) << "the evidence stays";
  }
}

// kill -9 after each file of a two-package update (and after each file's backup): the next start of the
// updater first puts back the old version whole, then applies the new one whole.
TEST_F(UpdateRunTest, AKillAfterAnyFileLeavesTheOldVersionForTheNextRun) {
  // Between them the packages add a folder and a file, replace "v" twice and replace run.sh, so
  // the kills hit new files as well as replaced ones.
  const std::string list = "6\n5 a.zip\n6 c.zip";
  int kills = 0;
  for (int file = 0; file < 6; ++file) {
    // The values onStep reports for the two moments after which a run is killed. Renumbering the
    // steps in the updater would need the same change here.
    for (int step : {2, 3}) {
      SCOPED_TRACE("file " + std::to_string(file) + " step " + std::to_string(step));
      fs::remove_all(folder_);
      fs::create_directories(folder_);
      WriteText(folder_ / "Version.dat", "4");
      WriteText(folder_ / "v", "original");
      // Exists beforehand so that c.zip has to back it up, while data/a.bin is new in this folder.
      WriteText(folder_ / "run.sh", "old run");
      Serve(list);
      auto before = Snapshot(folder_);
      // The run goes into a child process because SIGKILL cannot be caught: it ends the updater
      // with no destructor or clean-up, as a real kill would, while the test lives on.
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        CTestHost host;
        Updater::stRunOptions o;
        o.folder = folder_.string();
        o.onStep = [&](int index, int at) {
          if (index == file && at == step) raise(SIGKILL);
        };
        CUpdateRun(host, o).Run();
        // Leaves without unwinding. A normal return would let the child carry on with the
        // remaining tests and tear down its copy of the suite.
        _exit(0);
      }
      int status = 0;
      waitpid(child, &status, 0);
      // The child got through without reaching that file and step and ended by itself; the next
      // round empties the folder anyway.
      if (!WIFSIGNALED(status)) continue;  // a new file has no backup step
      ++kills;
      // Called directly so that the restored folder can be compared before the next run changes
      // it.
      EXPECT_EQ(UpdateJournal::Recover(folder_.string()), UpdateJournal::RECOVERY_ROLLED_BACK);
      auto after = Snapshot(folder_);
      after.erase("update.lock");  // the dead run's lock file stays; it holds no lock
      EXPECT_EQ(after, before);
      CTestHost host;
      EXPECT_EQ(Run(host), Updater::OUTCOME_UPDATED) << host.Joined();
      EXPECT_EQ(ReadText(folder_ / "Version.dat"), "6");
      EXPECT_EQ(ReadText(folder_ / "v"), "c");
      EXPECT_EQ(ReadText(folder_ / "data" / "a.bin"), "from a");
    }
  }
  // Keeps the test from passing on nothing: if onStep stopped reporting these steps, all 12 rounds
  // would be skipped. At least half of them must end in a kill.
  EXPECT_GE(kills, 6);
}

namespace {

// Each of `lines` in the log, in this order (other lines may come between).
::testing::AssertionResult HasInOrder(const CTestHost& host, const std::vector<std::string>& lines) {
  // Moves one past each match, so a line asked for twice must also be logged twice.
  auto at = host.log.begin();
  for (const std::string& line : lines) {
    at = std::find(at, host.log.end(), line);
    if (at == host.log.end()) return ::testing::AssertionFailure() << "missing or out of order: " << line;
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// The test server's address that redirects to `target` (tools/http_test_server.py); a path put after it is
// put after the target.
std::string RedirectTo(const TestHttpServer& server, const std::string& target) {
  // The target is spelt as two hex digits per byte, "h" (0x68) becoming "68", so its slashes and
  // colon cannot be mistaken for parts of the path.
  static const char* kHex = "0123456789abcdef";
  std::string spelt;
  // unsigned char keeps both indexes between 0 and 15; a negative char would reach outside the
  // table.
  for (unsigned char c : target) spelt += {kHex[c >> 4], kHex[c & 15]};
  return server.url("/redirect/" + spelt + "/");
}

// Sets http_proxy for the scope: every plain http request that honours it reaches `proxy` instead.
class CProxyScope {
 public:
  // The environment belongs to the whole process, and the destructor unsets the variable instead
  // of bringing back an earlier value, so these scopes must not be nested.
  explicit CProxyScope(const std::string& proxy) { setenv("http_proxy", proxy.c_str(), 1); }
  ~CProxyScope() { unsetenv("http_proxy"); }
};

}  // namespace

// The test server doubles as whoever sits on the way (a proxy): an address it can answer for another host
// would let it replace the program. Only https and plain http to this machine are fetched.
TEST_F(UpdateRunTest, AddressesThatAnyoneOnTheWayCouldAnswerAreRefused) {
  const std::string port = std::to_string(server_->port());
  // With this in place a request to a foreign http host would be answered by the test server, and
  // the update would succeed. A refusal therefore comes from the address check and not from a host
  // that cannot be found.
  CProxyScope proxy("http://127.0.0.1:" + port);
  const std::string list = "5\n5 a.zip";
  const std::string local = "http://127.0.0.1:" + port + "/files/";
  struct Case {
    const char* what;
    std::string listUrl;
    std::string baseUrl;
    std::string list;
    std::string refused;  // the address the log names; empty: the run updates
    std::string from = "";  // a redirect's own address, named after it
  } cases[] = {
      {"list elsewhere over http", "http://updates.example.invalid/files/L", local + "pkg/", list,
       "http://updates.example.invalid/files/L"},
      {"packages elsewhere over http", local + "L", "http://packages.example.invalid/files/pkg/", list,
       "http://packages.example.invalid/files/pkg/"},
      {"a package name that moves the host", local + "L", "http://127.0.0.1", "5\n5 .example.invalid/files/pkg/a.zip",
       "http://127.0.0.1.example.invalid/files/pkg/a.zip"},
      {"a name in front of a loopback host", "http://127.0.0.1@updates.example.invalid/files/L", local + "pkg/", list,
       "http://127.0.0.1@updates.example.invalid/files/L"},
      {"another scheme", "ftp://127.0.0.1:" + port + "/files/L", local + "pkg/", list,
       "ftp://127.0.0.1:" + port + "/files/L"},
      // Refused before any connection (192.0.2.1 is a documentation address: a connection would fail otherwise).
      {"a redirect of the list away over http", RedirectTo(*server_, "http://192.0.2.1/files/") + "L", local + "pkg/",
       list, "http://192.0.2.1/files/L", RedirectTo(*server_, "http://192.0.2.1/files/") + "L"},
      {"a redirect of a package away over http", local + "L", RedirectTo(*server_, "http://192.0.2.1/files/pkg/"),
       list, "http://192.0.2.1/files/pkg/a.zip", RedirectTo(*server_, "http://192.0.2.1/files/pkg/") + "a.zip"},
      {"loopback by address", local + "L", local + "pkg/", list, ""},
      {"loopback by name", "http://localhost:" + port + "/files/L", "http://localhost:" + port + "/files/pkg/", list,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(folder_ / "Version.dat", "4");
    WriteText(folder_ / "v", "original");
    // A fixed name instead of Serve's numbered one, because the expected addresses in the rows
    // contain it.
    WriteText(*serverRoot_ / "L", c.list);
    WriteText(folder_ / "UpdateURL.dat", c.listUrl + "\r\n" + c.baseUrl + "\r\n");
    auto before = Snapshot(folder_);
    CTestHost host;
    if (c.refused.empty()) {
      EXPECT_EQ(Run(host), Updater::OUTCOME_UPDATED) << host.Joined();
      EXPECT_EQ(ReadText(folder_ / "v"), "a");
      continue;
    }
    EXPECT_EQ(Run(host), Updater::OUTCOME_FAILED) << host.Joined();
    std::vector<std::string> said = {
        "安全でないアドレスのため、接続しませんでした。", "URL: " + c.refused,
        "https:// で始まるアドレスを指定してください。(http:// はこのコンピュータ内のサーバにのみ使えます)"};
    // After a redirect the log names the address refused and then the one that led to it, which is
    // the one found in UpdateURL.dat or built from it.
    if (!c.from.empty()) said.push_back("転送元: " + c.from);
    said.insert(said.end(), {"", "アップデートに失敗しました。"});
    EXPECT_TRUE(HasInOrder(host, said)) << host.Joined();
    // Telling a refusal as a failed download would point the user to the connection instead of the
    // address.
    EXPECT_TRUE(std::find(host.log.begin(), host.log.end(), "データのダウンロードに失敗しました。") == host.log.end())
        << host.Joined();
    EXPECT_EQ(Snapshot(folder_), before);
  }
}

// https: the certificate is checked (the system's trust, or --ca-file's), never skipped.
TEST_F(UpdateRunTest, HttpsIsFetchedOnlyFromACertificateThatIsTrusted) {
  // Beside the program folder, not in it, so the key and certificate are no part of what is
  // updated.
  const fs::path tls = dir_ / "tls";
  fs::create_directories(tls);
  // The certificate signs itself, so it can serve as its own authority in caFile. The alternative
  // name holds the IP because the server is addressed by number, and -nodes leaves the key without
  // a passphrase that nobody could type.
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                              "-addext subjectAltName=IP:127.0.0.1 -keyout " + ShellQuote((tls / "key.pem").string()) +
                              " -out " + ShellQuote((tls / "cert.pem").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "openssl";
  // Serves the same root as the plain server, so the suite's packages can be fetched from here
  // too.
  TestHttpServer secure((tls / "cert.pem").string(), (tls / "key.pem").string(), serverRoot_->string());
  ASSERT_GT(secure.port(), 0);
  WriteText(*serverRoot_ / "L", "5\n5 a.zip");
  for (bool trusted : {false, true}) {
    SCOPED_TRACE(trusted ? "trusted" : "unknown certificate");
    WriteText(folder_ / "Version.dat", "4");
    WriteText(folder_ / "UpdateURL.dat", secure.url("/files/L") + "\n" + secure.url("/files/pkg/") + "\n");
    CTestHost host;
    // Built here because the fixture's Run sets the folder only and has no way to pass a CA file.
    Updater::stRunOptions o;
    o.folder = folder_.string();
    if (trusted) o.caFile = (tls / "cert.pem").string();
    EXPECT_EQ(CUpdateRun(host, o).Run(), trusted ? Updater::OUTCOME_UPDATED : Updater::OUTCOME_FAILED) << host.Joined();
    EXPECT_EQ(ReadText(folder_ / "Version.dat"), trusted ? "5" : "4");
    if (!trusted) {
      EXPECT_TRUE(host.Has(kDownloadFail)) << host.Joined();
      // The failure must be put down to the certificate; a server that was not reachable would
      // also end in kDownloadFail.
      EXPECT_NE(host.Joined().find("理由: the server's certificate is not trusted: "), std::string::npos)
          << host.Joined();
    }
  }
}

// A refused package says why, and which entry, in the log (and so in the window); damage is still told as
// damage, a refusal on purpose is not.
TEST_F(UpdateRunTest, ARefusedPackageSaysWhyAndWhichEntry) {
  const fs::path pkg = *serverRoot_ / "pkg";
  // Writes into the suite's shared package folder, where the r- names keep these files apart from
  // the common ones. An ASSERT in here leaves only the lambda, not the test.
  auto crafted = [&](const char* name, const char* kind, uint64_t n) {
    std::string cmd = std::string(KV_PYTHON) + " " KV_SOURCE_DIR "/tools/make_crafted_zip.py " +
                      ShellQuote((pkg / name).string()) + " " + kind + " " + std::to_string(n);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << kind;
  };
  ASSERT_TRUE(MakeZip(pkg / "r-outside.zip", {"ok=1", "../escape=x"}));
  ASSERT_TRUE(MakeZip(pkg / "r-absolute.zip", {"ok=1", "/tmp/evil=x"}));
  // The literal is split because "\x01b" would be read as a single hex escape. The log shows the
  // control character as "?", giving "a?b".
  ASSERT_TRUE(MakeZip(pkg / "r-control.zip", {"ok=1", "a\x01" "b=x"}));
  ASSERT_TRUE(MakeZip(pkg / "r-dup.zip", {"v=1", "data/x=1", "v=2"}));
  ASSERT_TRUE(MakeZip(pkg / "r-dupcase.zip", {"Data/A.bin=1", "data/a.bin=2"}));
  ASSERT_TRUE(MakeZip(pkg / "r-filefolder.zip", {"x=1", "x/y=2"}));
  crafted("r-crc.zip", "badcrc", 3000);
  crafted("r-longer.zip", "longer", 5000);
  crafted("r-shorter.zip", "shorter", 3000);
  crafted("r-huge.zip", "declare", Updater::kMaxUnpackedSize + 1);
  crafted("r-overlap.zip", "shared", 2);
  const char* kRefused = "ダウンロードしたデータは適用できません。";
  struct Case {
    const char* package;
    // Separates packages refused on purpose (kRefused) from damaged ones (kBadData). The rows hold
    // these very pointers, which the comparison further down relies on.
    const char* header;
    const char* reason;
    // Where two entries clash the line names both, the earlier one first: "x , x/y" for a file
    // where a folder is needed.
    const char* entry;  // nullptr: no entry named
  } cases[] = {
      {"r-outside.zip", kRefused, "理由: フォルダの外を指すパスが含まれています。", "ファイル名: ../escape"},
      {"r-absolute.zip", kRefused, "理由: フォルダの外を指すパスが含まれています。", "ファイル名: /tmp/evil"},
      {"link.zip", kRefused, "理由: リンクが含まれています。", "ファイル名: l"},
      {"r-control.zip", kRefused, "理由: 使用できないファイル名が含まれています。", "ファイル名: a?b"},
      {"r-dup.zip", kRefused, "理由: 同じ名前のファイルが複数含まれています。", "ファイル名: v , v"},
      {"r-dupcase.zip", kRefused, "理由: 同じ名前のファイルが複数含まれています。",
       "ファイル名: Data/A.bin , data/a.bin"},
      {"r-filefolder.zip", kRefused, "理由: 同じ名前のファイルが複数含まれています。", "ファイル名: x , x/y"},
      {"r-overlap.zip", kRefused, "理由: データを共有するファイルが含まれています。", "ファイル名: a0 , a1"},
      {"r-huge.zip", kRefused, "理由: 展開後のサイズが上限を超えています。", nullptr},
      {"r-crc.zip", kBadData, "理由: CRCが一致しません。", "ファイル名: crc.bin"},
      {"r-longer.zip", kBadData, "理由: 展開したサイズが記録されたサイズと一致しません。", "ファイル名: longer.bin"},
      {"r-shorter.zip", kBadData, "理由: 展開したサイズが記録されたサイズと一致しません。", "ファイル名: short.bin"},
      {"not-a-zip.zip", kBadData, "理由: ZIP形式のファイルとして読み込めません。", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    WriteText(folder_ / "Version.dat", "4");
    // A good package comes before the refused one. The unchanged snapshot at the end shows that
    // a.zip was not left applied when the second package was turned down.
    Serve(std::string("6\n5 a.zip\n6 ") + c.package);
    auto before = Snapshot(folder_);
    CTestHost host;
    EXPECT_EQ(Run(host), Updater::OUTCOME_FAILED) << host.Joined();
    std::vector<std::string> lines = {c.header, c.package, c.reason};
    if (c.entry) lines.push_back(c.entry);
    lines.insert(lines.end(), {"", "アップデートに失敗しました。"});
    EXPECT_TRUE(HasInOrder(host, lines)) << host.Joined();
    // Compares addresses, not text, so it holds only as long as the rows use the variable kRefused
    // and do not repeat its wording.
    if (c.header == kRefused) {
      EXPECT_FALSE(host.Has(kBadData)) << "a refusal is not told as damage";
    }
    EXPECT_EQ(Snapshot(folder_), before);
  }
}
