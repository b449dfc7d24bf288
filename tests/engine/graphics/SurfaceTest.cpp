// Plain surfaces: kinds and names, images from files, binding, blits, loss and reset.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/graphics/TextureTestUtil.h"

using namespace Gpu;

// Exercises plain surfaces on a started device: creating them by kind or from a file, binding
// them, copying between them and bringing them back after a device loss. Every test starts the
// textures before it asks for the surface manager, and releases the surfaces it made. Results are
// checked through the device's viewport and current target, or by locking a surface and reading
// single pixels.
class SurfaceTest : public TextureTest {};

namespace {

// Locks the whole surface and reads one 32-bit pixel, so it suits four-byte formats only, with x
// and y inside the surface. The pitch counts bytes, so the row offset is added before the cast to
// pixels. Failure gives 0xDEADBEEF, which differs from the 0 expected of an emptied surface.
uint32_t PixelAt(CSurface* s, int x, int y) {
  std::shared_ptr<IGpuSurface> surface;
  if (!s->GetSurface(&surface)) return 0xDEADBEEFu;
  stGpuLockedRect locked;
  if (Failed(surface->LockRect(&locked, nullptr, 0))) return 0xDEADBEEFu;
  const uint32_t p = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x];
  surface->UnlockRect();
  return p;
}

}  // namespace

TEST_F(SurfaceTest, KindsAndNames) {
  StartTextures();
  CSurfaceMgr* m = VeskSurface::GetManager();
  CSurface* off = m->Create(32, 16, 12);
  CSurface* rt = m->CreateRenderTarget(30, 20, 9);
  CSurface* depth = m->CreateDepthStencil(64, 64, 1);
  ASSERT_TRUE(off && rt && depth);
  EXPECT_STREQ(off->GetName(), "OFFSCREEN [32x16] A8R8G8B8");
  EXPECT_STREQ(rt->GetName(), "RENDER_TARGET [30x20] A8R8G8B8");
  EXPECT_STREQ(depth->GetName(), "DEPTH_STENCIL [64x64] D16");
  EXPECT_EQ(rt->GetWidth(), 30u);  // surfaces keep their size
  EXPECT_EQ(off->GetKind(), CSurface::KindOffscreen);
  EXPECT_EQ(depth->GetKind(), CSurface::KindDepthStencil);

  // Binding depends on the kind: an offscreen surface is refused as a target, and a render target
  // as a depth buffer.
  EXPECT_FALSE(off->SetRenderTarget());
  EXPECT_FALSE(rt->SetDepthStencil());
  EXPECT_TRUE(depth->SetDepthStencil());
  ASSERT_TRUE(Vesk3D::SetRenderTargetSurface(rt));
  EXPECT_EQ(Vesk3D::GetViewport().width, 30u);
  // Destroying the bound target gives the device its back buffer again.
  rt->Release();
  EXPECT_EQ(Vesk3D::GetRenderTargetSurface(), nullptr);
  EXPECT_EQ(Vesk3D::GetViewport().width, uint32_t(kScreenWidth));
  EXPECT_EQ(m->Create(0, 16, 12), nullptr);
  EXPECT_EQ(m->CreateDepthStencil(8, 8, 12), nullptr);  // not a depth format
  off->Release();
  // Still bound from SetDepthStencil above, so it is unbound before its release.
  Vesk3D::SetDepthStencilSurface(nullptr);
  depth->Release();
  EXPECT_EQ(m->GetCount(), 0u);
}

TEST_F(SurfaceTest, FromFilesAreNeverShared) {
  StartTextures();
  CSurfaceMgr* m = VeskSurface::GetManager();
  CSurface* a = m->CreateFromFile("img/texture/key.png", 0);
  CSurface* b = m->CreateFromFile("img/texture/key.png", 12);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  std::string path;
  ASSERT_TRUE(VeskFile::GetFilePath(&path, "img/texture/key.png"));
  EXPECT_EQ(std::string(a->GetName()), path);
  EXPECT_EQ(a->GetWidth(), 4u);
  EXPECT_EQ(a->GetFormat(), uint32_t(FmtX8R8G8B8));  // code 0 keeps the file's format
  EXPECT_EQ(PixelAt(a, 0, 0), 0xFFFF00FFu);
  EXPECT_EQ(PixelAt(a, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(m->CreateFromFile("img/texture/missing.png", 0), nullptr);
  EXPECT_EQ(m->CreateFromFile("img/texture/broken.png", 0), nullptr);

  // A blit stretches the 4 x 4 image over 8 x 8 (no rectangles: whole surfaces).
  CSurface* big = m->Create(8, 8, 12);
  ASSERT_NE(big, nullptr);
  ASSERT_TRUE(big->Blit(nullptr, a, nullptr));
  EXPECT_EQ(PixelAt(big, 0, 0), 0xFFFF00FFu);
  // Column 7 of 8 lies over source column 3, since 7 / 2 rounds down to 3.
  EXPECT_EQ(PixelAt(big, 7, 0), 0xFFFFFFFFu);
  const stGpuRect outside{2000, 2000, 2010, 2010};
  EXPECT_FALSE(big->Blit(&outside, a, nullptr));  // clipped away by the viewport
  for (CSurface* s : {a, b, big}) s->Release();
}

TEST_F(SurfaceTest, ComeBackAfterAReset) {
  StartTextures();
  CSurfaceMgr* m = VeskSurface::GetManager();
  CSurface* image = m->CreateFromFile("img/texture/key.png", 12);
  CSurface* rt = m->CreateRenderTarget(16, 16, 9);
  ASSERT_TRUE(image && rt);
  ASSERT_TRUE(Vesk3D::SetRenderTargetSurface(rt));
  ASSERT_TRUE(Vesk3D::Clear(ClearTarget, 0xFFFF0000u, 1.0f, 0, nullptr));
  ASSERT_TRUE(Vesk3D::ResetRenderTarget());
  // Proves the clear arrived; otherwise the 0 read after the reset would show nothing.
  EXPECT_EQ(PixelAt(rt, 3, 3), 0xFFFF0000u);

  Soft().SimulateLoss(false);
  Vesk3D::ResetDevice(false);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_FALSE(Soft().IsLost());
  // The same CSurface pointers stay usable after the reset, but a render target comes back empty
  // while the image from a file has its pixels again.
  EXPECT_EQ(PixelAt(rt, 3, 3), 0u);
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFFFF00FFu);
  EXPECT_EQ(PixelAt(image, 1, 0), 0xFFFFFFFFu);
  image->Release();
  rt->Release();
}
