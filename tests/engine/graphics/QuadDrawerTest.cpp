// The quad drawer: corners, texture coordinates, what it writes back into the caller's vertices, its
// limits, its device calls and its vertex buffer over a device reset.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/graphics/VeskSimple.h"
#include "tests/engine/graphics/Prim2DTestUtil.h"

// The quad drawer comes up after the device and the texture facade of C2DTest and goes down before
// them, so both are there for as long as it is in use.
class QuadDrawer : public C2DTest {
 protected:
  void SetUp() override {
    C2DTest::SetUp();
    ASSERT_TRUE(VeskSimple::Initialize());
  }
  void TearDown() override {
    VeskSimple::Finalize();
    C2DTest::TearDown();
  }
};

namespace {

// Catches the vertex buffer the quad drawer binds, by drawing through a device that remembers it.
class CStreamCatcher : public CGpuRecordingDevice {
 public:
  CStreamCatcher(std::shared_ptr<IGpuDevice> inner, std::shared_ptr<IGpuVertexBuffer>* caught)
      : CGpuRecordingDevice(std::move(inner)), caught_(caught) {}
  // Keeps a shared reference, so the buffer can still be read after the draw has returned, then
  // passes the call on to be recorded and carried out. A later bind replaces the earlier one.
  GpuResult SetStreamSource(uint32_t stream, const std::shared_ptr<IGpuVertexBuffer>& buffer, uint32_t offset,
                            uint32_t stride) override {
    *caught_ = buffer;
    return CGpuRecordingDevice::SetStreamSource(stream, buffer, offset, stride);
  }

 private:
  std::shared_ptr<IGpuVertexBuffer>* caught_;
};

}  // namespace

TEST_F(QuadDrawer, FullScreenCompositeCoversTheWindow) {
  CTexture* target = Texture(64, 64);
  ASSERT_TRUE(VeskSimple::Draw(target, stRect2D{0, 0, 1024, 576}, stRect2D{0, 0, 64, 36}, 0xFFFFFFFFu));
  EXPECT_EQ(device_->Count("SetFVF 1092"), 1);
  EXPECT_EQ(device_->Count("DrawPrimitive 6 0 2"), 1);
  EXPECT_EQ(device_->Count("SetStreamSource 0 0 52"), 1);
  // With depth and culling off the quad covers the window whatever the depth buffer holds and
  // whichever way its corners wind.
  EXPECT_EQ(Vesk3D::GetRenderState(Gpu::RsZEnable), uint32_t(Gpu::ZbFalse));
  EXPECT_EQ(Vesk3D::GetRenderState(Gpu::RsCullMode), uint32_t(Gpu::CullNone));
  VeskTexture::Release(target);
}

TEST_F(QuadDrawer, DrawVerticesRewritesTheCallersVertices) {
  CTexture* t = Texture(1024, 1024);
  CTexture* textures[1] = {t};
  // TL, TR, BR, BL of the full-screen composite, texture coordinates in pixels.
  stVertex2D v[4] = {V(0, 0, 0, 0xFFFFFFFFu, 0, 0), V(1024, 0, 0, 0xFFFFFFFFu, 1024, 0),
                     V(1024, 576, 0, 0xFFFFFFFFu, 1024, 576), V(0, 576, 0, 0xFFFFFFFFu, 0, 576)};
  ASSERT_TRUE(VeskSimple::DrawVertices(v, 4, textures, 1));
  // The half-pixel shift is made in the caller's own array: 0 becomes -0.5 and 1024 becomes
  // 1023.5. Texture coordinates are divided by the texture size there too, so the array no longer
  // holds pixels and has to be filled again before another draw.
  EXPECT_EQ(v[0].x, -0.5f);
  EXPECT_EQ(v[2].x, 1023.5f);
  EXPECT_EQ(v[2].y, 575.5f);
  EXPECT_EQ(v[2].tex[0].u, 1.0f);
  EXPECT_EQ(v[2].tex[0].v, 0.5625f) << "576 of 1024 texels";
  VeskTexture::Release(t);
}

TEST_F(QuadDrawer, LimitsAreRefused) {
  std::vector<stVertex2D> many(VeskSimple::kMaxVertices + 1, V(1, 1));
  device_->ClearCalls();
  EXPECT_FALSE(VeskSimple::DrawVertices(many.data(), uint32_t(many.size()), nullptr, 0));
  EXPECT_FALSE(VeskSimple::DrawVertices(many.data(), 2, nullptr, 0));
  EXPECT_FALSE(VeskSimple::DrawVertices(many.data(), 4, nullptr, 5));
  EXPECT_FALSE(VeskSimple::DrawVertices(many.data(), 4, nullptr, -1));
  EXPECT_FALSE(VeskSimple::DrawVertices(nullptr, 4, nullptr, 0));
  const stRect2D sources[5] = {};
  EXPECT_FALSE(VeskSimple::DrawSquare(stRect2D{0, 0, 1, 1}, 0, sources, 0, nullptr, 5, 0, 0));
  // A refusal has to come before the half-pixel shift, else x would read 0.5 here.
  EXPECT_EQ(many[0].x, 1.0f) << "a refused call leaves the vertices alone";
  EXPECT_EQ(device_->Count("DrawPrimitive"), 0);
  // The whole buffer is usable: 256 vertices, a fan of 254 triangles.
  EXPECT_TRUE(VeskSimple::DrawVertices(many.data(), VeskSimple::kMaxVertices, nullptr, 0));
  EXPECT_EQ(device_->Count("DrawPrimitive 6 0 254"), 1);
}

TEST_F(QuadDrawer, NoBufferDuringDeviceLoss) {
  CTexture* t = Texture(64, 64);
  VeskSimple::OnLostDevice();
  device_->ClearCalls();
  EXPECT_FALSE(VeskSimple::Draw(t, stRect2D{0, 0, 10, 10}, stRect2D{0, 0, 10, 10}, 0xFFFFFFFFu));
  EXPECT_EQ(device_->Count("DrawPrimitive"), 0);
  VeskSimple::OnResetDevice();
  EXPECT_TRUE(VeskSimple::Draw(t, stRect2D{0, 0, 10, 10}, stRect2D{0, 0, 10, 10}, 0xFFFFFFFFu));
  // Through the device's own reset as well.
  Vesk3D::ResetDevice(true);
  // The test calls neither OnLostDevice nor OnResetDevice this time, so the draw works only if the
  // drawer came through ResetDevice without its help.
  EXPECT_TRUE(VeskSimple::Draw(t, stRect2D{0, 0, 10, 10}, stRect2D{0, 0, 10, 10}, 0xFFFFFFFFu));
  VeskTexture::Release(t);
}

// Corners and texture coordinates as the device receives them, with a device that catches the stream.
class QuadDrawerStream : public Vesk3DTest {
 protected:
  // The device has to be wrapped while it is created, so the factory goes in before Initialize and
  // CreateDevice. It captures `this` to let the catcher write into `stream_`.
  void SetUp() override {
    Vesk3DTest::SetUp();
    Vesk3D::SetSystemFactory([this] {
      struct CCatchingSystem : CSoftGpuSystem {
        CCatchingSystem(stSoftGpuConfig c, std::shared_ptr<IGpuVertexBuffer>* caught)
            : CSoftGpuSystem(std::move(c)), caught_(caught) {}
        GpuResult CreateDevice(uint32_t type, IGpuWindow* w, uint32_t flags, stGpuPresentParams* p,
                               std::shared_ptr<IGpuDevice>* device) override {
          std::shared_ptr<IGpuDevice> inner;
          // The software device goes into a local first and is handed out only inside the catcher;
          // on failure `*device` stays untouched.
          const GpuResult r = CSoftGpuSystem::CreateDevice(type, w, flags, p, &inner);
          if (Gpu::Succeeded(r)) *device = std::make_shared<CStreamCatcher>(inner, caught_);
          return r;
        }
        std::shared_ptr<IGpuVertexBuffer>* caught_;
      };
      return std::make_unique<CCatchingSystem>(config_, &stream_);
    });
    ASSERT_TRUE(Vesk3D::Initialize());
    ASSERT_TRUE(Vesk3D::CreateDevice(nullptr, true));
    ASSERT_TRUE(VeskTexture::Initialize());
    ASSERT_TRUE(VeskSimple::Initialize());
    texture_ = VeskTexture::Create(64, 64, 12);
  }
  void TearDown() override {
    VeskTexture::Release(texture_);
    VeskSimple::Finalize();
    VeskTexture::Finalize();
    stream_.reset();
    Vesk3DTest::TearDown();
  }
  // Reads the first four vertices of the buffer bound last, so a draw has to come before it. They
  // are copied out, and the next draw does not change them.
  std::vector<stVertex2D> Sent() {
    std::vector<stVertex2D> out(4);
    void* data = nullptr;
    EXPECT_EQ(stream_->Lock(0, 0, &data, Gpu::LockReadOnly), Gpu::Ok);
    std::memcpy(out.data(), data, 4 * sizeof(stVertex2D));
    stream_->Unlock();
    return out;
  }
  std::shared_ptr<IGpuVertexBuffer> stream_;
  CTexture* texture_ = nullptr;
};

TEST_F(QuadDrawerStream, CornersAndTurns) {
  const stRect2D d{10, 20, 40, 20}, s{0, 0, 32, 16};
  ASSERT_TRUE(VeskSimple::Draw(texture_, d, s, 0x80FFFFFFu));
  std::vector<stVertex2D> v = Sent();
  // Each row is x, y, u, v of one corner, clockwise from the top left, before the half-pixel
  // shift. The far corner is 10 + 40 = 50 and 20 + 20 = 40; 32 by 16 of a 64 by 64 texture ends at
  // 0.5 and 0.25.
  const float plain[4][4] = {{10, 20, 0, 0}, {50, 20, 0.5f, 0}, {50, 40, 0.5f, 0.25f}, {10, 40, 0, 0.25f}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(v[k].x, plain[k][0] - 0.5f) << k;
    EXPECT_EQ(v[k].y, plain[k][1] - 0.5f) << k;
    EXPECT_EQ(v[k].tex[0].u, plain[k][2]) << k;
    EXPECT_EQ(v[k].tex[0].v, plain[k][3]) << k;
    EXPECT_EQ(v[k].z, 0.0f);
    EXPECT_EQ(v[k].rhw, 1.0f);
    EXPECT_EQ(v[k].color, 0x80FFFFFFu);
  }
  // Half a turn: the picture upside down in the same rectangle.
  ASSERT_TRUE(VeskSimple::DrawRotate(texture_, d, s, 0x80FFFFFFu, 0x8000, 0, 0));
  v = Sent();
  // The centre is (30, 30), so the top-left corner (10, 20) lands on (50, 40), less half a pixel.
  // Its texture coordinate stays with it, which is what turns the picture.
  EXPECT_NEAR(v[0].x, 49.5f, 1e-4);
  EXPECT_NEAR(v[0].y, 39.5f, 1e-4);
  EXPECT_EQ(v[0].tex[0].u, 0.0f);
  EXPECT_NEAR(v[2].x, 9.5f, 1e-4);
  // A quarter turn about the top-left corner (the centre moved by (-20, -10)).
  ASSERT_TRUE(VeskSimple::DrawRotate(texture_, d, s, 0x80FFFFFFu, 0x4000, -20, -10));
  v = Sent();
  // The pivot (30 - 20, 30 - 10) is the corner itself, which therefore stays. The top-right corner
  // lies 40 to the right of it and ends 40 below, at (10, 60): this angle turns clockwise on the
  // screen.
  EXPECT_NEAR(v[0].x, 9.5f, 1e-4);
  EXPECT_NEAR(v[0].y, 19.5f, 1e-4);
  EXPECT_NEAR(v[1].x, 9.5f, 1e-4);
  EXPECT_NEAR(v[1].y, 59.5f, 1e-4);
}
