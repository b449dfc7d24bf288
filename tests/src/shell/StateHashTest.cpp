#include "src/shell/StateHash.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/VeskRunStatus.h"
#include "engine/math/VeskMath.h"

namespace {

class StateHashWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kv_hash_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    Vesk::ResetRunStatus();
  }
  void TearDown() override {
    Vesk::ResetRunStatus();
    std::filesystem::remove_all(folder);
  }
  std::string folder;
};

TEST_F(StateHashWriterTest, WritesALineAFrame) {
  const std::string path = folder + "/h.txt";
  {
    CStateHashWriter w;
    ASSERT_TRUE(w.Open(path));
    EXPECT_TRUE(w.Write(0, 0x0123456789ABCDEFull));
    EXPECT_TRUE(w.Write(1, 5));
    // Flushed as written: a run stopped hard keeps its whole lines.
    std::ifstream early(path);
    std::stringstream s;
    s << early.rdbuf();
    EXPECT_EQ(s.str(), "0 0123456789abcdef\n1 0000000000000005\n");
    EXPECT_TRUE(w.Close());
    EXPECT_TRUE(w.Close()) << "closing twice is harmless";
  }
  EXPECT_FALSE(Vesk::HasOutputFailed());
  CStateHashWriter off;
  EXPECT_TRUE(off.Open(""));
  EXPECT_TRUE(off.Write(0, 1)) << "no file asked: nothing to fail";
  EXPECT_FALSE(Vesk::HasOutputFailed());
}

// Each way the file can fail ends the run through the engine, and the writer writes nothing more.
TEST_F(StateHashWriterTest, FailuresAreReportedAndStopTheRun) {
  struct {
    std::string path;
    int writes;  // successful writes expected before the failure
  } rows[] = {
      {"/dev/full", 0},                 // a full disk: the first line cannot be flushed
      {folder + "/missing/h.txt", -1},  // cannot be created
      {"/proc/self/h.txt", -1},         // a folder no one can create files in, root included
  };
  for (const auto& r : rows) {
    Vesk::ResetRunStatus();
    testing::internal::CaptureStderr();
    CStateHashWriter w;
    if (r.writes < 0) {
      std::string reason;
      EXPECT_FALSE(w.Open(r.path, &reason)) << r.path;
      EXPECT_NE(reason.find("cannot create the state hash " + r.path), std::string::npos) << reason;
    } else {
      ASSERT_TRUE(w.Open(r.path)) << r.path;
      EXPECT_FALSE(w.Write(0, 1)) << r.path;
    }
    EXPECT_FALSE(w.Write(1, 1)) << "nothing after a failure";
    EXPECT_FALSE(w.Close());
    EXPECT_TRUE(w.Failed());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Vesk::HasOutputFailed()) << r.path;
    EXPECT_TRUE(Vesk::IsStopRequested()) << r.path;
    EXPECT_NE(err.find("kovelin: cannot "), std::string::npos) << err;
    EXPECT_NE(err.find(r.path), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one message: " << err;
  }
}

TEST_F(StateHashWriterTest, ReadOnlyFolderIsReported) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  const std::string locked = folder + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
  testing::internal::CaptureStderr();
  CStateHashWriter w;
  EXPECT_FALSE(w.Open(locked + "/h.txt"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
  EXPECT_TRUE(Vesk::HasOutputFailed());
}

// The random source enters the hash by its whole state, not only how often it was drawn from.
TEST(StateHash, CoversTheRandomSourcesState) {
  auto hashNow = [] {
    CStateHash h;
    h.AddValue(uint64_t{7});
    h.AddRandomSource();
    return h.Value();
  };
  VeskMath::SetRandSeed(1);
  VeskMath::Rand();
  const uint64_t seed1 = hashNow();
  VeskMath::SetRandSeed(2);
  VeskMath::Rand();
  const uint64_t seed2 = hashNow();
  EXPECT_NE(seed1, seed2) << "same draw count, different seeds";
  VeskMath::SetRandSeed(1);
  VeskMath::Rand();
  EXPECT_EQ(hashNow(), seed1);
  VeskMath::ResetRandom();
}

}  // namespace
