// The project's PACK builder (tools/kvtools/pack.py) against a checker written from the format alone
// in Debian's python3 (struct + zlib.crc32), over the sample data the build made.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/engine/file/FileTestUtil.h"

namespace {

int RunChecker(const std::string& archive, const std::string& folder) {
  const std::string cmd = std::string("'") + KV_PYTHON + "' '" + KV_SOURCE_DIR + "/tests/engine/file/check_pack.py' '" +
                          archive + "' '" + folder + "' > /dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(PackBuilder, SampleArchivesPassTheIndependentCheck) {
  EXPECT_EQ(RunChecker(kvtest::Sample() + "/data.bin", kvtest::Sample() + "/data"), 0);
  EXPECT_EQ(RunChecker(kvtest::Sample() + "/data2.bin", kvtest::Sample() + "/data2"), 0);
}

TEST(PackBuilder, TheCheckerCatchesMismatches) {
  kvtest::TempDir folder;
  for (const char* n : {"a.txt", "b.txt", "c.txt"})
    kvtest::WriteText(folder / n, std::string("content of ") + n + "\n");
  EXPECT_EQ(RunChecker(kvtest::Fixture("pack/small.bin"), folder.Path()), 0);
  // The same entries out of order, with a lost key, or in another folder's archive.
  EXPECT_NE(RunChecker(kvtest::Fixture("pack/bad_unsorted.bin"), folder.Path()), 0);
  EXPECT_NE(RunChecker(kvtest::Fixture("pack/bad_duplicate.bin"), folder.Path()), 0);
  EXPECT_NE(RunChecker(kvtest::Sample() + "/data2.bin", kvtest::Sample() + "/data"), 0);
}
