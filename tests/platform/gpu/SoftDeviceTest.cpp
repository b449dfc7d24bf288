// The software device's contract: argument checks, resources, loss and reset, present, PNG files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/gpu/GpuPng.h"
#include "tests/platform/gpu/SoftTestUtil.h"

namespace {
// Each test builds its own software device and drives it through the public interface, mostly
// pairing calls that must succeed with near misses that must return an error code. Refused calls
// are mixed with accepted ones on the same objects, so many later checks also rely on a refusal
// leaving the object usable. The window class here stands in for a real window and records what a
// present hands over. The last test uses no device and takes an image through a PNG file and back.
class CFrameCatcher : public IGpuWindow {
 public:
  // Keeps only the first and last pixel by value, so nothing points into the frame once the call
  // returns. The pitch is in bytes and a pixel takes four, hence the division before indexing the
  // last row.
  void PresentFrame(const uint32_t* argb, int width, int height, int pitch) override {
    frames++;
    w = width;
    h = height;
    first = argb[0];
    last = argb[size_t(height - 1) * (pitch / 4) + width - 1];
  }
  int frames = 0, w = 0, h = 0;
  uint32_t first = 0, last = 0;
};
}  // namespace

// The buffer holds exactly three vertices, so one list triangle from vertex 0 fits, two need six,
// and one starting at vertex 1 needs a fourth.
TEST(SoftDevice, DrawsCheckTheirVertexData) {
  auto device = MakeSoftDevice(16, 16);
  std::shared_ptr<IGpuVertexBuffer> vb;
  ASSERT_EQ(device->CreateVertexBuffer(3 * sizeof(stTestVertex), Gpu::UsageDynamic | Gpu::UsageWriteOnly, kTestFvf,
                                       Gpu::PoolDefault, &vb),
            Gpu::Ok);
  ASSERT_EQ(device->SetStreamSource(0, vb, 0, sizeof(stTestVertex)), Gpu::Ok);
  EXPECT_EQ(device->DrawPrimitive(Gpu::PrimTriangleList, 0, 1), Gpu::Ok);
  EXPECT_EQ(device->DrawPrimitive(Gpu::PrimTriangleList, 0, 2), Gpu::ErrInvalidCall);  // past the buffer
  EXPECT_EQ(device->DrawPrimitive(Gpu::PrimTriangleList, 1, 1), Gpu::ErrInvalidCall);
  EXPECT_EQ(device->DrawPrimitive(Gpu::PrimTriangleFan, 0, 1), Gpu::Ok);
  // A start vertex near the top of the 32-bit range must be refused as well, so the range check
  // has to hold for huge values.
  EXPECT_EQ(device->DrawPrimitive(Gpu::PrimTriangleList, 0xFFFFFFF0u, 1), Gpu::ErrInvalidCall);
  EXPECT_EQ(device->DrawPrimitive(Gpu::PrimPointList, 0, 1), Gpu::ErrInvalidCall);
  ASSERT_EQ(device->SetStreamSource(0, vb, 0, 8), Gpu::Ok);  // stride below the vertex size
  EXPECT_EQ(device->DrawPrimitive(Gpu::PrimTriangleList, 0, 1), Gpu::ErrInvalidCall);
  // Untransformed vertices go through the transform stage; other position kinds are not drawn.
  EXPECT_EQ(CSoftGpuDevice::VertexSize(Gpu::FvfXyz | Gpu::FvfDiffuse), 16u);
  EXPECT_EQ(CSoftGpuDevice::VertexSize(0x006 | Gpu::FvfDiffuse), 0u);
  // 16 bytes of position with rhw, 4 of colour and four texture coordinate pairs of 8 make 52.
  EXPECT_EQ(CSoftGpuDevice::VertexSize(Gpu::FvfXyzRhw | Gpu::FvfDiffuse | Gpu::FvfTex4), 52u);
  void* p = nullptr;
  // More bytes than the buffer has. The refusal must not leave it locked, or the next lock would
  // fail.
  EXPECT_EQ(vb->Lock(0, 1000, &p, 0), Gpu::ErrInvalidCall);
  EXPECT_EQ(vb->Lock(0, 0, &p, Gpu::LockDiscard), Gpu::Ok);
  EXPECT_EQ(vb->Lock(0, 0, &p, 0), Gpu::ErrInvalidCall);  // already locked
  EXPECT_EQ(vb->Unlock(), Gpu::Ok);
}

TEST(SoftDevice, ResourcesRefuseBadRequests) {
  auto device = MakeSoftDevice(16, 16);
  std::shared_ptr<IGpuTexture> t;
  // Refused in turn: a zero width, a width of 8192, a compressed format, and a render target in
  // the managed pool.
  EXPECT_EQ(device->CreateTexture(0, 4, 1, 0, Gpu::FmtA8R8G8B8, Gpu::PoolManaged, &t), Gpu::ErrInvalidCall);
  EXPECT_EQ(device->CreateTexture(8192, 4, 1, 0, Gpu::FmtA8R8G8B8, Gpu::PoolManaged, &t), Gpu::ErrInvalidCall);
  EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, Gpu::FmtDXT1, Gpu::PoolManaged, &t), Gpu::ErrInvalidCall);
  EXPECT_EQ(device->CreateTexture(4, 4, 1, Gpu::UsageRenderTarget, Gpu::FmtA8R8G8B8, Gpu::PoolManaged, &t),
            Gpu::ErrInvalidCall);
  // Zero levels asks for the whole mip chain down to 1x1.
  ASSERT_EQ(device->CreateTexture(8, 4, 0, 0, Gpu::FmtA8R8G8B8, Gpu::PoolManaged, &t), Gpu::Ok);
  EXPECT_EQ(t->GetLevelCount(), 4u);  // 8x4, 4x2, 2x1, 1x1
  stGpuLockedRect lr;
  const stGpuRect outside{0, 0, 9, 4};
  EXPECT_EQ(t->LockRect(0, &lr, &outside, 0), Gpu::ErrInvalidCall);
  const stGpuRect part{2, 1, 4, 3};
  ASSERT_EQ(t->LockRect(0, &lr, &part, 0), Gpu::Ok);
  // The pitch is that of the full 8-texel row, 8 * 4 = 32 bytes, though the locked part is only 2
  // texels wide.
  EXPECT_EQ(lr.pitch, 32);
  EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), Gpu::ErrInvalidCall);  // one lock at a time
  EXPECT_EQ(t->UnlockRect(0), Gpu::Ok);

  std::shared_ptr<IGpuSurface> rt;
  ASSERT_EQ(device->CreateRenderTarget(8, 8, Gpu::FmtX8R8G8B8, false, &rt), Gpu::Ok);
  EXPECT_EQ(rt->LockRect(&lr, nullptr, 0), Gpu::ErrInvalidCall);  // not lockable
  std::shared_ptr<IGpuSurface> ds;
  ASSERT_EQ(device->CreateDepthStencilSurface(8, 8, Gpu::FmtD16, &ds), Gpu::Ok);
  EXPECT_EQ(device->SetRenderTarget(0, ds), Gpu::ErrInvalidCall);
  EXPECT_EQ(device->SetDepthStencilSurface(rt), Gpu::ErrInvalidCall);
  EXPECT_EQ(device->SetDepthStencilSurface(ds), Gpu::Ok);
  EXPECT_EQ(device->SetRenderTarget(1, rt), Gpu::ErrInvalidCall);
  // The counts are one past the last valid index, so they are the smallest values to be refused.
  EXPECT_EQ(device->SetRenderState(Gpu::kRenderStateCount, 0), Gpu::ErrInvalidCall);
  EXPECT_EQ(device->SetTextureStageState(Gpu::kStageCount, Gpu::TssColorOp, 0), Gpu::ErrInvalidCall);
}

TEST(SoftDevice, LossAndResetFollowTheDeviceRules) {
  auto device = MakeSoftDevice(16, 16);
  // Set away from the default so that the check after Reset can see it change back.
  device->SetRenderState(Gpu::RsSrcBlend, Gpu::BlendSrcAlpha);
  std::shared_ptr<IGpuTexture> managed, target;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, Gpu::FmtA8R8G8B8, Gpu::PoolManaged, &managed), Gpu::Ok);
  ASSERT_EQ(device->CreateTexture(4, 4, 1, Gpu::UsageRenderTarget, Gpu::FmtA8R8G8B8, Gpu::PoolDefault, &target),
            Gpu::Ok);
  // The texture stays bound here, yet dropping the test's own pointer is enough for Reset to
  // succeed later: a binding must not block it.
  device->SetTexture(0, target);

  device->SimulateLoss(true);
  EXPECT_EQ(device->TestCooperativeLevel(), Gpu::ErrDeviceLost);
  EXPECT_EQ(device->Present(nullptr), Gpu::ErrDeviceLost);
  EXPECT_EQ(DrawQuad(*device, 0, 0, 4, 4, 0, 0, 1, 1), Gpu::Ok);  // drawing while lost does nothing, quietly
  stGpuPresentParams pp;
  pp.backBufferWidth = 32;
  pp.backBufferHeight = 8;
  // The loss is reported ahead of the texture still held, which becomes the error only once the
  // device can be reset.
  EXPECT_EQ(device->Reset(&pp), Gpu::ErrDeviceLost);
  device->SimulateRelease();
  EXPECT_EQ(device->TestCooperativeLevel(), Gpu::ErrDeviceNotReset);
  EXPECT_EQ(device->Reset(&pp), Gpu::ErrInvalidCall);  // the default-pool texture is still held
  // Only the render target counts; the managed texture does not.
  EXPECT_EQ(device->LiveDefaultPoolResources(), 1u);
  target.reset();
  ASSERT_EQ(device->Reset(&pp), Gpu::Ok);
  EXPECT_EQ(device->TestCooperativeLevel(), Gpu::Ok);
  uint32_t v = 0;
  device->GetRenderState(Gpu::RsSrcBlend, &v);
  EXPECT_EQ(v, uint32_t(Gpu::BlendOne));  // states are back to their defaults
  stGpuViewport vp;
  device->GetViewport(&vp);
  EXPECT_EQ(vp.width, 32u);
  EXPECT_EQ(vp.height, 8u);
  stGpuSurfaceDesc desc;
  EXPECT_EQ(managed->GetLevelDesc(0, &desc), Gpu::Ok);  // managed textures survive
}

TEST(SoftDevice, PresentHandsTheBackBufferToTheWindow) {
  CSoftGpuSystem system;
  // Declared before the device, so the windows are destroyed after it and the raw pointers it was
  // given stay valid.
  CFrameCatcher window, other;
  stGpuPresentParams pp;
  pp.deviceWindow = &window;
  std::shared_ptr<IGpuDevice> device;
  ASSERT_EQ(system.CreateDevice(Gpu::DevHal, &window, 0, &pp, &device), Gpu::Ok);
  // The clear value has zero alpha, but the window must receive opaque pixels: 0x00ABCDEF arrives
  // as 0xFFABCDEF.
  device->Clear(0, nullptr, Gpu::ClearTarget, 0x00ABCDEFu, 1, 0);
  ASSERT_EQ(device->Present(nullptr), Gpu::Ok);
  EXPECT_EQ(window.frames, 1);
  // No back buffer size was set in the parameters, so the default screen size applies.
  EXPECT_EQ(window.w, Gpu::kScreenWidth);
  EXPECT_EQ(window.h, Gpu::kScreenHeight);
  EXPECT_EQ(window.first, 0xFFABCDEFu);
  EXPECT_EQ(window.last, 0xFFABCDEFu);
  ASSERT_EQ(device->Present(&other), Gpu::Ok);
  EXPECT_EQ(other.frames, 1);
  device->BeginScene();
  // Presenting is refused between BeginScene and EndScene, and so is a second BeginScene.
  EXPECT_EQ(device->Present(nullptr), Gpu::ErrInvalidCall);
  EXPECT_EQ(device->BeginScene(), Gpu::ErrInvalidCall);
  device->EndScene();
}

TEST(SoftDevice, CopiesBetweenSurfaces) {
  auto device = MakeSoftDevice(16, 16);
  std::shared_ptr<IGpuTexture> sys, def;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, Gpu::FmtA8R8G8B8, Gpu::PoolSystemMem, &sys), Gpu::Ok);
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, Gpu::FmtA8R8G8B8, Gpu::PoolDefault, &def), Gpu::Ok);
  stGpuLockedRect lr;
  sys->LockRect(0, &lr, nullptr, 0);
  // One flat index over all 16 texels works only because a 4-texel row is 16 bytes with no
  // padding. The factor gives every texel its own value, up to 0x0F1E2D3C for the last, without a
  // carry between channels.
  for (int i = 0; i < 16; ++i) static_cast<uint32_t*>(lr.bits)[i] = 0x01020304u * uint32_t(i);
  sys->UnlockRect(0);
  ASSERT_EQ(device->UpdateTexture(sys.get(), def.get()), Gpu::Ok);
  // Updates go from system memory to the default pool, not back.
  EXPECT_EQ(device->UpdateTexture(def.get(), sys.get()), Gpu::ErrInvalidCall);
  std::shared_ptr<IGpuSurface> defSurface, big;
  def->GetSurfaceLevel(0, &defSurface);
  ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, Gpu::FmtA8R8G8B8, Gpu::PoolDefault, &big), Gpu::Ok);
  ASSERT_EQ(device->StretchRect(defSurface.get(), nullptr, big.get(), nullptr, Gpu::FilterPoint), Gpu::Ok);
  const std::vector<uint32_t> out = ReadSurface(*big);
  for (int y = 0; y < 8; ++y) {
    // Doubling with point sampling repeats each texel in a 2x2 block: output (5, 3) reads texel
    // (2, 1), index 6, which is 0x060C1218.
    for (int x = 0; x < 8; ++x) ASSERT_EQ(out[y * 8 + x], 0x01020304u * uint32_t((y / 2) * 4 + x / 2));
  }
  const stGpuRect bad{0, 0, 5, 5};
  EXPECT_EQ(device->StretchRect(defSurface.get(), &bad, big.get(), nullptr, Gpu::FilterPoint), Gpu::ErrInvalidCall);
  EXPECT_EQ(device->ColorFill(big.get(), nullptr, 0x11223344u), Gpu::Ok);
  EXPECT_EQ(ReadSurface(*big)[63], 0x11223344u);
}

TEST(GpuPng, WritesAndReadsBackTheSamePixels) {
  std::vector<uint32_t> image = NoiseImage(7, 5, 11);
  // The process id keeps test runs going on at the same time from sharing a file.
  const std::string path = std::string(::testing::TempDir()) + "gpu_png_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(GpuPng::Write(path, image.data(), 7, 5));
  std::vector<uint32_t> back;
  int w = 0, h = 0;
  ASSERT_TRUE(GpuPng::Read(path, &back, &w, &h));
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(back, image);
  std::string error;
  EXPECT_FALSE(GpuPng::Read(path, &back, &w, &h, &error, 20));  // over the size limit
  EXPECT_FALSE(error.empty());
  // Opening for writing empties the valid PNG, so the next read meets a file that exists but has
  // the wrong content.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("not a png", f);
  std::fclose(f);
  EXPECT_FALSE(GpuPng::Read(path, &back, &w, &h, &error));
  std::remove(path.c_str());
  EXPECT_FALSE(GpuPng::Write("/nonexistent-dir/x.png", image.data(), 7, 5, 0, false, &error));
}
