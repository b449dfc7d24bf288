// The drawing-state half of Vesk3D: caches, presets, viewport, scenes, targets, default block, 2D settings.
#include <gtest/gtest.h>

#include "tests/engine/graphics/Vesk3DTestUtil.h"

using namespace Gpu;

// A value equal to the cached one must not reach the device, and neither must an index out of
// range.
TEST_F(Vesk3DTest, RepeatedStatesMakeNoDeviceCall) {
  Start();
  Vesk3D::SetRenderState(RsTextureFactor, 0x12345678u);
  Vesk3D::SetRenderState(RsTextureFactor, 0x12345678u);
  Vesk3D::SetTextureStageState(1, TssColorOp, TopAdd);
  Vesk3D::SetTextureStageState(1, TssColorOp, TopAdd);
  Vesk3D::SetSamplerState(2, SampAddressU, AddrClamp);
  Vesk3D::SetSamplerState(2, SampAddressU, AddrClamp);
  Vesk3D::SetTextureStageState(4, TssColorOp, TopAdd);  // stage above 3: ignored
  Vesk3D::SetRenderState(kRenderStateCount, 1);         // no such state: ignored
  // The recorder writes numbers in decimal, so 0x12345678 appears as 305419896. Eight calls leave
  // three entries: the second of each pair matches the cache, and the last two are out of range.
  const std::vector<std::string> want = {"SetRenderState 60 305419896", "SetTextureStageState 1 1 7",
                                         "SetSamplerState 2 1 3"};
  EXPECT_EQ(device_->Calls(), want);
  EXPECT_EQ(Vesk3D::GetRenderState(RsTextureFactor), 0x12345678u);
}

TEST_F(Vesk3DTest, BlendingPresets) {
  Start();
  // A row holds the operation, the source factor and the target factor of the preset with that
  // index. Take source 0.5, alpha 0.5 and target 0.8: preset 1 gives 0.25 + 0.4 = 0.65, preset 2
  // gives 0.25 + 0.8, clamped to 1, and preset 4 subtracts the source from the target, 0.8 - 0.25
  // = 0.55.
  const uint32_t want[8][3] = {{BlendOpAdd, BlendOne, BlendZero},
                               {BlendOpAdd, BlendSrcAlpha, BlendInvSrcAlpha},
                               {BlendOpAdd, BlendSrcAlpha, BlendOne},
                               {BlendOpAdd, BlendOne, BlendOne},
                               {BlendOpRevSubtract, BlendSrcAlpha, BlendOne},
                               {BlendOpRevSubtract, BlendOne, BlendOne},
                               {BlendOpAdd, BlendZero, BlendSrcColor},
                               {BlendOpAdd, BlendInvDestColor, BlendZero}};
  for (int p = 0; p < 8; ++p) {
    Vesk3D::SetBlendingType(p);
    EXPECT_EQ(Vesk3D::GetRenderState(RsBlendOp), want[p][0]) << p;
    EXPECT_EQ(Vesk3D::GetRenderState(RsSrcBlend), want[p][1]) << p;
    EXPECT_EQ(Vesk3D::GetRenderState(RsDestBlend), want[p][2]) << p;
    // The checks above read through Vesk3D; this one asks the device itself, so a preset that
    // changed only the cache would be caught.
    uint32_t onDevice = 0;
    Soft().GetRenderState(RsDestBlend, &onDevice);
    EXPECT_EQ(onDevice, want[p][2]) << p;
  }
  // Numbers on either side of 0 to 7 must leave the device alone. The record is emptied first
  // because the loop has just filled it.
  device_->ClearCalls();
  Vesk3D::SetBlendingType(8);
  Vesk3D::SetBlendingType(-1);
  EXPECT_TRUE(device_->Calls().empty());
  EXPECT_EQ(Vesk3D::GetRenderState(RsBlendOp), uint32_t(BlendOpAdd));
}

TEST_F(Vesk3DTest, SwitchesOfFilterAlphaTestAndDepth) {
  // Starting at -1 makes the later 0.0 proof that the receiver was really called.
  float offset = -1.0f;
  static float* s_offset = nullptr;
  // The lambda captures nothing and reaches the local variable through a static pointer. The
  // pointer is assigned separately because a static's initialiser runs only once, even if the test
  // is repeated in the same process.
  s_offset = &offset;
  Vesk3D::SetTexelOffsetReceiver([](float o) { *s_offset = o; });
  Start();
  Vesk3D::SetFilterEnable(false);
  EXPECT_EQ(offset, 0.0f);
  EXPECT_FALSE(Vesk3D::GetFilterEnable());
  // Switching the filter off has to reach the magnifying and minifying filters of every stage, not
  // just the first.
  for (uint32_t s = 0; s < kStageCount; ++s) {
    EXPECT_EQ(Vesk3D::GetSamplerState(s, SampMagFilter), uint32_t(FilterPoint));
    EXPECT_EQ(Vesk3D::GetSamplerState(s, SampMinFilter), uint32_t(FilterPoint));
  }
  Vesk3D::SetFilterEnable(true);
  EXPECT_EQ(Vesk3D::GetSamplerState(3, SampMagFilter), uint32_t(FilterLinear));
  // The receiver writes into a local of this test, so it is removed before that local goes out of
  // scope.
  Vesk3D::SetTexelOffsetReceiver(nullptr);

  // Blending is switched off first to show that enabling the alpha test turns it on by itself.
  Vesk3D::SetRenderState(RsAlphaBlendEnable, 0);
  Vesk3D::SetAlphaTestEnable(true);
  EXPECT_EQ(Vesk3D::GetRenderState(RsAlphaBlendEnable), 1u);
  EXPECT_EQ(Vesk3D::GetRenderState(RsAlphaTestEnable), 1u);
  // Greater than a reference of 0 means that a pixel with alpha 0 is dropped and one with alpha 1
  // of 255 is kept.
  EXPECT_EQ(Vesk3D::GetRenderState(RsAlphaFunc), uint32_t(CmpGreater));
  EXPECT_EQ(Vesk3D::GetRenderState(RsAlphaRef), 0u);
  Vesk3D::SetAlphaTestEnable(false);
  EXPECT_EQ(Vesk3D::GetRenderState(RsAlphaTestEnable), 0u);
  // The switch is not symmetrical: turning the alpha test off leaves blending on.
  EXPECT_EQ(Vesk3D::GetRenderState(RsAlphaBlendEnable), 1u);
  Vesk3D::SetZBufferEnable(true);
  Vesk3D::SetZWriteEnable(true);
  EXPECT_EQ(Vesk3D::GetRenderState(RsZEnable), uint32_t(ZbTrue));
  EXPECT_EQ(Vesk3D::GetRenderState(RsZWriteEnable), 1u);
  // The outputs start at 1 so that the zeros have to come from GetFog.
  float fs = 1, fe = 1;
  uint32_t fc = 1;
  Vesk3D::GetFog(&fs, &fe, &fc);
  EXPECT_EQ(fs + fe + float(fc), 0.0f);
}

// Only the outermost pair reaches the device. Two begins take the nesting to 2, the first end
// lowers it to 1 without a device call, and the second brings it to 0 and ends the scene. The
// surplus end must not push it below 0.
TEST_F(Vesk3DTest, NestedScenesMakeOneDeviceScene) {
  Start();
  EXPECT_TRUE(Vesk3D::BeginScene());
  EXPECT_TRUE(Vesk3D::BeginScene());
  Vesk3D::EndScene();
  EXPECT_EQ(device_->Count("EndScene"), 0);
  Vesk3D::EndScene();
  Vesk3D::EndScene();  // without its begin: nothing
  EXPECT_EQ(device_->Count("BeginScene"), 1);
  EXPECT_EQ(device_->Count("EndScene"), 1);
  EXPECT_EQ(Vesk3D::GetSceneNesting(), 0);

  // This opens a scene on the inner device behind the back of Vesk3D, whose nesting count stays 0,
  // so its own begin is refused.
  Soft().BeginScene();  // the device refuses the next begin
  EXPECT_FALSE(Vesk3D::BeginScene());
  // A refused begin must not stay counted. Otherwise the next BeginScene would look nested and
  // would not ask the device.
  EXPECT_EQ(Vesk3D::GetSceneNesting(), 0);
  Soft().EndScene();
  EXPECT_TRUE(Vesk3D::BeginScene());  // the next frame asks the device again
  Vesk3D::EndScene();
}

TEST_F(Vesk3DTest, ViewportAndClear) {
  Start();
  // The rectangle holds edges while the device viewport holds a size: 72 - 8 gives a width of 64
  // and 36 - 4 a height of 32.
  const stGpuRect r{8, 4, 72, 36};
  Vesk3D::SetViewport(&r);
  stGpuViewport vp;
  Soft().GetViewport(&vp);
  EXPECT_EQ(vp.x, 8u);
  EXPECT_EQ(vp.y, 4u);
  EXPECT_EQ(vp.width, 64u);
  EXPECT_EQ(vp.height, 32u);
  // Null stands for the whole target, here the back buffer.
  Vesk3D::SetViewport(nullptr);
  Soft().GetViewport(&vp);
  EXPECT_EQ(vp.width, uint32_t(kScreenWidth));
  EXPECT_EQ(vp.height, uint32_t(kScreenHeight));
  EXPECT_TRUE(Vesk3D::Clear(ClearTarget, 0xFF112233u, 1.0f, 0, nullptr));
  EXPECT_FALSE(Vesk3D::Clear(ClearZBuffer, 0, 1.0f, 0, nullptr));  // no depth buffer
}

TEST_F(Vesk3DTest, RenderTargetSwitches) {
  Start();
  // The helper creates its texture on the current device, so it can be called only after Start.
  auto target = CTestTarget::Texture(256, 128);
  ASSERT_TRUE(Vesk3D::SetRenderTargetTexture(target.get()));
  EXPECT_EQ(Vesk3D::GetRenderTargetTexture(), target.get());
  // The texture and surface getters exclude each other: setting a target of one kind makes the
  // other getter return null.
  EXPECT_EQ(Vesk3D::GetRenderTargetSurface(), nullptr);
  stGpuViewport vp;
  // A new target brings its own viewport, 256 by 128, without a call to SetViewport.
  Soft().GetViewport(&vp);
  EXPECT_EQ(vp.width, 256u);
  EXPECT_EQ(vp.height, 128u);

  auto refusing = CTestTarget::Texture(64, 64);
  // A target that refuses must leave the previous one in force, including its viewport; drawing
  // code can go on with the old target after a false.
  refusing->refuse = true;
  EXPECT_FALSE(Vesk3D::SetRenderTargetTexture(refusing.get()));
  EXPECT_EQ(Vesk3D::GetRenderTargetTexture(), target.get());
  EXPECT_EQ(Vesk3D::GetViewport().width, 256u);

  ASSERT_TRUE(Vesk3D::SetRenderTargetSurface(refusing.get()) == false);
  refusing->refuse = false;
  ASSERT_TRUE(Vesk3D::SetRenderTargetSurface(refusing.get()));
  EXPECT_EQ(Vesk3D::GetRenderTargetTexture(), nullptr);
  EXPECT_EQ(Vesk3D::GetRenderTargetSurface(), refusing.get());

  // Null returns to the back buffer, with both getters empty and the viewport at screen size
  // again.
  ASSERT_TRUE(Vesk3D::SetRenderTargetTexture(nullptr));
  EXPECT_EQ(Vesk3D::GetRenderTargetTexture(), nullptr);
  EXPECT_EQ(Vesk3D::GetRenderTargetSurface(), nullptr);
  Soft().GetViewport(&vp);
  EXPECT_EQ(vp.width, uint32_t(kScreenWidth));
  std::shared_ptr<IGpuSurface> current, bb;
  Soft().GetRenderTarget(0, &current);
  Soft().GetBackBuffer(&bb);
  // Equal pointers mean that the very same surface is bound, not merely one of the same size.
  EXPECT_EQ(current, bb);
}

TEST_F(Vesk3DTest, DepthStencilMustCoverTheTarget) {
  Start();
  auto big = CTestTarget::Depth(2048, 1024);
  auto small = CTestTarget::Depth(512, 512);
  // Setting a surface that is too small still succeeds. The size is judged in UpdateDepthStencil,
  // which answers false and switches off both the depth test and depth writing, so it has to be
  // called after a change of surface.
  EXPECT_TRUE(Vesk3D::SetDepthStencilSurface(small.get()));
  EXPECT_FALSE(Vesk3D::UpdateDepthStencil());
  EXPECT_EQ(Vesk3D::GetRenderState(RsZEnable), uint32_t(ZbFalse));
  EXPECT_EQ(Vesk3D::GetRenderState(RsZWriteEnable), 0u);
  EXPECT_TRUE(Vesk3D::SetDepthStencilSurface(big.get()));
  // Once the surface covers the target, the same call switches both states on again.
  EXPECT_TRUE(Vesk3D::UpdateDepthStencil());
  EXPECT_EQ(Vesk3D::GetRenderState(RsZEnable), uint32_t(ZbTrue));
  EXPECT_EQ(Vesk3D::GetRenderState(RsZWriteEnable), 1u);
  EXPECT_TRUE(Vesk3D::SetDepthStencilSurface(nullptr));
  std::shared_ptr<IGpuSurface> ds;
  // Asking the device shows that null really unbinds the surface. With none bound,
  // UpdateDepthStencil takes the same path as for one that is too small.
  EXPECT_EQ(Soft().GetDepthStencilSurface(&ds), ErrNotFound);
  EXPECT_FALSE(Vesk3D::UpdateDepthStencil());
  EXPECT_EQ(Vesk3D::GetRenderState(RsZEnable), uint32_t(ZbFalse));
}

TEST_F(Vesk3DTest, DefaultStateAndItsBlock) {
  Start();
  EXPECT_EQ(Vesk3D::GetRenderState(RsLighting), 0u);
  EXPECT_EQ(Vesk3D::GetRenderState(RsCullMode), uint32_t(CullNone));
  EXPECT_EQ(Vesk3D::GetRenderState(RsAlphaBlendEnable), 1u);
  EXPECT_EQ(Vesk3D::GetRenderState(RsZEnable), uint32_t(ZbFalse));
  // 0x3F800000 is the bit pattern of the float 1.0; render states carry floats as raw bits.
  EXPECT_EQ(Vesk3D::GetRenderState(RsFogEnd), 0x3F800000u);  // read from the device: its default
  EXPECT_EQ(Vesk3D::GetRenderState(0), 0xFFFFFFFFu);         // not listed: never read
  EXPECT_EQ(Vesk3D::GetTextureStageState(0, TssAlphaOp), uint32_t(TopModulate));
  // A disabled colour operation ends the chain of texture stages, so only stage 0 contributes by
  // default.
  EXPECT_EQ(Vesk3D::GetTextureStageState(1, TssColorOp), uint32_t(TopDisable));
  EXPECT_EQ(Vesk3D::GetSamplerState(2, SampMipFilter), uint32_t(FilterLinear));
  EXPECT_EQ(Vesk3D::GetSamplerState(2, SampMaxAnisotropy), 1u);
  EXPECT_TRUE(Vesk3D::GetFilterEnable());
  // The near depth is a tiny positive number and not zero, so a comparison with 0.0f would fail.
  EXPECT_EQ(Vesk3D::GetViewport().minZ, 1.0e-25f);

  // The block is a set of ready values, not a snapshot of the present state: zBuffer comes back
  // true although RsZEnable has just been read as ZbFalse.
  stRenderStateBlock block;
  Vesk3D::GetRenderStateBlock(&block);
  EXPECT_EQ(block.blendingType, 0);
  EXPECT_TRUE(block.alphaTest && block.filter && block.zBuffer && block.zWrite);
  EXPECT_EQ(block.stageStates[0][TssColorOp], uint32_t(TopModulate));
  EXPECT_EQ(block.samplerStates[1][SampAddressU], uint32_t(AddrWrap));

  // Something (the 3D code) changes states; the block takes them back.
  Vesk3D::SetBlendingType(2);
  Vesk3D::SetTextureStageState(0, TssColorOp, TopSelectArg2);
  Vesk3D::SetSamplerState(1, SampAddressU, AddrClamp);
  Vesk3D::SetRenderStateBlock(block);
  // Preset 2 had set the target factor to BlendOne; preset 0 from the block makes it BlendZero.
  EXPECT_EQ(Vesk3D::GetRenderState(RsDestBlend), uint32_t(BlendZero));
  EXPECT_EQ(Vesk3D::GetTextureStageState(0, TssColorOp), uint32_t(TopModulate));
  EXPECT_EQ(Vesk3D::GetSamplerState(1, SampAddressU), uint32_t(AddrWrap));
  EXPECT_EQ(Vesk3D::GetRenderState(RsAlphaTestEnable), 1u);
  // Depth testing was off after Start and is on now, so applying the block does not lead back to
  // the state right after creation.
  EXPECT_EQ(Vesk3D::GetRenderState(RsZEnable), uint32_t(ZbTrue));
}

namespace {
std::vector<std::string>* g_2d = nullptr;
// The kind is a template argument, so the lambdas need no captures and can still put their own
// number in front of an entry.
template <int K>
Vesk3D::st2DReceiver Receiver() {
  Vesk3D::st2DReceiver r;
  // A null rectangle is how a receiver learns that clipping is off.
  r.setClipRect = [](const stGpuRect* rect) {
    g_2d->push_back(std::to_string(K) + " clip " +
                    (rect ? std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
                                std::to_string(rect->right) + "," + std::to_string(rect->bottom)
                          : std::string("off")));
  };
  // Only x and the last value are written here, and only y and the focus in setPerspective.
  // Between them the two entries cover both centre coordinates, 512 and 288.
  r.setScale = [](bool on, float x, float, float f) {
    g_2d->push_back(std::to_string(K) + " scale " + std::to_string(on) + " " + std::to_string(int(x)) + " " +
                    std::to_string(int(f)));
  };
  r.setPerspective = [](bool on, float, float y, float focus) {
    g_2d->push_back(std::to_string(K) + " perspective " + std::to_string(on) + " " + std::to_string(int(y)) + " " +
                    std::to_string(int(focus)));
  };
  return r;
}
}  // namespace

TEST_F(Vesk3DTest, TwoDimensionalSettingsReachEveryKindInOrder) {
  std::vector<std::string> events;
  g_2d = &events;
  // Registration runs 3, 0, 1, 2 while the expected entries run 0 to 3, so the order must come
  // from the kind and not from the time of registration.
  Vesk3D::Register2DReceiver(Vesk3D::Kind2DPoint, Receiver<3>());
  Vesk3D::Register2DReceiver(Vesk3D::Kind2DPrimitive, Receiver<0>());
  Vesk3D::Register2DReceiver(Vesk3D::Kind2DSprite, Receiver<1>());
  Vesk3D::Register2DReceiver(Vesk3D::Kind2DLine, Receiver<2>());
  stGpuRect clip{0, 0, 2048, 1024};
  // The caller's rectangle is changed in place: right and bottom drop by one, from 2048 to 2047
  // and from 1024 to 1023, while left stays 0 and does not become -1.
  Vesk3D::SetClipRect2D(true, &clip);
  EXPECT_EQ(clip.right, 2047);
  EXPECT_EQ(clip.bottom, 1023);
  EXPECT_EQ(clip.left, 0);
  Vesk3D::SetClipRect2D(false, &clip);
  Vesk3D::SetScale2D(false, 512, 288, 1);
  Vesk3D::SetPerspective2D(true, 512, 288, 100);
  const std::vector<std::string> want = {"0 clip 0,0,2047,1023",
                                         "1 clip 0,0,2047,1023",
                                         "2 clip 0,0,2047,1023",
                                         "3 clip 0,0,2047,1023",
                                         "0 clip off",
                                         "1 clip off",
                                         "2 clip off",
                                         "3 clip off",
                                         "0 scale 0 512 1",
                                         "1 scale 0 512 1",
                                         "2 scale 0 512 1",
                                         "3 scale 0 512 1",
                                         "0 perspective 1 288 100",
                                         "1 perspective 1 288 100",
                                         "2 perspective 1 288 100",
                                         "3 perspective 1 288 100"};
  EXPECT_EQ(events, want);

  // A window twice the virtual size scales the rectangle.
  events.clear();
  // Copying the present host and replacing two members keeps the fixture's message box, sleep and
  // screen size hooks.
  stVesk3DHost host = Vesk3D::GetHost();
  host.scaleX = [](float x) { return x * 2; };
  host.scaleY = [](float y) { return y * 2; };
  Vesk3D::SetHost(host);
  stGpuRect small{10, 20, 30, 40};
  Vesk3D::SetClipRect2D(true, &small);
  // Edges are scaled first and lowered by one afterwards: 10 becomes 20 and then 19, 20 becomes
  // 39, 30 becomes 59 and 40 becomes 79.
  EXPECT_EQ(events[0], "0 clip 19,39,59,79");
  // Empty receivers replace the ones that write through g_2d, because the list they fill ends with
  // this test.
  for (int k = 0; k < Vesk3D::Kind2DCount; ++k) Vesk3D::Register2DReceiver(Vesk3D::e2DKind(k), {});
  g_2d = nullptr;
}

TEST_F(Vesk3DTest, SetTextureBindsTheDeviceTexture) {
  Start();
  auto target = CTestTarget::Texture(16, 16);
  Vesk3D::SetTexture(0, target.get());
  Vesk3D::SetTexture(4, target.get());  // ignored
  Vesk3D::SetTexture(1, nullptr);
  // Two of the three calls count: stage 0 with a texture and stage 1 with null. Unbinding is a
  // device call too, while stage 4 is dropped before it gets there.
  EXPECT_EQ(device_->Count("SetTexture"), 2);
  EXPECT_EQ(device_->Count("SetTexture 0"), 1);
}
