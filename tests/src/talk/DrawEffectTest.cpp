// Each effect kind stepped over its frames: the working values an effect gives at each frame of a draw
// object's counter, with Apply while it runs and ApplyFinal from its end on.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "src/talk/DrawEffect.h"

namespace {

// Drives effects without a draw object: the builders fill an effect's timed and persistent lists,
// and At replays both on fresh work values for one frame. Since At starts from the base colour
// each time, frames can be asked for in any order and do not build on each other. In the case
// table a vector's index is the frame number, and an empty vector leaves that value unchecked. The
// remaining tests cover looping, shared lists and very large values.
struct stStep {
  const char* name;
  std::function<void(DrawEffect&)> build;
  uint32_t baseColor;
  // Expected x offset and colour at frames 0, 1, 2 ...
  std::vector<float> x;
  std::vector<uint32_t> color;
};

// Either list pointer can be null when nothing of its sort was added, so both are tested before
// use.
stDrawWork At(const DrawEffect& e, uint32_t base, uint32_t t) {
  stDrawWork w;
  w.color = base;
  if (e.GetTimed()) ApplyEffectList(*e.GetTimed(), w, t);
  if (e.GetPersistent()) {
    for (const DrawEffectPtr& p : *e.GetPersistent()) {
      // t is unsigned, so without this test an effect that has not begun would get a wrapped, huge
      // elapsed time.
      if (p->GetStart() <= t) p->Apply(w, t - p->GetStart());
    }
  }
  return w;
}

TEST(DrawEffect, KindsSteppedOverTheirFrames) {
  const std::vector<stStep> cases = {
      {"move over 4 frames: trunc(2.5 k), then the full distance",
       [](DrawEffect& e) { e.move(0, 4, 10, 0, 0); }, 0xFFFFFFFF, {2, 5, 7, 10, 10, 10}, {}},
      {"alpha after 10 frames in one step", [](DrawEffect& e) { e.alpha(10, 0, 255, 0); }, 0x00FFFFFF,
       {}, {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
            0x00FFFFFF, 0x00FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
      {"colour down by 30 a frame, clamped, alpha kept", [](DrawEffect& e) { e.color(0, 10, -300, 0); }, 0x80FFFFFF,
       {}, {0x80E1E1E1, 0x80C3C3C3, 0x80A5A5A5, 0x80878787, 0x80696969, 0x804B4B4B, 0x802D2D2D, 0x800F0F0F,
            0x80000000, 0x80000000, 0x80000000}},
      {"alpha fade out over 5 frames", [](DrawEffect& e) { e.alpha(0, 5, -255, 0); }, 0xFF102030, {},
       {0xCC102030, 0x99102030, 0x66102030, 0x33102030, 0x00102030, 0x00102030}},
      {"persistent move keeps going", [](DrawEffect& e) { e.movePersistent(0, 2, 3, 0, 0); }, 0xFFFFFFFF,
       {1, 3, 4, 6, 7, 9, 10}, {}},
      {"clamping after each effect: order matters",
       [](DrawEffect& e) {
         // 0xC0 is 192: adding 100 clamps to 255, and taking 100 away leaves 155, or 0x9B. The
         // other order would give 92 and then 192 again.
         e.alpha(0, 0, 100, 0);
         e.alpha(0, 0, -100, 0);
       },
       0xC0000000, {}, {0x9B000000}},
  };
  for (const stStep& c : cases) {
    SCOPED_TRACE(c.name);
    DrawEffect e;
    c.build(e);
    for (size_t t = 0; t < c.x.size(); ++t) EXPECT_EQ(At(e, c.baseColor, uint32_t(t)).x, c.x[t]) << "frame " << t;
    for (size_t t = 0; t < c.color.size(); ++t) {
      EXPECT_EQ(At(e, c.baseColor, uint32_t(t)).color, c.color[t]) << std::hex << "frame " << std::dec << t;
    }
  }
}

TEST(DrawEffect, LoopCyclesItsInnerListAndCutsTheLastCycle) {
  DrawEffect inner;
  inner.move(0, 9, 9, 0, 0);  // ends at 9: period 9, inner time 0..9
  DrawEffect outer;
  outer.loop(0, 3, inner);
  // A cast to a reference throws std::bad_cast on a wrong type, so the checks below cannot run on
  // another kind of effect.
  const auto& loop = dynamic_cast<const LoopDrawEffectObject&>(*outer.GetTimed()->front());
  EXPECT_EQ(loop.GetPeriod(), 9u);
  EXPECT_EQ(loop.GetEnd(), 27u);
  // Inner times 0..9 make a cycle last ten frames: frame 10 starts again at 1, and frame 26 is
  // inner time 6, giving 7. The end is still 3 * 9 = 27, which cuts the third cycle; from there x
  // stays at one inner distance, 9, not three.
  const std::vector<std::pair<uint32_t, float>> steps = {{0, 1}, {8, 9}, {9, 9}, {10, 1}, {19, 9}, {20, 1},
                                                         {26, 7}, {27, 9}, {40, 9}};
  for (const auto& [t, x] : steps) EXPECT_EQ(At(outer, 0xFFFFFFFF, t).x, x) << "frame " << t;
}

// Neither kind of loop picks up the inner persistent move, so x stays 0 at each frame tried.
TEST(DrawEffect, LoopOfPersistentOnlyInnerChangesNothing) {
  DrawEffect inner;
  inner.movePersistent(0, 5, 100, 0, 0);
  DrawEffect outer;
  outer.loop(0, 4, inner);
  outer.loopPersistent(0, inner);
  for (uint32_t t : {0u, 3u, 50u}) EXPECT_EQ(At(outer, 0xFFFFFFFF, t).x, 0) << t;
}

TEST(DrawEffect, CopiesShareTheirLists) {
  DrawEffect a;
  a.alpha(0, 1, 1, 0);
  DrawEffect b = a;
  // Appending through b lengthens a's list too.
  b.alpha(0, 1, 1, 0);
  EXPECT_EQ(a.GetTimed(), b.GetTimed());
  EXPECT_EQ(a.GetTimed()->size(), 2u);
  EXPECT_FALSE(a.GetPersistent());
}

TEST(DrawEffect, HugeValuesStayDefined) {
  DrawEffect e;
  e.movePersistent(0, 1, 2000000000, -2000000000, 0);
  e.colorPersistent(0, 1, 2000000000, 0);
  // About 4.29e9 frames at 2e9 a frame is near 8.6e18, far past 32 bits but still within a signed
  // 64-bit integer.
  const stDrawWork w = At(e, 0x80808080, 0xFFFFFFF0u);
  EXPECT_GT(w.x, 1e18f);
  EXPECT_LT(w.y, -1e18f);
  EXPECT_EQ(w.color, 0x80FFFFFFu);
}

}  // namespace
