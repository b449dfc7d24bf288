// Each character played through the sample's stage 1-1 by a button script that uses all its specials: the
// actor manager, the collision manager, the camera, the effect pool and the game's bullet pool run as the
// in-game states run them; doubles stand in for the enemies (they stand still) and the arm. Two runs give the
// same state hash every frame and the last one as recorded (so another build, the sanitizer one too, must give
// the same history), and the last frame, drawn headless with the game's sample sheets, matches its golden
// picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "platform/gpu/GpuPng.h"
#include "src/enemies/CActBulletPool.h"
#include "src/shell/GamePorts.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/StateHash.h"
#include "src/stage/CActMap.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CStageInfo.h"
#include "tests/GoldenImage.h"
#include "tests/engine/file/FileTestUtil.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"
#include "tests/src/stage/players/PlayerTestSupport.h"

namespace playertest {
namespace {

namespace fs = std::filesystem;

// From frame `from` (inclusive) to `to` (exclusive) these buttons are down.
struct stPress {
  int from, to;
  uint16_t buttons;
};

struct stScript {
  const char* name;
  int32_t character;  // 0..3
  int32_t colour;
  std::vector<stPress> presses;
  std::vector<int32_t> specials;  // special states the run must pass through
  size_t shots;
  int frames;  // the picture is taken after the last
  uint64_t lastHash;
};

constexpr uint16_t R = BUTTON_RIGHT, L = BUTTON_LEFT, U = BUTTON_UP, D = BUTTON_DOWN, J = BUTTON_JUMP,
                   S = BUTTON_SPECIAL, X = BUTTON_DASH;

const stScript kScripts[] = {
    // Kettra: a hazard, a jump with an air charge and dash, a ground charge and dash, a run.
    // The picture is taken in a dash.
    {"kettra",
     0,
     0,
     {{10, 11, D | S}, {20, 22, J}, {28, 29, S}, {100, 120, R}, {140, 141, S}, {200, 212, R | X}, {265, 266, S}},
     {30, 22, 26, 32},
     0,
     280,
     0xa249485ff71fb184ull},
    // Orvie: a guard held, a charge held about a second and thrown, a jump with a guard in the air; the
    // picture is taken in a guard.
    {"orvie",
     1,
     1,
     {{0, 25, R}, {30, 60, S}, {80, 81, U | S}, {81, 150, S}, {185, 187, J}, {192, 200, S}, {262, 280, S}},
     {22, 26, 30, 24},
     2,  // the thrown charge and the blast it explodes into
     280,
     0x6da6b5b680470728ull},
    // Huxen: a forward cast, an up cast, then left and a jump with a cast in the air facing left; the picture
    // is taken in its release.
    {"huxen",
     2,
     2,
     {{0, 20, R}, {25, 26, S}, {75, 76, U | S}, {125, 135, L}, {138, 140, J}, {146, 147, S}},
     {22, 26, 30, 34, 25, 29},
     3,
     180,
     0xb553d2de3d2b3e37ull},
    // Pemlow: an arm, an arm thrown from the air, a flight steered right; the picture is taken in the flight.
    {"pemlow",
     3,
     3,
     {{0, 20, R}, {25, 26, S}, {85, 87, J}, {91, 92, S}, {225, 226, U | S}, {226, 250, S | R}, {250, 280, S}},
     {22, 26, 30, 24},
     0,
     280,
     0x3bc25d1a79b01d16ull},
};

// The game's pool, counting the bullets it hands out.
class CCountingPool : public IBulletPool {
 public:
  CCountingPool() { pool_.Init(); }
  std::shared_ptr<CActBulletBase> CreateBullet(const ::stShot& shot, float x, float y, int32_t angle) override {
    auto bullet = pool_.CreateBullet(shot, x, y, angle);
    handedOut += bullet != nullptr;
    return bullet;
  }
  void Init() override { pool_.Init(); }
  void Release() override { pool_.Release(); }
  void Recycle() override { pool_.Recycle(); }

  size_t handedOut = 0;

 private:
  CActBulletPool pool_;
};

uint16_t ButtonsAt(const stScript& script, int frame) {
  uint16_t b = 0;
  for (const stPress& p : script.presses) {
    if (frame >= p.from && frame < p.to) b = static_cast<uint16_t>(b | p.buttons);
  }
  return b;
}

class CharacterRunTest : public Vesk3DTest {
 protected:
  void SetUp() override {
    Vesk3DTest::SetUp();
    Start();
    ASSERT_TRUE(VeskTexture::Initialize());
    ASSERT_TRUE(VeskSprite::Initialize());
    ASSERT_TRUE(VeskSimple::Initialize());
    ResetImageSlotTables();
    Reset();
    CBGMManager::SetModuleLoader(&acttest::NoMusicModule);
    ASSERT_TRUE(VeskFile::Initialize(kvtest::Sample().c_str()));
    VeskFile::SetPackFile(1, "data", "data.bin");
    static const char* const kSheets[] = {"kettra", "orvie", "huxen", "pemlow"};
    static const char* const kVariants[] = {"", "02", "03", "04"};
    for (int c = 0; c < 4; ++c) {
      for (int v = 0; v < 4; ++v) {
        const std::string file = std::string("img/dot/chara/") + kSheets[c] + kVariants[v] + ".png";
        LoadImageSlot(15 + 4 * c + v, file.c_str(), c == 3 ? 1024 : 256);
      }
    }
    LoadImageSlot(31, "img/dot/mapchip.png", 4096);
    LoadImageSlot(32, "img/dot/mapchip/chipset_02.png", 4096);
    std::string error;
    ASSERT_TRUE(LoadStageFile(&stage_, "stage/1_1.dsm", &error)) << error;
  }
  void TearDown() override {
    Reset();
    VeskFile::Finalize();
    CBGMManager::SetModuleLoader(nullptr);
    ReleaseImageSlots();
    ResetImageSlotTables();
    VeskSimple::Finalize();
    VeskSprite::Finalize();
    VeskTexture::Finalize();
    Vesk3DTest::TearDown();
  }
  static void Reset() {
    GamePorts::SetBulletPool(nullptr);
    CEffectManager::DestroyInstance();
    CCameraObject::DestroyInstance();
    CIngameCollManager::DestroyInstance();
    acttest::ResetStage();
    ResetButtonStates();
    VeskMath::ResetRandom();
  }

  // The state hash of every frame; the last frame is drawn and written to `shot` when one is given.
  std::vector<uint64_t> Run(const stScript& script, const fs::path& shot) {
    Reset();
    VeskMath::SetRandSeed(2026);
    auto pool = std::make_shared<CCountingPool>();
    GamePorts::SetBulletPool(pool);
    // Still enemies: the run is about the character, not about what a fuzzball does to it.
    CActEnemyFactory::Entries().RegisterRange(1, 999, CActEnemyFactory::Table::Of<CRecordingEnemy>());
    CActObjectFactory::Entries().Register(CActPlayerPemlow::kArmObjectId, [] {
      auto arm = std::make_shared<CArmDouble>();
      arm->backAfter = 40;
      return std::shared_ptr<CActObject>(arm);
    });
    PlayerCharacters::Register();
    CActMap::RegisterEntries();
    CIngameConstant* run = CIngameConstant::GetInstance();
    run->playerCount = 1;
    run->present[0] = 1;
    run->lives[0] = 3;
    run->power[0] = 3;
    run->character[0] = script.character;
    run->colour[0] = script.colour;
    CIngameCollManager* coll = CIngameCollManager::Create();
    CCameraObject* camera = CCameraObject::GetInstance();
    camera->Reset();
    CActManager* actors = CActManager::GetInstance();
    EXPECT_TRUE(actors->LoadMap(&stage_));
    const CMapModel& map = *stage_.model.FindMap(0);
    camera->SetStage(std::make_unique<CStageInfo>(stage_));
    camera->SetMapId(0);
    camera->ConfigureMode(map, run->playerCount);
    camera->Update();
    CEffectManager* effects = CEffectManager::GetInstance();
    effects->InitPool();

    std::vector<uint64_t> hashes;
    uint16_t previous = 0;
    for (int frame = 0; frame < script.frames; ++frame) {
      const uint16_t now = ButtonsAt(script, frame);
      ButtonStates()[0] = MakeButtonState(previous, now);
      previous = now;
      camera->SweepOffscreen();
      pool->Recycle();
      actors->Update();
      coll->Resolve();
      actors->AfterCollisionPass();
      effects->Update();
      camera->StepMode();
      camera->SmoothMove();
      CStateHash hash;
      actors->ForEachActor([&](CActBase& a) { a.HashState(hash); });
      camera->HashState(hash);
      effects->HashSimulation(hash);
      hash.AddRandomSource();
      hashes.push_back(hash.Value());
      if (CActPlayer* p = CPlayerMonitor::GetInstance()->GetPlayer(0)) {
        visited_.insert(p->GetAction());
        if (std::getenv("KV_TRACE")) {
          std::printf("%s %d a%d s%d x%.2f y%.2f g%.2f b%x\n", script.name, frame, p->GetAction(), p->GetSubState(),
                      p->GetX(), p->GetY(), p->GetGauge(), now);
        }
      }
    }
    CActPlayer* player = CPlayerMonitor::GetInstance()->GetPlayer(0);
    EXPECT_TRUE(player && !player->IsDead()) << "the script keeps the character alive";
    shots_ = pool->handedOut;
    if (player) lastAction_ = player->GetAction();
    if (!shot.empty()) Draw(shot);
    return hashes;
  }

  void Draw(const fs::path& shot) {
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
    CEffectManager::SetDrawPass(true);
    CActManager::GetInstance()->Draw();
    CEffectManager::SetDrawPass(false);
    CDrawRequestQueue::GetInstance()->SetCompositeSource(1024.0f, 576.0f);
    CDrawRequestQueue::GetInstance()->Flush();
    Vesk3D::EndScene();
    std::shared_ptr<IGpuSurface> back;
    ASSERT_EQ(Soft().GetBackBuffer(&back), Gpu::Ok);
    std::string error;
    ASSERT_TRUE(GpuPng::WriteSurface(back.get(), shot.string(), &error)) << error;
  }

  CStageInfo stage_;
  size_t shots_ = 0;
  std::set<int32_t> visited_;
  int32_t lastAction_ = -1;
};

// Tolerance 0: fixed script, seed and sample data, and a rasterizer that is integer arithmetic after a fixed
// float set-up.   KV_UPDATE_GOLDEN=1 build/default/tests/test_src_stage_players --gtest_filter='CharacterRun*'
TEST_F(CharacterRunTest, EachCharacterRunsTheSameTwiceAndLooksAsItsPicture) {
  for (const stScript& script : kScripts) {
    SCOPED_TRACE(script.name);
    const fs::path shot =
        fs::temp_directory_path() / ("kv-character-" + std::to_string(::getpid()) + "-" + script.name + ".png");
    visited_.clear();
    const std::vector<uint64_t> first = Run(script, shot);
    const size_t shots = shots_;
    EXPECT_EQ(shots, script.shots);
    for (int32_t state : script.specials) EXPECT_TRUE(visited_.count(state)) << "state " << state;
    EXPECT_TRUE(lastAction_ >= 22 && lastAction_ <= 45) << "the picture shows a special, not " << lastAction_;
    const std::vector<uint64_t> second = Run(script, fs::path());
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "frame " << i;
    EXPECT_EQ(shots_, shots);
    // The same history in every build (the sanitizer build too): a changed value means the simulation changed.
    EXPECT_EQ(first.back(), script.lastHash) << std::hex << "the last frame's hash is now 0x" << first.back();
    golden::CompareWithGolden(shot, fs::path(KV_SOURCE_DIR) / "tests/src/stage/players/golden" /
                                        (std::string("run_") + script.name + ".png"));
    std::error_code ec;
    fs::remove(shot, ec);
  }
}

}  // namespace
}  // namespace playertest
