// Textures: sizes, loading and sharing, texel conversion, locks, fills, render targets, loss and reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/VeskLog.h"
#include "engine/file/CLagLoader.h"
#include "platform/gpu/GpuPng.h"
#include "platform/gpu/image/ImageDecoder.h"
#include "tests/engine/core/TempDir.h"
#include "tests/engine/graphics/TextureTestUtil.h"

using namespace Gpu;

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kHalfWhite = 0x80FFFFFFu;

struct stQuadVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};

// Draws a screen rectangle with texture coordinates u0..u1, v0..v1 on stage 0 (none: no texture), point
// filtered, no blending: what reaches the target is the texel times the vertex colour.
void DrawQuad(CTexture* texture, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
              uint32_t colour = 0xFFFFFFFFu) {
  IGpuDevice* d = Vesk3D::GetDevice();
  Vesk3D::SetFilterEnable(false);
  Vesk3D::SetRenderState(RsAlphaBlendEnable, 0);
  Vesk3D::SetTexture(0, texture);
  d->SetFVF(FvfXyzRhw | FvfDiffuse | FvfTex1);
  const stQuadVertex v[4] = {{x - 0.5f, y - 0.5f, 0, 1, colour, u0, v0},
                             {x + w - 0.5f, y - 0.5f, 0, 1, colour, u1, v0},
                             {x + w - 0.5f, y + h - 0.5f, 0, 1, colour, u1, v1},
                             {x - 0.5f, y + h - 0.5f, 0, 1, colour, u0, v1}};
  ASSERT_EQ(d->DrawPrimitiveUP(PrimTriangleFan, 2, v, sizeof(stQuadVertex)), Ok);
}

}  // namespace

TEST_F(TextureTest, ImageIsStretchedOverThePowerOfTwoTexture) {
  StartTextures();
  CTexture* t = VeskTexture::CreateFromFile("img/texture/quad300x200.png", 0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(VeskTexture::GetWidth(t), 512u);
  EXPECT_EQ(VeskTexture::GetHeight(t), 256u);
  EXPECT_EQ(t->GetImageWidth(), 300u);
  EXPECT_EQ(t->GetImageHeight(), 200u);
  EXPECT_FLOAT_EQ(VeskTexture::PixelToTexelU(t, 300), 1.0f);
  EXPECT_FLOAT_EQ(VeskTexture::PixelToTexelV(t, 200), 1.0f);
  EXPECT_FLOAT_EQ(VeskTexture::PixelToTexelU(t, 150), 0.5f);
  EXPECT_EQ(t->GetFormat(), uint32_t(FmtA8R8G8B8));  // code 0 keeps the file's format (it has alpha)
  // The quadrant borders (150, 100) land exactly on (256, 128), so every texel is a pure quadrant colour.
  const std::vector<uint32_t> px = Pixels(t);
  ASSERT_EQ(px.size(), 512u * 256u);
  for (uint32_t y = 0; y < 256; y += 5) {
    for (uint32_t x = 0; x < 512; x += 3) {
      const uint32_t want = y < 128 ? (x < 256 ? kRed : kGreen) : (x < 256 ? kBlue : kHalfWhite);
      ASSERT_EQ(px[y * 512 + x], want) << x << "," << y;
    }
  }
  EXPECT_EQ(px[511 + 255 * 512], kHalfWhite);  // the image's last pixel fills the texture's last texel
  VeskTexture::Release(t);
}

TEST_F(TextureTest, PowerOfTwoSizesStayWithinTheDeviceMaximum) {
  config_.caps.maxTextureWidth = 1024;
  config_.caps.maxTextureHeight = 512;
  StartTextures();
  const struct {
    uint32_t w, h, allocW, allocH;
  } cases[] = {{1, 1, 1, 1},         {3, 5, 4, 8},           {256, 256, 256, 256}, {257, 129, 512, 256},
               {1500, 10, 1024, 16}, {1024, 600, 1024, 512}, {0, 0, 1, 1}};
  for (const auto& c : cases) {
    CTexture* t = VeskTexture::Create(c.w, c.h, 12);
    ASSERT_NE(t, nullptr) << c.w;
    EXPECT_EQ(VeskTexture::GetWidth(t), c.allocW) << c.w;
    EXPECT_EQ(VeskTexture::GetHeight(t), c.allocH) << c.h;
    EXPECT_EQ(t->GetImageWidth(), c.w);
    VeskTexture::Release(t);
  }
}

TEST_F(TextureTest, FilesAreSharedByTheResolvedPath) {
  StartTextures();
  CTexture* a = VeskTexture::CreateFromFile("img/texture/quad300x200.png", 12, 0);
  CTexture* b = VeskTexture::CreateFromFile("IMG/Texture/QUAD300x200.png", 0, 0xFF000000u);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetRefCount(), 2);
  std::string path;
  ASSERT_TRUE(VeskFile::GetFilePath(&path, "img/texture/quad300x200.png"));
  EXPECT_EQ(std::string(a->GetName()), path);
  EXPECT_EQ(VeskTexture::GetManager()->GetCount(), 1u);
  VeskTexture::Release(b);
  EXPECT_EQ(a->GetRefCount(), 1);

  // A file inside a PACK archive is named by the name itself.
  CTexture* packed = VeskTexture::CreateFromFile("img/texture/packed.png", 0, 0);
  ASSERT_NE(packed, nullptr);
  EXPECT_STREQ(packed->GetName(), "img/texture/packed.png");
  EXPECT_EQ(Pixels(packed)[0], 0xFF0A141Eu);
  EXPECT_EQ(packed->GetFormat(), uint32_t(FmtX8R8G8B8));
  VeskTexture::Release(packed);
  VeskTexture::Release(a);
  EXPECT_EQ(VeskTexture::GetManager()->GetCount(), 0u);
}

TEST_F(TextureTest, CreationKindsAndTheirNames) {
  StartTextures();
  CTextureMgr* m = VeskTexture::GetManager();

  CTexture* plain = VeskTexture::Create(300, 200, 12);
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->GetName(), "OFFSCREEN [300x200] A8R8G8B8");
  EXPECT_EQ(plain->GetPool(), uint32_t(PoolManaged));

  CTexture* target = VeskTexture::CreateRenderTarget(100, 60, 9);
  ASSERT_NE(target, nullptr);
  EXPECT_STREQ(target->GetName(), "RENDER_TARGET [100x60] A8R8G8B8");
  EXPECT_EQ(target->GetPool(), uint32_t(PoolDefault));
  EXPECT_EQ(target->GetRestoreKind(), int(CTexture::RestoreRenderTarget));
  EXPECT_EQ(target->GetWidth(), 128u);

  CTexture* copy = m->CreateFromRenderTarget(target);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetName(), "RENDER_TARGET [128x64] A8R8G8B8");

  CTexture* ex = m->CreateEx(6, 3, 1, 0, FmtX8R8G8B8, PoolManaged);
  ASSERT_NE(ex, nullptr);
  EXPECT_STREQ(ex->GetName(), "OFFSCREEN_EX [6x3] X8R8G8B8");
  EXPECT_EQ(ex->GetWidth(), 6u);  // exactly as asked

  const std::vector<uint8_t> png = ReadFileBytes(TextureFixture("program/data/img/texture/key.png"));
  CTexture* memory = m->CreateFromMemory(png.data(), uint32_t(png.size()), 0, 0);
  ASSERT_NE(memory, nullptr);
  EXPECT_STREQ(memory->GetName(), "");
  EXPECT_EQ(memory->GetWidth(), 4u);

  CTexture* lag = VeskTexture::CreateFromLAG("img/texture/tiles.lag", "TILE", 0);
  ASSERT_NE(lag, nullptr);
  std::string path;
  ASSERT_TRUE(VeskFile::GetFilePath(&path, "img/texture/tiles.lag"));
  EXPECT_EQ(std::string(lag->GetName()), path + "[TILE]");
  EXPECT_EQ(VeskTexture::CreateFromLAG("img/texture/tiles.lag", "tile", 12), lag);  // shared, case ignored
  EXPECT_EQ(lag->GetRefCount(), 2);
  // The entry's pixels come through the loader's DDS image unchanged (4 x 4: no resampling).
  CLagLoader loader;
  ASSERT_EQ(loader.Load(path.c_str(), "tile"), nullptr);
  gpuimage::stImage dds;
  ASSERT_TRUE(gpuimage::DecodeImage(loader.GetImage(), loader.GetImageSize(), &dds, nullptr));
  EXPECT_EQ(Pixels(lag), std::vector<uint32_t>(dds.argb.begin(), dds.argb.end()));

  for (CTexture* t : {plain, target, copy, ex, memory, lag, lag}) VeskTexture::Release(t);
  EXPECT_EQ(m->GetCount(), 0u);
}

TEST_F(TextureTest, BadInputGivesNoneAndKeepsNothing) {
  StartTextures();
  const size_t defaultPool = Soft().LiveDefaultPoolResources();  // the quad drawer's vertex buffer
  EXPECT_EQ(VeskTexture::CreateFromFile("img/texture/missing.png", 0, 0), nullptr);
  EXPECT_EQ(VeskTexture::CreateFromFile("img/texture/broken.png", 0, 0), nullptr);
  EXPECT_EQ(VeskTexture::CreateFromFile(nullptr, 0, 0), nullptr);
  EXPECT_EQ(VeskTexture::CreateFromLAG("img/texture/tiles.lag", "nothing", 0), nullptr);
  EXPECT_EQ(VeskTexture::CreateFromLAG("img/texture/none.lag", "tile", 0), nullptr);
  EXPECT_EQ(VeskTexture::CreateFromFile("img/texture/quad300x200.png", 4, 0), nullptr);  // no DXT1 here
  // Every broken decoder fixture is refused from memory too.
  const char* broken[] = {"png_truncated.png",     "png_bad_idat.png",  "png_huge.png",      "tga_truncated.tga",
                          "tga_rle_overrun.tga",   "tga_rle_short.tga", "tga_bad_index.tga", "tga_bad_type.tga",
                          "tga_map_truncated.tga", "tga_zero_size.tga", "dds_truncated.dds", "dds_dxt1.dds",
                          "dds_huge.dds"};
  for (const char* name : broken) {
    const std::vector<uint8_t> data = ReadFileBytes(std::string(KV_GENERATED_DIR) + "/fixtures/image/broken/" + name);
    ASSERT_FALSE(data.empty()) << name;
    EXPECT_EQ(VeskTexture::GetManager()->CreateFromMemory(data.data(), uint32_t(data.size()), 0, 0), nullptr) << name;
  }
  EXPECT_EQ(VeskTexture::GetManager()->CreateFromMemory(nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(VeskTexture::GetManager()->GetCount(), 0u);
  EXPECT_EQ(Soft().LiveDefaultPoolResources(), defaultPool);
}

// A PNG is checked and its device texture made when it is loaded; its pixels are decoded when first used.
// Damage that only decoding finds empties the texture then: it samples as no texture (vertex colour).
TEST_F(TextureTest, PngPixelsAreDecodedWhenFirstUsed) {
  StartTextures();
  CTexture* t = VeskTexture::CreateFromFile("img/texture/quad300x200.png", 0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->IsPending());
  EXPECT_EQ(VeskTexture::GetWidth(t), 512u);
  DrawQuad(t, 0, 0, 4, 4, 0, 0, 0.1f, 0.1f);
  EXPECT_FALSE(t->IsPending());
  EXPECT_EQ(Pixels(t)[0], kRed);
  VeskTexture::Release(t);

  CTexture* bad = VeskTexture::CreateFromFile("img/texture/bad_pixels.png", 0, 0);
  ASSERT_NE(bad, nullptr) << "the chunks are whole: loading cannot see the damage";
  EXPECT_TRUE(bad->IsPending());
  EXPECT_EQ(bad->GetGpuTexture(), nullptr);
  EXPECT_FALSE(bad->IsPending());
  DrawQuad(bad, 10, 10, 4, 4, 0, 0, 1, 1, 0xFF123456u);
  void* bits = nullptr;
  int pitch = 0;
  ASSERT_TRUE(Vesk3D::LockBackBuffer(&bits, &pitch, nullptr, nullptr, nullptr));
  EXPECT_EQ(static_cast<const uint32_t*>(bits)[11 * (pitch / 4) + 11], 0xFF123456u);
  Vesk3D::UnlockBackBuffer();
  VeskTexture::Release(bad);
}

TEST_F(TextureTest, ColourKeyPixelsBecomeTransparentBlack) {
  StartTextures();
  CTexture* t = VeskTexture::CreateFromFile("img/texture/key.png", 12, 0xFFFF00FFu);
  ASSERT_NE(t, nullptr);
  const std::vector<uint32_t> px = Pixels(t);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(px[i], i % 5 == 0 ? 0u : 0xFFFFFFFFu) << i;
  VeskTexture::Release(t);
}

// Textures filled one to one (render targets, textures from a size) convert pixels by the allocated size:
// a 300-wide picture drawn into a 512-wide target is drawn out again whole and unsqueezed.
TEST_F(TextureTest, CanvasTexelsUseTheAllocatedSize) {
  StartTextures();
  CTexture* canvas = VeskTexture::CreateRenderTarget(300, 200, 9);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(VeskTexture::GetWidth(canvas), 512u);
  EXPECT_FLOAT_EQ(VeskTexture::PixelToTexelU(canvas, 300), 300.0f / 512.0f);
  EXPECT_FLOAT_EQ(VeskTexture::PixelToTexelV(canvas, 200), 200.0f / 256.0f);
  CTexture* plain = VeskTexture::Create(300, 200, 12);
  EXPECT_FLOAT_EQ(VeskTexture::PixelToTexelU(plain, 300), 300.0f / 512.0f);
  VeskTexture::Release(plain);

  // Compose: green picture of 300 x 200 in the canvas, the rest left empty.
  ASSERT_TRUE(Vesk3D::SetRenderTargetTexture(canvas));
  const stGpuRect picture{0, 0, 300, 200};
  ASSERT_TRUE(Vesk3D::Clear(ClearTarget, 0, 1.0f, 0, nullptr));
  ASSERT_TRUE(Vesk3D::Clear(ClearTarget, kGreen, 1.0f, 0, &picture));
  ASSERT_TRUE(Vesk3D::ResetRenderTarget());
  // Draw the picture (source 0, 0, 300, 200) at its own size onto the cleared back buffer.
  ASSERT_TRUE(Vesk3D::Clear(ClearTarget, kRed, 1.0f, 0, nullptr));
  DrawQuad(canvas, 10, 10, 300, 200, 0, 0, VeskTexture::PixelToTexelU(canvas, 300),
           VeskTexture::PixelToTexelV(canvas, 200));
  int w = 0;
  const std::vector<uint32_t> bb = BackBuffer(&w);
  ASSERT_FALSE(bb.empty());
  for (int y = 10; y < 210; y += 7) {
    for (int x = 10; x < 310; x += 3) ASSERT_EQ(bb[size_t(y) * w + x], kGreen) << x << "," << y;
  }
  EXPECT_EQ(bb[size_t(9) * w + 9], kRed);
  EXPECT_EQ(bb[size_t(210) * w + 310], kRed);
  VeskTexture::Release(canvas);
}

TEST_F(TextureTest, StageWithoutTextureDrawsTheVertexColour) {
  StartTextures();
  ASSERT_TRUE(Vesk3D::Clear(ClearTarget, 0, 1.0f, 0, nullptr));
  DrawQuad(nullptr, 0, 0, 16, 16, 0, 0, 1, 1, 0xFF336699u);
  int w = 0;
  const std::vector<uint32_t> bb = BackBuffer(&w);
  ASSERT_FALSE(bb.empty());
  EXPECT_EQ(bb[0], 0xFF336699u);
  EXPECT_EQ(bb[size_t(15) * w + 15], 0xFF336699u);
  EXPECT_EQ(bb[16], 0xFF000000u);
}

TEST_F(TextureTest, LockWriteAndReadBack) {
  StartTextures();
  CTexture* t = VeskTexture::Create(8, 4, 12);
  ASSERT_NE(t, nullptr);
  void* bits = nullptr;
  int pitch = 0, w = 0, h = 0;
  uint32_t format = 0;
  ASSERT_TRUE(VeskTexture::Lock(t, &bits, &pitch, &format, &w, &h));
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(format, uint32_t(FmtA8R8G8B8));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + y * pitch)[x] = uint32_t(0xFF000000u | (y << 8) | x);

  // A second lock fails and leaves every output alone.
  void* bits2 = reinterpret_cast<void*>(0x1234);
  int pitch2 = -7, w2 = -7, h2 = -7;
  uint32_t format2 = 77;
  EXPECT_FALSE(VeskTexture::Lock(t, &bits2, &pitch2, &format2, &w2, &h2));
  EXPECT_EQ(bits2, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(pitch2 + w2 + h2, -21);
  EXPECT_EQ(format2, 77u);
  VeskTexture::Unlock(t, true);
  EXPECT_FALSE(t->IsLocked());

  const std::vector<uint32_t> px = Pixels(t);
  EXPECT_EQ(px[3 * 8 + 5], 0xFF000305u);
  // A rectangle lock reports the rectangle's size.
  const stGpuRect r{2, 1, 5, 3};
  ASSERT_TRUE(VeskTexture::Lock(t, &bits, &pitch, nullptr, &w, &h, &r));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(*static_cast<uint32_t*>(bits), 0xFF000102u);
  VeskTexture::Unlock(t, false);
  VeskTexture::Release(t);
}

// The device texture's top level as ARGB, read through the device (a texture lock would keep the pixels).
std::vector<uint32_t> DevicePixels(const std::shared_ptr<IGpuTexture>& texture) {
  std::vector<uint32_t> out;
  stGpuSurfaceDesc desc;
  stGpuLockedRect locked;
  if (!texture || Failed(texture->GetLevelDesc(0, &desc)) || Failed(texture->LockRect(0, &locked, nullptr, 0)))
    return out;
  out.resize(size_t(desc.width) * desc.height);
  for (uint32_t y = 0; y < desc.height; ++y)
    gpuimage::UnpackRow(static_cast<uint8_t*>(locked.bits) + size_t(y) * locked.pitch, desc.width, desc.format,
                        &out[size_t(y) * desc.width]);
  texture->UnlockRect(0);
  return out;
}

// A picture that no draw has used for the idle time goes back to its file, unless its pixels may have
// changed or someone else holds its device texture; drawn again, it has the same pixels.
TEST_F(TextureTest, IdlePicturesGoBackToTheirFile) {
  StartTextures();
  CTextureMgr* m = VeskTexture::GetManager();
  enum eUse { Idle, DrawnEveryFrame, Held, Locked, Filled };
  const struct {
    eUse use;
    bool released;
  } cases[] = {{Idle, true}, {DrawnEveryFrame, false}, {Held, false}, {Locked, false}, {Filled, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.use));
    CTexture* t = VeskTexture::CreateFromFile("img/texture/ramp600x300.png", 0, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->IsPending());
    const std::vector<uint32_t> decoded = DevicePixels(t->GetGpuTexture());
    ASSERT_FALSE(decoded.empty());
    std::shared_ptr<IGpuTexture> held = c.use == Held ? t->GetGpuTexture() : nullptr;
    if (c.use == Locked) {
      void* bits = nullptr;
      ASSERT_TRUE(VeskTexture::Lock(t, &bits, nullptr, nullptr, nullptr, nullptr));
      VeskTexture::Unlock(t, false);
    }
    if (c.use == Filled) VeskTexture::ColorFill(t, kRed);
    const std::vector<uint32_t> before = DevicePixels(t->PeekGpuTexture());
    for (uint64_t f = 0; f < CTexture::kIdleFrames + CTextureMgr::kSweepFrames; ++f) {
      if (c.use == DrawnEveryFrame) t->GetGpuTexture();
      m->EndFrame();
    }
    EXPECT_EQ(t->IsPending(), c.released);
    EXPECT_EQ(DevicePixels(t->GetGpuTexture()), before);
    if (c.use == Idle) {
      EXPECT_EQ(before, decoded);
    }
    held.reset();
    VeskTexture::Release(t);
  }
  EXPECT_EQ(m->GetCount(), 0u);
}

// The read-back copy is made when first wanted, and then starts as an eager one did: an upload before any
// read-back puts its fresh pixels (opaque black in X8, clear in A8) over what was drawn.
TEST_F(TextureTest, RenderTargetCopyMadeWhenFirstWanted) {
  StartTextures();
  const struct {
    int formatCode;
    bool lockFirst;
    uint32_t expected;
  } cases[] = {
      {7, true, kBlue},
      {9, true, kBlue},
      {7, false, 0xFF000000u},
      {9, false, 0x00000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.formatCode) + (c.lockFirst ? " lock" : " upload"));
    CTexture* rt = VeskTexture::CreateRenderTarget(16, 8, c.formatCode);
    ASSERT_NE(rt, nullptr);
    ASSERT_TRUE(Vesk3D::SetRenderTargetTexture(rt));
    ASSERT_TRUE(Vesk3D::Clear(ClearTarget, kBlue, 1.0f, 0, nullptr));
    if (!c.lockFirst) {
      EXPECT_TRUE(rt->UpdateTexture());
    }
    const std::vector<uint32_t> px = Pixels(rt);  // reads the target back
    ASSERT_EQ(px.size(), 16u * 8u);
    EXPECT_EQ(px[0], c.expected | (rt->GetFormat() == FmtX8R8G8B8 ? 0xFF000000u : 0u));
    std::shared_ptr<IGpuTexture> system;
    EXPECT_TRUE(rt->GetSystemTexture(&system));
    Vesk3D::ResetRenderTarget();
    VeskTexture::Release(rt);
  }
}

TEST_F(TextureTest, RenderTargetReadBackAndUpload) {
  StartTextures();
  CTexture* rt = VeskTexture::CreateRenderTarget(64, 32, 9);
  ASSERT_NE(rt, nullptr);
  ASSERT_TRUE(Vesk3D::SetRenderTargetTexture(rt));
  ASSERT_TRUE(Vesk3D::Clear(ClearTarget, kBlue, 1.0f, 0, nullptr));
  // The lock reads the target back into its system-memory copy.
  void* bits = nullptr;
  int pitch = 0;
  ASSERT_TRUE(VeskTexture::Lock(rt, &bits, &pitch, nullptr, nullptr, nullptr));
  EXPECT_EQ(static_cast<uint32_t*>(bits)[0], kBlue);
  static_cast<uint32_t*>(bits)[1] = kRed;
  VeskTexture::Unlock(rt, true);  // uploaded into the target
  std::shared_ptr<IGpuSurface> top, copy;
  ASSERT_TRUE(rt->GetSurface(&top));
  ASSERT_EQ(Vesk3D::GetDevice()->CreateOffscreenPlainSurface(64, 32, FmtA8R8G8B8, PoolSystemMem, &copy), Ok);
  ASSERT_EQ(Vesk3D::GetDevice()->GetRenderTargetData(top.get(), copy.get()), Ok);
  stGpuLockedRect locked;
  ASSERT_EQ(copy->LockRect(&locked, nullptr, 0), Ok);
  EXPECT_EQ(static_cast<uint32_t*>(locked.bits)[0], kBlue);
  EXPECT_EQ(static_cast<uint32_t*>(locked.bits)[1], kRed);
  copy->UnlockRect();

  // A copy of the target as it is now; then saved as a PNG.
  CTexture* snapshot = VeskTexture::GetManager()->CreateFromRenderTarget(rt);
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(Pixels(snapshot)[1], kRed);
  CTempDir dir;
  const std::string file = (dir.Path() / "rt.png").string();
  ASSERT_TRUE(rt->SaveToFile(file.c_str(), ImageFilePng));
  EXPECT_FALSE(rt->SaveToFile(file.c_str(), ImageFileBmp));
  std::vector<uint32_t> saved;
  int sw = 0, sh = 0;
  ASSERT_TRUE(GpuPng::Read(file, &saved, &sw, &sh));
  EXPECT_EQ(sw, 64);
  EXPECT_EQ(saved[0], kBlue);
  EXPECT_EQ(saved[1], kRed);

  // Destroying the current target hands the device back to the back buffer.
  VeskTexture::Release(rt);
  EXPECT_EQ(Vesk3D::GetRenderTargetTexture(), nullptr);
  std::shared_ptr<IGpuSurface> now;
  Vesk3D::GetDevice()->GetRenderTarget(0, &now);
  stGpuSurfaceDesc desc;
  now->GetDesc(&desc);
  EXPECT_EQ(desc.width, uint32_t(kScreenWidth));
  VeskTexture::Release(snapshot);
}

TEST_F(TextureTest, StretchRectInImagePixels) {
  StartTextures();
  CTexture* src = VeskTexture::CreateRenderTarget(64, 64, 9);
  CTexture* dst = VeskTexture::CreateRenderTarget(128, 128, 9);
  ASSERT_TRUE(src && dst);
  ASSERT_TRUE(Vesk3D::SetRenderTargetTexture(src));
  const stGpuRect corner{0, 0, 32, 32};
  ASSERT_TRUE(Vesk3D::Clear(ClearTarget, kGreen, 1.0f, 0, &corner));
  ASSERT_TRUE(Vesk3D::SetRenderTargetTexture(dst));
  ASSERT_TRUE(Vesk3D::Clear(ClearTarget, 0, 1.0f, 0, nullptr));
  ASSERT_TRUE(Vesk3D::ResetRenderTarget());
  const stGpuRect to{64, 64, 96, 96};
  EXPECT_TRUE(dst->StretchRect(&to, src, &corner, true));
  const std::vector<uint32_t> px = Pixels(dst);
  EXPECT_EQ(px[70 * 128 + 70], kGreen);
  EXPECT_EQ(px[60 * 128 + 60], 0u);
  EXPECT_EQ(px[100 * 128 + 100], 0u);
  EXPECT_FALSE(dst->StretchRect(nullptr, nullptr, nullptr, false));
  VeskTexture::Release(src);
  VeskTexture::Release(dst);
}

// Fills follow each format's own layout: 16-bit rows of odd width are filled whole, block formats
// are cleared by block rows, and nothing beyond the texture is written.
TEST_F(TextureTest, ColorFillConvertsAndStaysInside) {
  StartTextures();
  const struct {
    uint32_t format, width, height, argb;
    uint16_t want16;  // for the 16-bit formats
  } cases[] = {
      {FmtR5G6B5, 3, 5, 0xFF00FF00u, 0x07E0},   {FmtR5G6B5, 4, 4, 0xFF00FF00u, 0x07E0},
      {FmtX1R5G5B5, 5, 3, 0x80FF0000u, 0xFC00}, {FmtA1R5G5B5, 5, 3, 0x7FFF0000u, 0x7C00},
      {FmtA4R4G4B4, 7, 2, 0xF01234FFu, 0xF13F}, {FmtX4R4G4B4, 2, 2, 0x00FFFFFFu, 0x0FFF},
      {FmtDXT1, 8, 8, 0xFFFFFFFFu, 0},          {FmtDXT5, 12, 4, 0xFFFFFFFFu, 0},
      {FmtDXT1, 6, 2, 0xFFFFFFFFu, 0},          {FmtL8, 5, 5, 0xFFFFFFFFu, 0},
  };
  for (const auto& c : cases) {
    Formats().made.clear();
    CTexture* t = VeskTexture::GetManager()->CreateEx(c.width, c.height, 1, 0, c.format, PoolManaged);
    ASSERT_NE(t, nullptr) << c.format;
    ASSERT_EQ(Formats().made.size(), 1u);
    CByteStore& store = Formats().made[0]->Store();
    VeskTexture::ColorFill(t, c.argb);
    EXPECT_TRUE(store.GuardIntact()) << c.format;
    gpuimage::stPixelLayout layout;
    gpuimage::GetPixelLayout(c.format, &layout);
    if (layout.blockBytes == 2) {
      for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x)
          ASSERT_EQ(store.Pixel16(x, y), c.want16) << c.format << " " << x << "," << y;
    } else {
      for (size_t i = 0; i + CByteStore::kGuard < store.Bytes().size(); ++i) ASSERT_EQ(store.Bytes()[i], 0);
    }
    EXPECT_FALSE(t->IsLocked());
    VeskTexture::Release(t);
  }
  // 32-bit formats take the colour unchanged (X8 reads back opaque).
  CTexture* t = VeskTexture::Create(4, 4, 12);
  VeskTexture::ColorFill(t, 0x12345678u);
  EXPECT_EQ(Pixels(t)[15], 0x12345678u);
  VeskTexture::Release(t);
}

// The image loader writes 16-bit textures too, with the fill's conversion.
TEST_F(TextureTest, ImagesLoadIntoSixteenBitFormats) {
  config_.textureFormats.push_back(FmtA4R4G4B4);
  StartTextures();
  Formats().made.clear();
  CTexture* t = VeskTexture::CreateFromFile("img/texture/quad300x200.png", 13, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetFormat(), uint32_t(FmtA4R4G4B4));
  ASSERT_EQ(Formats().made.size(), 1u);
  t->Realise();  // the store is read directly, not through a lock
  CByteStore& store = Formats().made[0]->Store();
  EXPECT_EQ(store.Pixel16(0, 0), 0xFF00);
  EXPECT_EQ(store.Pixel16(511, 255), 0x8FFF);
  EXPECT_TRUE(store.GuardIntact());
  VeskTexture::Release(t);
}

TEST_F(TextureTest, DeviceResetKeepsManagedTexturesAndEmptiesTargets) {
  StartTextures();
  CTexture* image = VeskTexture::CreateFromFile("img/texture/quad300x200.png", 0, 0);
  CTexture* target = VeskTexture::CreateRenderTarget(32, 32, 9);
  CTexture* defaultPool = VeskTexture::GetManager()->CreateEx(8, 8, 1, 0, FmtA8R8G8B8, PoolDefault);
  ASSERT_TRUE(image && target && defaultPool);
  const std::vector<uint32_t> before = Pixels(image);
  ASSERT_TRUE(Vesk3D::SetRenderTargetTexture(target));
  ASSERT_TRUE(Vesk3D::Clear(ClearTarget, kRed, 1.0f, 0, nullptr));
  EXPECT_EQ(Pixels(target)[0], kRed);

  Soft().SimulateLoss(false);
  Vesk3D::ResetDevice(false);
  EXPECT_TRUE(boxes_.empty()) << boxes_[0].second;  // the reset found no default-pool texture left behind
  EXPECT_FALSE(Soft().IsLost());
  EXPECT_EQ(Pixels(image), before);
  EXPECT_EQ(Pixels(target)[0], 0u);
  std::shared_ptr<IGpuTexture> main;
  EXPECT_TRUE(defaultPool->GetTexture(&main));
  // The target is bound again after the reset and can be drawn into.
  EXPECT_EQ(Vesk3D::GetRenderTargetTexture(), target);
  ASSERT_TRUE(Vesk3D::Clear(ClearTarget, kGreen, 1.0f, 0, nullptr));
  EXPECT_EQ(Pixels(target)[0], kGreen);
  ASSERT_TRUE(Vesk3D::ResetRenderTarget());
  for (CTexture* t : {image, target, defaultPool}) VeskTexture::Release(t);
}

TEST_F(TextureTest, FacadeAcceptsNoneAndTracksTheTexelOffset) {
  StartTextures();
  VeskTexture::Release(nullptr);
  VeskTexture::AddRef(nullptr);
  VeskTexture::Unlock(nullptr, true);
  VeskTexture::ColorFill(nullptr, 0);
  EXPECT_FALSE(VeskTexture::Lock(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(VeskTexture::PixelToTexelU(nullptr, 5), 0.0f);
  EXPECT_EQ(VeskTexture::PixelToTexelV(nullptr, 5), 0.0f);
  EXPECT_EQ(VeskTexture::GetWidth(nullptr), 0u);
  EXPECT_EQ(VeskTexture::GetHeight(nullptr), 0u);

  EXPECT_EQ(VeskTexture::GetOffset(), 0.0f);
  VeskTexture::SetOffset(0.5f);
  EXPECT_EQ(VeskTexture::GetOffset(), 0.5f);
  Vesk3D::SetFilterEnable(true);
  EXPECT_EQ(VeskTexture::GetOffset(), 0.0f);

  // Textures still held when the facade stops are detached and fail cleanly.
  CTexture* t = VeskTexture::Create(4, 4, 12);
  ASSERT_NE(t, nullptr);
  t->AddRef();
  VeskTexture::Finalize();
  EXPECT_EQ(t->GetRefCount(), 1);
  EXPECT_EQ(VeskTexture::Create(4, 4, 12), nullptr);
  EXPECT_FALSE(t->Create(4, 4, 12));
  t->Release();
}

TEST_F(TextureTest, FailuresAreLoggedWithTheirTexts) {
  CTempDir dir;
  VeskLog::Reset();
  VeskLog::SetFolder(dir.Path().string());
  ASSERT_TRUE(VeskLog::SetFileName("texture.html"));
  ASSERT_TRUE(VeskLog::Open());
  StartTextures();
  // The manager gives none for a name the file system cannot find before any texture is made; a
  // texture asked directly says why.
  auto* direct = new CTexture(VeskTexture::GetManager());
  EXPECT_FALSE(direct->CreateFromFile("img/texture/missing.png", 0, 0));
  direct->Release();
  EXPECT_EQ(VeskTexture::CreateFromFile("img/texture/broken.png", 0, 0), nullptr);
  CTexture* t = VeskTexture::Create(4, 4, 12);
  ASSERT_TRUE(VeskTexture::Lock(t, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(VeskTexture::Lock(t, nullptr, nullptr, nullptr, nullptr, nullptr));
  VeskTexture::Unlock(t, false);
  VeskTexture::Release(t);
  VeskLog::Close();
  const std::vector<uint8_t> bytes = ReadFileBytes((dir.Path() / "texture.html").string());
  const std::string log(bytes.begin(), bytes.end());
  VeskLog::Reset();
  // Literals here are Shift-JIS, like the log file.
  for (const char* text : {"CTexture::CreateFromFile", " : [ img/texture/missing.png ] : ", "ファイルがみつかりません",
                           "画像の読み込みに失敗しました", "テクスチャの生成に失敗", "Failed!",
                           "テクスチャは既にロックされています", " : SIZE [ 4 x 4 ] FORMAT [ A8R8G8B8 ] : "})
    EXPECT_NE(log.find(text), std::string::npos) << text;
}

// The resource framework's own binding (CDeviceObject::SetTexture) reaches the device's stage.
TEST_F(TextureTest, ResourceDeviceBindsTheDeviceTexture) {
  StartTextures();
  CTexture* t = VeskTexture::Create(4, 4, 12);
  ASSERT_NE(t, nullptr);
  VeskTexture::ColorFill(t, kBlue);
  DrawQuad(nullptr, 0, 0, 4, 4, 0, 0, 1, 1);  // states for a plain textured quad, stage 0 empty
  t->SetTexture(0, t);
  IGpuDevice* d = Vesk3D::GetDevice();
  const stQuadVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0},
                             {3.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 1, 0},
                             {3.5f, 3.5f, 0, 1, 0xFFFFFFFFu, 1, 1},
                             {-0.5f, 3.5f, 0, 1, 0xFFFFFFFFu, 0, 1}};
  ASSERT_EQ(d->DrawPrimitiveUP(PrimTriangleFan, 2, v, sizeof(stQuadVertex)), Ok);
  int w = 0;
  EXPECT_EQ(BackBuffer(&w)[0], kBlue);
  t->SetTexture(0, nullptr);
  VeskTexture::Release(t);
}
