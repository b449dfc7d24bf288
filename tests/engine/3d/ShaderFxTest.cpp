/*
 * Checks effects as text and data, without drawing a picture. A feature word is normalised, turned
 * into effect source and read back, and the features, influences and parameters found must match
 * what went in. Other tests set parameters by name, refuse altered texts, count references in the
 * effect list and pack the light table into its shader block. The list and the light table are
 * global, so the tests that use them empty or initialise them again at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/3d/VeskLight.h"
#include "engine/3d/VeskShaderFx.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/math/CMatrix.h"
#include "platform/gpu/GpuVertexProgram.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"

namespace {

// One row: the raw request, then the feature word it must normalise to and the parameter bits that
// word must need.
struct stMaskCase {
  uint32_t features, influences, bones;
  uint32_t normalised, parameters;
};

TEST(ShaderFeatures, MasksNormaliseAndNameTheirParameters) {
  // The parameter words can be read against the first, 0x08E1: skinning with influences adds 0x08,
  // a light adds 0x10 and a reflection or projection coordinate adds 0x04. The last two rows also
  // show that reflection wins over projection, static over morph, and that kFxUnused is passed
  // through.
  const stMaskCase cases[] = {
      {0x0000, 0, 0, kFxStatic | kFxNoLight | kFxPlainUV, 0x08E1},
      // Skinned without influences falls back to static: no bone matrices.
      {0x0004, 0, 20, kFxStatic | kFxNoLight | kFxPlainUV, 0x08E1},
      {0x0004, 2, 20, kFxSkinned | kFxNoLight | kFxPlainUV, 0x08E9},
      // Morph and toon: toon drops the lights and sets the no-light bit, but still reads a light direction.
      {0x0402 | kFxLight2, 0, 0, kFxMorph | kFxToon | kFxNoLight, 0x0971},
      // Two lighting bits: the lower wins.
      {0x0030, 0, 0, kFxStatic | kFxLight1 | kFxPlainUV, 0x08F1},
      {kFxLight4 | kFxReflection, 0, 0, kFxStatic | kFxLight4 | kFxReflection, 0x08F5},
      {kFxProjection | kFxReflection, 0, 0, kFxStatic | kFxNoLight | kFxReflection, 0x08E5},
      {kFxProjection | kFxUnused | 0x0003, 0, 0, kFxStatic | kFxNoLight | kFxProjection | kFxUnused, 0x08E5},
  };
  for (const stMaskCase& c : cases) {
    const uint32_t n = CShader::NormaliseFeatures(c.features, c.influences, c.bones);
    EXPECT_EQ(n, c.normalised) << std::hex << c.features;
    // Takes the normalised word, not the raw one, since the fallbacks decide which parameters are
    // needed.
    EXPECT_EQ(CShader::ParameterMask(n), c.parameters) << std::hex << c.features;
  }
}

// A literal search, so the pieces looked for must match the generator's spacing, as in
// "ComputeLight( int".
bool Has(const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; }

TEST(ShaderFeatures, GeneratedTextsReadBackWithTheirParameters) {
  for (uint32_t kind : {kFxStatic, kFxMorph, kFxSkinned}) {
    for (uint32_t light : {kFxNoLight, kFxLight1, kFxLight2, kFxLight3, kFxLight4}) {
      for (uint32_t uv : {kFxPlainUV, kFxToon, kFxReflection, kFxProjection}) {
        // The influence count matters to skinned effects alone, so the other kinds run once: (1 +
        // 1 + 4) * 5 * 4 = 120 effects in all.
        for (uint32_t influences = 1; influences <= (kind == kFxSkinned ? 4u : 1u); ++influences) {
          CShader s;
          uint32_t mask = 0;
          ASSERT_TRUE(s.CreateFromFeatures(kind | light | uv, influences, 26, &mask)) << std::hex << (kind | light | uv);
          EXPECT_EQ(s.GetTechniques().size(), 1u);
          EXPECT_NE(s.FindParameter("mTransform"), nullptr);
          // Comparing two truth values checks both ways: a needed parameter must be declared, and
          // one that is not needed must be absent.
          EXPECT_EQ(s.FindParameter("MorphWeight") != nullptr, (mask & kParamMorph) != 0);
          EXPECT_EQ(s.FindParameter("mBoneMatrixArray") != nullptr, (mask & kParamBones) != 0);
          EXPECT_EQ(s.FindParameter("mWorldView") != nullptr, (mask & kParamWorldView) != 0);
          EXPECT_EQ(s.FindParameter("LightParameter") != nullptr, (mask & kParamLights) != 0);
          // Asks the effect for its features and not `light`, because toon drops the lights:
          // kFxLight2 with kFxToon has no ComputeLight in its text.
          EXPECT_EQ(Has(s.GetSource(), "ComputeLight( int"), (s.GetFeatures() & kFxNoLight) == 0);
        }
      }
    }
  }
}

TEST(ShaderFeatures, TextOfMorphToonAndOfSkinnedLights) {
  CShader toon;
  ASSERT_TRUE(toon.CreateFromFeatures(0x0402, 0, 0, nullptr));
  // The light directions are declared although no light is computed, since the toon coordinate is
  // read from the first one.
  EXPECT_TRUE(Has(toon.GetSource(), "float4 LightParameter[4];"));
  EXPECT_FALSE(Has(toon.GetSource(), "ComputeLight"));
  EXPECT_TRUE(Has(toon.GetSource(), "float fPowToon = dot( LightParameter[0], vNormWorld );"));

  CShader skinned;
  ASSERT_TRUE(skinned.CreateFromFeatures(kFxSkinned | kFxLight3, 3, 40, nullptr));
  const std::string& t = skinned.GetSource();
  EXPECT_TRUE(Has(t, "float4x4 mBoneMatrixArray[40];"));
  // Three lights are numbered 0 to 2, so the call for 2 must be there and the one for 3 must not.
  EXPECT_TRUE(Has(t, "vLightColor += ComputeLight( 2, vNormWorld, vPosLocal );"));
  EXPECT_FALSE(Has(t, "ComputeLight( 3,"));
  // With three influences the last weight goes with the third bone index, z.
  EXPECT_TRUE(Has(t, "mBoneMatrixArray[IndexVector.z] ) * LastWeight"));
  EXPECT_TRUE(Has(t, "VertexShader = compile vs_2_0 VertexShader_00();"));
  const stFxParameter* bones = skinned.FindParameter("mBoneMatrixArray");
  ASSERT_NE(bones, nullptr);
  EXPECT_EQ(bones->count, 40u);
  // Each matrix is held as 16 floats, so 40 bones make 640 values.
  EXPECT_EQ(bones->values.size(), 40u * 16u);
}

// A generated text as a file would hold it: other spacing and comments, a semantic on one of its own
// declarations and declarations of its own beside them.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  // Reports a piece that was not found. Otherwise the text would stay unchanged, and a test
  // expecting it to be refused would fail for a reason hard to see.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Normalises first, so callers can pass a bare kFxLight1 and get the text of a static effect with
// plain coordinates.
std::string GeneratedText(uint32_t features, uint32_t influences = 0, uint32_t bones = 0) {
  return CShader::GenerateSource(CShader::NormaliseFeatures(features, influences, bones), influences, bones);
}

TEST(ShaderEffect, ParametersAreSetByNameAndUnknownNamesAreRefused) {
  std::string text =
      "// a generated effect kept in a file\n"
      "float4x4 mWorld : WORLD;\n"
      "float Alpha = 1.0;\n"
      "bool Flags[3];\n"
      "float4 Colors[2];\n"
      "texture TextureStage0;\n"
      "/* skipped ; float Hidden; */\n" +
      Replace(GeneratedText(kFxLight1), "float4x4 mTransform;", "float4x4  mTransform : WorldViewProjection ;");
  // Adds a comment and a Windows line end inside a statement; the reader must still take it for
  // the generated one.
  text = Replace(text, "return Output;", "return /* the output */ Output ;\r\n");
  CShader s;
  ASSERT_TRUE(s.CreateFromMemory(text.c_str(), uint32_t(text.size())));
  // The features are found from the text alone, despite the extra declarations before it.
  EXPECT_EQ(s.GetFeatures(), kFxStatic | kFxLight1 | kFxPlainUV);
  EXPECT_EQ(s.GetParameterByName("Hidden"), nullptr);
  // Semantics are matched without regard to case: "world" finds WORLD, and the upper-case name
  // below finds WorldViewProjection.
  EXPECT_STREQ(s.GetParameterBySemantic("world"), "mWorld");
  EXPECT_STREQ(s.GetParameterBySemantic("WORLDVIEWPROJECTION"), "mTransform");
  EXPECT_EQ(s.GetParameterBySemantic("VIEW"), nullptr);
  EXPECT_EQ(s.GetParameterBySemantic(nullptr), nullptr);
  EXPECT_FALSE(s.SetFloat("Unknown", 2.0f));
  EXPECT_TRUE(s.SetFloat("Alpha", 0.5f));
  EXPECT_EQ(s.FindParameter("Alpha")->values[0], 0.5f);
  const int32_t flags[] = {1, 0, 1, 1};
  EXPECT_TRUE(s.SetBoolArray("Flags", flags, 3));
  // The source array does hold four values; it is the declared size of 3 that refuses them.
  EXPECT_FALSE(s.SetBoolArray("Flags", flags, 4)) << "more values than the array holds";
  CMatrix m(CMatrix::eIdentity);
  m.m[3][0] = 7.0f;
  EXPECT_TRUE(s.SetMatrixTranspose("mWorld", m));
  // m[3][0] is entry 12 in row order; transposed it becomes row 0, column 3, which is entry 3.
  EXPECT_EQ(s.FindParameter("mWorld")->values[3], 7.0f);
  const stFxVector v[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  EXPECT_TRUE(s.SetVectorArray("Colors", v, 2));
  // Vectors lie four floats apiece, so entry 7 is 1 * 4 + 3, the w of the second one.
  EXPECT_EQ(s.FindParameter("Colors")->values[7], 8.0f);
  EXPECT_FALSE(s.SetFloat("TextureStage0", 1.0f)) << "a texture takes no numbers";
  EXPECT_TRUE(s.SetTexture("TextureStage0", nullptr));
  // What the vertex stage reads comes from the values set by name.
  EXPECT_TRUE(s.SetVector("MaterialDiffuse", {0.25f, 0.5f, 0.75f, 1.0f}));
  stGpuVertexProgram program;
  ASSERT_TRUE(s.GetVertexProgram(&program));
  EXPECT_EQ(program.lights, 1u);
  EXPECT_EQ(program.materialDiffuse[2], 0.75f);

  uint32_t passes = 0;
  // A pass can begin only between Begin and End, and this effect has the single pass 0, so index 1
  // is refused further down.
  EXPECT_FALSE(s.BeginPass(0)) << "not begun";
  ASSERT_TRUE(s.Begin(&passes, 0));
  EXPECT_EQ(passes, 1u);
  EXPECT_EQ(s.GetActiveTechnique(), "Technique00");
  EXPECT_TRUE(s.BeginPass(0));
  EXPECT_FALSE(s.BeginPass(1));
  EXPECT_TRUE(s.EndPass());
  EXPECT_TRUE(s.End());
  // End clears the active technique, which Begin had set to the first one.
  EXPECT_EQ(s.GetActiveTechnique(), "");

  CShader generated;
  ASSERT_TRUE(generated.CreateFromFeatures(kFxLight1, 0, 0, nullptr));
  EXPECT_EQ(generated.GetParameterBySemantic("WORLDVIEWPROJECTION"), nullptr) << "the generator writes no semantics";
}

TEST(ShaderEffect, EveryGeneratedTextReadsBackAsItsMask) {
  for (uint32_t kind : {kFxStatic, kFxMorph, kFxSkinned}) {
    // No light, the fewest and the most; the test of generated parameters above runs through the
    // counts between.
    for (uint32_t light : {kFxNoLight, kFxLight1, kFxLight4}) {
      for (uint32_t uv : {kFxPlainUV, kFxToon, kFxReflection, kFxProjection}) {
        for (uint32_t influences = 1; influences <= (kind == kFxSkinned ? 4u : 1u); ++influences) {
          const std::string text = GeneratedText(kind | light | uv, influences, 12);
          CShader s;
          ASSERT_TRUE(s.CreateFromMemory(text.c_str(), uint32_t(text.size()))) << std::hex << (kind | light | uv);
          // The text must read back as the normalised word, since the raw one may hold a light
          // that toon dropped.
          EXPECT_EQ(s.GetFeatures(), CShader::NormaliseFeatures(kind | light | uv, influences, 12));
          // Other kinds report 0 influences although 1 was passed in, because their text holds no
          // bone weights.
          EXPECT_EQ(s.GetInfluences(), kind == kFxSkinned ? influences : 0u);
        }
      }
    }
  }
}

TEST(ShaderEffect, BadTextsAreRefused) {
  const std::string light = GeneratedText(kFxLight2);
  // The first rows are broken or incomplete in themselves: empty text, no technique, open braces,
  // no pass, an unknown type, an array of size 0. The last ones are well formed but differ from a
  // generated text in one place.
  const std::string texts[] = {
      "", "float a;", "technique T { pass P {", "technique T { } }", "widget w; technique T { }",
      "float a[0]; technique T { }",
      // Effects of other makes: refused, whatever they declare.
      "float4x4 mWorld : WORLD;\ntechnique Glow { pass P0 { } pass P1 { } }\n",
      "float4x4 mTransform;\nvoid VS() {}\ntechnique Technique00 { pass Pass00 { VertexShader = compile vs_2_0 VS(); } }",
      // A generated text changed in one statement, one declaration, or missing one.
      Replace(light, "vLightColor = max(vLightColor, LightAmbient);", "vLightColor = max(vLightColor, 0.5);"),
      Replace(light, "float4 MaterialDiffuse;", "float3 MaterialDiffuse;"),
      Replace(light, "float4 LightColor[4];", "float4 LightColor[3];"),
      Replace(light, "float SlideTextureV;", ""),
      Replace(light, "technique Technique00", "technique Technique00 { pass Extra { } }\ntechnique Technique01"),
  };
  for (const std::string& text : texts) {
    CShader s;
    EXPECT_FALSE(s.CreateFromMemory(text.c_str(), uint32_t(text.size()))) << text;
    // A refused effect must stay unusable: neither Begin nor GetVertexProgram may succeed on it.
    uint32_t passes = 0;
    EXPECT_FALSE(s.Begin(&passes, 0));
    stGpuVertexProgram program;
    EXPECT_FALSE(s.GetVertexProgram(&program));
  }
  CShader s;
  EXPECT_FALSE(s.CreateFromFile("no/such/effect.fx"));
  // Influence counts without a bone block make no effect.
  EXPECT_FALSE(s.CreateFromFeatures(kFxSkinned, 5, 8, nullptr));
  // The same call with 4 influences works, so it is the count of 5 that was refused and not the 8
  // bones.
  EXPECT_TRUE(s.CreateFromFeatures(kFxSkinned, 4, 8, nullptr));
}

TEST(VeskShaderFx, EffectsAreListedUntilTheLastRelease) {
  uint32_t mask = 0;
  // A request of 0 normalises to a static, unlit effect with plain coordinates, hence the mask
  // 0x08E1 below.
  CShader* a = VeskShaderFx::Create(0, 0, 0, &mask);
  CShader* b = VeskShaderFx::Create(kFxMorph | kFxLight1, 0, 0, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(mask, 0x08E1u);
  EXPECT_EQ(VeskShaderFx::GetCount(), 2u);
  // Called directly, so no device is needed here; the fixture at the end of the file goes through
  // a real reset.
  VeskShaderFx::OnLostDevice();
  VeskShaderFx::OnResetDevice();
  EXPECT_EQ(a->GetLostCount(), 1);
  EXPECT_EQ(b->GetResetCount(), 1);
  // Now two references are held on `a`, so the first Release leaves it listed and the second takes
  // it off. It must not be used after that.
  a->AddRef();
  VeskShaderFx::Release(a);
  EXPECT_EQ(VeskShaderFx::GetCount(), 2u);
  VeskShaderFx::Release(a);
  EXPECT_EQ(VeskShaderFx::GetCount(), 1u);
  uint32_t passes = 0;
  EXPECT_TRUE(VeskShaderFx::Begin(b, &passes));
  EXPECT_TRUE(VeskShaderFx::SetFloat(b, "MorphWeight", 0.25f));
  EXPECT_FALSE(VeskShaderFx::SetFloat(nullptr, "MorphWeight", 0.25f));
  EXPECT_FALSE(VeskShaderFx::Begin(nullptr, &passes));
  VeskShaderFx::End(b);
  VeskShaderFx::Release(nullptr);
  // Empties the list although `b` was never released, so `b` is no longer valid afterwards.
  VeskShaderFx::Finalize();
  EXPECT_EQ(VeskShaderFx::GetCount(), 0u);
}

TEST(VeskLight, DefaultsAndTheParameterBlock) {
  ASSERT_TRUE(VeskLight::Initialize());
  stLightTable* table = VeskLight::GetTable();
  EXPECT_EQ(table->lights[2].range, 100.0f);
  EXPECT_EQ(table->lights[3].attenuation1, 0.1f);
  table->lights[0].specular = {0.5f, 0.25f, 0.125f, 1.0f};
  table->ambient = {0.1f, 0.2f, 0.3f, 0.4f};
  table->lights[1].diffuse = {9, 9, 9, 9};  // disabled: not copied
  stLightShaderParameter p;
  VeskLight::FillShaderParameter(&p);
  stLightShaderParameter want;
  // memcmp also compares padding bytes, so the expected block is zeroed as a whole. As `p` starts
  // uninitialised, a match shows that FillShaderParameter clears the block as well.
  std::memset(&want, 0, sizeof(want));
  want.specular = {0.5f, 0.25f, 0.125f, 1.0f};
  want.ambient = {0.1f, 0.2f, 0.3f, 0.4f};
  EXPECT_EQ(std::memcmp(&p, &want, sizeof(p)), 0) << "only specular and ambient with no light on";

  table->enabled[2] = 1;
  table->lights[2].type = kLightDirectional;
  table->lights[2].direction = {0, -1, 0};
  table->lights[2].position = {1, 2, 3};
  table->lights[2].diffuse = {1, 0.5f, 0, 1};
  VeskLight::FillShaderParameter(&p);
  EXPECT_EQ(p.use[2], 1);
  EXPECT_EQ(p.directional[2], 1);
  EXPECT_EQ(p.attenuation[2], 0.1f);
  EXPECT_EQ(p.position[2].z, 3.0f);
  // Positions and directions are three-part in the table; the block holds four, with w set to 1.
  EXPECT_EQ(p.position[2].w, 1.0f);
  EXPECT_EQ(p.direction[2].y, -1.0f);
  EXPECT_EQ(p.direction[2].w, 1.0f);
  EXPECT_EQ(p.color[2].y, 0.5f);
  // Light 1 still has its diffuse of 9 in the table, but being disabled it leaves zeros in its
  // slot.
  EXPECT_EQ(p.use[1], 0);
  EXPECT_EQ(p.color[1].x, 0.0f);
  // Undoes the edits to the global table for whatever test runs next in this process.
  VeskLight::Initialize();
}

}  // namespace

namespace {

// An empty fixture that gives these tests a software device and its clean-up under a name of their
// own.
class ShaderFxDevice : public Vesk3DTest {};

// The effects hear of device loss and reset through the device itself once one is listed.
TEST_F(ShaderFxDevice, EffectsFollowTheDevice) {
  Start();
  CShader* e = VeskShaderFx::Create(kFxSkinned | kFxLight2, 2, 8, nullptr);
  ASSERT_NE(e, nullptr);
  // One reset tells the effect of both events, the loss and the return, so each count goes up by
  // one.
  Vesk3D::ResetDevice(true);
  EXPECT_EQ(e->GetLostCount(), 1);
  EXPECT_EQ(e->GetResetCount(), 1);
  // Removes `e` from the list, so it must not be touched after this; the second reset then runs
  // with an empty list.
  VeskShaderFx::Finalize();
  EXPECT_EQ(VeskShaderFx::GetCount(), 0u);
  Vesk3D::ResetDevice(true);  // nothing listed, nothing told
}

}  // namespace
