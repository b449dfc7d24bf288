/*
 * Checks what loaded models do with their meshes, materials and animations: bounding boxes,
 * segment hits, morph targets, bone palettes, colour mixing and pose blending. Models come from
 * short text bodies or fixture files through the model manager, are posed or placed where a test
 * needs it, and are then queried or drawn. Models, and references got from them such as an
 * animation, are released by the test before the fixture takes the managers down. The collision
 * buffer test at the end needs no scene.
 */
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
#include "tests/engine/3d/Scene3DTestUtil.h"

namespace {

class MeshTest : public Scene3DTest {
 protected:
  void SetUp() override {
    Scene3DTest::SetUp();
    StartScene();
    // Animations keep their keys in curves of this table, so it must exist before a model loads
    // and outlast the model system in TearDown.
    ASSERT_TRUE(VeskKeyFrame::Initialize());
    ASSERT_TRUE(VeskModelEx::Initialize());
  }
  void TearDown() override {
    VeskModelEx::Finalize();
    VeskShaderFx::Finalize();
    VeskKeyFrame::Finalize();
    Scene3DTest::TearDown();
  }
  // Puts the header of a text file with 32-bit floats before the body, so callers write only the
  // objects. The caller must release the model.
  CModel* LoadText(const std::string& body) {
    const std::string text = "xof 0302txt 0032\n" + body;
    return VeskModelEx::GetManager()->CreateFromMemory(text.data(), uint32_t(text.size()), 1, 1, 0, 0);
  }
  CModel* LoadFixture(const char* name) {
    // Binary mode keeps the bytes of the file unchanged. A missing fixture raises no error here
    // but leaves the buffer empty.
    std::ifstream in(std::string(KV_GENERATED_DIR) + "/fixtures/xfile/" + name, std::ios::binary);
    const std::vector<char> d{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return VeskModelEx::GetManager()->CreateFromMemory(d.data(), uint32_t(d.size()), 1, 1, 0, 0);
  }
};

// Four corners in the plane y = 0 and one four-sided face, ready to be put between the braces of a
// Mesh.
const char* const kQuad = "4; 0;0;0;, 1;0;0;, 1;0;1;, 0;0;1;; 1; 4;0;1;2;3;;";

TEST_F(MeshTest, AFlatMeshGetsABoxOfSomeThickness) {
  CModel* model = LoadText(std::string("Frame A { Mesh M { ") + kQuad + " } }");
  ASSERT_NE(model, nullptr);
  CVector3 lo, hi;
  model->GetMeshAt(0)->GetBoundingBox(&lo, &hi, nullptr);
  // The quad has no extent in y, so the box is widened to 0.002 there, while x keeps its real
  // extent of 1.
  EXPECT_NEAR(hi.y - lo.y, 0.002f, 1e-6);
  EXPECT_FLOAT_EQ(hi.x - lo.x, 1.0f);
  // Normals are recomputed from the faces: the quad faces -y or +y.
  const stMeshVertex& r = model->GetMeshAt(0)->GetVertexBuffer()->GetRecords()[0];
  EXPECT_NEAR(std::fabs(r.normal[1]), 1.0f, 1e-6);
  model->Release();
}

TEST_F(MeshTest, SegmentsHitTheCubeWhereTheyCrossIt) {
  CModel* model = LoadFixture("cube.x");
  ASSERT_NE(model, nullptr);
  CBaseMesh* mesh = model->GetMeshAt(0);
  CMatrix world;
  // Segments are given in world space: after the move, world x 9.7 is -0.3 in the cube's own
  // space, inside it, and 0.3 is -9.7, far outside.
  world.Translation(10.0f, 0.0f, 0.0f);
  model->UpdateWorld(world);
  struct stCase {
    CVector3 from, to;
    uint32_t hits;
  } const cases[] = {
      {{9.7f, 0.2f, -5}, {9.7f, 0.2f, 5}, 2},      // through the front and the back
      {{9.7f, 0.2f, -5}, {9.7f, 0.2f, -3}, 0},     // ends before the cube
      {{9.7f, 0.2f, -5}, {9.7f, 0.2f, 0}, 1},      // ends inside
      {{0.3f, 0.2f, -5}, {0.3f, 0.2f, 5}, 0},      // where the cube was before it moved
  };
  for (const stCase& c : cases) {
    // The hits are kept in the mesh until the next call replaces them: the second case must count
    // 0 although the first left 2.
    EXPECT_EQ(mesh->HitTestSegment(c.from, c.to, false, true), c.hits > 0);
    ASSERT_EQ(mesh->GetHitCount(), c.hits);
    for (uint32_t i = 0; i < c.hits; ++i) {
      CVector3 model_, world_, normal, worldNormal;
      ASSERT_TRUE(mesh->GetHit(i, &model_, &world_, &normal, &worldNormal));
      // The hit may be on the front or the back face, at z -1 or +1, so only the size is compared.
      EXPECT_NEAR(std::fabs(model_.z), 1.0f, 1e-5);
      EXPECT_NEAR(world_.x, 9.7f, 1e-5);
      EXPECT_NEAR(std::fabs(worldNormal.z), 1.0f, 1e-5);
    }
    // The count itself is already past the last hit, and null outputs are accepted.
    EXPECT_FALSE(mesh->GetHit(c.hits, nullptr, nullptr, nullptr, nullptr));
  }
  model->Release();
}

TEST_F(MeshTest, MorphTargetsNeedTheSameVertexCount) {
  CModel* quad = LoadText(std::string("Frame A { Mesh M { ") + kQuad + " } }");
  CModel* cube = LoadFixture("cube.x");
  CModel* other = LoadText(std::string("Frame A { Mesh M { ") + kQuad + " } }");
  ASSERT_TRUE(quad && cube && other);
  // The cube has 8 vertices and the quad 4, so vertices cannot be paired; the refusal must leave
  // the mesh an ordinary one of kind 0.
  EXPECT_FALSE(quad->SetMorphTarget(0, cube, 0));
  EXPECT_EQ(quad->GetMeshAt(0)->GetKind(), 0);
  EXPECT_TRUE(quad->SetMorphTarget(0, other, 0));
  EXPECT_TRUE(quad->GetMeshAt(0)->IsMorph());
  quad->CreateEffects(0, -1);
  // The low three bits of the features tell the mesh type apart: 2 for this morph mesh, 1 for the
  // plain cube in ModelTest.
  EXPECT_EQ(quad->GetMeshAt(0)->GetEffect()->GetFeatures() & 0x7, 2u);
  other->Release();
  cube->Release();
  quad->Release();
}

TEST_F(MeshTest, AFrameKeepsItsFirstMesh) {
  CModel* a = LoadText(std::string("Frame A { Mesh M { ") + kQuad + " } }");
  CModel* b = LoadText(std::string("Frame A { Mesh M { ") + kQuad + " } }");
  ASSERT_TRUE(a && b);
  CBaseMesh* first = a->GetRootFrame()->GetMesh();
  CBaseMesh* second = b->GetMeshAt(0);
  // The refused mesh still belongs to b, and both models are released below, so the frame must not
  // have taken it over.
  EXPECT_FALSE(a->GetRootFrame()->SetMesh(second));
  EXPECT_EQ(a->GetRootFrame()->GetMesh(), first);
  b->Release();
  a->Release();
}

TEST_F(MeshTest, ManyBonesDrawInPalettesOfThirtyTwo) {
  // 40 separate triangles, each moved by a bone of its own.
  std::string vertices, faces, weights;
  // Triangle i uses vertices 3i to 3i + 2 and bone Bi alone, with weight 1 and an identity offset
  // matrix. List items end in a comma and the last one in a semicolon, hence the test for 39.
  for (int i = 0; i < 40; ++i) {
    const float x = float(i);
    vertices += std::to_string(x) + ";0;0;," + std::to_string(x + 1) + ";0;0;," + std::to_string(x) + ";1;0;" +
                (i < 39 ? "," : ";");
    faces += "3;" + std::to_string(3 * i) + ";" + std::to_string(3 * i + 1) + ";" + std::to_string(3 * i + 2) + ";" +
             (i < 39 ? "," : ";");
    weights += "SkinWeights { \"B" + std::to_string(i) + "\"; 3; " + std::to_string(3 * i) + "," +
               std::to_string(3 * i + 1) + "," + std::to_string(3 * i + 2) +
               "; 1,1,1; 1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1;; }";
  }
  CModel* model = LoadText("Frame A { Mesh M { 120; " + vertices + " 40; " + faces + weights + " } }");
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetMeshCount(), 1);
  CBoneMesh* mesh = static_cast<CBoneMesh*>(model->GetMeshAt(0));
  EXPECT_EQ(mesh->GetPaletteSize(), 32u);
  EXPECT_EQ(mesh->GetOffsets().size(), 40u);
  EXPECT_EQ(mesh->GetMaxInfluences(), 1u);
  // With 40 bones and room for 32 in a palette, the mesh needs two draws.
  ASSERT_EQ(mesh->GetCombinations().size(), 2u);
  uint32_t faces_ = 0;
  for (const stBoneCombination& c : mesh->GetCombinations()) {
    // Two combinations share 40 bones, so at least one uses fewer than 32, yet each id list has
    // the full palette length.
    EXPECT_EQ(c.boneIds.size(), 32u);
    faces_ += c.range.faceCount;
  }
  EXPECT_EQ(faces_, 40u);
  model->CreateEffects(0, -1);
  model->UpdateWorld(CMatrix(CMatrix::eIdentity));
  EXPECT_EQ(model->Rendering(), 40u);
  // Rendering returns the number of faces drawn, so a hidden mesh counts 0.
  model->SetHideFlags(0x01, 0xFF, 0);
  EXPECT_EQ(model->Rendering(), 0u);
  model->Release();
}

TEST_F(MeshTest, MaterialsMixTheirAmbientAndDrawNothingForAnEmptyRange) {
  CMaterial* m = new CMaterial();
  EXPECT_FLOAT_EQ(m->GetColors().ambient[0], 0.3f);
  EXPECT_FLOAT_EQ(m->GetColors().diffuse[3], 1.0f);
  stMaterialColors c{};
  const float diffuse[4] = {1, 0.5f, 0, 1};
  std::copy(diffuse, diffuse + 4, c.diffuse);
  c.emissive[0] = 0.1f;
  c.ambient[3] = 0.7f;
  // Red, green and blue of the ambient are computed as diffuse x 0.3 + emissive: 1 x 0.3 + 0.1 =
  // 0.4, then 0.5 x 0.3 = 0.15, then 0. Only the ambient alpha is taken as given.
  m->SetMaterial(&c);
  EXPECT_FLOAT_EQ(m->GetColors().ambient[0], 0.4f);
  EXPECT_FLOAT_EQ(m->GetColors().ambient[1], 0.15f);
  EXPECT_FLOAT_EQ(m->GetColors().ambient[2], 0.0f);
  EXPECT_FLOAT_EQ(m->GetColors().ambient[3], 0.7f);
  // Starts non-empty, so the check below shows that a stage without a texture writes an empty
  // name.
  char name[CMaterial::kNameSize] = "x";
  m->GetTextureName(4, name);
  EXPECT_STREQ(name, "");
  device_->ClearCalls();
  const stAttributeRange empty{0, 0, 0, 0, 0};
  EXPECT_EQ(m->DrawSubset(0, nullptr, &empty), 0u);
  EXPECT_TRUE(device_->Calls().empty());
  m->Release();
}

TEST_F(MeshTest, PosesBlendTracksAndKeepTheFramesOwnTransformWhereKeysAreMissing) {
  // The frame's own transform scales by 2 and moves to 5, 6, 7. Sets A and B each hold one
  // position key, at x 0 and x 2. Set R turns about z by 0, 45, 90 and 180 degrees at times 0, 10,
  // 20 and 30.
  CModel* model = LoadText(
      "Frame F { FrameTransformMatrix { 2;0;0;0; 0;2;0;0; 0;0;2;0; 5;6;7;1;; } }"
      "AnimationSet A { Animation { { F } AnimationKey { 2; 1; 0;3;0;0;0;;; } } }"
      "AnimationSet B { Animation { { F } AnimationKey { 2; 1; 0;3;2;0;0;;; } } }"
      "AnimationSet R { Animation { { F } AnimationKey { 0; 4; 0;4;1;0;0;0;;, 10;4;0.92388;0;0;0.382683;;, "
      "20;4;0.707107;0;0;0.707107;;, 30;4;0;0;0;1;;; } } }");
  ASSERT_NE(model, nullptr);
  CFrame* f = model->GetFrameAt(0);
  // Only position keys: the frame's own scale (2) stays.
  f->SetAnimationTracks(0, 1, 0.0f);
  model->UpdatePose(0, 0, 1);
  EXPECT_FLOAT_EQ(f->GetLocal().m[0][0], 2.0f);
  EXPECT_FLOAT_EQ(f->GetLocal().m[3][0], 0.0f);
  // The weight blends the two tracks: halfway between x 0 of set A and x 2 of set B is 1.
  f->SetAnimationTracks(0, 1, 0.5f);
  model->UpdatePose(0, 0, 1);
  EXPECT_FLOAT_EQ(f->GetLocal().m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(f->GetLocal().m[3][1], 0.0f);
  f->SetAnimationTracks(3, 3, 0.0f);  // no such set: the file transform
  model->UpdatePose(0, 0, 1);
  EXPECT_FLOAT_EQ(f->GetLocal().m[3][0], 5.0f);
  // Halfway between rotation keys 2 and 3: the spherical blend of their quaternions.
  CAnimation* anim = nullptr;
  ASSERT_TRUE(f->GetAnimation(2, &g_typeAnimationSet, &anim));
  const std::vector<CQuaternion>& table = anim->GetRotationTable();
  ASSERT_EQ(table.size(), 5u);
  CQuaternion got, want;
  // Time 25 lies midway between the keys at 20 and 30, which gives the blend factor 0.5 used for
  // the expected value.
  anim->GetKeys(nullptr, nullptr, &got, 25.0f, 1, nullptr, nullptr, nullptr);
  want.Slerp(table[2], table[3], 0.5f);
  EXPECT_NEAR(got.z, want.z, 1e-6);
  EXPECT_NEAR(got.w, want.w, 1e-6);
  EXPECT_NEAR(table[1].z, -0.382683f, 1e-6);  // the file's quaternion, conjugated
  // A time past the last key at 30 keeps the last rotation.
  anim->GetKeys(nullptr, nullptr, &got, 99.0f, 1, nullptr, nullptr, nullptr);
  EXPECT_NEAR(got.z, table[3].z, 1e-6);
  anim->Release();
  EXPECT_EQ(model->GetAnimationSetLength(2), 30);
  model->Release();
}

TEST(CollisionBuffer, AFullBufferRefusesAndKeepsItsEntries) {
  CCollisionBuffer* b = new CCollisionBuffer(2);
  const CVector3 one(1, 1, 1), two(2, 2, 2), three(3, 3, 3);
  EXPECT_TRUE(b->Add(one, one, one, one));
  EXPECT_TRUE(b->Add(two, two, two, two));
  // With a capacity of two the third entry is refused, not written over an older one; entry 1 must
  // still read 2 below.
  EXPECT_FALSE(b->Add(three, three, three, three));
  EXPECT_EQ(b->GetCount(), 2u);
  CVector3 a, d;
  ASSERT_TRUE(b->Get(1, &a, nullptr, nullptr, &d));
  EXPECT_EQ(a.x, 2.0f);
  EXPECT_FALSE(b->Get(2, &a, nullptr, nullptr, nullptr));
  b->Clear();
  EXPECT_EQ(b->GetCount(), 0u);
  b->Release();
}

}  // namespace
