/*
 * Loads whole models from text, binary and damaged input and checks the frames, meshes, materials,
 * bones and animations that come out. Data goes through the manager's CreateFromMemory or
 * CreateFromFile; UpdatePose then evaluates the animation, UpdateWorld places the frames, and
 * Rendering or SkinPositions uses the result, in that order. Refusal has two levels: a bad mesh or
 * key block is dropped while the model still loads, but a broken or compressed file gives no model
 * at all. Other tests cover index selectors, device loss and the separate slot table of VeskModel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/3d/CModel.h"
#include "engine/3d/VeskKeyFrame.h"
#include "engine/3d/VeskLight.h"
#include "engine/3d/VeskShaderFx.h"
#include "engine/file/VeskFile.h"
#include "tests/engine/file/FileTestUtil.h"
#include "tests/engine/3d/Scene3DTestUtil.h"

namespace {

// Reads in binary mode, so the binary fixtures arrive byte for byte. A missing file gives an empty
// vector, so callers must check what they build from it.
std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(KV_GENERATED_DIR) + "/fixtures/xfile/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ModelTest : public Scene3DTest {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();
    StartScene();
    ASSERT_TRUE(VeskKeyFrame::Initialize());
    ASSERT_TRUE(VeskLight::Initialize());
    ASSERT_TRUE(VeskModelEx::Initialize());
  }
  // The model system goes first, while the effects and key curves that its models use still exist,
  // and the scene goes last.
  void TearDown() override {
    VeskModelEx::Finalize();
    VeskShaderFx::Finalize();
    VeskKeyFrame::Finalize();
    Scene3DTest::TearDown();
  }
  CModel* Load(const std::vector<uint8_t>& data) {
    return VeskModelEx::GetManager()->CreateFromMemory(data.data(), uint32_t(data.size()), 1, 1, 0, 0);
  }
  CModel* LoadText(const std::string& body) {
    const std::string text = "xof 0302txt 0032\n" + body;
    return Load(std::vector<uint8_t>(text.begin(), text.end()));
  }
};

// Running the same checks on each file holds the text and binary readers to one result, down to
// materials and key tables.
TEST_F(ModelTest, CubeLoadsAlikeFromTextAndBinaryFiles) {
  for (const char* name : {"cube.x", "cube_bin32.x", "cube_bin64.x"}) {
    SCOPED_TRACE(name);
    CModel* model = Load(Fixture(name));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetFrameCount(), 1);
    ASSERT_EQ(model->GetMeshCount(), 1);
    EXPECT_EQ(model->FindFrame("box"), 0);
    // The mesh answers to BOXMESH here and to boxmesh in SelectorsOfMeshesAndMaterials, so case
    // does not decide a match.
    EXPECT_EQ(model->FindMesh("BOXMESH"), 0);
    CBaseMesh* mesh = model->GetMeshAt(0);
    EXPECT_FALSE(mesh->IsSkinned());
    EXPECT_EQ(mesh->GetKind(), 0);
    EXPECT_EQ(mesh->GetVertexBuffer()->GetVertexCount(), 8u);
    // Twelve triangles of three indices each; the first range below takes six of them, and the
    // second starts at face 6.
    EXPECT_EQ(mesh->GetIndex()->GetIndexCount(), 36u);
    EXPECT_TRUE(mesh->GetVertexBuffer()->HasDeviceBuffer());
    const auto& ranges = static_cast<CMesh*>(mesh)->GetRanges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].faceCount, 6u);
    EXPECT_EQ(ranges[1].faceStart, 6u);
    // Materials: the red one as given (ambient = diffuse x 0.3 + emissive); the textured one white, its
    // name cut after the last backslash.
    ASSERT_EQ(mesh->GetMaterialCount(), 2u);
    const stMaterialColors& red = mesh->GetMaterialAt(0)->GetColors();
    EXPECT_FLOAT_EQ(red.diffuse[1], 0.2f);
    EXPECT_FLOAT_EQ(red.ambient[0], 0.3f);
    EXPECT_FLOAT_EQ(red.power, 8.0f);
    char texture[CMaterial::kNameSize];
    mesh->GetMaterialAt(1)->GetTextureName(0, texture);
    EXPECT_STREQ(texture, "blue.png");
    const stMaterialColors& blue = mesh->GetMaterialAt(1)->GetColors();
    EXPECT_FLOAT_EQ(blue.diffuse[0], 1.0f);
    EXPECT_FLOAT_EQ(blue.ambient[2], 0.5f);  // 1 x 0.3 + 0.2
    EXPECT_EQ(mesh->GetMaterialAt(1)->GetTexture(0), nullptr);  // no such file: the stage stays empty
    CVector3 lo, hi;
    mesh->GetBoundingBox(&lo, &hi, nullptr);
    EXPECT_FLOAT_EQ(lo.x, -1.0f);
    EXPECT_FLOAT_EQ(hi.z, 1.0f);
    // The matrix keys: a table of n + 1 entries, the last two equal; the set is as long as its keys.
    ASSERT_EQ(model->GetAnimationSetCount(), 1);
    EXPECT_EQ(model->GetAnimationSetLength(0), 120);
    CAnimation* anim = nullptr;
    // GetAnimation hands out a reference, which has to be released before the model is done with.
    ASSERT_TRUE(model->GetFrameAt(0)->GetAnimation(0, &g_typeAnimationSet, &anim));
    ASSERT_EQ(anim->GetRotationTable().size(), 4u);
    // Comparing bytes asks for an exact copy of the last entry, not just a close value. Three keys
    // therefore make four entries.
    EXPECT_EQ(std::memcmp(&anim->GetRotationTable()[2], &anim->GetRotationTable()[3], sizeof(CQuaternion)), 0);
    anim->Release();
    // At key 1 the pose is the file's matrix: a turn of 0.6 about y.
    model->UpdatePose(60, 60, 1);
    const CMatrix& local = model->GetFrameAt(0)->GetLocal();
    EXPECT_NEAR(local.m[0][0], std::cos(0.6f), 1e-5);
    // The sign of the sine depends on the direction of the turn, so only its size is compared.
    EXPECT_NEAR(std::fabs(local.m[0][2]), std::sin(0.6f), 1e-5);
    model->Release();
  }
}

TEST_F(ModelTest, SkinnedVerticesFollowTheBonesAsTheGeneratorComputes) {
  for (const char* name : {"strip.x", "strip_bin32.x"}) {
    SCOPED_TRACE(name);
    CModel* model = Load(Fixture(name));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetMeshCount(), 1);
    EXPECT_TRUE(model->IsSkinnedMesh(0));
    EXPECT_TRUE(model->IsSkinnedMesh(1));  // past the table
    CBoneMesh* mesh = static_cast<CBoneMesh*>(model->GetMeshAt(0));
    EXPECT_EQ(mesh->GetPaletteSize(), 2u);
    EXPECT_EQ(mesh->GetMaxInfluences(), 2u);
    // Kind 2 marks a skinned mesh, where the plain cube has kind 0.
    EXPECT_EQ(mesh->GetKind(), 2);
    // The skinned positions below depend on both bones being tied to frames of the model.
    EXPECT_TRUE(mesh->IsBoneLinked(0) && mesh->IsBoneLinked(1));
    // Two animations of lengths 100 and 40, in that order: the set's length is the last one's.
    EXPECT_EQ(model->GetAnimationSetLength(model->FindAnimationSet("bend")), 40);
    std::istringstream expected(std::string(
        [] {
          const auto e = Fixture("strip_expected.txt");
          return std::string(e.begin(), e.end());
        }()));
    std::string line;
    int lines = 0;
    // Each line holds a time and then x, y, z for ten vertices, 30 values in all.
    while (std::getline(expected, line)) {
      std::istringstream in(line);
      float t = 0;
      in >> t;
      std::vector<float> want;
      for (float v; in >> v;) want.push_back(v);
      // The order matters: the pose sets the local transforms, UpdateWorld carries them down the
      // frames, and only then can the bones move the vertices.
      model->UpdatePose(t, t, 1);
      model->UpdateWorld(CMatrix(CMatrix::eIdentity));
      std::vector<CVector3> got;
      mesh->SkinPositions(&got);
      ASSERT_EQ(want.size(), 3 * 10u);
      ASSERT_EQ(got.size(), 10u);
      for (uint32_t r = 0; r < got.size(); ++r) {
        // Vertex buffer records need not be in the order of the file, so each one is traced back
        // to its source vertex before it is compared.
        const uint32_t v = mesh->GetSourceVertex(r);
        EXPECT_NEAR(got[r].x, want[3 * v], 1e-4) << "t " << t << " vertex " << v;
        EXPECT_NEAR(got[r].y, want[3 * v + 1], 1e-4) << "t " << t << " vertex " << v;
        EXPECT_NEAR(got[r].z, want[3 * v + 2], 1e-4) << "t " << t << " vertex " << v;
      }
      ++lines;
    }
    // Without this count a missing or empty expectation file would skip the loop and let the test
    // pass with nothing compared.
    EXPECT_EQ(lines, 6);
    model->Release();
  }
}

TEST_F(ModelTest, ModelsDrawHeadless) {
  CModel* cube = Load(Fixture("cube.x"));
  ASSERT_NE(cube, nullptr);
  cube->CreateEffects(0, -1);
  Vesk3D::SetRenderState(Gpu::RsZEnable, 1);
  Vesk3D::SetRenderState(Gpu::RsZWriteEnable, 1);
  Vesk3D::Clear(1, 0xFF203040u, 1.0f, 0, nullptr);
  Vesk3D::Clear(0, 0, 1.0f, 0, nullptr);
  CMatrix place, turn;
  place.Translation(-2.0f, 0.0f, 0.0f);
  turn.RotationX(0.5f);
  // A turn about x does not change a shift along x, so the cube stands at x = -2 whichever factor
  // is applied first.
  turn.Multiply(place);
  cube->UpdatePose(60, 60, 1);
  cube->UpdateWorld(turn);
  EXPECT_EQ(cube->Rendering(), 12u);
  // Hiding the cube now does not remove it from the picture, since it has already been drawn
  // above. A mesh index of -1 reaches mesh 0 too.
  cube->SetHideFlags(0x80, 0x80, -1);
  EXPECT_EQ(cube->Rendering(), 0u);
  EXPECT_EQ(cube->GetHideFlags(0), 0x80u);

  CModel* strip = Load(Fixture("strip.x"));
  ASSERT_NE(strip, nullptr);
  strip->CreateEffects(0, -1);
  CMatrix at;
  at.Scaling(1.5f, 1.5f, 1.5f);
  // The move is written straight into the last row after the scaling, so it stays 0.5 and is not
  // multiplied by 1.5.
  at.m[3][0] = 0.5f;
  strip->UpdatePose(100, 100, 1);
  strip->UpdateWorld(at);
  EXPECT_EQ(strip->Rendering(), 8u);
  // Nothing was cleared between the two models, so this picture holds both; the one below starts
  // from a new clear and holds the strip alone.
  Check("model_cube_strip.png");

  Vesk3D::Clear(1, 0xFF203040u, 1.0f, 0, nullptr);
  strip->UpdatePose(25, 25, 1);
  strip->UpdateWorld(at);
  strip->Rendering();
  Check("model_strip_25.png");
  strip->Release();
  cube->Release();
}

TEST_F(ModelTest, SelectorsOfMeshesAndMaterials) {
  CModel* model = Load(Fixture("cube.x"));
  ASSERT_NE(model, nullptr);
  CBaseMesh* mesh = model->GetMeshAt(0);
  model->SetAlpha(0.25f, -1, 0);  // material 0 alone
  EXPECT_FLOAT_EQ(mesh->GetMaterialAt(0)->GetColors().diffuse[3], 0.25f);
  EXPECT_FLOAT_EQ(mesh->GetMaterialAt(1)->GetColors().diffuse[3], 1.0f);
  model->SetBlendingType(3, 0, 0);  // material 0 means every material here
  EXPECT_EQ(mesh->GetMaterialAt(0)->GetBlock().blendingType, 3);
  EXPECT_EQ(mesh->GetMaterialAt(1)->GetBlock().blendingType, 3);
  model->SetZWriteEnable(false, 5, 1);  // mesh index past the table: every mesh
  EXPECT_FALSE(mesh->GetMaterialAt(1)->GetBlock().zWrite);
  CBaseObject* o = nullptr;
  // Materials cannot be fetched this way, and index 1 is past the only mesh; both calls must fail.
  EXPECT_FALSE(model->GetObject(0, &g_typeMaterial, &o));
  EXPECT_FALSE(model->GetObject(1, &g_typeMesh, &o));
  // A successful lookup adds a reference that the caller gives back, as the Release below does.
  ASSERT_TRUE(model->GetObjectByName("boxmesh", &g_typeMesh, &o));
  EXPECT_EQ(o, mesh);
  o->Release();
  EXPECT_EQ(model->GetHideFlags(7), 0u);
  EXPECT_EQ(mesh->GetEffect(), nullptr);
  model->CreateEffects(2, 0);
  ASSERT_NE(mesh->GetEffect(), nullptr);
  EXPECT_EQ(mesh->GetEffect()->GetFeatures() & 0x7, 1u);
  // The model has only mesh 0, so source mesh 3 does not exist and the target is refused.
  EXPECT_FALSE(model->SetMorphTarget(0, model, 3));
  model->Release();
}

TEST_F(ModelTest, BadMeshesAreSkippedAndTheRestLoads) {
  const std::string quad = "4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 1; 4;0;1;2;3;;";
  // Writes n bone blocks that each hold vertex 0 with weight 1. The cases below use it on both
  // sides of the limit of 48 bones for a mesh.
  auto bones = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      s += "SkinWeights { \"B" + std::to_string(i) + "\"; 1; 0; 1.0; 1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1;; }";
    }
    return s;
  };
  struct stCase {
    const char* what;
    std::string body;
    int meshes;
  };
  // The number is how many meshes must survive. In the case of 49 bones the mesh of the nested
  // frame B still loads, so it is 1. A frame holds a single mesh, which is why the second mesh is
  // dropped in the last two cases; top-level meshes share the root frame.
  const stCase cases[] = {
      {"attribute id past the materials",
       "Frame A { Mesh M { " + quad + " MeshMaterialList { 1; 1; 1; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } } }", 0},
      {"face index past the vertices", "Frame A { Mesh M { 3; 0;0;0;, 1;0;0;, 1;1;0;; 1; 3;0;1;3;; } }", 0},
      {"count larger than the values", "Frame A { Mesh M { 9; 0;0;0;; } }", 0},
      {"49 bones", "Frame A { Mesh M { " + quad + bones(49) + " } Frame B { Mesh N { " + quad + " } } }", 1},
      {"48 bones", "Frame A { Mesh M { " + quad + bones(48) + " } }", 1},
      {"two meshes in a frame", "Frame A { Mesh M { " + quad + " } Mesh N { " + quad + " } }", 1},
      {"top-level meshes", "Mesh M { " + quad + " } Mesh N { " + quad + " }", 1},
  };
  for (const stCase& c : cases) {
    CModel* model = LoadText(c.body);
    // The model exists even when its only mesh was refused; the mesh table is then empty and has
    // no null entries.
    ASSERT_NE(model, nullptr) << c.what;
    EXPECT_EQ(model->GetMeshCount(), c.meshes) << c.what;
    for (int i = 0; i < model->GetMeshCount(); ++i) EXPECT_NE(model->GetMeshAt(i), nullptr) << c.what;
    model->Release();
  }
  CModel* top = LoadText("Mesh M { " + quad + " }");
  ASSERT_NE(top, nullptr);
  // A mesh outside of any frame gets a root frame made for it, so code that walks the frames still
  // finds it.
  EXPECT_STREQ(top->GetRootFrame()->GetName(), "FRAME_ROOT");
  EXPECT_EQ(top->GetRootFrame()->GetMesh(), top->GetMeshAt(0));
  top->Release();
  // Unclosed braces fail the whole file, unlike a mesh with bad contents.
  EXPECT_EQ(LoadText("Frame A { Frame B { "), nullptr);
  // The tzip tag announces compressed text, which the loader refuses.
  const std::string compressed = std::string("xof 0302tzip0032") + std::string(8, '\0');
  EXPECT_EQ(Load(std::vector<uint8_t>(compressed.begin(), compressed.end())), nullptr);
}

TEST_F(ModelTest, MoreVerticesThanSixteenBitIndicesReachAreRefused) {
  // Sixteen-bit indices end at 65535. With 65537 vertices the last index is 65536, the first that
  // does not fit, and the face uses it.
  std::string body = "Frame A { Mesh M { 65537; ";
  for (int i = 0; i < 65537; ++i) body += "0;0;0;,";
  body += "; 1; 3;0;1;65536;; } }";
  CModel* model = LoadText(body);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetMeshCount(), 0);
  model->Release();
}

TEST_F(ModelTest, KeyBlocksShorterThanTheirCountOrOfUnknownKindAreSkipped) {
  // The position block promises three keys and holds one, and key type 3 is not known, so both are
  // skipped. The scale block, type 1, has its single key at time 7, which alone sets the length of
  // the animation set.
  CModel* model = LoadText(
      "Frame Hip { } AnimationSet S { Animation { { Hip } AnimationKey { 2; 3; 0;3;1;2;3;; } "
      "AnimationKey { 3; 1; 0;3;1;2;3;; } AnimationKey { 1; 1; 7;3;2;2;2;; } } }");
  ASSERT_NE(model, nullptr);
  CAnimation* anim = nullptr;
  ASSERT_TRUE(model->GetFrameAt(0)->GetAnimation(0, &g_typeAnimationSet, &anim));
  EXPECT_EQ(anim->GetCurve(CAnimation::PosX), -1);
  EXPECT_NE(anim->GetCurve(CAnimation::ScaleX), -1);
  EXPECT_EQ(model->GetAnimationSetLength(0), 7);
  anim->Release();
  model->Release();
}

TEST_F(ModelTest, FilesLoadThroughTheFileSystemAndMeshesSurviveDeviceReset) {
  kvtest::TempDir dir;
  kvtest::WriteBytes(dir / "models/cube.x", Fixture("cube.x"));
  // Paths given to the manager are relative to this directory, so the fixture is written under it
  // first.
  ASSERT_TRUE(VeskFile::Initialize(dir.Path().c_str()));
  CModelMgr* manager = VeskModelEx::GetManager();
  EXPECT_EQ(manager->CreateFromFile("models/none.x", 1, 1, 0, 0), nullptr);
  CModel* model = manager->CreateFromFile("models/cube.x", 1, 1, 0, 0);
  ASSERT_NE(model, nullptr);
  EXPECT_NE(std::string(model->GetName()).find("cube.x"), std::string::npos) << model->GetName();
  CVertexBuffer* vb = model->GetMeshAt(0)->GetVertexBuffer();
  ASSERT_TRUE(vb->HasDeviceBuffer());
  // Losing the device drops only the device buffer. The CVertexBuffer object stays, so the pointer
  // taken above remains valid, and the reset rebuilds its buffer without loading the file again.
  VeskModelEx::OnLostDevice();
  EXPECT_FALSE(vb->HasDeviceBuffer());
  VeskModelEx::OnResetDevice();
  EXPECT_TRUE(vb->HasDeviceBuffer());
  EXPECT_EQ(vb->GetKind(), 0);
  // The model is released before the file system is shut down.
  model->Release();
  VeskFile::Finalize();
}

TEST(VeskModel, SlotsStayEmptyAndReleasingAFreeSlotFails) {
  ASSERT_TRUE(VeskModel::Initialize());
  EXPECT_EQ(VeskModel::GetSlotCount(), 64u);
  EXPECT_FALSE(VeskModel::Release(-1));
  // Slot 3 is within the 64 but not in use, while -1 is out of range; both must fail, and so must
  // a release after Finalize.
  EXPECT_FALSE(VeskModel::Release(3));
  EXPECT_FALSE(VeskModel::GetSlot(3)->used);
  VeskModel::Finalize();
  EXPECT_FALSE(VeskModel::IsStarted());
  EXPECT_FALSE(VeskModel::Release(3));
}

}  // namespace
