// The shared id -> creator table: entries, ranges, replacement and removal, and the once-per-id log of what
// it cannot make.
#include "src/shell/CCreatorTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/core/VeskLog.h"
#include "tests/engine/core/TempDir.h"

namespace {

// The value tells which creator made the object.
struct stThing {
  explicit stThing(int v = 0) : value(v) {}
  virtual ~stThing() = default;
  int value;
};
// Its -1 cannot come from the Plus creators used here. It takes no argument, so the 5 handed to
// Create is dropped.
struct stOther : stThing {
  stOther() : stThing(-1) {}
};

using CThingTable = CCreatorTable<int, stThing, int>;

// The base is captured by value, as the creator outlives this call. Plus(100) called with 5 makes
// 105.
CThingTable::Creator Plus(int base) {
  return [base](int arg) { return std::make_shared<stThing>(base + arg); };
}

TEST(CreatorTable, EntriesRangesReplacementAndRemoval) {
  CThingTable table("things");
  EXPECT_TRUE(table.IsEmpty());
  table.RegisterRange(10, 12, Plus(100));
  table.Register(20, CThingTable::Of<stOther>());
  table.Register(11, Plus(200));  // replaces one key of the range
  table.Register(30, Plus(0));
  table.Register(30, nullptr);  // removes it
  struct stCase {
    int key;
    bool has;
    int value;  // of the product made with argument 5
  } const cases[] = {{9, false, 0}, {10, true, 105}, {11, true, 205}, {12, true, 105}, {13, false, 0},
                     {20, true, -1}, {30, false, 0}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(table.Has(c.key), c.has);
    std::shared_ptr<stThing> made = table.Create(c.key, 5);
    ASSERT_EQ(static_cast<bool>(made), c.has);
    if (made) {
      EXPECT_EQ(made->value, c.value);
    }
  }
  // Keys 10, 11, 12 and 20: replacing 11 added no entry, and 30 is gone.
  EXPECT_EQ(table.Size(), 4u);
  table.Clear();
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_FALSE(table.Create(10, 0));
}

// In an unsigned char 255 + 1 is 0 again, so a loop that runs while key <= 255 would never end.
TEST(CreatorTable, ARangeEndingAtTheLargestKeyStops) {
  CCreatorTable<unsigned char, stThing> table("bytes");
  table.RegisterRange(254, 255, CCreatorTable<unsigned char, stThing>::Of<stThing>());
  EXPECT_EQ(table.Size(), 2u);
}

// Logged once per key and table, with why; a key registered again may be logged again.
TEST(CreatorTable, WhatItCannotMakeIsLoggedOncePerKey) {
  CTempDir dir;
  VeskLog::Reset();
  VeskLog::SetFolder(dir.Path().string());
  ASSERT_TRUE(VeskLog::SetFileName("table.html"));
  ASSERT_TRUE(VeskLog::Open());
  CThingTable table("CThings");
  // Registered but returning null, which has to be logged with a different reason than an absent
  // key.
  table.Register(2, [](int) { return std::shared_ptr<stThing>(); });
  for (int i = 0; i < 3; ++i) {
    table.Create(1, 0);
    table.Create(2, 0);
  }
  // Even registering nullptr forgets that key 1 was logged, so the next failure writes a second
  // line. Key 2 is not registered again and stays at one.
  table.Register(1, nullptr);
  table.Create(1, 0);
  // A string key appears in quotes in the log line, unlike a number.
  CCreatorTable<std::string, stThing> named("CNamed");
  named.Create("CStateNowhere");
  named.Create("CStateNowhere");
  // Closed before the file is read back, so that all lines are in it.
  VeskLog::Close();
  std::ifstream in(dir.Path() / "table.html");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  VeskLog::Reset();
  auto count = [&log](const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("CThings: nothing made for id 1 (not registered)"), 2u) << log;
  EXPECT_EQ(count("CThings: nothing made for id 2 (its creator made nothing)"), 1u) << log;
  EXPECT_EQ(count("CNamed: nothing made for id \"CStateNowhere\" (not registered)"), 1u) << log;
}

}  // namespace
