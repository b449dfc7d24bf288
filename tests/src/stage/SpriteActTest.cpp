/*
 * Checks how an animated sprite turns an entry of its table and a running time into a frame, and
 * how that frame becomes a draw request. A test gives the sprite a table, usually an image, and an
 * entry, advances it with Step or Update, then reads the time and frame or looks in the shared
 * queue after Draw. Much of it covers input that must neither advance nor draw: a missing image,
 * an index outside the table, or an unusable duration.
 */
#include "src/stage/CSpriteAct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "src/stage/CDrawRequestQueue.h"
#include "tests/src/stage/ActTestSupport.h"

namespace {

// Source, pivot, cell and drawn sizes all differ, so a request that mixes up two of these fields
// fails its comparison.
stAnimEntry Entry(int16_t frames, float duration, bool loop) {
  stAnimEntry e{};
  e.frameCount = frames;
  e.duration = duration;
  e.loop = loop ? 1 : 0;
  e.sourceX = 100.0f;
  e.sourceY = 8.0f;
  e.pivotX = 16.0f;
  e.pivotY = 30.0f;
  e.cellWidth = 32.0f;
  e.cellHeight = 48.0f;
  e.drawWidth = 64.0f;
  e.drawHeight = 96.0f;
  e.depth = 32767;
  return e;
}

class SpriteActTest : public acttest::StageFixture {
 protected:
  static CDrawRequestQueue& Queue() { return *CDrawRequestQueue::GetInstance(); }
};

TEST_F(SpriteActTest, StartsAtRest) {
  CSpriteAct sprite;
  EXPECT_EQ(sprite.GetEntry(), 0);
  EXPECT_EQ(sprite.GetTime(), 0.0f);
  EXPECT_EQ(sprite.GetImage(), -1);
  EXPECT_EQ(sprite.GetCount(), 0);
  EXPECT_EQ(sprite.GetColour(), 0xFFFFFFFFu);
  EXPECT_FALSE(sprite.IsRotated());
  EXPECT_EQ(sprite.GetLayer(), 5);
  sprite.Update(3.0f);  // no table: nothing
  EXPECT_EQ(sprite.GetTime(), 0.0f);
}

TEST_F(SpriteActTest, FramesLoopsAndHolds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    stAnimEntry entry;
    int steps;
    float time;  // after `steps` owner steps
    int32_t frame;
  };
  // The frame is the time divided by the duration, rounded down: 7 / 5 gives frame 1, and 6 / 2.5
  // gives frame 2. Four frames of 5 last 20 steps. The step that would reach 20 is refused by a
  // holding entry, which stays at 19, and takes a looping one back to 0, so 27 steps end at 7.
  // Entries with no usable length stay at time 0 and frame 0.
  const Case cases[] = {
      {"4 x 5 running", Entry(4, 5.0f, false), 7, 7.0f, 1},
      {"4 x 5 last frame", Entry(4, 5.0f, false), 19, 19.0f, 3},
      {"4 x 5 holds its last frame", Entry(4, 5.0f, false), 20, 19.0f, 3},
      {"4 x 5 holds on", Entry(4, 5.0f, false), 45, 19.0f, 3},
      {"4 x 5 looping, 19th", Entry(4, 5.0f, true), 19, 19.0f, 3},
      {"4 x 5 looping, 20th back to 0", Entry(4, 5.0f, true), 20, 0.0f, 0},
      {"4 x 5 looping, 27th", Entry(4, 5.0f, true), 27, 7.0f, 1},
      {"fractional duration", Entry(3, 2.5f, false), 6, 6.0f, 2},
      {"no frames, looping", Entry(0, 5.0f, true), 9, 0.0f, 0},
      {"no frames, holding", Entry(0, 5.0f, false), 9, 0.0f, 0},
      {"negative frame count", Entry(-3, 5.0f, false), 9, 0.0f, 0},
      {"zero duration", Entry(4, 0.0f, false), 9, 0.0f, 0},
      {"negative duration", Entry(4, -2.0f, true), 9, 0.0f, 0},
      {"NaN duration", Entry(4, nan, false), 9, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSpriteAct sprite;
    sprite.SetTable(&c.entry, 1);
    // Step leaves the time alone while no image is set, so every case needs one.
    sprite.SetImage(20);
    sprite.Play(0);
    for (int i = 0; i < c.steps; ++i) sprite.Step();
    EXPECT_EQ(sprite.GetTime(), c.time);
    EXPECT_EQ(sprite.CurrentFrame(), c.frame);
  }
}

TEST_F(SpriteActTest, UpdateAtTheEndOfAHoldingEntryKeepsTheTime) {
  const stAnimEntry entry = Entry(4, 5.0f, false);
  CSpriteAct sprite;
  sprite.SetTable(&entry, 1);
  // Update takes the new time itself, not an amount to add, and here it works without an image,
  // unlike Step.
  sprite.Update(19.0f);
  sprite.Update(20.0f);
  EXPECT_EQ(sprite.GetTime(), 19.0f);
  // A NaN kept as the time would survive every later step, so the old time must stay.
  sprite.Update(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(sprite.GetTime(), 19.0f);
  sprite.Update(0.0f);  // restart
  EXPECT_EQ(sprite.GetTime(), 0.0f);
}

TEST_F(SpriteActTest, AnEntryIndexOutsideTheTableNeitherAdvancesNorDraws) {
  const stAnimEntry table[2] = {Entry(4, 5.0f, true), Entry(4, 5.0f, true)};
  // The table has two entries, so 2 is the first index past its end.
  for (int32_t index : {-1, 2, 1000}) {
    SCOPED_TRACE(index);
    CSpriteAct sprite;
    sprite.SetTable(table, 2);
    // With an image set, the bad index is the only thing left that can stop the sprite.
    sprite.SetImage(20);
    sprite.SetEntry(index);
    sprite.Step();
    sprite.Update(3.0f);
    EXPECT_EQ(sprite.GetTime(), 0.0f);
    EXPECT_EQ(sprite.CurrentEntry(), nullptr);
    sprite.Draw();
    EXPECT_EQ(Queue().GetSpriteCount(), 0u);
  }
}

TEST_F(SpriteActTest, WithoutAnImageNothingIsQueuedOrAdvanced) {
  const stAnimEntry entry = Entry(4, 5.0f, true);
  CSpriteAct sprite;
  sprite.SetTable(&entry, 1);
  // The table and entry are valid here; only the image is missing.
  sprite.Step();
  EXPECT_EQ(sprite.GetTime(), 0.0f);
  sprite.Draw();
  EXPECT_EQ(Queue().GetSpriteCount(), 0u);
}

TEST_F(SpriteActTest, DrawsTheCurrentFrameAtThePositionLessThePivot) {
  // Entry 0 has a single frame, so reaching frame 2 below proves that Play selected entry 1.
  stAnimEntry table[2] = {Entry(1, 1.0f, false), Entry(4, 5.0f, false)};
  struct Case {
    const char* name;
    bool sized;
    bool rotated;
    int32_t layer;
    float w, h;
  };
  const Case cases[] = {
      {"cell size", false, false, 5, 32.0f, 48.0f},
      {"drawn size", true, false, 2, 64.0f, 96.0f},
      {"rotated", false, true, 9, 32.0f, 48.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Queue().Clear();
    // This flag changes only the destination size, from the cell's to the drawn size; the source
    // stays one cell.
    table[1].sized = c.sized ? 1 : 0;
    CSpriteAct sprite;
    sprite.SetTable(table, 2);
    sprite.SetImage(21);
    sprite.Play(1);
    for (int i = 0; i < 11; ++i) sprite.Step();  // time 11: frame 2
    sprite.SetScreenPosition(500.0f, 300.0f);
    sprite.SetDepthOffset(-7);
    sprite.SetColour(0x80FF0000u);
    sprite.SetLayer(c.layer);
    sprite.SetRotated(c.rotated);
    // The angle and centre offset are set in every case but checked only for the rotated one,
    // whose request has type 1.
    sprite.SetAngle(0x4000);
    sprite.SetCentreOffset(3.0f, -4.0f);
    sprite.Draw();
    ASSERT_EQ(Queue().GetLayerSize(c.layer), 1u);
    const stDrawRequest* r = Queue().GetLayerRequest(c.layer, 0);
    EXPECT_EQ(r->type, c.rotated ? 1 : 0);
    EXPECT_EQ(r->imageSlot, 21);
    // Frames lie side by side in the image, one cell width apart: frame 2 starts at 100 + 64 =
    // 164.
    EXPECT_EQ(r->source.x, 100.0f + 2 * 32.0f);
    EXPECT_EQ(r->source.y, 8.0f);
    EXPECT_EQ(r->source.width, 32.0f);
    EXPECT_EQ(r->source.height, 48.0f);
    // 500 - 16 and 300 - 30. The pivot is not scaled, even when the drawn size is twice the cell.
    EXPECT_EQ(r->destination.x, 484.0f);
    EXPECT_EQ(r->destination.y, 270.0f);
    EXPECT_EQ(r->destination.width, c.w);
    EXPECT_EQ(r->destination.height, c.h);
    // The entry's depth plus the offset: 32767 - 7.
    EXPECT_EQ(r->depth, 32760.0f);
    EXPECT_EQ(r->colour, 0x80FF0000u);
    if (c.rotated) {
      EXPECT_EQ(r->angle, 0x4000);
      EXPECT_EQ(r->centreOffsetX, 3.0f);
      EXPECT_EQ(r->centreOffsetY, -4.0f);
    }
  }
}

TEST_F(SpriteActTest, ABadDurationDrawsItsFirstFrame) {
  const stAnimEntry entry = Entry(4, std::numeric_limits<float>::quiet_NaN(), true);
  CSpriteAct sprite;
  sprite.SetTable(&entry, 1);
  sprite.SetImage(20);
  sprite.Step();
  sprite.Draw();
  // A bad duration stops the animation but not the drawing, unlike a bad index: frame 0 is queued,
  // with no cell offset added to the source.
  ASSERT_EQ(Queue().GetSpriteCount(), 1u);
  EXPECT_EQ(Queue().GetLayerRequest(5, 0)->source.x, 100.0f);
}

TEST_F(SpriteActTest, TheSpinTurnsTheAngleOnlyWhileRotated) {
  const stAnimEntry entry = Entry(4, 5.0f, true);
  CSpriteAct sprite;
  sprite.SetTable(&entry, 1);
  sprite.SetImage(20);
  // The spin is set before rotation is turned on, so the first step must leave the angle at 0; the
  // two later steps add 0x100 each.
  sprite.SetSpin(0x100);
  sprite.Step();
  EXPECT_EQ(sprite.GetAngle(), 0);
  sprite.SetRotated(true);
  sprite.Step();
  sprite.Step();
  EXPECT_EQ(sprite.GetAngle(), 0x200);
  sprite.SetAngle(INT32_MAX);  // wraps, no overflow
  sprite.Step();
  // Adding 1 to INT32_MAX wraps to INT32_MIN, and the other 0xFF of the spin follow. Signed
  // overflow is undefined in C++, so the sum cannot be a plain int32_t addition.
  EXPECT_EQ(sprite.GetAngle(), INT32_MIN + 0xFF);
}

}  // namespace
