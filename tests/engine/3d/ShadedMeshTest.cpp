// Meshes drawn through their effects: lights, toon ramp, reflection map, screen projection, morph,
// extrusion, slid coordinates, fog and a lit skinned mesh, each a small scene against its golden picture,
// the same at every instruction-set level, and each apart from the unlit picture where its light falls.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/3d/CModel.h"
#include "engine/3d/VeskKeyFrame.h"
#include "engine/3d/VeskLight.h"
#include "engine/3d/VeskShaderFx.h"
#include "engine/graphics/CTexture.h"
#include "engine/graphics/VeskTexture.h"
#include "platform/gpu/soft/CSoftRasterizer.h"
#include "platform/gpu/soft/SoftSimd.h"
#include "tests/engine/3d/Scene3DTestUtil.h"
#include "tests/engine/3d/SphereModel.h"

namespace {

// Fixture that draws one or two meshes per scene on the software device and compares the result
// with a golden picture. A test places a model, gives it an effect and calls Scene, which draws it
// four times. The light table, fog, instruction-set cap and fast-path switch are global state, so
// TearDown puts them back even when an ASSERT ends a test early.
class ShadedMesh : public Scene3DTest {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();
    StartScene();
    ASSERT_TRUE(VeskTexture::Initialize());
    ASSERT_TRUE(VeskKeyFrame::Initialize());
    ASSERT_TRUE(VeskLight::Initialize());
    ASSERT_TRUE(VeskModelEx::Initialize());
    VeskTexture::SetOffset(0.0f);
    // Written after VeskLight::Initialize, since the table belongs to that module and TearDown
    // initialises it again to drop what a test wrote there.
    VeskLight::GetTable()->ambient = {0.12f, 0.12f, 0.16f, 1.0f};
  }
  void TearDown() override {
    // The textures go back before VeskTexture::Finalize, so the tests need not release what
    // MakeTexture gave them.
    for (CTexture* t : textures_) VeskTexture::Release(t);
    SoftSimd::SetCap(SoftSimd::Avx512);
    CSoftRasterizer::SetFastPaths(true);
    Vesk3D::SetFog(0.0f, 0.0f, 0);
    Vesk3D::SetRenderState(Gpu::RsFogEnable, 0);
    VeskModelEx::Finalize();
    VeskShaderFx::Finalize();
    VeskKeyFrame::Finalize();
    VeskLight::Initialize();
    VeskTexture::Finalize();
    Scene3DTest::TearDown();
  }

  CModel* Load(const std::string& text) {
    return VeskModelEx::GetManager()->CreateFromMemory(text.data(), uint32_t(text.size()), 1, 1, 0, 0);
  }
  // 24 slices by 12 stacks give 24 * 12 * 2 = 576 triangles, the count the light test expects from
  // Rendering.
  CModel* Sphere(const float* stretch = nullptr) {
    return Load(kvtest::SphereModelText(24, 12, 3.5f, "0.95;0.9;0.85;1.0;", stretch));
  }
  CModel* Strip() {
    // A file that can't be opened reads as empty text here, so callers check the loaded model
    // before using it.
    std::ifstream in(std::string(KV_GENERATED_DIR) + "/fixtures/xfile/strip.x", std::ios::binary);
    return Load(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }

  // Fills a texture by asking `texel` for each pixel's colour. The fixture keeps the texture in
  // textures_ and releases it in TearDown; callers must not release it themselves.
  CTexture* MakeTexture(int w, int h, uint32_t (*texel)(int x, int y, int w, int h)) {
    CTexture* t = VeskTexture::Create(uint32_t(w), uint32_t(h), 12);
    void* bits = nullptr;
    int pitch = 0;
    EXPECT_TRUE(VeskTexture::Lock(t, &bits, &pitch, nullptr, nullptr, nullptr));
    for (int y = 0; y < h; ++y) {
      // The pitch counts bytes and may exceed w * 4, so the row is found on a byte pointer before
      // the cast to 32-bit texels.
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + size_t(y) * pitch);
      for (int x = 0; x < w; ++x) row[x] = texel(x, y, w, h);
    }
    VeskTexture::Unlock(t, true);
    textures_.push_back(t);
    return t;
  }
  CTexture* Checker() {
    return MakeTexture(32, 32, [](int x, int y, int, int) {
      // Squares of 4 texels: (4, 0) gives 1 + 0, odd, the yellow; (4, 4) gives 1 + 1, even, the
      // blue. The pattern repeats after 8 texels.
      return ((x / 4 + y / 4) & 1) ? 0xFFF0D070u : 0xFF3060C0u;
    });
  }
  // Bright, middle and dark bands from left to right.
  CTexture* ToonRamp() {
    // Of 16 texels the first 8 are bright, the next 4 middle and the last 4 dark, so the bands
    // change at coordinates 0.5 and 0.75.
    return MakeTexture(16, 1, [](int x, int, int, int) {
      return x < 8 ? 0xFFFFFFFFu : x < 12 ? 0xFF9898B0u : 0xFF404058u;
    });
  }
  // A sky over a ground with a bright spot, as a sphere map.
  CTexture* Environment() {
    return MakeTexture(32, 32, [](int x, int y, int, int) {
      const int dx = x - 12, dy = y - 10;
      // A disc about 4.5 texels in radius round (12, 10): (16, 11) gives 16 + 1 = 17 and is
      // inside, (16, 12) gives 20 and is not.
      if (dx * dx + dy * dy < 20) return 0xFFFFFFE0u;
      // The ramps stay within a byte, so no channel spills into the next: the sky ends at y = 15
      // with red 155 and green 215, the ground at y = 31 with red 65 and green 50.
      return y < 16 ? 0xFF000000u | uint32_t(80 + 5 * y) << 16 | uint32_t(140 + 5 * y) << 8 | 0xF0u
                    : 0xFF000000u | uint32_t(110 - 3 * (y - 16)) << 16 | uint32_t(80 - 2 * (y - 16)) << 8 | 40u;
    });
  }


  // Turns the mesh about its own origin and then moves it, so x, y and z are where its centre ends
  // up. The default turn of 0.4 radians is about 23 degrees.
  static void Place(CModel* model, float x, float y, float z, float turn = 0.4f) {
    CMatrix world, at;
    world.RotationY(turn);
    at.Translation(x, y, z);
    world.Multiply(at);
    model->UpdatePose(0, 0, 1);
    model->UpdateWorld(world);
  }

  // A stage-1 texture combined by modulation, as the toon ramp and the reflection map are drawn.
  static void StageOne(CModel* model, CTexture* texture, uint32_t filter) {
    model->SetTexture(1, texture, -1, -1);
    model->SetTextureStageState(1, Gpu::TssColorOp, Gpu::TopModulate, -1, 0);
    model->SetSamplerState(1, Gpu::SampMagFilter, filter, -1, 0);
    model->SetSamplerState(1, Gpu::SampMinFilter, filter, -1, 0);
    // Clamped, because with wrapping a coordinate just past the dark end of the ramp would read
    // its bright start.
    model->SetSamplerState(1, Gpu::SampAddressU, Gpu::AddrClamp, -1, 0);
    model->SetSamplerState(1, Gpu::SampAddressV, Gpu::AddrClamp, -1, 0);
    model->SetRenderStateEnable(1, -1, 0);
  }

  // Draws the scene at every instruction-set level, and by the general path alone, against one golden; the
  // last frame is returned.
  template <class TDraw>
  std::vector<uint32_t> Scene(const std::string& golden, TDraw draw) {
    std::vector<uint32_t> frame;
    for (int pass = 0; pass < 4; ++pass) {
      // Passes 0 to 2 cap the level at 0, 1 and 2 with the fast paths on; pass 3 lifts the cap to
      // Avx512 and turns the fast paths off.
      const SoftSimd::eLevel level = pass < 3 ? SoftSimd::eLevel(pass) : SoftSimd::Avx512;
      SCOPED_TRACE(pass < 3 ? SoftSimd::Name(level) : "general path");
      SoftSimd::SetCap(level);
      CSoftRasterizer::SetFastPaths(pass < 3);
      // Each pass starts from the same background, otherwise it would draw over the picture of the
      // pass before. For the same reason `draw` must give the same result when called four times.
      Vesk3D::Clear(1, 0xFF203040u, 1.0f, 0, nullptr);
      draw();
      Check(golden);
      frame = Frame();
    }
    CSoftRasterizer::SetFastPaths(true);
    SoftSimd::SetCap(SoftSimd::Avx512);
    return frame;
  }

  static size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Counts pixels, not amounts: a pixel off by one in one channel counts like one wholly
    // changed. A frame has 160 * 120 = 19200 of them.
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
  }
  // Rows lie one after another from the top, so (66, 46) is entry 46 * 160 + 66 = 7426. There is
  // no range check: x must stay below 160 and y below 120.
  static uint32_t At(const std::vector<uint32_t>& f, int x, int y) { return f[size_t(y) * kW + size_t(x)]; }

  std::vector<CTexture*> textures_;
};

TEST_F(ShadedMesh, OneToFourLightsLightTheMeshWhereTheyFall) {
  // StartScene turned the depth test off, so culling is what keeps the far side of the ball from
  // being drawn over the near side.
  Vesk3D::SetRenderState(Gpu::RsCullMode, Gpu::CullCcw);
  CModel* ball = Sphere();
  ASSERT_NE(ball, nullptr);
  Place(ball, 0, 0, 0);
  ball->CreateEffects(0, -1);
  const std::vector<uint32_t> unlit = Scene("mesh_unlit.png", [&] { ball->Rendering(); });
  static const uint32_t kMasks[4] = {kFxLight1, kFxLight2, kFxLight3, kFxLight4};
  // Starts as the unlit picture, so the first light is compared with no light and each later one
  // with the picture before it.
  std::vector<uint32_t> fewer = unlit;
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    uint32_t mask = 0;
    CShader* fx = VeskShaderFx::Create(kFxStatic | kMasks[n - 1] | kFxPlainUV, 0, 0, &mask);
    ASSERT_NE(fx, nullptr);
    ball->SetEffect(fx, -1, mask);
    // The test gives up its own reference at once; the drawing below relies on the model holding
    // the effect.
    VeskShaderFx::Release(fx);
    kvtest::SampleLights(n);
    const std::vector<uint32_t> lit =
        Scene("mesh_lights_" + std::to_string(n) + ".png", [&] { EXPECT_EQ(ball->Rendering(), 576u); });
    // The bar against the unlit picture is higher than the one against the previous light, since
    // one more light changes just the part of the ball it reaches.
    EXPECT_GT(Differing(lit, unlit), 1000u);
    EXPECT_GT(Differing(lit, fewer), 300u) << "light " << n - 1 << " adds where it falls";
    fewer = lit;
    if (n == 1) {
      // Light 0 falls from the upper left: bright there, dark on the lower right.
      auto sum = [](uint32_t c) { return (c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF); };
      // The ball's centre is at about (80, 60), so these points lie up and left, and down and
      // right of it. The channel sum goes up to 765, so 200 is a clear gap.
      EXPECT_GT(sum(At(lit, 66, 46)), sum(At(lit, 100, 80)) + 200);
    }
  }
  ball->Release();
}

TEST_F(ShadedMesh, ToonReflectionAndProjectionCoordinatesSampleTheirTextures) {
  Vesk3D::SetRenderState(Gpu::RsCullMode, Gpu::CullCcw);
  kvtest::SampleLights(2);
  CModel* ball = Sphere();
  ASSERT_NE(ball, nullptr);
  Place(ball, 0, 0, 0);
  ball->CreateEffects(0, -1);
  const std::vector<uint32_t> unlit = Scene("mesh_unlit.png", [&] { ball->Rendering(); });

  // The toon ramp is read at dot(light 0's direction, normal): a light from the side shows all three bands.
  VeskLight::GetTable()->lights[0].direction = {0.95f, -0.3f, 0.0f};
  ball->CreateEffects(5, -1);
  // Point filtering keeps the edges between the bands hard; linear filtering would blend
  // neighbouring bands.
  StageOne(ball, ToonRamp(), Gpu::FilterPoint);
  const std::vector<uint32_t> toon = Scene("mesh_toon.png", [&] { ball->Rendering(); });
  EXPECT_GT(Differing(toon, unlit), 1000u);
  ball->Release();

  // A fresh ball for each effect, so the stage-1 texture and states of the last one do not carry
  // over. The changed direction of light 0 does stay in the table for the scenes below.
  ball = Sphere();
  Place(ball, 0, 0, 0);
  ball->CreateEffects(1, -1);
  StageOne(ball, Environment(), Gpu::FilterLinear);
  const std::vector<uint32_t> reflection = Scene("mesh_reflection.png", [&] { ball->Rendering(); });
  EXPECT_GT(Differing(reflection, unlit), 1000u);
  ball->Release();

  ball = Sphere();
  Place(ball, 0, 0, 0);
  ball->CreateEffects(4, -1);
  ball->SetTexture(0, Checker(), -1, -1);
  ball->SetSlideTextureU(0.06f, -1);
  ball->SetSlideTextureV(0.06f, -1);
  const std::vector<uint32_t> projected = Scene("mesh_projection.png", [&] { ball->Rendering(); });
  EXPECT_GT(Differing(projected, unlit), 1000u);
  ball->Release();
}

TEST_F(ShadedMesh, MorphExtrusionAndSlideMoveVerticesAndCoordinates) {
  Vesk3D::SetRenderState(Gpu::RsCullMode, Gpu::CullCcw);
  kvtest::SampleLights(2);
  CModel* ball = Sphere();
  ASSERT_NE(ball, nullptr);
  Place(ball, 0, 0, 0);
  ball->CreateEffects(0, -1);
  ball->SetTexture(0, Checker(), -1, -1);
  const std::vector<uint32_t> plain = Scene("mesh_textured.png", [&] { ball->Rendering(); });

  const float stretch[3] = {1.5f, 0.6f, 1.0f};
  // Same slices and stacks as the ball, so both meshes have the same vertices in the same order.
  // Its half-axes are 3.5 * 1.5 = 5.25 across and 3.5 * 0.6 = 2.1 up.
  CModel* egg = Sphere(stretch);
  ASSERT_NE(egg, nullptr);
  ASSERT_TRUE(ball->SetMorphTarget(0, egg, 0));
  egg->Release();
  // Made again after the morph target is set, so that the effect is built with the morph feature
  // the next line checks for.
  ball->CreateEffects(0, -1);
  ASSERT_TRUE(ball->GetMeshAt(0)->GetEffect()->GetFeatures() & kFxMorph);
  ball->SetMorphWeight(0.5f, -1);
  const std::vector<uint32_t> morphed = Scene("mesh_morph_half.png", [&] { ball->Rendering(); });
  EXPECT_GT(Differing(morphed, plain), 300u);
  // The morph effect is still in use here, so this asks it to draw exactly the bytes the plain
  // effect drew.
  ball->SetMorphWeight(0.0f, -1);
  EXPECT_EQ(Differing(Scene("mesh_textured.png", [&] { ball->Rendering(); }), plain), 0u) << "weight 0: no morph";
  ball->Release();

  ball = Sphere();
  Place(ball, 0, 0, 0);
  ball->SetTexture(0, Checker(), -1, -1);
  ball->CreateEffects(0, -1);
  // On 32 texels 0.3 is 9.6 texels, which is 1.6 past the checker's period of 8. A slide by a
  // multiple of 0.25 would land on the same pattern again.
  ball->SetSlideTextureU(0.3f, -1);
  ball->SetSlideTextureV(0.15f, -1);
  const std::vector<uint32_t> slid = Scene("mesh_slid.png", [&] { ball->Rendering(); });
  EXPECT_GT(Differing(slid, plain), 1000u);

  // Back to zero, so the lit picture differs from the plain one by its lighting alone.
  ball->SetSlideTextureU(0.0f, -1);
  ball->SetSlideTextureV(0.0f, -1);
  ball->CreateEffects(2, -1);
  const std::vector<uint32_t> lit = Scene("mesh_lit_textured.png", [&] { ball->Rendering(); });
  EXPECT_GT(Differing(lit, plain), 1000u);
  ball->SetVertexExtrusion(0.8f, -1);
  const std::vector<uint32_t> extruded = Scene("mesh_extruded.png", [&] { ball->Rendering(); });
  EXPECT_GT(Differing(extruded, lit), 300u);
  ball->Release();
}

TEST_F(ShadedMesh, FogFadesFarMeshesToTheFogColour) {
  Vesk3D::SetRenderState(Gpu::RsCullMode, Gpu::CullCcw);
  kvtest::SampleLights(2);
  CModel* near = Sphere();
  CModel* far = Sphere();
  ASSERT_NE(near, nullptr);
  ASSERT_NE(far, nullptr);
  near->CreateEffects(2, -1);
  far->CreateEffects(2, -1);
  auto draw = [&] {
    // The far ball is drawn first because there is no depth test: the later mesh covers the
    // earlier one where they overlap.
    Place(far, 3.5f, 1.0f, 9.0f);
    far->Rendering();
    Place(near, -2.5f, -0.5f, -1.0f);
    near->Rendering();
  };
  const std::vector<uint32_t> clear = Scene("mesh_fog_off.png", draw);
  // The camera stands at z = -10, so the far ball's centre has depth 19 and its front 15.5, both
  // between 8 and 22, while the near ball's front at 10 - 1 - 3.5 = 5.5 lies before the fog
  // begins.
  Vesk3D::SetFog(8.0f, 22.0f, 0xFF8090A0u);
  Vesk3D::SetRenderState(Gpu::RsFogEnable, 1);
  const std::vector<uint32_t> fogged = Scene("mesh_fog.png", draw);
  EXPECT_GT(Differing(fogged, clear), 300u);
  // The far ball lies mostly in the fog; the near one's front (view depth about 5.5) is clear of it.
  EXPECT_EQ(At(fogged, 55, 62), At(clear, 55, 62));
  EXPECT_NE(At(fogged, 103, 52), At(clear, 103, 52));
  near->Release();
  far->Release();
}

TEST_F(ShadedMesh, SkinnedMeshIsPlacedByItsBonesAndLit) {
  // Switches the four lights off but still writes their settings, so the type, direction and
  // colour of the two used here are set afterwards.
  kvtest::SampleLights(0);
  stLightTable* t = VeskLight::GetTable();
  t->enabled[0] = t->enabled[1] = 1;
  t->lights[0].type = t->lights[1].type = kLightDirectional;
  t->lights[0].direction = {0.3f, -0.3f, 0.9f};
  // The exact opposite of light 0, so a surface facing either way along that line is lit by one of
  // them. Culling stays off in this test, and both sides of the strip can show.
  t->lights[1].direction = {-0.3f, 0.3f, -0.9f};
  t->lights[0].diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  t->lights[1].diffuse = {0.4f, 0.6f, 1.0f, 1.0f};
  CModel* strip = Strip();
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(strip->IsSkinnedMesh(0));
  CMatrix at;
  at.Scaling(2.5f, 2.5f, 2.5f);
  // Written straight into the translation row after scaling, so the shift is 3 units and not 3 *
  // 2.5.
  at.m[3][0] = -3.0f;
  strip->UpdatePose(25, 25, 1);
  strip->UpdateWorld(at);
  strip->CreateEffects(0, -1);
  const std::vector<uint32_t> unlit = Scene("mesh_skinned_unlit.png", [&] { strip->Rendering(); });
  strip->CreateEffects(2, -1);
  EXPECT_TRUE(strip->GetMeshAt(0)->GetEffect()->GetFeatures() & kFxSkinned);
  const std::vector<uint32_t> lit = Scene("mesh_skinned_lit.png", [&] { strip->Rendering(); });
  EXPECT_GT(Differing(lit, unlit), 200u);
  strip->Release();
}

}  // namespace
