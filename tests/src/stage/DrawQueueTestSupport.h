#pragma once
// Drawing the stage queue for real: Vesk3D on the software device at the game's screen size, the texture,
// sprite and quad-drawer facades, image slots with plain white images, and the back buffer read back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "platform/gpu/GpuPng.h"
#include "src/shell/ImageSlots.h"
#include "src/stage/CDrawRequestQueue.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"

namespace drawtest {

class DrawFixture : public Vesk3DTest {
 protected:
  void SetUp() override {
    Vesk3DTest::SetUp();
    Start();
    ASSERT_TRUE(VeskTexture::Initialize());
    ASSERT_TRUE(VeskSprite::Initialize());
    ASSERT_TRUE(VeskSimple::Initialize());
    ResetImageSlotTables();
    CDrawRequestQueue::DestroyInstance();
    Vesk3D::SetDefaultState();
  }
  void TearDown() override {
    CDrawRequestQueue::DestroyInstance();
    for (int slot : made_) {
      VeskSprite::Release(ImageSlots()[slot].sprite);
      VeskTexture::Release(ImageSlots()[slot].texture);
    }
    ResetImageSlotTables();
    VeskSimple::Finalize();
    VeskSprite::Finalize();
    VeskTexture::Finalize();
    Vesk3DTest::TearDown();
  }
  // An image slot with a w x h image whose pixels `pixel` gives (ARGB).
  template <class Pixel>
  void MakeSlot(int slot, int w, int h, Pixel pixel) {
    CTexture* t = VeskTexture::Create(uint32_t(w), uint32_t(h), 12);
    ASSERT_NE(t, nullptr);
    void* bits = nullptr;
    int pitch = 0;
    ASSERT_TRUE(VeskTexture::Lock(t, &bits, &pitch, nullptr, nullptr, nullptr));
    for (int y = 0; y < h; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + size_t(y) * pitch);
      for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
    }
    VeskTexture::Unlock(t, true);
    ImageSlots()[slot].texture = t;
    ImageSlots()[slot].sprite = VeskSprite::Create(4096, 1, false);
    VeskSprite::SetTexture(ImageSlots()[slot].sprite, 0, t);
    made_.push_back(slot);
  }
  void MakeWhiteSlot(int slot) {
    MakeSlot(slot, 16, 16, [](int, int) { return 0xFFFFFFFFu; });
  }
  // One frame: the queue flushed inside a scene.
  void FlushFrame() {
    ASSERT_TRUE(Vesk3D::BeginScene());
    CDrawRequestQueue::GetInstance()->Flush();
    Vesk3D::EndScene();
  }
  // The back buffer, opaque.
  std::vector<uint32_t> Screen(int* width = nullptr, int* height = nullptr) {
    void* bits = nullptr;
    int pitch = 0, w = 0, h = 0;
    uint32_t format = 0;
    EXPECT_TRUE(Vesk3D::LockBackBuffer(&bits, &pitch, &format, &w, &h));
    std::vector<uint32_t> frame(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      std::memcpy(&frame[size_t(y) * w], static_cast<uint8_t*>(bits) + size_t(y) * pitch, size_t(w) * 4);
    Vesk3D::UnlockBackBuffer();
    for (uint32_t& p : frame) p |= 0xFF000000u;
    if (width) *width = w;
    if (height) *height = h;
    return frame;
  }
  uint32_t At(int x, int y) {
    int w = 0;
    const std::vector<uint32_t> frame = Screen(&w);
    return frame[size_t(y) * w + x];
  }

  std::vector<int> made_;
};

}  // namespace drawtest
