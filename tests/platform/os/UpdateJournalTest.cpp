// The update journal: a folder's files replaced as one unit. A crash at any step of any file (the child is
// killed with SIGKILL there) leaves a folder that Recover brings back to exactly the old files; a commit
// leaves exactly the new ones; nothing outside the folder is ever written.
#include "platform/os/UpdateJournal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tests/updater/UpdaterTestUtil.h"

using namespace updater_test;
using UpdateJournal::CTransaction;

namespace {

int WriteString(int fd, const std::string& s) {
  return write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size()) ? 0 : EIO;
}

struct stChange {
  const char* path;
  const char* content;
  uint32_t mode;
};

// The changes of one update: an existing file twice, a new file in a new folder, a shipped "x.bak" beside an
// existing "x", an existing executable with a set-id bit.
const stChange kChanges[] = {
    {"a", "new a", 0644},      {"sub/deep/b", "new b", 0755}, {"x.bak", "shipped bak", 0644},
    {"x", "new x", 0600},      {"a", "newer a", 0644},        {"tool", "new tool", 0644},
    {"Version.dat", "7", 0644},
};

class UpdateJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeScratch("journal", true);
    folder_ = root_ / "program";
    outside_ = root_ / "outside";
    WriteText(folder_ / "a", "old a");
    WriteText(folder_ / "x", "old x");
    WriteText(folder_ / "tool", "old tool");
    fs::permissions(folder_ / "tool", static_cast<fs::perms>(04755));
    WriteText(folder_ / "Version.dat", "6");
    WriteText(outside_ / "secret", "untouched");
    old_ = Snapshot(folder_);
    outsideOld_ = Snapshot(outside_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Applies every change; false on the first failure.
  bool ApplyAll(CTransaction& t) {
    if (t.Begin(folder_.string()) != 0) return false;
    for (const stChange& c : kChanges) {
      std::string content = c.content;
      if (!t.WriteFile(c.path, [&](int fd) { return WriteString(fd, content); }, c.mode).ok()) return false;
    }
    return t.Commit() == 0;
  }

  fs::path root_, folder_, outside_;
  std::map<std::string, std::string> old_, outsideOld_;
};

}  // namespace

TEST_F(UpdateJournalTest, ACommitLeavesTheNewFilesWithKeptOrGivenModes) {
  CTransaction t;
  ASSERT_TRUE(ApplyAll(t));
  auto now = Snapshot(folder_);
  EXPECT_EQ(now["a"], "f 644 newer a");
  EXPECT_EQ(now["sub/deep/b"], "f 755 new b");
  EXPECT_EQ(now["x"], "f 644 new x") << "the replaced file's bits stay";
  EXPECT_EQ(now["x.bak"], "f 644 shipped bak");
  EXPECT_EQ(now["tool"], "f 755 new tool") << "never a set-id bit";
  EXPECT_EQ(now["Version.dat"], "f 644 7");
  EXPECT_FALSE(fs::exists(folder_ / UpdateJournal::kJournalName));
  EXPECT_FALSE(fs::exists(folder_ / UpdateJournal::kBackupFolder));
  EXPECT_EQ(UpdateJournal::Recover(folder_.string()), UpdateJournal::RECOVERY_NONE);
  EXPECT_EQ(Snapshot(outside_), outsideOld_);
}

TEST_F(UpdateJournalTest, ARollbackOrADroppedTransactionLeavesTheOldFiles) {
  {
    CTransaction t;
    ASSERT_EQ(t.Begin(folder_.string()), 0);
    for (int i = 0; i < 5; ++i) {
      std::string content = kChanges[i].content;
      ASSERT_TRUE(t.WriteFile(kChanges[i].path, [&](int fd) { return WriteString(fd, content); }, 0644).ok());
    }
    // A fill that fails leaves no trace of its file.
    auto r = t.WriteFile("tool", [](int) { return ENOSPC; }, 0644);
    EXPECT_EQ(r.error, ENOSPC);
    EXPECT_EQ(r.stage, CTransaction::STAGE_FILE);
    EXPECT_EQ(t.Rollback(), 0);
  }
  EXPECT_EQ(Snapshot(folder_), old_);
  {
    CTransaction t;
    ASSERT_EQ(t.Begin(folder_.string()), 0);
    ASSERT_TRUE(t.WriteFile("a", [](int fd) { return WriteString(fd, "z"); }, 0644).ok());
  }  // destroyed open: rolled back
  EXPECT_EQ(Snapshot(folder_), old_);
}

TEST_F(UpdateJournalTest, LinksAndHostilePathsNeverLeadOutOfTheFolder) {
  fs::create_directory_symlink(outside_, folder_ / "out");
  fs::create_symlink(outside_ / "secret", folder_ / "lnk");
  fs::create_directory(folder_ / "adir");
  auto old = Snapshot(folder_);
  CTransaction t;
  ASSERT_EQ(t.Begin(folder_.string()), 0);
  auto fill = [](int fd) { return WriteString(fd, "evil"); };
  struct Case {
    const char* path;
    CTransaction::eStage stage;
  } cases[] = {
      {"out/secret", CTransaction::STAGE_FOLDER}, {"out/new", CTransaction::STAGE_FOLDER},
      {"lnk", CTransaction::STAGE_FILE},          {"adir", CTransaction::STAGE_FILE},
      {"../outside/secret", CTransaction::STAGE_FOLDER}, {"update.journal", CTransaction::STAGE_FILE},
      {"update.backup/t9", CTransaction::STAGE_FILE},    {"", CTransaction::STAGE_FILE},
  };
  for (const Case& c : cases) {
    auto r = t.WriteFile(c.path, fill, 0644);
    EXPECT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.stage, c.stage) << c.path;
  }
  EXPECT_EQ(t.Rollback(), 0);
  EXPECT_EQ(Snapshot(folder_), old);
  EXPECT_EQ(Snapshot(outside_), outsideOld_);
}

TEST_F(UpdateJournalTest, AKillAtAnyStepOfAnyFileIsUndoneByTheNextRecover) {
  const int files = static_cast<int>(std::size(kChanges));
  int points = 0;
  for (int file = 0; file < files; ++file) {
    for (int step = 0; step < 4; ++step) {
      fs::remove_all(folder_);
      fs::create_directories(folder_);
      WriteText(folder_ / "a", "old a");
      WriteText(folder_ / "x", "old x");
      WriteText(folder_ / "tool", "old tool");
      fs::permissions(folder_ / "tool", static_cast<fs::perms>(04755));
      WriteText(folder_ / "Version.dat", "6");
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        CTransaction t;
        t.onStep = [&](int index, int at) {
          if (index == file && at == step) raise(SIGKILL);
        };
        ApplyAll(t);
        _exit(0);  // the point was never reached (a second write of a path has no journal or backup step)
      }
      int status = 0;
      waitpid(child, &status, 0);
      bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      if (!killed) continue;
      ++points;
      EXPECT_NE(Snapshot(folder_), old_) << "file " << file << " step " << step << " changed something";
      EXPECT_EQ(UpdateJournal::Recover(folder_.string()), UpdateJournal::RECOVERY_ROLLED_BACK)
          << "file " << file << " step " << step;
      EXPECT_EQ(Snapshot(folder_), old_) << "file " << file << " step " << step;
      // And the update goes through on the next try.
      CTransaction again;
      EXPECT_TRUE(ApplyAll(again)) << "file " << file << " step " << step;
      EXPECT_EQ(Snapshot(folder_)["Version.dat"], "f 644 7");
    }
  }
  EXPECT_GE(points, files * 2);
  EXPECT_EQ(Snapshot(outside_), outsideOld_);
}

TEST_F(UpdateJournalTest, TheGameLeavesARunInProgressAlone) {
  fs::create_directory(folder_ / "update.backup");
  WriteText(folder_ / "update.backup" / "b0", "old a");
  WriteText(folder_ / "a", "new a");
  WriteText(folder_ / "update.journal", "KVJ1\nB 0 a\n");
  WriteText(folder_ / "update.lock", "");
  int held = open((folder_ / "update.lock").c_str(), O_WRONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_EQ(UpdateJournal::RecoverUnlessLocked(folder_.string()), UpdateJournal::RECOVERY_BUSY);
  EXPECT_EQ(ReadText(folder_ / "a"), "new a");
  close(held);  // the updater died: its lock went with it
  EXPECT_EQ(UpdateJournal::RecoverUnlessLocked(folder_.string()), UpdateJournal::RECOVERY_ROLLED_BACK);
  EXPECT_EQ(ReadText(folder_ / "a"), "old a");
  EXPECT_EQ(UpdateJournal::RecoverUnlessLocked(folder_.string()), UpdateJournal::RECOVERY_NONE);
}

// A folder that is not there (or that this user cannot read) holds no journal this process could know of: no
// interrupted update is reported for it, only the folder and the system's reason.
TEST_F(UpdateJournalTest, AFolderThatCannotBeReadIsNoInterruptedUpdate) {
  const std::string missing = (folder_ / "missing").string();
  for (auto recover : {&UpdateJournal::Recover, &UpdateJournal::RecoverUnlessLocked}) {
    std::string error;
    EXPECT_EQ(recover(missing, &error), UpdateJournal::RECOVERY_UNREADABLE);
    EXPECT_EQ(error, missing + ": No such file or directory");
  }
}

TEST_F(UpdateJournalTest, ACommittedJournalIsFinishedAndATornOneIsUndone) {
  // A crash after the commit mark: the new files stay, the clean-up is finished.
  fs::create_directory(folder_ / "update.backup");
  WriteText(folder_ / "update.backup" / "b0", "old a");
  WriteText(folder_ / "a", "new a");
  WriteText(folder_ / "n", "new n");
  WriteText(folder_ / "update.journal", "KVJ1\nB 0 a\nN n\nC\n");
  EXPECT_EQ(UpdateJournal::Recover(folder_.string()), UpdateJournal::RECOVERY_COMPLETED);
  EXPECT_EQ(ReadText(folder_ / "a"), "new a");
  EXPECT_EQ(ReadText(folder_ / "n"), "new n");
  EXPECT_FALSE(fs::exists(folder_ / "update.backup"));
  EXPECT_FALSE(fs::exists(folder_ / "update.journal"));

  // A commit mark torn mid-line was never reached: undone.
  fs::create_directory(folder_ / "update.backup");
  WriteText(folder_ / "update.backup" / "b0", "old a");
  WriteText(folder_ / "update.journal", "KVJ1\nB 0 a\nN n\nC");
  EXPECT_EQ(UpdateJournal::Recover(folder_.string()), UpdateJournal::RECOVERY_ROLLED_BACK);
  EXPECT_EQ(ReadText(folder_ / "a"), "old a");
  EXPECT_FALSE(fs::exists(folder_ / "n"));

  // A journal whose paths would leave the folder touches nothing outside it.
  WriteText(folder_ / "update.journal",
            "KVJ1\nN ../outside/secret\nN " + (outside_ / "secret").string() + "\nD ../outside\n");
  UpdateJournal::Recover(folder_.string());
  EXPECT_EQ(Snapshot(outside_), outsideOld_);
}

// A damaged journal names paths that cannot be trusted: nothing is undone, the journal and its backups are
// moved aside under the first free number, the message names the journal, the line and the fault, and the
// next recovery finds nothing to do.
TEST_F(UpdateJournalTest, ADamagedJournalIsMovedAsideAndTheFolderLeftAsItIs) {
  struct Case {
    const char* what;
    std::string journal;
    int line;
    const char* fault;
  } cases[] = {
      {"not a journal", "KVJ9\nN a\n", 1, "not an update journal"},
      {"empty first line", "\nN a\n", 1, "not an update journal"},
      {"unknown record", "KVJ1\nB 0 a\nX a\n", 3, "an unknown record: \"X a\""},
      {"record without a path", "KVJ1\nN \n", 2, "not plain and inside the folder"},
      {"parent folder", "KVJ1\nN ../outside/secret\n", 2, "not plain and inside the folder: \"N ../outside/secret\""},
      {"absolute path", "KVJ1\nD /tmp\n", 2, "not plain and inside the folder"},
      {"parent inside a path", "KVJ1\nN sub/../../x\n", 2, "not plain and inside the folder"},
      {"empty name", "KVJ1\nN sub//x\n", 2, "not plain and inside the folder"},
      {"the journal itself", "KVJ1\nN update.journal\n", 2, "not plain and inside the folder"},
      {"a backup", "KVJ1\nN update.backup/b0\n", 2, "not plain and inside the folder"},
      {"NUL in a path", std::string("KVJ1\nN a\0b\n", 11), 2, "\"N a\\x00b\""},
      {"backup without a path", "KVJ1\nB 0\n", 2, "a backup record without a path"},
      {"backup number not a number", "KVJ1\nB x a\n", 2, "a bad backup number"},
      {"backup number with a sign", "KVJ1\nB -1 a\n", 2, "a bad backup number"},
      {"backup number too long", "KVJ1\nB 1234567890 a\n", 2, "a bad backup number"},
      {"record after the commit", "KVJ1\nN n\nC\nN m\n", 4, "a record after the commit"},
      {"carriage return", "KVJ1\r\nN a\n", 1, "\"KVJ1\\x0d\""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    fs::create_directories(folder_ / "update.backup");
    WriteText(folder_ / "update.backup" / "b0", "old a");
    WriteText(folder_ / "update.journal", c.journal);
    auto before = Snapshot(folder_);
    std::string error;
    ASSERT_EQ(UpdateJournal::Recover(folder_.string(), &error), UpdateJournal::RECOVERY_SET_ASIDE) << error;
    const std::string suffix = ".damaged-" + std::to_string(n);
    const std::string journalAt = "update.journal line " + std::to_string(c.line) + ": ";
    EXPECT_NE(error.find(journalAt), std::string::npos) << error;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    EXPECT_NE(error.find("nothing was undone"), std::string::npos) << error;
    EXPECT_NE(error.find("update.journal" + suffix), std::string::npos) << error;
    EXPECT_NE(error.find("update.backup" + suffix), std::string::npos) << error;
    EXPECT_EQ(ReadText(folder_ / ("update.journal" + suffix)), c.journal);
    EXPECT_EQ(ReadText(folder_ / ("update.backup" + suffix) / "b0"), "old a");
    // Everything else is as it was: only the two names changed.
    auto after = Snapshot(folder_);
    for (auto* m : {&before, &after}) {
      for (auto it = m->begin(); it != m->end();) {
        it = it->first.rfind("update.", 0) == 0 ? m->erase(it) : std::next(it);
      }
    }
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(folder_ / "update.journal"));
    EXPECT_EQ(UpdateJournal::Recover(folder_.string()), UpdateJournal::RECOVERY_NONE);
  }
  EXPECT_EQ(Snapshot(outside_), outsideOld_);
}

TEST_F(UpdateJournalTest, ADamagedJournalWithoutBackupsIsMovedAsideAlone) {
  WriteText(folder_ / "update.journal", "KVJ1\nZ\n");
  std::string error;
  EXPECT_EQ(UpdateJournal::Recover(folder_.string(), &error), UpdateJournal::RECOVERY_SET_ASIDE);
  EXPECT_EQ(ReadText(folder_ / "update.journal.damaged-1"), "KVJ1\nZ\n");
  EXPECT_EQ(error.find("update.backup"), std::string::npos) << error;
  EXPECT_EQ(Snapshot(folder_).count("update.backup.damaged-1"), 0u);
}
