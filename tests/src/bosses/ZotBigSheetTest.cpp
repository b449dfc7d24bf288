// The final boss's big form cuts its body and the poses of its three parts from one generated sheet, and its
// flashes from a white square of the display sheet: each picture holds something on a transparent ground,
// keeps clear of the edges its rectangle shares with a neighbour, and the open weak points glow where shut
// ones do not.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/src/enemies/SheetTestSupport.h"

namespace {

constexpr int32_t kBigSheet = 44;
constexpr int32_t kDisplaySheet = 54;
using sheettest::stFrame;
using sheettest::stSheet;

struct stPicture {
  stFrame frame;
  std::string what;
};

const std::vector<stPicture>& Pictures() {
  static const std::vector<stPicture> pictures = {
      {{kBigSheet, 0, 0, 1790, 773}, "body"},
      {{kBigSheet, 690, 1195, 460, 366}, "part B closed"},
      {{kBigSheet, 1150, 1195, 458, 368}, "part B open"},
      {{kBigSheet, 423, 773, 304, 366}, "part C closed"},
      {{kBigSheet, 0, 773, 424, 356}, "part C open"},
      {{kBigSheet, 728, 773, 406, 358}, "part A rest"},
      {{kBigSheet, 1133, 773, 352, 424}, "part A raised"},
      {{kBigSheet, 0, 1136, 692, 434}, "part A striking"},
  };
  return pictures;
}

uint32_t Alpha(uint32_t p) { return p >> 24; }
bool Hot(uint32_t p) { return Alpha(p) == 255 && ((p >> 16) & 0xFFu) >= 240 && ((p >> 8) & 0xFFu) >= 200; }

class ZotBigSheetTest : public ::testing::Test {
 protected:
  const stSheet& Sheet(int32_t image) {
    const stSheet* sheet = sheets_.Sheet(image);
    if (!sheet) ADD_FAILURE() << "image " << image << " has no file";
    static const stSheet empty;
    return sheet ? *sheet : empty;
  }
  sheettest::CGeneratedSheets sheets_;
};

TEST_F(ZotBigSheetTest, EveryPictureHoldsAFigureOnATransparentGround) {
  const stSheet& sheet = Sheet(kBigSheet);
  for (const auto& [f, what] : Pictures()) {
    const std::string where = sheettest::Where(f, what);
    ASSERT_TRUE(sheettest::Inside(f, sheet)) << where << " is not inside the " << sheet.width << " x "
                                             << sheet.height << " sheet";
    int drawn = 0, clear = 0;
    for (int y = f.y; y < f.y + f.h; ++y) {
      for (int x = f.x; x < f.x + f.w; ++x) ++(Alpha(sheet.At(x, y)) ? drawn : clear);
    }
    // A figure, not a speck, and not a flat block
    EXPECT_GT(drawn, f.w * f.h / 5) << where;
    EXPECT_GT(clear, 0) << where;
  }
}

TEST_F(ZotBigSheetTest, PartsKeepTheirEdgesClear) {
  const stSheet& sheet = Sheet(kBigSheet);
  for (const auto& [f, what] : Pictures()) {
    if (what == "body") continue;  // it runs on below the arena's floor
    for (int y = f.y; y < f.y + f.h; ++y) {
      for (int x = f.x; x < f.x + f.w; ++x) {
        const bool edge = x < f.x + 2 || y < f.y + 2 || x >= f.x + f.w - 2 || y >= f.y + f.h - 2;
        if (!edge) continue;
        ASSERT_EQ(Alpha(sheet.At(x, y)), 0u) << sheettest::Where(f, what) << " at " << x << ", " << y;
      }
    }
  }
}

TEST_F(ZotBigSheetTest, OpenWeakPointsGlowWhereShutOnesDoNot) {
  const stSheet& sheet = Sheet(kBigSheet);
  // The glow is drawn 316 wide from the part's position, 20 higher: its centre lies at (158, 138).
  EXPECT_TRUE(Hot(sheet.At(1150 + 158, 1195 + 138))) << "part B open";
  EXPECT_FALSE(Hot(sheet.At(690 + 158, 1195 + 138))) << "part B closed";
  // Part C's open picture is drawn 50 left and 70 higher.
  EXPECT_TRUE(Hot(sheet.At(0 + 208, 773 + 208))) << "part C open";
  EXPECT_FALSE(Hot(sheet.At(423 + 158, 773 + 138))) << "part C closed";
}

TEST_F(ZotBigSheetTest, TheFlashIsAnOpaqueWhiteSquare) {
  const stSheet& sheet = Sheet(kDisplaySheet);
  const stFrame f{kDisplaySheet, 742, 59, 32, 32};
  ASSERT_TRUE(sheettest::Inside(f, sheet));
  // One pixel around it as well: the square is stretched over the whole screen and filtered at its edges.
  for (int y = f.y - 1; y <= f.y + f.h; ++y) {
    for (int x = f.x - 1; x <= f.x + f.w; ++x) ASSERT_EQ(sheet.At(x, y), 0xFFFFFFFFu) << x << ", " << y;
  }
}

}  // namespace
