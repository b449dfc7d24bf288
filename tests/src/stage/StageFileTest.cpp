#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/stage/CStageInfo.h"
#include "tests/engine/file/FileTestUtil.h"

using kvtest::Bytes;

namespace {

Bytes Fixture(const std::string& name) {
  const Bytes b = kvtest::ReadBytes(kvtest::Generated("fixtures/stage/" + name));
  EXPECT_FALSE(b.empty()) << name;
  return b;
}

bool Decode(const Bytes& b, CStageModel* m, std::string* error) { return DecodeStageFile(b.data(), b.size(), m, error); }

// A model with something in it, to show that a refused file leaves nothing behind.
CStageModel Filled() {
  CStageModel m;
  m.title = "old";
  m.number = 5;
  m.maps.resize(2);
  return m;
}

// Runs in a child: 64 MiB of address space above what the process uses (believing the claims would take
// 168 MB), then the decode; exits 0 when it refused the file for the right reason.
[[noreturn]] void DecodeWithLittleMemory(const Bytes& bytes) {
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const rlim_t cap = static_cast<rlim_t>(pages) * 4096 + (64u << 20);
  const rlimit limit{cap, cap};
  if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  CStageModel s;
  std::string error;
  const bool ok = DecodeStageFile(bytes.data(), bytes.size(), &s, &error);
  std::_Exit(!ok && error == "the file ends inside the stage record" ? 0 : 1);
}

}  // namespace

// Every member lands where the format puts it; float64 and float32 files read alike.
TEST(StageFile, EveryElementLandsInItsMember) {
  for (const char* file : {"fields.dsm", "fields32.dsm"}) {
    SCOPED_TRACE(file);
    CStageModel s;
    std::string error;
    ASSERT_TRUE(Decode(Fixture(file), &s, &error)) << error;
    EXPECT_EQ(s.number, 301);
    EXPECT_EQ(s.secondText, u8"二つ目の文");
    EXPECT_EQ(s.title, u8"フィールドの面");
    EXPECT_EQ(s.titleAnsi, "フィールドの面");  // Shift-JIS, as this file's narrow literals
    EXPECT_EQ(s.secondTextAnsi, "二つ目の文");
    EXPECT_EQ(s.reservedInt, 304);
    ASSERT_EQ(s.maps.size(), 2u);

    const CMapModel& m = s.maps[0];
    EXPECT_EQ(m.reservedText[1], "reserved two");
    EXPECT_EQ(m.music, 101);
    EXPECT_EQ(m.background, 102);
    EXPECT_EQ(m.height, 2);
    EXPECT_EQ(m.mapId, 104);
    EXPECT_EQ(m.reservedInt, 106);
    EXPECT_EQ(m.reservedText[0], "reserved one");
    EXPECT_EQ(m.scrollAngle, 109);
    EXPECT_EQ(m.scrollSpeed, 110);
    EXPECT_EQ(m.timeLimit, 111);
    EXPECT_EQ(m.width, 3);
    ASSERT_EQ(m.chips.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(m.chips[k].chip, k + 1) << k;

    ASSERT_EQ(m.placements.size(), 2u);
    const CObjectChip& p = m.placements[0];
    EXPECT_EQ(p.int2, 1000);
    EXPECT_EQ(p.reservedInt[0], 1001);
    EXPECT_EQ(p.reservedInt[1], 1002);
    EXPECT_EQ(p.kind, 1003);
    EXPECT_EQ(p.speed, 4.5f);
    EXPECT_EQ(p.mode, 5.5f);
    EXPECT_EQ(p.reservedFloat[0], 6.5f);
    EXPECT_EQ(p.reservedFloat[1], 7.5f);
    EXPECT_EQ(p.int1, 1008);
    EXPECT_EQ(p.int3, 1009);
    EXPECT_EQ(p.float2, 1010);
    EXPECT_EQ(p.column, 1011);
    EXPECT_EQ(p.row, 1012);
    const CObjectChip& q = m.placements[1];
    EXPECT_EQ(q.kind, 300);
    EXPECT_EQ(q.speed, -1.25f);
    EXPECT_EQ(q.mode, -2.75f);
    EXPECT_EQ(q.int1, -1);
    EXPECT_EQ(q.int3, -2);
    EXPECT_EQ(q.float2, -3);
    EXPECT_EQ(q.row, 9);

    const CMapModel& n = s.maps[1];
    EXPECT_EQ(n.mapId, 7);
    EXPECT_EQ(n.background, 17);
    EXPECT_EQ(n.reservedInt, -206);
    EXPECT_EQ(n.scrollAngle, -209);
    ASSERT_EQ(n.chips.size(), 2u);
    EXPECT_EQ(n.chips[1].chip, -5);
    EXPECT_TRUE(n.placements.empty());

    EXPECT_EQ(s.FindMap(7), &s.maps[1]);
    EXPECT_EQ(s.FindMap(104), &s.maps[0]);
    EXPECT_EQ(s.FindMap(0), nullptr);
  }
}

// Records shorter than the format leave the missing members at zero or empty; an empty chip record is 0.
TEST(StageFile, ShortRecordsLeaveDefaults) {
  CStageModel s = Filled();
  std::string error = "stale";
  ASSERT_TRUE(Decode(Fixture("short.dsm"), &s, &error)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(s.number, 0);
  EXPECT_TRUE(s.title.empty());
  EXPECT_TRUE(s.titleAnsi.empty());
  ASSERT_EQ(s.maps.size(), 1u);
  const CMapModel& m = s.maps[0];
  ASSERT_EQ(m.chips.size(), 2u);
  EXPECT_EQ(m.chips[0].chip, 0);
  EXPECT_EQ(m.chips[1].chip, 9);
  ASSERT_EQ(m.placements.size(), 1u);
  const CObjectChip& p = m.placements[0];
  EXPECT_EQ(p.int2, 1);
  EXPECT_EQ(p.reservedInt[0], 2);
  EXPECT_EQ(p.reservedInt[1], 3);
  EXPECT_EQ(p.kind, 150);
  EXPECT_EQ(p.speed, 0.0f);
  EXPECT_EQ(p.mode, 0.0f);
  EXPECT_EQ(p.int1, 0);
  EXPECT_EQ(p.column, 0);
  EXPECT_EQ(p.row, 0);
}

// Elements past a record's end are ignored whatever their type, and so are chips past width x height.
TEST(StageFile, LongRecordsAndLongGridsAreCut) {
  CStageModel s;
  std::string error;
  ASSERT_TRUE(Decode(Fixture("long.dsm"), &s, &error)) << error;
  EXPECT_EQ(s.number, 4);
  EXPECT_EQ(s.titleAnsi, "長い");
  ASSERT_EQ(s.maps.size(), 1u);
  const CMapModel& m = s.maps[0];
  EXPECT_EQ(m.width, 2);
  EXPECT_EQ(m.height, 2);
  ASSERT_EQ(m.chips.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(m.chips[k].chip, k + 1);
  ASSERT_EQ(m.placements.size(), 1u);
  EXPECT_EQ(m.placements[0].row, 1012);
}

// Files the reader refuses: each says why, and the model is left empty. Every case is one fault.
TEST(StageFile, BadFilesAreRefusedWithTheirReason) {
  struct stCase {
    const char* file;
    const char* reason;  // a part of the error text
  } cases[] = {
      {"int_for_float", "map 0, placement 0: element 4 (speed) must be a float, found an integer"},
      {"float_for_int", "map 0: element 1 (music) must be an integer, found a float"},
      {"nil_for_int", "element 1 (music) must be an integer, found nil"},
      {"bool_for_int", "stage record: element 1 (stage number) must be an integer, found a boolean"},
      {"string_for_int", "placement 0: element 3 (kind) must be an integer, found a string"},
      {"int_for_string", "stage record: element 3 (title) must be a string, found an integer"},
      {"float_for_float2", "element 10 (placement float 2) must be an integer, found a float"},
      {"int_too_big", "element 3 (kind) must be a 32-bit integer, found a larger integer"},
      {"int_too_small", "element 0 (placement int 2) must be a 32-bit integer, found a smaller integer"},
      {"nan_speed", "element 4 (speed) must be a finite float"},
      {"huge_mode", "element 5 (mode) must be a finite float"},
      {"root_not_array", "stage record: an array was expected, found a map"},
      {"maps_not_array", "stage record: element 0 (maps) must be an array, found an integer"},
      {"map_not_array", "map 0: an array was expected, found an integer"},
      {"chips_not_array", "map 0: element 5 (chips) must be an array, found a string"},
      {"chip_not_array", "map 0, chip 5: an array was expected, found an integer"},
      {"chip_float", "map 0, chip 5: element 0 (chip) must be an integer, found a float"},
      {"placement_not_array", "map 0, placement 0: an array was expected, found an integer"},
      {"width_zero", "map 0: a map of 0 x 2 tiles"},
      {"height_zero", "map 0: a map of 3 x 0 tiles"},
      {"width_negative", "map 0: a map of -3 x 2 tiles"},
      {"map_too_short", "map 0: a map of 0 x 2 tiles"},
      {"short_grid", "map 0: a map of 3 x 2 tiles has only 5 chips"},
      {"grid_overflow", "a map of 2147483647 x 2147483647 tiles has only 6 chips"},
      {"too_many_placements", "100001 placements (at most 100000)"},
      {"empty", "the file ends inside the stage record"},
      {"truncated", "the file ends inside the stage record"},
      {"garbage", "not MessagePack: a bad byte at offset 0"},
      {"trailing", "1 bytes after the stage record"},
      {"huge_array", "an array of 4294967295 elements (at most 1000000)"},
      {"huge_claims", "the file ends inside the stage record"},
      {"deep", "nested deeper than 8"},
      {"long_title", "a string of 90000 bytes (at most 65536)"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = kvtest::ReadBytes(kvtest::Generated(std::string("fixtures/stage/bad/") + c.file + ".dsm"));
    CStageModel s = Filled();
    std::string error;
    EXPECT_FALSE(Decode(bytes, &s, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_TRUE(s.maps.empty());
    EXPECT_TRUE(s.title.empty());
    EXPECT_EQ(s.number, 0);
  }
  CStageModel s;
  std::string error;
  EXPECT_FALSE(DecodeStageFile(nullptr, 10, &s, &error));
  EXPECT_FALSE(error.empty());
}

// Containers that claim far more elements than the file holds are refused before anything is allocated
// for them: the decode runs with little address space to spare and still gives the reason, not a memory
// failure.
TEST(StageFileDeathTest, ClaimsThatTheBytesCannotBackAllocateNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs the address space this test withholds";
#endif
  const Bytes bytes = Fixture("bad/huge_claims.dsm");
  EXPECT_EXIT(DecodeWithLittleMemory(bytes), testing::ExitedWithCode(0), "");
}

TEST(StageFile, AnsiCopiesAreShiftJisAndNeverFail) {
  EXPECT_EQ(ConvertUtf8ToAnsi(u8"はじまりの道"), "はじまりの道");
  EXPECT_EQ(ConvertUtf8ToAnsi("ABC 123"), "ABC 123");
  EXPECT_EQ(ConvertUtf8ToAnsi(""), "");
  EXPECT_EQ(ConvertUtf8ToAnsi("a\xff" "b"), "a?b");           // ill-formed UTF-8
  EXPECT_EQ(ConvertUtf8ToAnsi(u8"x\U0001F600y"), "x?y");      // no Shift-JIS form
  EXPECT_EQ(ConvertUtf8ToAnsi(std::string("\xe3\x81", 2)), "?");  // cut inside a character
}
