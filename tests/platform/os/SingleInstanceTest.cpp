/*
 * Checks a lock, kept as a file in a chosen folder, that one holder at a time can have under a
 * given name. The fixture gives each lock test a fresh folder under /tmp and removes it
 * afterwards; inside a test, several CSingleInstance objects or a forked child compete for the
 * same name. The tests outside the fixture lock nothing: they check how a name becomes a file name
 * and which default folder the environment selects.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/os/CSingleInstance.h"

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kv_lock_XXXXXX";
    // mkdtemp replaces the X's in place, so dir has to be a writable array and is copied only
    // after the call.
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + folder + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string folder;
};

TEST_F(SingleInstanceTest, OneHolderAtATime) {
  CSingleInstance a;
  CSingleInstance b;
  ASSERT_EQ(a.Acquire(u8"Kovelin！ ver1.2", folder), CSingleInstance::eResult::Acquired);
  // The refusal also holds between two objects of the same process, not just between processes.
  EXPECT_EQ(b.Acquire(u8"Kovelin！ ver1.2", folder), CSingleInstance::eResult::HeldElsewhere);
  EXPECT_FALSE(b.IsHeld());
  EXPECT_EQ(b.Acquire(u8"Another", folder), CSingleInstance::eResult::Acquired);  // names are separate
  a.Release();
  CSingleInstance c;
  EXPECT_EQ(c.Acquire(u8"Kovelin！ ver1.2", folder), CSingleInstance::eResult::Acquired);
  EXPECT_EQ(c.Path(), folder + u8"/Kovelin！ ver1.2.lock");
}

// The holder dies without letting go (a crash): the next start is not blocked.
TEST_F(SingleInstanceTest, CrashedHolderDoesNotBlockTheNextStart) {
  // The child reports through this pipe once it has tried the lock, so the parent does not race it
  // for the name.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CSingleInstance held;
    const bool ok = held.Acquire("crash", folder) == CSingleInstance::eResult::Acquired;
    const char c = ok ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();  // killed below, holding the lock
    _exit(0);
  }
  // With the parent's write end closed, read returns 0 if the child dies before reporting; left
  // open, it would block forever.
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  ASSERT_EQ(c, 'y');
  CSingleInstance second;
  EXPECT_EQ(second.Acquire("crash", folder), CSingleInstance::eResult::HeldElsewhere);
  kill(child, SIGKILL);
  int status = 0;
  // Kill only sends the signal. Waiting makes sure the child has ended and its descriptors are
  // closed before the lock is tried again.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(second.Acquire("crash", folder), CSingleInstance::eResult::Acquired);
}

TEST_F(SingleInstanceTest, MissingFolderIsAnErrorNotARefusal) {
  CSingleInstance a;
  EXPECT_EQ(a.Acquire("x", folder + "/missing"), CSingleInstance::eResult::Error);
  EXPECT_NE(a.LastError().find("missing"), std::string::npos);
}

TEST(SingleInstanceName, LockFileNames) {
  EXPECT_EQ(CSingleInstance::LockFileName(u8"Kovelin！ ver1.2"), u8"Kovelin！ ver1.2.lock");
  EXPECT_EQ(CSingleInstance::LockFileName("a/b\nc"), "a_b_c.lock");
  EXPECT_EQ(CSingleInstance::LockFileName(""), "_.lock");
  EXPECT_EQ(CSingleInstance::LockFileName(".."), "_...lock");
  // Long names are cut on a character boundary.
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += u8"あ";
  const std::string cut = CSingleInstance::LockFileName(longName);
  // The 100 characters take 300 bytes in UTF-8. At most 200 bytes may stay before the 5 of
  // ".lock", and since each character has 3 bytes, a clean cut leaves a multiple of 3, such as
  // 198.
  EXPECT_LE(cut.size(), 205u);
  EXPECT_EQ((cut.size() - 5) % 3, 0u);
}

TEST(SingleInstanceName, DefaultFolderFollowsXdgRuntimeDir) {
  const char* saved = getenv("XDG_RUNTIME_DIR");
  // Copied, because the later setenv calls may invalidate the pointer that getenv returned.
  const std::string keep = saved != nullptr ? saved : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  EXPECT_EQ(CSingleInstance::DefaultFolder(), "/run/user/4242");
  setenv("XDG_RUNTIME_DIR", "relative", 1);
  EXPECT_EQ(CSingleInstance::DefaultFolder(), "/tmp");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(CSingleInstance::DefaultFolder(), "/tmp");
  if (saved != nullptr) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

}  // namespace
