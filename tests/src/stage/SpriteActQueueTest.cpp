/*
 * Checks the draw request queue on its own, by pushing sprites and reading them back layer by
 * layer. The queue is one shared instance, so the expected counts hold only if it is empty when a
 * test starts. Between them the tests cover order within a layer, which requests are refused, and
 * the state after a flush.
 */
#include <gtest/gtest.h>

#include "src/stage/CDrawRequestQueue.h"
#include "tests/src/stage/ActTestSupport.h"

namespace {

class SpriteActQueueTest : public acttest::StageFixture {
 protected:
  static CDrawRequestQueue& Queue() { return *CDrawRequestQueue::GetInstance(); }
  // The x position serves as the marker by which a test recognises its request when reading it
  // back.
  static void Push(int32_t layer, float x, int32_t slot = 20) {
    const stRect2D source{0.0f, 0.0f, 8.0f, 8.0f};
    const stRect2D destination{x, 0.0f, 8.0f, 8.0f};
    Queue().PushSprite(layer, slot, &source, &destination, 100.0f, 0xFFFFFFFFu);
  }
};

TEST_F(SpriteActQueueTest, KeepsEachLayerInQueueOrder) {
  Push(5, 1.0f);
  Push(0, 2.0f);
  Push(5, 3.0f);
  Push(10, 4.0f);
  EXPECT_EQ(Queue().GetSpriteCount(), 4u);
  ASSERT_EQ(Queue().GetLayerSize(5), 2u);
  EXPECT_EQ(Queue().GetLayerRequest(5, 0)->destination.x, 1.0f);
  EXPECT_EQ(Queue().GetLayerRequest(5, 1)->destination.x, 3.0f);
  EXPECT_EQ(Queue().GetLayerRequest(0, 0)->destination.x, 2.0f);
  EXPECT_EQ(Queue().GetLayerRequest(10, 0)->destination.x, 4.0f);
  EXPECT_EQ(Queue().GetLayerRequest(5, 2), nullptr);
}

TEST_F(SpriteActQueueTest, DropsRequestsOutsideTheLayersOrBeyondTheCap) {
  // Layer 10 is accepted in the test above, so 11 is the first one past the end.
  for (int32_t layer : {11, -1, 1000}) Push(layer, 0.0f);
  EXPECT_EQ(Queue().GetSpriteCount(), 0u);
  Queue().PushSprite(5, 20, nullptr, nullptr, 0.0f, 0u);
  EXPECT_EQ(Queue().GetSpriteCount(), 0u);
  // The world layers share the cap; the overlay layer has records of its own (see DrawQueueTest).
  for (uint32_t i = 0; i < CDrawRequestQueue::kMaxSprites; ++i) Push(static_cast<int32_t>(i % 7), 0.0f);
  EXPECT_EQ(Queue().GetSpriteCount(), CDrawRequestQueue::kMaxSprites);
  // The fill went round layers 0 to 6, so layer 3 already holds requests; the refused push must
  // change neither its size nor the total.
  const size_t before = Queue().GetLayerSize(3);
  Push(3, 0.0f);
  EXPECT_EQ(Queue().GetSpriteCount(), CDrawRequestQueue::kMaxSprites);
  EXPECT_EQ(Queue().GetLayerSize(3), before);
}

TEST_F(SpriteActQueueTest, FlushEmptiesTheQueueEvenWithoutImages) {
  Push(5, 1.0f);
  Push(2, 1.0f, 500);  // a slot outside the table
  Queue().Flush();
  EXPECT_EQ(Queue().GetSpriteCount(), 0u);
  for (int layer = 0; layer < CDrawRequestQueue::kLayerCount; ++layer) EXPECT_EQ(Queue().GetLayerSize(layer), 0u);
  Push(5, 9.0f);  // records are reused from the start
  // A stale first record would still read 1 here.
  EXPECT_EQ(Queue().GetLayerRequest(5, 0)->destination.x, 9.0f);
}

}  // namespace
