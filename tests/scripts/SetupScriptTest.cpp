// scripts/setup.sh while another install holds the package lock: it says that it waits and for whom, and
// goes on once the lock is free. Stand-ins: a lock file of the test's own, held with flock (as flock(1) does)
// or with a POSIX lock (as apt and dpkg do), and an apt-get, dpkg-query and sudo on PATH that only record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void WriteScript(const fs::path& path, const std::string& text) {
  std::ofstream(path) << "#!/bin/sh\n" << text;
  fs::permissions(path, fs::perms::owner_all);
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

enum class eHold { Never, BeforeSetup, AfterUpdate };

struct stLockCase {
  const char* name;
  eHold hold;
  bool posix;  // a POSIX record lock (apt's kind); else flock
};

class SetupLockTest : public ::testing::TestWithParam<stLockCase> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kv-setup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "bin");
    lock_ = dir_ / "lock";
    release_ = dir_ / "release";
    ASSERT_EQ(mkfifo(release_.c_str(), 0600), 0);
    // The install that comes between the update and the install takes the lock in its own process, which
    // keeps it after apt-get update has ended, until the test writes to the fifo.
    const std::string takeLock = GetParam().hold == eHold::AfterUpdate
                                     ? "if [ \"$1\" = update ]; then exec 9>'" + lock_.string() +
                                           "'; flock 9; (read _ <'" + release_.string() + "') & fi\n"
                                     : "";
    WriteScript(dir_ / "bin" / "apt-get", "echo \"$*\" >>'" + (dir_ / "apt.log").string() + "'\n" + takeLock);
    WriteScript(dir_ / "bin" / "dpkg-query", "exit 1\n");  // nothing is installed
    WriteScript(dir_ / "bin" / "sudo", "exec \"$@\"\n");
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    fs::remove_all(dir_);
  }

  void HoldLock(bool posix) {
    fd_ = open(lock_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd_, 0);
    if (posix) {
      struct flock range {};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      ASSERT_EQ(fcntl(fd_, F_SETLK, &range), 0);
    } else {
      ASSERT_EQ(flock(fd_, LOCK_EX), 0);
    }
  }

  void Release() {
    if (GetParam().hold == eHold::AfterUpdate) {
      std::ofstream(release_) << "\n";
    } else {
      close(fd_);
      fd_ = -1;
    }
  }

  fs::path dir_, lock_, release_;
  int fd_ = -1;
};

TEST_P(SetupLockTest, WaitsForAHeldLockSayingSoAndGoesOn) {
  const stLockCase& c = GetParam();
  if (c.hold == eHold::BeforeSetup) HoldLock(c.posix);
  const std::string command = "env PATH='" + (dir_ / "bin").string() + "':\"$PATH\" KV_PACKAGE_LOCKS='" +
                              (dir_ / "absent").string() + " " + lock_.string() + "' KV_POLICY_RC_D='" +
                              (dir_ / "policy-rc.d").string() +
                              "' KV_PACKAGE_LOCK_TIMEOUT=120 bash '" KV_SOURCE_DIR "/scripts/setup.sh' 2>&1";
  FILE* setup = popen(command.c_str(), "r");
  ASSERT_NE(setup, nullptr);
  std::string output;
  std::string aptCallsWhenWaiting = "(never waited)";
  char line[4096];
  while (std::fgets(line, sizeof line, setup) != nullptr) {
    output += line;
    if (std::string(line).rfind("setup: waiting for the package lock " + lock_.string() + ", held by process ", 0) ==
        0) {
      aptCallsWhenWaiting = ReadText(dir_ / "apt.log");
      Release();
    }
  }
  const int status = pclose(setup);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;

  const std::string calls = ReadText(dir_ / "apt.log");
  EXPECT_EQ(calls.rfind("update -qq -o DPkg::Lock::Timeout=120\ninstall -y -qq --no-install-recommends "
                        "-o DPkg::Lock::Timeout=120 ",
                        0),
            0u)
      << calls;
  EXPECT_NE(calls.find(" cmake "), std::string::npos) << calls;
  switch (c.hold) {
    case eHold::Never:
      EXPECT_EQ(output.find("waiting"), std::string::npos) << output;
      break;
    case eHold::BeforeSetup:
      EXPECT_EQ(aptCallsWhenWaiting, "") << output;
      break;
    case eHold::AfterUpdate:
      EXPECT_EQ(aptCallsWhenWaiting, "update -qq -o DPkg::Lock::Timeout=120\n") << output;
      break;
  }
  if (c.hold != eHold::Never) {
    EXPECT_NE(output.find("setup: the package lock is free, going on\n"), std::string::npos) << output;
  }
  EXPECT_FALSE(fs::exists(dir_ / "policy-rc.d")) << "the policy of the install alone is taken away after it";
}

INSTANTIATE_TEST_SUITE_P(Holders, SetupLockTest,
                         ::testing::Values(stLockCase{"Free", eHold::Never, false},
                                           stLockCase{"FlockBeforeSetup", eHold::BeforeSetup, false},
                                           stLockCase{"PosixLockBeforeSetup", eHold::BeforeSetup, true},
                                           stLockCase{"TakenBetweenUpdateAndInstall", eHold::AfterUpdate, false}),
                         [](const ::testing::TestParamInfo<stLockCase>& info) { return std::string(info.param.name); });

}  // namespace
