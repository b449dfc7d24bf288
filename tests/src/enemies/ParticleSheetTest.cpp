// The generated sheets the bullets and effects cut their pictures from: every frame of every bullet kind's
// table and every rectangle an effect kind draws, on the bullet sheet, the two effect sheets and the fire sheet,
// holds a picture and is not the flat placeholder. On the alpha-blended sheets a picture stands on a transparent
// ground; on the additive ones (light added to the screen) it stands on black.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectBase.h"
#include "tests/src/enemies/BulletTestSupport.h"
#include "tests/src/enemies/SheetTestSupport.h"

namespace {

constexpr int32_t kBulletSheet = 46;
constexpr int32_t kFireSheet = 48;
constexpr int32_t kAlphaEffectSheet = 49;
constexpr int32_t kEffectSheet = 50;
constexpr int32_t kFireWall = 60;
// Kind 4's window slides past the sheet's right edge and nothing in the game makes it.
constexpr int32_t kOffSheetEffect = 4;

bool Additive(int32_t image) { return image == kFireSheet || image == kEffectSheet; }
bool Ours(int32_t image) {
  return image == kBulletSheet || image == kFireSheet || image == kAlphaEffectSheet || image == kEffectSheet;
}

using sheettest::stFrame;
using sheettest::stSheet;

class ParticleSheetTest : public bullettest::BulletFixture {
 protected:
  // clip: the part past the sheet's right edge is let go (the texture wraps there).
  void ExpectDrawn(stFrame f, const std::string& what, bool clip = false) {
    const std::string where = sheettest::Where(f, what);
    const stSheet* sheet = sheets_.Sheet(f.image);
    ASSERT_NE(sheet, nullptr) << where << " has no file";
    if (clip) f.w = std::min(f.w, sheet->width - f.x);
    ASSERT_TRUE(sheettest::Inside(f, *sheet))
        << where << " is not inside its " << sheet->width << " x " << sheet->height << " sheet";
    bool drawn = false, ground = false;
    for (int y = f.y; y < f.y + f.h; ++y) {
      for (int x = f.x; x < f.x + f.w; ++x) {
        const uint32_t p = sheet->At(x, y);
        const uint32_t a = p >> 24;
        const uint32_t brightest = std::max({(p >> 16) & 0xFFu, (p >> 8) & 0xFFu, p & 0xFFu});
        if (Additive(f.image)) {
          // What the pixel adds to the screen.
          const uint32_t light = brightest * a / 255;
          drawn = drawn || light >= 24;
          ground = ground || light < 8;
        } else {
          (a != 0 ? drawn : ground) = true;
        }
      }
    }
    EXPECT_TRUE(drawn) << where << " is empty";
    EXPECT_TRUE(ground) << where << (Additive(f.image) ? " has no dark pixel" : " has no transparent pixel");
  }

  sheettest::CGeneratedSheets sheets_;
};

TEST_F(ParticleSheetTest, EveryFrameOfEveryBulletKindHoldsAPicture) {
  int kinds = 0;
  // The tables cover kinds 0..63; the kinds beyond share kind 0's.
  for (int32_t kind = 0; kind < 64; ++kind) {
    const auto bullet = Fire(1, kind, bullettest::kLookX, bullettest::kLookY, 0.0f, 0);
    ASSERT_NE(bullet, nullptr) << "kind " << kind;
    CSpriteAct sprite = bullet->GetSprite();
    if (!Ours(sprite.GetImage())) continue;  // the bombs are on the players' sheets, the blasts draw nothing
    ++kinds;
    for (int32_t k = 0; k < sprite.GetCount(); ++k) {
      sprite.SetEntry(k);
      const stAnimEntry* a = sprite.CurrentEntry();
      ASSERT_NE(a, nullptr);
      for (int n = 0; n < (a->frameCount > 0 ? a->frameCount : 1); ++n) {
        ExpectDrawn(
            {sprite.GetImage(), int(a->sourceX + float(n) * a->cellWidth), int(a->sourceY), int(a->cellWidth),
             int(a->cellHeight)},
            "bullet kind " + std::to_string(kind) + " entry " + std::to_string(k) + " frame " + std::to_string(n),
            kind == kFireWall);
      }
    }
    bullet->Kill();
  }
  EXPECT_EQ(kinds, 58);
}

TEST_F(ParticleSheetTest, EveryRectangleOfEveryEffectKindHoldsAPicture) {
  CCameraObject::GetInstance()->SetLookAt(0.0f, 0.0f);
  CEffectManager& effects = *CEffectManager::GetInstance();
  CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  std::set<std::tuple<int32_t, int, int, int, int>> all;
  for (int32_t kind = 0; kind <= CEffectBase::kLastKind; ++kind) {
    if (kind == kOffSheetEffect) continue;
    effects.InitPool();
    effects.CreateEffect(0.0f, 0.0f, kind, 0x4000, 3, std::shared_ptr<CActBase>());
    std::set<std::tuple<int32_t, int, int, int, int>> seen;
    // Long enough for the longest-lived kind; the kinds that never end stop here too.
    for (int frame = 0; frame < 300; ++frame) {
      effects.Update();
      queue.Clear();
      effects.Draw();
      for (size_t n = 0; n < queue.GetLayerSize(CEffectBase::kLayer); ++n) {
        const stDrawRequest* r = queue.GetLayerRequest(CEffectBase::kLayer, n);
        if (!r || !Ours(r->imageSlot)) continue;
        seen.emplace(r->imageSlot, int(r->source.x), int(r->source.y), int(r->source.width), int(r->source.height));
      }
    }
    queue.Clear();
    for (const auto& [image, x, y, w, h] : seen) {
      ExpectDrawn({image, x, y, w, h}, "effect kind " + std::to_string(kind));
    }
    all.insert(seen.begin(), seen.end());
  }
  // Every kind that draws was seen, with every frame of the animated ones and kind 7's 16 windows.
  EXPECT_EQ(all.size(), 89u);
}

// The pictures other actors cut from the effect sheets.
TEST_F(ParticleSheetTest, TheGlowsAndMarkersOfOtherActorsHoldPictures) {
  ExpectDrawn({kEffectSheet, 389, 92, 92, 92}, "secret's glow");
  ExpectDrawn({kEffectSheet, 861, 60, 98, 98}, "spring fuzzball's halo");
  ExpectDrawn({kEffectSheet, 128, 130, 132, 132}, "bottle's ring");
  ExpectDrawn({kAlphaEffectSheet, 0, 574, 128, 128}, "aim marker");
  ExpectDrawn({kAlphaEffectSheet, 128, 574, 124, 124}, "pendulum's glow");
}

}  // namespace
