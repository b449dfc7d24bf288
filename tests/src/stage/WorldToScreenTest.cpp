// World-layer actors drawn with the camera moved away from the origin: each must land where the view sees
// it (world position minus the camera's top-left corner, minus its picture's pivot), read back as pixels
// from the software device. The world positions lie outside the screen, so a draw that forgets the camera
// leaves the screen empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "src/objects/StageObjects.h"
#include "src/shell/VisualRandom.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIndiBase.h"
#include "tests/src/stage/ActTestSupport.h"
#include "tests/src/stage/DrawQueueTestSupport.h"

namespace {

constexpr float kCameraX = 1330.0f, kCameraY = 100.0f;
// Every actor stands here: 690, 380 on the screen.
constexpr float kWorldX = 2020.0f, kWorldY = 480.0f;
constexpr int kScreenX = 690, kScreenY = 380;

struct stBox {
  int x, y, w, h;
  bool operator==(const stBox& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& out, const stBox& b) {
  return out << "(" << b.x << ", " << b.y << ", " << b.w << " x " << b.h << ")";
}

constexpr int kRed = 16, kGreen = 8;
constexpr int32_t kBackdrop = 13;  // below every slot drawn here, so first within a layer

class WorldToScreenTest : public drawtest::DrawFixture {
 protected:
  void SetUp() override {
    drawtest::DrawFixture::SetUp();
    acttest::ResetStage();
    CEffectManager::DestroyInstance();
    // A black backdrop (the world target starts white, and the effect sheet adds); the pole and the door
    // opaque red; the goal's front half-transparent green, so the pole shows through
    // it; the effect and marker sheets opaque white, the marker only in its own cell (the panels drawn from
    // the same sheet stay invisible).
    MakeSlot(kBackdrop, 16, 16, [](int, int) { return 0xFF000000u; });
    MakeSlot(33, 2048, 1024, [](int, int) { return 0xFFFF0000u; });
    MakeSlot(34, 512, 512, [](int, int) { return 0x8000FF00u; });
    MakeSlot(50, 1024, 1024, [](int, int) { return 0xFFFFFFFFu; });
    MakeSlot(CIndiBase::kSheet, 1024, 1024,
             [](int x, int y) { return x >= 145 && x < 185 && y >= 199 && y < 251 ? 0xFFFFFFFFu : 0u; });
    CCameraObject::GetInstance()->Reset();
    CCameraObject::GetInstance()->SetPosition(kCameraX, kCameraY);
  }
  void TearDown() override {
    CEffectManager::DestroyInstance();
    acttest::ResetStage();
    drawtest::DrawFixture::TearDown();
  }

  // The smallest box holding every pixel whose `channel` (a shift: 16 red, 8 green) is above a quarter.
  stBox Lit(int channel) {
    int w = 0, h = 0;
    const std::vector<uint32_t> frame = Screen(&w, &h);
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if ((frame[size_t(y) * w + x] >> channel & 0xFF) <= 0x40) continue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
    return x1 < 0 ? stBox{0, 0, 0, 0} : stBox{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }
};

TEST_F(WorldToScreenTest, WorldActorsLandWhereTheCameraSeesThem) {
  std::shared_ptr<CActPlayer> player;  // the marker's player, kept for the draw
  const auto drawObject = [](int32_t id) {
    // Placements are tile corners; the objects stand 20 in from them.
    StageObjects::RegisterEntries();
    stPlacement placement;
    placement.id = id;
    placement.x = kWorldX - 20.0f;
    placement.y = kWorldY - 20.0f;
    CActObjectFactory::CreateObject(placement)->Draw();
  };
  struct stCase {
    const char* what;
    std::function<void()> draw;
    int channel;
    stBox box;  // pivot offsets and sizes from the pictures' tables
  };
  const std::vector<stCase> cases = {
      {"goal pole", [&] { drawObject(270); }, kRed, {kScreenX - 14, kScreenY - 236, 28, 256}},
      {"goal front", [&] { drawObject(270); }, kGreen, {kScreenX - 16, kScreenY - 337, 139, 357}},
      {"map-move door", [&] { drawObject(260); }, kRed, {kScreenX - 23, kScreenY - 100, 86, 120}},
      {"effect (spark)",
       [] {
         SeedVisualRandom(1);
         CEffectManager* effects = CEffectManager::GetInstance();
         effects->InitPool();
         effects->CreateEffect(kWorldX, kWorldY, 2, 0, 0, static_cast<CActBase*>(nullptr));
         effects->Draw();
       },
       kRed, {kScreenX - 12, kScreenY - 12, 24, 24}},
      {"player marker",
       [&] {
         CIngameConstant* run = CIngameConstant::GetInstance();
         run->playerCount = 1;
         run->present[0] = 1;
         run->marker[0] = 1;
         player = std::make_shared<CActPlayer>();
         player->SetPlayerIndex(0);
         player->SetPosition(kWorldX, kWorldY);
         CPlayerMonitor::GetInstance()->AddPlayer(player.get());
         CIndiBase display;
         display.Draw();
       },
       kRed, {kScreenX - 20, kScreenY - 86, 40, 52}},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.what);
    CDrawRequestQueue::GetInstance()->Clear();
    const stRect2D source{0.0f, 0.0f, 16.0f, 16.0f}, screen{0.0f, 0.0f, 1024.0f, 576.0f};
    CDrawRequestQueue::GetInstance()->PushSprite(0, kBackdrop, &source, &screen, 32767.0f, 0xFFFFFFFFu);
    c.draw();
    FlushFrame();
    // Opaque or blended over black, the picture's edges are exact: quads at whole pixels, no filtering.
    EXPECT_EQ(Lit(c.channel), c.box);
    CEffectManager::DestroyInstance();
    acttest::ResetStage();
    CCameraObject::GetInstance()->Reset();
    CCameraObject::GetInstance()->SetPosition(kCameraX, kCameraY);
  }
}

}  // namespace
