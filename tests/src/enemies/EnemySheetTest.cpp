// The generated sheets the enemies cut their frames from: every frame of every enemy's animation table, and
// every frame the bosses not built yet will cut, lies on its sheet and holds a picture (some pixel that is
// not fully transparent, on a transparent ground), so no enemy shows up as nothing or as a flat block.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "enemies/StageEnemies.h"
#include "platform/gpu/GpuPng.h"
#include "shell/ImageSlots.h"
#include "stage/CActEnemyFactory.h"
#include "stage/CSpriteAct.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

constexpr int32_t kQuobbleSheet = 35;
constexpr int32_t kEnemySheet = 45;

struct stSheet {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
};

struct stFrame {
  int32_t image;
  int x, y, w, h;
};

class EnemySheetTest : public enemytest::EnemyFixture {
 protected:
  void SetUp() override {
    EnemyFixture::SetUp();
    CActEnemyFactory::Entries().Clear();
    StageEnemies::RegisterEntries();
  }
  void TearDown() override {
    CActEnemyFactory::Entries().Clear();
    EnemyFixture::TearDown();
  }

  // The generated file of an image slot, read once; null when the slot has no file of the start-up lists.
  const stSheet* Sheet(int32_t image) {
    const auto found = sheets_.find(image);
    if (found != sheets_.end()) return found->second.argb.empty() ? nullptr : &found->second;
    stSheet& sheet = sheets_[image];
    for (const auto* list : {&PreloadImageFiles(), &SharedImageFiles()}) {
      for (const stImageFile& f : *list) {
        if (f.slot != image || !sheet.argb.empty()) continue;
        const std::string path = std::string(KV_GENERATED_DIR) + "/sample/data/" + f.file;
        std::string error;
        EXPECT_TRUE(GpuPng::Read(path, &sheet.argb, &sheet.width, &sheet.height, &error)) << path << ": " << error;
      }
    }
    return sheet.argb.empty() ? nullptr : &sheet;
  }

  void ExpectDrawn(const stFrame& f, const std::string& what) {
    std::ostringstream where;
    where << what << ": (" << f.x << ", " << f.y << ", " << f.w << " x " << f.h << ") on image " << f.image;
    const stSheet* sheet = Sheet(f.image);
    ASSERT_NE(sheet, nullptr) << where.str() << " has no file";
    ASSERT_TRUE(f.x >= 0 && f.y >= 0 && f.w > 0 && f.h > 0 && f.x + f.w <= sheet->width && f.y + f.h <= sheet->height)
        << where.str() << " is not inside its " << sheet->width << " x " << sheet->height << " sheet";
    bool drawn = false, clear = false;
    for (int y = f.y; y < f.y + f.h; ++y) {
      for (int x = f.x; x < f.x + f.w; ++x) {
        ((sheet->argb[size_t(y) * sheet->width + x] >> 24) != 0 ? drawn : clear) = true;
      }
    }
    EXPECT_TRUE(drawn) << where.str() << " is empty";
    // A sprite stands on a transparent ground; a frame without any is the flat placeholder. The boss sheet is
    // still its placeholder outside the pictures painted over it.
    if (f.image != kQuobbleSheet) {
      EXPECT_TRUE(clear) << where.str() << " has no transparent pixel";
    }
  }

  std::map<int32_t, stSheet> sheets_;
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
    if (!Sheet(sprite.GetImage())) continue;
    ++tables;
    for (int32_t k = 0; k < sprite.GetCount(); ++k) {
      sprite.SetEntry(k);
      const stAnimEntry* a = sprite.CurrentEntry();
      ASSERT_NE(a, nullptr);
      for (int n = 0; n < (a->frameCount > 0 ? a->frameCount : 1); ++n) {
        ExpectDrawn({sprite.GetImage(), int(a->sourceX + float(n) * a->cellWidth), int(a->sourceY), int(a->cellWidth),
                     int(a->cellHeight)},
                    "enemy " + std::to_string(id) + " entry " + std::to_string(k) + " frame " + std::to_string(n));
      }
    }
  }
  // Every enemy class but the bosses and their minions, which come later.
  EXPECT_EQ(tables, 47);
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
