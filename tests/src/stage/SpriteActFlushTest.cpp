#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/VeskSprite.h"
#include "src/shell/ImageSlots.h"
#include "src/stage/CDrawRequestQueue.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"

namespace {

class SpriteActFlushTest : public Vesk3DTest {
 protected:
  void SetUp() override {
    Vesk3DTest::SetUp();
    Start();
    ASSERT_TRUE(VeskSprite::Initialize());
    ResetImageSlotTables();
    CDrawRequestQueue::DestroyInstance();
  }
  void TearDown() override {
    CDrawRequestQueue::DestroyInstance();
    for (int slot : made_) VeskSprite::Release(ImageSlots()[slot].sprite);
    ResetImageSlotTables();
    VeskSprite::Finalize();
    Vesk3DTest::TearDown();
  }
  void MakeSlot(int slot) {
    ImageSlots()[slot].sprite = VeskSprite::Create(64, 1, false);
    made_.push_back(slot);
  }
  std::vector<int> made_;
};

// The quads of a layer reach the screen batched by image slot, slots in ascending order; layers in order. The
// slots here differ in their quad counts, which the draw calls show (two triangles a quad).
TEST_F(SpriteActFlushTest, DrawsLayerByLayerThroughTheSlotBatches) {
  for (int slot : {13, 50, 60}) MakeSlot(slot);
  CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  const stRect2D source{0.0f, 0.0f, 8.0f, 8.0f};
  const stRect2D destination{10.0f, 10.0f, 8.0f, 8.0f};
  queue.PushSprite(5, 50, &source, &destination, 1.0f, 0xFFFFFFFFu);
  queue.PushSprite(5, 13, &source, &destination, 1.0f, 0xFFFFFFFFu);
  queue.PushSpriteEx(5, 13, &source, &destination, 1.0f, 0x2000, 1.0f, 1.0f, 0xFFFFFFFFu);
  for (int i = 0; i < 3; ++i) queue.PushSprite(0, 50, &source, &destination, 1.0f, 0xFFFFFFFFu);
  queue.PushSprite(7, 60, &source, &destination, 1.0f, 0xFFFFFFFFu);  // a slot the flush does not render
  queue.PushSprite(6, 99, &source, &destination, 1.0f, 0xFFFFFFFFu);  // an empty slot: skipped
  device_->ClearCalls();
  queue.Flush();
  std::vector<std::string> draws;
  for (const std::string& call : device_->Calls()) {
    if (call.rfind("DrawPrimitive", 0) == 0) draws.push_back(call);
  }
  EXPECT_EQ(draws, (std::vector<std::string>{"DrawPrimitive 4 0 6", "DrawPrimitive 4 0 4", "DrawPrimitive 4 0 2"}));
  EXPECT_EQ(queue.GetSpriteCount(), 0u);

  device_->ClearCalls();
  queue.Flush();  // an empty queue draws nothing
  EXPECT_EQ(device_->Count("DrawPrimitive"), 0);
}

}  // namespace
