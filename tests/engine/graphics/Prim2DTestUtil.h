#pragma once
// Helpers of the 2D batching tests: a started Vesk3D (software device behind a recording device) with the
// texture facade, batches that show what they uploaded, vertices and textures from tables.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/graphics/CPrimitive2D.h"
#include "engine/graphics/CSprite2D.h"
#include "engine/graphics/Vertex2D.h"
#include "engine/graphics/VeskTexture.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"

// A batch that reads back what its last End put in the vertex buffer, widened to whole vertices (the
// parts a narrow format does not carry stay 0).
template <class TBatch>
class CSpy : public TBatch {
 public:
  using TBatch::TBatch;
  std::vector<stVertex2D> Uploaded() {
    std::vector<stVertex2D> out(this->uploadedCount_, stVertex2D{});
    if (!this->vertexBuffer_) return out;
    void* data = nullptr;
    EXPECT_EQ(this->vertexBuffer_->Lock(0, 0, &data, Gpu::LockReadOnly), Gpu::Ok);
    for (size_t i = 0; i < out.size(); ++i) {
      std::memcpy(&out[i], static_cast<const uint8_t*>(data) + i * this->vertexSize_, this->vertexSize_);
    }
    this->vertexBuffer_->Unlock();
    return out;
  }
  // Begin, push, End, read back.
  std::vector<stVertex2D> Run(const std::vector<stVertex2D>& items, uint32_t perItem, bool* pushed = nullptr) {
    this->Begin();
    const bool ok = this->Push(items.data(), uint32_t(items.size() / perItem));
    if (pushed) *pushed = ok;
    this->End();
    return Uploaded();
  }
};

inline stVertex2D V(float x, float y, float z = 32767.0f, uint32_t color = 0xFFFFFFFFu, float u = 0, float v = 0,
                    float rhw = 1.0f) {
  stVertex2D r = {};
  r.x = x;
  r.y = y;
  r.z = z;
  r.rhw = rhw;
  r.color = color;
  r.tex[0].u = u;
  r.tex[0].v = v;
  return r;
}

// Vesk3D on the software device plus the texture facade; `manager` makes batches on that device.
class C2DTest : public Vesk3DTest {
 protected:
  void SetUp() override {
    Vesk3DTest::SetUp();
    Start();
    ASSERT_TRUE(VeskTexture::Initialize());
    manager_ = std::make_unique<CPrimitive2DBaseMgr>(Vesk3D::GetResourceDevice());
  }
  void TearDown() override {
    manager_.reset();
    VeskTexture::Finalize();
    Vesk3DTest::TearDown();
  }

  // A batch of the given kind made on this device and given the batch's Create arguments; the caller
  // releases it.
  template <class TBatch, class... TArgs>
  CSpy<TBatch>* Make(TArgs... args) {
    auto* b = new CSpy<TBatch>(manager_.get());
    EXPECT_TRUE(b->Create(args...));
    return b;
  }

  // An A8R8G8B8 texture of the given size (allocated one to one, so pixel x is at x / width).
  CTexture* Texture(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels = {}) {
    CTexture* t = VeskTexture::Create(width, height, 12);
    EXPECT_NE(t, nullptr);
    if (t && !pixels.empty()) {
      void* bits = nullptr;
      int pitch = 0;
      EXPECT_TRUE(VeskTexture::Lock(t, &bits, &pitch, nullptr, nullptr, nullptr));
      for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(static_cast<uint8_t*>(bits) + y * size_t(pitch), &pixels[y * width], width * 4);
      }
      VeskTexture::Unlock(t, true);
    }
    return t;
  }

  std::unique_ptr<CPrimitive2DBaseMgr> manager_;
};
