#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "src/stage/CDrawRequestQueue.h"
#include "tests/src/stage/ActTestSupport.h"
#include "tests/src/stage/DrawQueueTestSupport.h"

namespace {

const stRect2D kSource{0.0f, 0.0f, 16.0f, 16.0f};

class DrawQueueTest : public acttest::StageFixture {
 protected:
  static CDrawRequestQueue& Queue() { return *CDrawRequestQueue::GetInstance(); }
  static void Push(int32_t layer, float x = 0.0f) {
    const stRect2D destination{x, 0.0f, 8.0f, 8.0f};
    Queue().PushSprite(layer, 13, &kSource, &destination, 1.0f, 0xFFFFFFFFu);
  }
};

TEST_F(DrawQueueTest, LayersOutsideTheElevenChangeNothing) {
  for (int32_t layer : {11, -1, 1000, INT_MIN, INT_MAX}) {
    Push(layer);
    Queue().PushSpriteEx(layer, 13, &kSource, &kSource, 1.0f, 0, 0.0f, 0.0f, 0u);
  }
  EXPECT_EQ(Queue().GetSpriteCount(), 0u);
  EXPECT_EQ(Queue().GetOverlaySpriteCount(), 0u);
  EXPECT_EQ(Queue().GetDroppedCount(), 0u);
  EXPECT_FALSE(Queue().HasRoom(11, 1));
}

struct stCapRow {
  const char* what;
  std::vector<std::pair<int32_t, uint32_t>> pushes;  // layer, how many
  uint32_t shared, overlay, dropped;
  size_t overlaySize;
};

// The shared records and the overlay layer's own: the display and the pause menu on layer 7 survive a frame
// full of world quads, and spill into the shared records only once their own are used.
TEST_F(DrawQueueTest, TheOverlayLayerKeepsRecordsOfItsOwn) {
  const std::vector<stCapRow> rows = {
      {"world full, then the display", {{5, 1024}, {7, 60}}, 1024, 60, 0, 60},
      {"world full, then one more world quad", {{5, 1024}, {3, 1}, {9, 1}}, 1024, 0, 2, 0},
      {"display first, world after", {{7, 60}, {5, 1024}, {0, 1}}, 1024, 60, 1, 60},
      {"overlay beyond its own records", {{7, 200}}, 72, 128, 0, 200},
      {"everything full", {{7, 128}, {5, 1024}, {7, 1}}, 1024, 128, 1, 128},
  };
  for (const stCapRow& row : rows) {
    SCOPED_TRACE(row.what);
    CDrawRequestQueue::DestroyInstance();
    for (const auto& [layer, n] : row.pushes)
      for (uint32_t i = 0; i < n; ++i) Push(layer, static_cast<float>(i));
    EXPECT_EQ(Queue().GetSpriteCount(), row.shared);
    EXPECT_EQ(Queue().GetOverlaySpriteCount(), row.overlay);
    EXPECT_EQ(Queue().GetDroppedCount(), row.dropped);
    EXPECT_EQ(Queue().GetLayerSize(7), row.overlaySize);
  }
}

TEST_F(DrawQueueTest, HasRoomCountsTheRecordsALayerCanStillUse) {
  for (uint32_t i = 0; i + 1 < CDrawRequestQueue::kMaxSprites; ++i) Push(5);
  EXPECT_TRUE(Queue().HasRoom(5, 1));
  EXPECT_FALSE(Queue().HasRoom(5, 2));
  EXPECT_TRUE(Queue().HasRoom(7, 2));
  EXPECT_TRUE(Queue().HasRoom(7, CDrawRequestQueue::kReservedOverlaySprites + 1));
  EXPECT_FALSE(Queue().HasRoom(7, CDrawRequestQueue::kReservedOverlaySprites + 2));
}

TEST_F(DrawQueueTest, TextsGoToTheirLayersWithTheirFontsUpToThirtyTwo) {
  for (int i = 0; i < 1030; ++i) Push(5);  // a full sprite queue does not hold texts back
  Queue().PushText("message", 5.0f, 0xFF00FF00u);
  Queue().PushTextEx("name", 12, 34, 6.0f, 0xFF000000u);
  Queue().PushTextEx("", 0, 0, 0.0f, 0u);  // queued: it uses a record, and draws nothing
  ASSERT_EQ(Queue().GetTextLayerSize(9), 1u);
  ASSERT_EQ(Queue().GetTextLayerSize(7), 2u);
  const stTextRequest* message = Queue().GetTextRequest(9, 0);
  EXPECT_EQ(message->type, 0);
  EXPECT_EQ(message->fontSlot, 2);
  EXPECT_EQ(message->x, 90);
  EXPECT_EQ(message->y, 500);
  EXPECT_EQ(message->colour, 0xFF00FF00u);
  EXPECT_STREQ(message->text, "message");
  const stTextRequest* name = Queue().GetTextRequest(7, 0);
  EXPECT_EQ(name->type, 1);
  EXPECT_EQ(name->fontSlot, 4);
  EXPECT_EQ(name->x, 12);
  EXPECT_EQ(name->y, 34);
  EXPECT_EQ(name->depth, 6.0f);
  for (int i = 0; i < 40; ++i) Queue().PushText("x", 0.0f, 0u);
  EXPECT_EQ(Queue().GetTextCount(), CDrawRequestQueue::kMaxTexts);
  EXPECT_EQ(Queue().GetTextLayerSize(9), CDrawRequestQueue::kMaxTexts - 2);
}

// A text longer than the record is cut to 127 bytes, and never in the middle of a double-byte character.
TEST_F(DrawQueueTest, LongTextsAreCutAtACharacterBoundary) {
  struct stRow {
    std::string text;
    size_t kept;
  };
  const std::string ascii(200, 'a');
  const std::string wide = std::string(1, 'a') + std::string(140, '\x82');  // 0x82 0x82 ... pairs after one byte
  const std::vector<stRow> rows = {{ascii, 127}, {std::string(127, 'b'), 127}, {wide, 127}, {"a\x82", 2}};
  for (const stRow& row : rows) {
    CDrawRequestQueue::DestroyInstance();
    Queue().PushTextEx(row.text.c_str(), 0, 0, 0.0f, 0u);
    EXPECT_EQ(std::string(Queue().GetTextRequest(7, 0)->text), row.text.substr(0, row.kept));
  }
  CDrawRequestQueue::DestroyInstance();
  // 126 single bytes and then a pair would end at 128: the pair is left out whole.
  Queue().PushTextEx((std::string(126, 'c') + "\x82\xA0").c_str(), 0, 0, 0.0f, 0u);
  EXPECT_EQ(std::string(Queue().GetTextRequest(7, 0)->text), std::string(126, 'c'));
}

// A screen drawn over a still stage (the pause menu) queues itself from the flush, so it is shown in the frame
// it was asked for and nothing of it is left for the next frame or the next stage.
TEST_F(DrawQueueTest, TheOverlayHookQueuesIntoTheFrameBeingFlushed) {
  std::vector<size_t> seen;
  Queue().SetOverlayHook([&seen](CDrawRequestQueue& q) {
    const stRect2D r{0.0f, 0.0f, 4.0f, 4.0f};
    q.PushSprite(7, 55, &r, &r, 1.0f, 0xFFFFFFFFu);
    seen.push_back(q.GetLayerSize(7));
  });
  Push(7);
  Queue().Flush();
  EXPECT_EQ(seen, (std::vector<size_t>{2}));
  EXPECT_EQ(Queue().GetLayerSize(7), 0u);
  EXPECT_EQ(Queue().GetOverlaySpriteCount(), 0u);
  Queue().SetOverlayHook(nullptr);
  Queue().Flush();
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(DrawQueueTest, ClearLeavesNothingForTheNextStage) {
  Push(3);
  Push(7);
  Queue().PushText("t", 0.0f, 0u);
  Queue().Clear();
  EXPECT_EQ(Queue().GetSpriteCount() + Queue().GetOverlaySpriteCount() + Queue().GetTextCount(), 0u);
  for (int layer = 0; layer < CDrawRequestQueue::kLayerCount; ++layer) {
    EXPECT_EQ(Queue().GetLayerSize(layer), 0u);
    EXPECT_EQ(Queue().GetTextLayerSize(layer), 0u);
  }
}

// Drawn for real.
class DrawQueueFrameTest : public drawtest::DrawFixture {
 protected:
  static CDrawRequestQueue& Queue() { return *CDrawRequestQueue::GetInstance(); }
  static void Quad(int32_t layer, int32_t slot, float x, float y, float w, float h, uint32_t colour) {
    const stRect2D destination{x, y, w, h};
    Queue().PushSprite(layer, slot, &kSource, &destination, 32767.0f, colour);
  }
};

TEST_F(DrawQueueFrameTest, AnEmptyFrameShowsAWhiteWorld) {
  ASSERT_TRUE(Queue().HasTarget());
  ASSERT_TRUE(Vesk3D::Clear(Gpu::ClearTarget, 0xFF000000u, 1.0f, 0, nullptr));
  FlushFrame();
  const std::vector<uint32_t> frame = Screen();
  size_t notWhite = 0;
  for (uint32_t p : frame) notWhite += p != 0xFFFFFFFFu;
  EXPECT_EQ(notWhite, 0u);
}

// Within a layer the slots are drawn in ascending order, whatever the queue order: slot 13's quad lies under
// slot 50's. Slot 50 (the effect sheet) adds; slot 49 blends by alpha.
TEST_F(DrawQueueFrameTest, SlotsDrawInOrderAndTheEffectSheetsAdd) {
  for (int slot : {13, 49, 50}) MakeWhiteSlot(slot);
  Quad(5, 50, 100, 100, 40, 40, 0xFFFF0000u);
  Quad(5, 13, 100, 100, 40, 40, 0xFF0000FFu);
  Quad(5, 49, 300, 100, 40, 40, 0xFFFF0000u);
  Quad(5, 13, 300, 100, 40, 40, 0xFF0000FFu);
  FlushFrame();
  EXPECT_EQ(At(120, 120), 0xFFFF00FFu) << "red added onto blue";
  EXPECT_EQ(At(320, 120), 0xFFFF0000u) << "red over blue";
  // The preset is back to plain alpha blending: a later overlay quad on slot 13 covers.
  Quad(7, 13, 100, 100, 40, 40, 0xFF00FF00u);
  FlushFrame();
  EXPECT_EQ(At(120, 120), 0xFF00FF00u);
}

// The world is drawn into the target and the view's area of it scaled onto the screen; the overlay keeps its
// size.
TEST_F(DrawQueueFrameTest, TheWorldIsScaledToTheViewAndTheOverlayIsNot) {
  MakeWhiteSlot(13);
  struct stRow {
    float viewWidth, viewHeight;
    int insideX, insideY, outsideX, outsideY;
  };
  // A world quad at (650, 390)-(780, 520): one to one it ends at 780; zoomed out by 1.3 it spans 500-600.
  const std::vector<stRow> rows = {{1024.0f, 576.0f, 700, 450, 620, 370}, {1331.2f, 748.8f, 550, 350, 620, 420}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.viewWidth);
    Queue().SetCompositeSource(row.viewWidth, row.viewHeight);
    Quad(5, 13, 650, 390, 130, 130, 0xFF0000FFu);
    Quad(7, 13, 10, 10, 30, 30, 0xFF00FF00u);
    FlushFrame();
    EXPECT_EQ(At(row.insideX, row.insideY), 0xFF0000FFu);
    EXPECT_EQ(At(row.outsideX, row.outsideY), 0xFFFFFFFFu);
    EXPECT_EQ(At(38, 38), 0xFF00FF00u);
    EXPECT_EQ(At(42, 42), 0xFFFFFFFFu);
  }
}

}  // namespace
