// The generated sheets the enemies cut their frames from: every frame of every enemy's animation table, and
// every frame the bosses not built yet will cut, lies on its sheet and holds a picture (some pixel that is
// not fully transparent, on a transparent ground), so no enemy shows up as nothing or as a flat block.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/bosses/StageBosses.h"
#include "src/enemies/StageEnemies.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CSpriteAct.h"
#include "tests/src/enemies/EnemyTestSupport.h"
#include "tests/src/enemies/SheetTestSupport.h"

namespace {

constexpr int32_t kEnemySheet = 45;
using sheettest::stFrame;
using sheettest::stSheet;

class EnemySheetTest : public enemytest::EnemyFixture {
 protected:
  void SetUp() override {
    EnemyFixture::SetUp();
    CActEnemyFactory::Entries().Clear();
    StageEnemies::RegisterEntries();
    StageBosses::RegisterEntries();
  }
  void TearDown() override {
    CActEnemyFactory::Entries().Clear();
    EnemyFixture::TearDown();
  }

  void ExpectDrawn(const stFrame& f, const std::string& what) {
    const std::string where = sheettest::Where(f, what);
    const stSheet* sheet = sheets_.Sheet(f.image);
    ASSERT_NE(sheet, nullptr) << where << " has no file";
    ASSERT_TRUE(sheettest::Inside(f, *sheet))
        << where << " is not inside its " << sheet->width << " x " << sheet->height << " sheet";
    bool drawn = false, clear = false;
    for (int y = f.y; y < f.y + f.h; ++y) {
      for (int x = f.x; x < f.x + f.w; ++x) ((sheet->At(x, y) >> 24) != 0 ? drawn : clear) = true;
    }
    EXPECT_TRUE(drawn) << where << " is empty";
    // A sprite stands on a transparent ground; a frame without any is the flat placeholder.
    EXPECT_TRUE(clear) << where << " has no transparent pixel";
  }

  sheettest::CGeneratedSheets sheets_;
};

TEST_F(EnemySheetTest, EveryFrameOfEveryBuiltEnemyHoldsAPicture) {
  int tables = 0;
  for (int32_t id = 1; id <= 417; ++id) {
    if (!CActEnemyFactory::IsEnemyId(id)) continue;
    stPlacement p;
    p.id = id;
    p.x = 400.0f;
    p.y = 300.0f;
    auto e = CActEnemyFactory::CreateEnemy(p);
    if (!e || !e->GetSprite()) continue;  // a boss not built yet: the list below stands in for it
    CSpriteAct sprite = *e->GetSprite();
    // Images loaded by a stage or a scene are not among the generated start-up files.
    if (!sheets_.Sheet(sprite.GetImage())) continue;
    ++tables;
    for (int32_t k = 0; k < sprite.GetCount(); ++k) {
      sprite.SetEntry(k);
      const stAnimEntry* a = sprite.CurrentEntry();
      ASSERT_NE(a, nullptr);
      // An entry of no size shows nothing on purpose (a body that has handed over to pictures of its own).
      if (a->cellWidth == 0.0f && a->cellHeight == 0.0f) continue;
      for (int n = 0; n < (a->frameCount > 0 ? a->frameCount : 1); ++n) {
        const stFrame f{sprite.GetImage(), int(a->sourceX + float(n) * a->cellWidth), int(a->sourceY),
                        int(a->cellWidth), int(a->cellHeight)};
        const std::string what =
            "enemy " + std::to_string(id) + " entry " + std::to_string(k) + " frame " + std::to_string(n);
        ExpectDrawn(f, what);
      }
    }
  }
  // Every enemy class but the bosses and their minions still to come.
  EXPECT_EQ(tables, 77);
}

// The frames the bosses still to come will cut from the enemy sheet; once a boss is built the test above checks
// its own table as well.
TEST_F(EnemySheetTest, FramesOfTheBossesStillToComeHoldPictures) {
  std::vector<std::pair<stFrame, std::string>> frames;
  const auto strip = [&](int32_t image, int x, int y, int w, int h, int count, const std::string& what) {
    for (int n = 0; n < count; ++n) frames.push_back({{image, x + n * w, y, w, h}, what + " " + std::to_string(n)});
  };
  strip(kEnemySheet, 200, 160, 40, 40, 4, "boss default left");
  strip(kEnemySheet, 360, 160, 40, 40, 4, "boss default right");
  for (const auto& [frame, what] : frames) ExpectDrawn(frame, what);
}

}  // namespace
