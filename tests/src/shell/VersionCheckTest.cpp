/*
 * Exercises VersionCheck from reading a version number to handing over to the updater, against a
 * local HTTP server and a temporary program folder. VersionCheck keeps its state for the whole
 * process, so the fixture resets it around each test, and tests that run several checks reset it
 * between them as well. A check runs as start, stop, poll, and then the remote version is read.
 * The later tests replace the updater file, undo an interrupted update through the journal, and
 * wait for or launch real child processes.
 */
#include "src/shell/VersionCheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/os/UpdateJournal.h"
#include "tests/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty second iterator marks the end of the stream. A missing file reads as an empty
  // string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns text into two hex digits a byte, so that line ends and spaces can travel in a URL path:
// "12\r\n" becomes 31320d0a.
std::string Hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Unsigned, because a byte of 0x80 or more held in a signed char would give a negative index
  // into the digits.
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

class VersionCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<TestHttpServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kvversionXXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern holds the real folder name
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    VersionCheck::ResetForTest();
    VersionCheck::SetProgramFolder(dir_.string());
    // The clock reads now_, so a test moves time by changing that field instead of waiting.
    VersionCheck::SetClock([this] { return now_; });
  }
  void TearDown() override {
    VersionCheck::ResetForTest();
    // A folder left without write permission by the swap test would keep remove_all from deleting
    // its files.
    chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
  }

  // There is no polling loop: once StopVersionCheck returns, the check must be finished and
  // PollVersionCheck true at once. A result of 0 means that no number was obtained.
  uint64_t CheckAgainst(const std::string& url) {
    EXPECT_TRUE(VersionCheck::StartVersionCheck(url));
    VersionCheck::StopVersionCheck();
    EXPECT_TRUE(VersionCheck::PollVersionCheck());
    return VersionCheck::RemoteVersion();
  }

  static std::unique_ptr<TestHttpServer> server_;
  fs::path dir_;
  int64_t now_ = 1000000;
};
std::unique_ptr<TestHttpServer> VersionCheckTest::server_;

TEST(VersionText, Parse) {
  // Only the first line counts, ended by CR or LF, and a leading byte order mark is skipped. The
  // largest value taken is 9223372036854775807 (2^63 - 1); one more is refused although it would
  // fit the unsigned result.
  struct {
    const char* text;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"12", true, 12},
      {"12\r\n", true, 12},
      {"12\r", true, 12},
      {"12\n13\n", true, 12},
      {"12\r13", true, 12},
      {"\xEF\xBB\xBF" "7\r\n", true, 7},
      {"9223372036854775807", true, 9223372036854775807ULL},
      {"9223372036854775808", false, 0},
      {"18446744073709551616", false, 0},
      {"", false, 0},
      {"\n12", false, 0},
      {" 12", false, 0},
      {"12 ", false, 0},
      {"+12", false, 0},
      {"-1", false, 0},
      {"abc", false, 0},
      {"1x", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // 99 is a marker: a refused text must leave the output as it was.
    uint64_t v = 99;
    EXPECT_EQ(VersionCheck::ParseVersionText(c.text, &v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 99u);
  }
}

TEST_F(VersionCheckTest, LocalVersionFile) {
  VersionCheck::InitLocalVersion();  // no file: stays 0
  EXPECT_EQ(VersionCheck::LocalVersion(), 0u);
  // The literal is split because "\xBF41" would be read as a single hex escape.
  WriteFile(dir_ / "Version.dat", "\xEF\xBB\xBF" "41\r\n");
  VersionCheck::InitLocalVersion();
  EXPECT_EQ(VersionCheck::LocalVersion(), 41u);
  WriteFile(dir_ / "Version.dat", "abc\n");
  VersionCheck::InitLocalVersion();  // unreadable: keeps the value
  EXPECT_EQ(VersionCheck::LocalVersion(), 41u);
}

TEST_F(VersionCheckTest, ServerReplies) {
  // Without a listening server, the cases that expect 0 would pass for the wrong reason.
  ASSERT_GT(server_->port(), 0);
  struct {
    std::string path;
    uint64_t remote;
  } cases[] = {
      {"/text/" + Hex("12\r\n"), 12},
      {"/text/" + Hex("12\n13\n"), 12},
      {"/text/" + Hex("\n12"), 0},
      {"/text/" + Hex(" 12"), 0},
      {"/text/" + Hex("garbage"), 0},
      {"/missing", 0},
      {"/slow", 0},
      {"/big", 0},
      {"/to-ftp", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Without the reset the next case would fall within the 180-second limit, and
    // StartVersionCheck would refuse it.
    VersionCheck::ResetForTest();
    VersionCheck::SetProgramFolder(dir_.string());
    EXPECT_EQ(CheckAgainst(server_->url(c.path)), c.remote);
  }
  VersionCheck::ResetForTest();
  EXPECT_EQ(CheckAgainst("http://127.0.0.1:1/"), 0u);  // server down
}

TEST_F(VersionCheckTest, AtMostOneCheckPer180Seconds) {
  VersionCheck::SetClock([this] { return now_; });
  EXPECT_EQ(CheckAgainst(server_->url("/text/" + Hex("5"))), 5u);
  // The first check ran at 1000000. At 1000179 a new one is still refused; one second later,
  // exactly 180 after the first, it is allowed.
  now_ += 179;
  EXPECT_FALSE(VersionCheck::StartVersionCheck(server_->url("/text/" + Hex("6"))));
  EXPECT_EQ(VersionCheck::RemoteVersion(), 5u);  // the first result stays
  now_ += 1;
  EXPECT_EQ(CheckAgainst(server_->url("/text/" + Hex("6"))), 6u);
}

// The number that decides whether the updater is offered comes only from where the updater fetches: https,
// or plain http to this machine. The test server also answers as a proxy, as anyone on the way could.
TEST_F(VersionCheckTest, OnlyAddressesTheUpdaterAcceptsAreAsked) {
  ASSERT_GT(server_->port(), 0);
  // With the proxy set, a request for a foreign host name would reach the test server and bring
  // back 7, so a result of 0 shows that the address was not asked.
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
  const std::string seven = "/text/" + Hex("7");
  struct {
    std::string url;
    uint64_t remote;
  } cases[] = {
      {server_->url(seven), 7},
      {"http://localhost:" + std::to_string(server_->port()) + seven, 7},
      {"http://versions.example.invalid" + seven, 0},
      {"http://127.0.0.1.example.invalid" + seven, 0},
      {"http://127.0.0.1@versions.example.invalid" + seven, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    VersionCheck::ResetForTest();
    VersionCheck::SetProgramFolder(dir_.string());
    EXPECT_EQ(CheckAgainst(c.url), c.remote);
  }
  // The environment belongs to the whole process, so later tests would otherwise inherit the
  // proxy.
  unsetenv("http_proxy");
}

TEST_F(VersionCheckTest, UpdateUrlFileAndNewerVersion) {
  VersionCheck::StartUpdateCheck();  // no file
  EXPECT_TRUE(VersionCheck::NoUpdateCheck());

  VersionCheck::ResetForTest();
  VersionCheck::SetProgramFolder(dir_.string());
  VersionCheck::SetClock([this] { return now_; });
  WriteFile(dir_ / "Version.dat", "3\n");
  // The second line checks that only the first line of the file is used as the address.
  WriteFile(dir_ / "UpdateURL.dat", server_->url("/text/" + Hex("4\r\n")) + "\r\nsecond line\r\n");
  VersionCheck::InitLocalVersion();
  VersionCheck::StartUpdateCheck();
  EXPECT_FALSE(VersionCheck::NoUpdateCheck());
  VersionCheck::StopVersionCheck();
  EXPECT_TRUE(VersionCheck::NewerVersionAvailable());
  EXPECT_EQ(VersionCheck::RemoteVersion(), 4u);

  // Raises the local version from 3 to the remote 4 without a new check, so the comparison must
  // use the freshly read local number.
  WriteFile(dir_ / "Version.dat", "4\n");
  VersionCheck::InitLocalVersion();
  EXPECT_FALSE(VersionCheck::NewerVersionAvailable());  // same version: nothing
}

TEST_F(VersionCheckTest, UpdaterSwap) {
  std::string error;
  EXPECT_TRUE(VersionCheck::SwapUpdaterExecutable(&error));  // nothing pending: nothing touched
  EXPECT_FALSE(fs::exists(dir_ / "KovelinUpdater"));

  WriteFile(dir_ / "KovelinUpdater", "old");
  WriteFile(dir_ / "KovelinUpdater.new", "new");
  EXPECT_TRUE(VersionCheck::SwapUpdaterExecutable(&error));
  // The pending copy takes the old updater's name and leaves nothing behind under its own.
  EXPECT_EQ(ReadAll(dir_ / "KovelinUpdater"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "KovelinUpdater.new"));

  if (geteuid() != 0) {  // root writes anywhere
    WriteFile(dir_ / "KovelinUpdater.new", "newer");
    // Read and search permission only: files can be looked up, but no name in the folder can be
    // replaced.
    chmod(dir_.c_str(), 0500);
    EXPECT_FALSE(VersionCheck::SwapUpdaterExecutable(&error));
    EXPECT_NE(error.find("not writable"), std::string::npos) << error;
    chmod(dir_.c_str(), 0700);
  }
  // A pending copy that is a folder cannot replace the file: reported, and the old updater stays.
  fs::create_directory(dir_ / "KovelinUpdater.new");
  error.clear();
  EXPECT_FALSE(VersionCheck::SwapUpdaterExecutable(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadAll(dir_ / "KovelinUpdater"), "new");
}

TEST_F(VersionCheckTest, HandOverNeverRestartsOnAFailedSwap) {
  fs::create_directory(dir_ / "KovelinUpdater.new");  // the swap fails
  WriteFile(dir_ / "KovelinUpdater", "old");
  char prog[] = "kovelin";
  char update[] = "-update";
  char* plain[] = {prog, nullptr};
  char* underUpdate[] = {prog, update, nullptr};
  // HandOver has to return true both with and without -update, although a swap is pending that
  // cannot succeed.
  EXPECT_TRUE(VersionCheck::HandOver(1, plain));
  EXPECT_TRUE(VersionCheck::HandOver(2, underUpdate));
  EXPECT_EQ(ReadAll(dir_ / "KovelinUpdater"), "old");
}

// An updater killed half-way leaves a journal; the game's next start puts the old files back before it reads
// them.
TEST_F(VersionCheckTest, HandOverUndoesAnInterruptedUpdate) {
  WriteFile(dir_ / "Version.dat", "3\n");
  pid_t child = fork();
  if (child == 0) {
    UpdateJournal::CTransaction t;
    if (t.Begin(dir_.string()) != 0) _exit(1);
    // The writer callback reports 0 for success or an errno value, so a short write makes
    // WriteFile fail.
    const auto four = [](int fd) { return write(fd, "4\n", 2) == 2 ? 0 : EIO; };
    if (!t.WriteFile("Version.dat", four, 0644).ok()) _exit(1);
    _exit(0);  // no commit, no destructor: as if killed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Confirms that the uncommitted change really reached the file. Otherwise finding 3 after
  // HandOver would prove nothing.
  ASSERT_EQ(ReadAll(dir_ / "Version.dat"), "4\n");
  char prog[] = "kovelin";
  char* argv[] = {prog, nullptr};
  EXPECT_TRUE(VersionCheck::HandOver(1, argv));
  EXPECT_EQ(ReadAll(dir_ / "Version.dat"), "3\n");
  EXPECT_FALSE(fs::exists(dir_ / UpdateJournal::kJournalName));
}

TEST_F(VersionCheckTest, PidWaitIsBounded) {
  pid_t child = fork();
  if (child == 0) {
    // The child lives about 200 ms, long enough for the wait to begin while it is still running.
    usleep(200 * 1000);
    _exit(0);
  }
  ASSERT_GT(child, 0);
  // A reaper so that the child does not stay a zombie (a zombie still holds its pid).
  std::thread reaper([child] { waitpid(child, nullptr, 0); });
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(VersionCheck::WaitForProcessExit(child, 5000));
  reaper.join();
  // Ending in under four seconds shows that the wait returned because the child exited, not
  // because the 5000 ms limit ran out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));

  // Our own process never ends while we wait: the wait gives up.
  EXPECT_FALSE(VersionCheck::WaitForProcessExit(getpid(), 100));
  // Process id 0 counts as nothing to wait for.
  EXPECT_TRUE(VersionCheck::WaitForProcessExit(0, 100));

  char prog[] = "kovelin";
  char pidFlag[] = "-pid";
  char bad[] = "12x";
  char* args[] = {prog, pidFlag, bad, nullptr};
  EXPECT_TRUE(VersionCheck::HandOver(3, args));  // not a number: no wait
}

TEST_F(VersionCheckTest, LaunchesTheUpdaterWithOurPid) {
  EXPECT_EQ(VersionCheck::MakePidArgument(), "-pid " + std::to_string(getpid()));
  fs::path stub = dir_ / "KovelinUpdater";
  fs::path out = dir_ / "args.txt";
  WriteFile(stub, "#!/bin/sh\necho \"$@\" > \"" + out.string() + "\"\n");
  // WriteFile gives no execute permission, and without it the script could not be launched.
  chmod(stub.c_str(), 0700);
  int child = 0;
  ASSERT_EQ(VersionCheck::LaunchProgram(stub.string(), {"-pid", std::to_string(getpid())}, &child), 0);
  int status = 0;
  // Waits for the script to end, so that args.txt is complete before it is read.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // echo joins its arguments with one space and adds a newline, so the two separate arguments come
  // out as the single text MakePidArgument builds, such as "-pid 4321".
  EXPECT_EQ(ReadAll(out), VersionCheck::MakePidArgument() + "\n");
  EXPECT_NE(VersionCheck::LaunchProgram((dir_ / "missing").string(), {}), 0);
}

// What the game's Init reaches through the version-check port is this check.
TEST_F(VersionCheckTest, ThePortIsThisCheck) {
  WriteFile(dir_ / "Version.dat", "41\n");
  const std::shared_ptr<IVersionCheck> port = VersionCheck::MakePort();
  char arg0[] = "kovelin";
  char* argv[] = {arg0, nullptr};
  EXPECT_TRUE(port->HandOver(1, argv));
  port->InitLocalVersion();
  // Read through VersionCheck itself rather than the port, which shows that both share the same
  // state.
  EXPECT_EQ(VersionCheck::LocalVersion(), 41u);
  port->Stop();
}

}  // namespace
