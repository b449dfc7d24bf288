// A zip64 update archive whose one entry passes 4 GiB: its sizes are read whole and its data inflated and
// checked; the archive itself stays near 4 MB (made by tools/make_crafted_zip.py at test time).
#include <gtest/gtest.h>

#include "tests/updater/UpdaterTestUtil.h"
#include "updater/UpdateArchive.h"

using namespace updater_test;

TEST(UpdateArchiveZip64, AnEntryPastFourGiBOpensAndDeliversItsWholeSize) {
  const uint64_t size = (uint64_t{4} << 30) + 1;
  fs::path dir = MakeScratch("zip64");
  fs::path zip = dir / "zeros.zip";
  std::string cmd = std::string(KV_PYTHON) + " " KV_SOURCE_DIR "/tools/make_crafted_zip.py " +
                    ShellQuote(zip.string()) + " zeros " + std::to_string(size);
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<uint8_t> bytes = ReadBytes(zip);
  fs::remove_all(dir);
  EXPECT_LT(bytes.size(), size_t{16} << 20);
  Updater::CUpdateArchive archive;
  std::string why;
  ASSERT_TRUE(archive.Open(bytes, &why)) << why;
  ASSERT_EQ(archive.Entries().size(), 1u);
  EXPECT_EQ(archive.Entries()[0].size, size);
  EXPECT_EQ(archive.UnpackedSize(), size);
  uint64_t delivered = 0;
  bool allZero = true;
  EXPECT_EQ(archive.Extract(0, [&](const uint8_t* d, size_t n) {
              delivered += n;
              for (size_t i = 0; i < n && allZero; i += 4096) allZero = d[i] == 0;
              return 0;
            }),
            0);
  EXPECT_EQ(delivered, size);
  EXPECT_TRUE(allZero);
}
