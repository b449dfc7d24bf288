// Background layers: where the view falls in the picture, the wrap, the layer's set-up; and a generated
// stage drawn headless with the camera, its tiles and three background layers, against a golden PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "platform/gpu/GpuPng.h"
#include "src/shell/ImageSlots.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CBgBase.h"
#include "src/stage/CStageInfo.h"
#include "tests/GoldenImage.h"
#include "tests/engine/file/FileTestUtil.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"
#include "tests/src/stage/TerrainTestSupport.h"

namespace {

class BackgroundTest : public terraintest::PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    camera_ = CCameraObject::GetInstance();
    camera_->Reset();
  }
  // The quads the layer queued this draw.
  std::vector<stDrawRequest> Drawn(CBgBase& layer) {
    CDrawRequestQueue* queue = CDrawRequestQueue::GetInstance();
    queue->Clear();
    layer.Draw();
    std::vector<stDrawRequest> out;
    for (size_t i = 0; i < queue->GetLayerSize(0); ++i) out.push_back(*queue->GetLayerRequest(0, i));
    EXPECT_EQ(queue->GetSpriteCount(), out.size()) << "backgrounds draw on layer 0 only";
    queue->Clear();
    return out;
  }
  CCameraObject* camera_ = nullptr;
};

TEST_F(BackgroundTest, TheViewFallsInThePictureByTheScrollFactorsAndWrapsAcrossItsEdge) {
  auto far = CBgManager::GetInstance()->AddLayer(0, 0.0f, 0.3f, 2048.0f, 1024.0f, 4000.0f, 1600.0f);
  ASSERT_TRUE(far);
  EXPECT_TRUE(Drawn(*far).empty()) << "nothing before the first update";
  CBgManager::GetInstance()->Update();
  EXPECT_EQ(far->GetImageSlot(), 13);

  // Scroll x 0: always from 768 - w / 2; the view at the bottom of a 1600-high map shows the bottom.
  camera_->SetPosition(3000.0f, 1024.0f);
  camera_->SetLookAt(3512.0f, 1312.0f);
  std::vector<stDrawRequest> quads = Drawn(*far);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].source.x, 256.0f);
  EXPECT_EQ(quads[0].source.y, 448.0f);
  EXPECT_EQ(quads[0].source.width, 1024.0f);
  EXPECT_EQ(quads[0].destination.x, 0.0f);
  EXPECT_EQ(quads[0].destination.height, 576.0f);
  EXPECT_EQ(quads[0].imageSlot, 13);
  EXPECT_EQ(quads[0].depth, 32767.0f);
  EXPECT_EQ(quads[0].colour, 0xFFFFFFFFu);
  // The view rises: the source falls by the scroll factor per unit, never below 0.
  for (const auto& c : std::vector<std::pair<float, float>>{{924.0f, 448.0f - 30.0f}, {-1000.0f, 0.0f}}) {
    camera_->SetPosition(3000.0f, c.first);
    quads = Drawn(*far);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].source.y, c.second) << c.first;
  }

  // A source x of 1500 in a 2048-wide picture: 548 from x 1500, then 476 from x 0.
  auto near = CBgManager::GetInstance()->AddLayer(1, 1.0f, 0.5f, 2048.0f, 1024.0f, 0.0f, 1600.0f);
  CBgManager::GetInstance()->Update();
  EXPECT_EQ(near->GetImageSlot(), 14);
  camera_->SetPosition(0.0f, 1024.0f);
  camera_->SetLookAt(1244.0f, 1312.0f);  // 1244 + 768 - 512 = 1500
  quads = Drawn(*near);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].source.x, 1500.0f);
  EXPECT_EQ(quads[0].source.width, 548.0f);
  EXPECT_EQ(quads[0].destination.x, 0.0f);
  EXPECT_EQ(quads[0].destination.width, 548.0f);
  EXPECT_EQ(quads[1].source.x, 0.0f);
  EXPECT_EQ(quads[1].source.width, 476.0f);
  EXPECT_EQ(quads[1].destination.x, 548.0f);
  EXPECT_EQ(quads[1].destination.width, 476.0f);
  // Past the picture's width the source comes round once; exactly at the fit it stays one quad.
  camera_->SetLookAt(2048.0f + 1244.0f, 1312.0f);
  EXPECT_EQ(Drawn(*near)[0].source.x, 1500.0f);
  camera_->SetLookAt(1024.0f + 512.0f - 768.0f, 1312.0f);  // source x 1024 = 2048 - w
  EXPECT_EQ(Drawn(*near).size(), 1u);
  // Zoomed out, the layer covers the larger view.
  camera_->SetLookAt(0.0f, 0.0f);
  camera_->SetStage(nullptr);

  // Negative factors and sizes become 0; a kind without an image slot is refused.
  auto flat = CBgManager::GetInstance()->AddLayer(0, -2.0f, -1.0f, -5.0f, 1024.0f, 0.0f, 0.0f);
  CBgManager::GetInstance()->Update();
  camera_->SetLookAt(5000.0f, 0.0f);
  quads = Drawn(*flat);
  ASSERT_FALSE(quads.empty());
  EXPECT_EQ(quads[0].source.x, 256.0f) << "scroll 0, and a picture width of 0 wraps nothing away";
  EXPECT_FALSE(CBgManager::GetInstance()->AddLayer(2, 1, 1, 2048, 1024, 0, 0));
}

// --- the golden picture --------------------------------------------------------------------------------

namespace fs = std::filesystem;

// Pictures made here, so the golden depends on nothing but this file and the stage: a far sky of bands,
// a near row of hills with a transparent sky, and chip sheets with one colour a cell and a dark rim.
CTexture* MakeImage(uint32_t w, uint32_t h, uint32_t (*pixel)(uint32_t x, uint32_t y)) {
  CTexture* t = VeskTexture::Create(w, h, 12);
  void* bits = nullptr;
  int pitch = 0;
  if (!t || !VeskTexture::Lock(t, &bits, &pitch, nullptr, nullptr, nullptr)) return t;
  for (uint32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + size_t(y) * size_t(pitch));
    for (uint32_t x = 0; x < w; ++x) row[x] = pixel(x, y);
  }
  VeskTexture::Unlock(t, true);
  return t;
}

uint32_t FarSky(uint32_t x, uint32_t y) {
  const uint32_t band = (y / 64) * 12;
  const uint32_t stripe = (x / 256) % 2 ? 0x20 : 0;
  return 0xFF000000u | (band + stripe) << 16 | (0x60 + band / 2) << 8 | 0xD0;
}

uint32_t NearHills(uint32_t x, uint32_t y) {
  const uint32_t phase = x % 512;
  const uint32_t top = 700 + (phase < 256 ? phase : 512 - phase) / 2;
  if (y < top) return 0x00000000u;
  return 0xFF208020u + ((x / 128) % 2) * 0x00100010u;
}

uint32_t ChipCells(uint32_t x, uint32_t y) {
  const uint32_t cx = x % 40, cy = y % 40;
  if (cx < 2 || cy < 2 || cx > 37 || cy > 37) return 0xFF302010u;
  const uint32_t cell = (y / 40) * 20 + x / 40;
  return 0xFF000000u | ((cell * 53) & 0xFF) << 16 | ((cell * 97) & 0xFF) << 8 | ((cell * 29) & 0xFF);
}

class BackgroundGoldenTest : public Vesk3DTest {
 protected:
  void SetUp() override {
    Vesk3DTest::SetUp();
    Start();
    ASSERT_TRUE(VeskTexture::Initialize());
    ASSERT_TRUE(VeskSprite::Initialize());
    ASSERT_TRUE(VeskSimple::Initialize());  // the world target is put on the screen through it
    ResetImageSlotTables();
    acttest::ResetStage();
    terraintest::ResetPlay();
    CBGMManager::SetModuleLoader(&acttest::NoMusicModule);
    ASSERT_TRUE(VeskFile::Initialize(kvtest::Sample().c_str()));
    VeskFile::SetPackFile(1, "data", "data.bin");
  }
  void TearDown() override {
    VeskFile::Finalize();
    terraintest::ResetPlay();
    acttest::ResetStage();
    CBGMManager::SetModuleLoader(nullptr);
    for (int slot : {13, 14, 31, 32}) {
      VeskSprite::Release(ImageSlots()[slot].sprite);
      VeskTexture::Release(ImageSlots()[slot].texture);
    }
    ResetImageSlotTables();
    VeskSimple::Finalize();
    VeskSprite::Finalize();
    VeskTexture::Finalize();
    Vesk3DTest::TearDown();
  }
  void Slot(int slot, CTexture* texture) {
    ImageSlots()[slot].texture = texture;
    ImageSlots()[slot].sprite = VeskSprite::Create(4096, 1, false);
    VeskSprite::SetTexture(ImageSlots()[slot].sprite, 0, texture);
  }
};

// Tolerance 0, as for the scenes' pictures: fixed inputs, and a rasterizer that is integer arithmetic after
// a fixed float set-up. The game's 2D settings, depth perspective included: a tile whose depths did not
// sum to the neutral depth would come out scaled about the screen centre.
//   KV_UPDATE_GOLDEN=1 build/default/tests/test_src_stage --gtest_filter='BackgroundGolden*'
TEST_F(BackgroundGoldenTest, AGeneratedStageWithCameraAndThreeBackgroundLayersMatchesItsPicture) {
  Slot(13, MakeImage(2048, 1024, &FarSky));
  Slot(14, MakeImage(2048, 1024, &NearHills));
  Slot(31, MakeImage(800, 800, &ChipCells));
  Slot(32, MakeImage(800, 800, &ChipCells));

  CStageInfo stage;
  std::string error;
  ASSERT_TRUE(LoadStageFile(&stage, "stage/1_1.dsm", &error)) << error;
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->playerCount = 1;
  run->lives[0] = 3;
  CActMap::RegisterEntries();
  CActPlayerFactory::Entries().RegisterRange(300, 303, CActPlayerFactory::Table::Of<CActPlayer>());
  CIngameCollManager* coll = CIngameCollManager::Create();
  CCameraObject* camera = CCameraObject::GetInstance();
  camera->Reset();
  CActManager* actors = CActManager::GetInstance();
  ASSERT_TRUE(actors->LoadMap(&stage));
  const CMapModel& map = *stage.model.FindMap(0);
  auto owned = std::make_unique<CStageInfo>(stage);
  camera->SetStage(std::move(owned));
  camera->SetMapId(0);
  camera->ConfigureMode(map, run->playerCount);
  camera->Update();
  const float w = static_cast<float>(map.width * 40), h = static_cast<float>(map.height * 40);
  CBgManager* backgrounds = CBgManager::GetInstance();
  ASSERT_TRUE(backgrounds->AddLayer(0, 2048.0f / w * 0.3f, 1024.0f / h * 0.3f, 2048, 1024, w, h));
  ASSERT_TRUE(backgrounds->AddLayer(1, 1024.0f / w * 0.5f, 1024.0f / h * 0.5f, 2048, 1024, w, h));
  ASSERT_TRUE(backgrounds->AddLayer(1, 1.0f, 1024.0f / h * 0.2f, 2048, 1024, w, h));

  // The player walks right for 60 frames; the camera follows.
  CActPlayer* player = nullptr;
  actors->ForEachActor([&](CActBase& a) {
    if (a.GetKind() == kActorPlayer) player = dynamic_cast<CActPlayer*>(&a);
  });
  ASSERT_TRUE(player);
  for (int frame = 0; frame < 60; ++frame) {
    camera->SweepOffscreen();
    actors->Update();
    player->SetOldPosition(player->GetX(), player->GetY());
    player->SetPosition(player->GetX() + 12.0f, player->GetY());
    coll->Resolve();
    actors->AfterCollisionPass();
    backgrounds->Update();
    // The camera leads by the player's own velocity: for its goal, the walk the test makes, not the
    // player's physics, which then go on with their own.
    const CVector2 own = player->GetVelocity();
    player->SetVelocity(player->GetX() - player->GetOldX(), player->GetY() - player->GetOldY());
    camera->StepMode();
    player->SetVelocity(own.x, own.y);
    camera->SmoothMove();
  }
  EXPECT_GT(camera->GetX(), 0.0f) << "the view has moved";

  Vesk3D::SetAlphaTestEnable(false);
  Vesk3D::SetFilterEnable(true);
  Vesk3D::SetBlendingType(1);
  Vesk3D::SetZBufferEnable(false);
  Vesk3D::SetZWriteEnable(false);
  Vesk3D::SetPerspective2D(true, 512.0f, 288.0f, 100.0f);
  ASSERT_TRUE(Vesk3D::BeginScene());
  Vesk3D::Clear(Gpu::ClearTarget, 0xFFFFFFFFu, 1.0f, 0, nullptr);
  stGpuRect clip{0, 0, 2048, 1024};
  Vesk3D::SetClipRect2D(true, &clip);
  backgrounds->Draw();
  actors->Draw();
  EXPECT_GT(CDrawRequestQueue::GetInstance()->GetLayerSize(5), 40u) << "the tiles on screen";
  EXPECT_EQ(CDrawRequestQueue::GetInstance()->GetLayerSize(0), 3u + 1u) << "three layers, one of them wrapped";
  CDrawRequestQueue::GetInstance()->SetCompositeSource(1024.0f, 576.0f);  // the view at zoom 1
  CDrawRequestQueue::GetInstance()->Flush();
  Vesk3D::EndScene();

  std::shared_ptr<IGpuSurface> back;
  ASSERT_EQ(Soft().GetBackBuffer(&back), Gpu::Ok);
  const fs::path shot = fs::temp_directory_path() / ("kv-terrain-" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(GpuPng::WriteSurface(back.get(), shot.string(), &error)) << error;
  golden::CompareWithGolden(shot, fs::path(KV_SOURCE_DIR) / "tests/src/stage/golden/terrain_stage.png");
  fs::remove(shot);
}

}  // namespace
