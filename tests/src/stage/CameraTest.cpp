// The camera: follow with its look-ahead, framing with the zoom, forced scroll, the bounds at the map's
// edges, the smooth move and the strips it places around the view.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CStageInfo.h"
#include "tests/src/stage/TerrainTestSupport.h"

namespace {

using terraintest::CBody;

class CameraTest : public terraintest::PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    camera_ = CCameraObject::GetInstance();
    camera_->Reset();
  }
  // A stage whose map 0 is width x height tiles.
  static std::unique_ptr<CStageInfo> Stage(int32_t width, int32_t height, int32_t mapId = 0) {
    auto stage = std::make_unique<CStageInfo>();
    CMapModel map;
    map.mapId = mapId;
    map.width = width;
    map.height = height;
    stage->model.maps.push_back(map);
    return stage;
  }
  std::shared_ptr<CActPlayer> Player(float x, float y) {
    auto p = std::make_shared<CActPlayer>();
    p->SetPosition(x, y);
    p->SetOldPosition(x, y);
    players_.push_back(p);
    camera_->AddFollowed(p);
    return p;
  }
  // One frame of play for the camera: the mode's goal, then the smooth move.
  void Frame() {
    camera_->StepMode();
    camera_->SmoothMove();
  }
  CCameraObject* camera_ = nullptr;
  std::vector<std::shared_ptr<CActPlayer>> players_;
};

TEST_F(CameraTest, StartsEmptyResetsToTheFullViewAndFollowsAtMostFour) {
  CCameraObject::DestroyInstance();
  CCameraObject* fresh = CCameraObject::GetInstance();
  EXPECT_EQ(fresh->GetViewWidth(), 0.0f) << "no view until the first reset";
  EXPECT_EQ(fresh->GetZoom(), 1.0f);
  fresh->Reset();
  EXPECT_EQ(fresh->GetViewWidth(), 1024.0f);
  EXPECT_EQ(fresh->GetViewHeight(), 576.0f);
  camera_ = fresh;
  for (int i = 0; i < 5; ++i) Player(0, 0);
  camera_->AddFollowed(nullptr);
  EXPECT_EQ(camera_->GetFollowedCount(), 4);
  // The forced scroll starts at the scroll point a placement gave.
  camera_->Reset();
  camera_->SetScrollPoint(80.0f, 120.0f);
  camera_->SetMode(CCameraObject::kModeForcedScroll);
  camera_->ForcedScroll();
  EXPECT_EQ(camera_->GetGoalX(), 80.0f);
  EXPECT_EQ(camera_->GetGoalY(), 120.0f);
}

TEST_F(CameraTest, OnePlayerIsCentredAndRunningRightBuildsALeadOf150) {
  camera_->SetStage(Stage(400, 30));
  auto p = Player(3000.0f, 800.0f);
  camera_->Update();
  EXPECT_EQ(camera_->GetX(), 3000.0f - 512.0f);
  EXPECT_EQ(camera_->GetY(), 800.0f - 288.0f);
  EXPECT_EQ(camera_->GetLookAtX(), 3000.0f);
  // The lead comes from the player's own velocity, not from how far it moved.
  p->SetVelocity(4.0f, 0.0f);
  for (int frame = 1; frame <= 200; ++frame) {
    p->SetOldPosition(p->GetX(), p->GetY());
    p->SetPosition(p->GetX() + (frame % 2 ? 8.0f : 0.0f), p->GetY());
    camera_->FollowFirst();
    const float lead = frame < 30 ? 0.0f : std::min(150.0f, static_cast<float>(frame - 29));
    ASSERT_EQ(camera_->GetLookAheadX(), lead) << "frame " << frame;
    ASSERT_EQ(camera_->GetGoalX(), p->GetX() - 512.0f + lead) << "frame " << frame;
  }
  p->SetVelocity(0.0f, 0.0f);  // stops
  camera_->FollowFirst();
  EXPECT_EQ(camera_->GetLookAheadX(), 150.0f) << "the lead stays when the player stops";
  // Near the map's corner the view stops at the edges: (0, 0) and (16000 - 1024, 1200 - 576).
  struct stCase {
    float x, y, goalX, goalY;
  } edges[] = {{100, 100, 0, 0}, {15990, 1190, 16000 - 1024, 1200 - 576}};
  for (const auto& c : edges) {
    camera_->Reset();
    camera_->SetStage(Stage(400, 30));
    players_.clear();
    Player(c.x, c.y);
    camera_->Update();
    EXPECT_EQ(camera_->GetGoalX(), c.goalX);
    EXPECT_EQ(camera_->GetGoalY(), c.goalY);
  }
}

TEST_F(CameraTest, SpreadPlayersZoomOutTo1Point3AndTheRightmostStaysInside) {
  camera_->SetStage(Stage(400, 40));
  camera_->SetMode(CCameraObject::kModeFrameAll);
  auto a = Player(4000.0f, 1000.0f);
  auto b = Player(4500.0f, 1000.0f);
  int frames = 0;
  while (camera_->GetZoom() < 1.3f && frames < 100) {
    camera_->FrameAll();
    ++frames;
    if (frames == 1) {
      EXPECT_EQ(camera_->GetViewWidth(), 1.005f * 1024.0f);
    }
  }
  EXPECT_GE(frames, 60);  // 0.005 a frame in single precision: the 61st step is the clamped one
  EXPECT_LE(frames, 61);
  EXPECT_EQ(camera_->GetTargetZoom(), 1.3f);
  EXPECT_EQ(camera_->GetViewWidth(), 1.3f * 1024.0f);
  EXPECT_EQ(camera_->GetViewHeight(), 1.3f * 576.0f);
  // Within 350 x 160 the zoom comes back; in between (hysteresis) it holds.
  b->SetPosition(4400.0f, 1000.0f);
  camera_->FrameAll();
  EXPECT_EQ(camera_->GetTargetZoom(), 1.3f);
  b->SetPosition(4300.0f, 1000.0f);
  camera_->FrameAll();
  EXPECT_EQ(camera_->GetTargetZoom(), 1.0f);
  EXPECT_EQ(camera_->GetZoom(), 1.3f - 0.005f);

  // 1500 apart at zoom 1.3: the rightmost keeps 128 units inside the right edge.
  camera_->Reset();
  camera_->SetStage(Stage(400, 40));
  camera_->SetMode(CCameraObject::kModeFrameAll);
  players_.clear();
  a = Player(3000.0f, 1000.0f);
  b = Player(4500.0f, 1000.0f);
  for (int i = 0; i < 70; ++i) camera_->FrameAll();
  ASSERT_EQ(camera_->GetZoom(), 1.3f);
  EXPECT_FLOAT_EQ(camera_->GetGoalX(), 4500.0f - (1.3f * 1024.0f - 128.0f));
  EXPECT_EQ(camera_->GetGoalY(), 1000.0f - 288.0f);
  // A dead player or an absent one is left out: the view frames the other alone.
  CIngameConstant::GetInstance()->present[1] = 0;
  camera_->FrameAll();
  EXPECT_EQ(camera_->GetGoalX(), 3000.0f - 512.0f);
}

TEST_F(CameraTest, TheForcedScrollMovesTheViewBySpeedInItsDirectionUntilTheEdge) {
  camera_->SetStage(Stage(60, 20));  // 2400 x 800
  CMapModel map;
  map.scrollSpeed = 2;
  map.scrollAngle = 0;
  camera_->ConfigureMode(map, 1);
  EXPECT_EQ(camera_->GetMode(), CCameraObject::kModeForcedScroll);
  camera_->SetScrollPoint(40.0f, 0.0f);
  camera_->Update();
  EXPECT_EQ(camera_->GetX(), 40.0f);
  for (int frame = 1; frame <= 1000; ++frame) {
    Frame();
    ASSERT_EQ(camera_->GetX(), std::min(40.0f + 2.0f * frame, 2400.0f - 1024.0f)) << frame;
  }
  EXPECT_EQ(camera_->GetY(), 0.0f);
  // Each direction, with the angle kept to 16 bits.
  struct stCase {
    int32_t angle;
    float dx, dy;
  } cases[] = {{0x4000, 0, 2}, {0x8000, -2, 0}, {-0x4000, 0, -2}, {0x10000, 2, 0}};
  for (const auto& c : cases) {
    camera_->Reset();
    camera_->SetStage(Stage(200, 200));
    camera_->SetMode(CCameraObject::kModeForcedScroll);
    camera_->SetForcedScroll(2.0f, c.angle);
    EXPECT_EQ(camera_->GetScrollAngle(), c.angle & 0xFFFF);
    camera_->SetScrollPoint(2000.0f, 2000.0f);
    camera_->Update();
    Frame();
    EXPECT_NEAR(camera_->GetX() - 2000.0f, c.dx, 1e-4) << std::hex << c.angle;
    EXPECT_NEAR(camera_->GetY() - 2000.0f, c.dy, 1e-4) << std::hex << c.angle;
  }
  // Other players count: two players without a scroll frame all, one follows.
  CMapModel still;
  camera_->ConfigureMode(still, 2);
  EXPECT_EQ(camera_->GetMode(), CCameraObject::kModeFrameAll);
  camera_->ConfigureMode(still, 1);
  EXPECT_EQ(camera_->GetMode(), CCameraObject::kModeFollow);
}

TEST_F(CameraTest, TheViewGlides30UnitsAFrameAndTheBoundsFollowTheMapRecord) {
  camera_->SetStage(Stage(400, 400));
  auto p = Player(512.0f, 288.0f);
  camera_->Update();
  ASSERT_EQ(camera_->GetX(), 0.0f);
  p->SetPosition(1512.0f, 288.0f);
  p->SetOldPosition(1512.0f, 288.0f);
  int frames = 0;
  while (camera_->GetX() != 1000.0f && frames < 100) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 34) << "33 steps of 30, then the snap";

  struct stCase {
    int32_t width, height, mapId;
    float goalX, goalY;
  } bounds[] = {
      {20, 100, 0, 800.0f - 1024.0f, 0.0f},             // narrower than the view: raised to 0, then lowered
      {400, 400, 7, -40.0f - 1024.0f, -40.0f - 576.0f},  // no record for map 0: -1 tile each way
  };
  for (const auto& b : bounds) {
    camera_->Reset();
    camera_->SetStage(Stage(b.width, b.height, b.mapId));
    players_.clear();
    Player(300.0f, 100.0f);
    camera_->Update();
    EXPECT_EQ(camera_->GetGoalX(), b.goalX);
    EXPECT_EQ(camera_->GetGoalY(), b.goalY);
  }
  camera_->Reset();
  players_.clear();
  Player(100.0f, 100.0f);
  camera_->Update();
  EXPECT_EQ(camera_->GetGoalX(), 0.0f) << "without a stage only the 0 floor holds";
}

// The strips of each mode, as the x or y ranges the terrain list receives.
TEST_F(CameraTest, StripsAroundTheViewFollowTheModeAndTheScrollDirection) {
  struct stStrip {
    bool kill;
    bool vertical;  // a top or bottom strip (y range) rather than a side strip (x range)
    float from, to;
  };
  const float X = 1000, Y = 400, R = X + 1024, K = 65535;
  const float bottom = Y + 576 + 280;
  struct stCase {
    int32_t mode, angle;
    std::vector<stStrip> strips;
  } cases[] = {
      {0, 0, {{true, false, X - K, X - 120}, {true, false, R + 120, R + K}, {false, false, X - 2000, X - 320},
              {false, false, R + 200, R + 320}, {true, true, bottom, bottom + K}}},
      {2, 0x1000, {{true, false, X - K, X - 280}, {false, false, R + 80, R + 280}, {true, true, bottom, bottom + K}}},
      {2, -0x1000, {{true, false, X - K, X - 280}, {false, false, R + 80, R + 280}, {true, true, bottom, bottom + K}}},
      {2, 0x8000, {{true, false, R + 280, R + K}, {false, false, X - 80, X}, {true, true, bottom, bottom + K}}},
      {2, 0x4000,
       {{true, true, Y - 280 - K, Y - 280}, {false, false, X - 80, X}, {false, false, R, R + 80},
        {true, true, bottom, bottom + K}}},
      {2, -0x4000, {{false, false, X - 80, X}, {false, false, R, R + 80}, {true, true, bottom, bottom + K}}},
      {9, 0, {{true, true, bottom, bottom + K}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " angle " + std::to_string(c.angle));
    camera_->Reset();
    camera_->SetMode(c.mode);
    camera_->SetForcedScroll(1.0f, c.angle);
    camera_->SetPosition(X, Y);
    camera_->SweepOffscreen();
    ASSERT_EQ(coll_->GetListCount(CCollManager::kListTerrain), c.strips.size());
    for (size_t i = 0; i < c.strips.size(); ++i) {
      const CCollision* r = coll_->GetListEntry(CCollManager::kListTerrain, i);
      const stStrip& s = c.strips[i];
      EXPECT_EQ(r->owner, camera_->GetStripOwner());
      EXPECT_EQ(r->group, kCollSolid);
      EXPECT_EQ(r->hit, s.kill ? &CCameraObject::TouchScrollKillStrip : &CCameraObject::PushOutOfScrollWall) << i;
      EXPECT_EQ(s.vertical ? r->a.y : r->a.x, s.from) << i;
      EXPECT_EQ(s.vertical ? r->b.y : r->b.x, s.to) << i;
    }
    coll_->Resolve();
  }
}

TEST_F(CameraTest, APlayerLeftBehindIsToldAndAWallStripPushesOnlyPlayers) {
  camera_->SetPosition(0.0f, 0.0f);
  struct stCase {
    int32_t group;
    float x, y;
    float wantX;
    std::vector<int32_t> events;
  } cases[] = {
      {kCollPlayerBody, 500, 900, 500, {5}},       // below the view: the bottom strip
      {kCollActorBody, -200, 300, -200, {5}},      // left behind, an enemy too
      {kCollPlayerBody, 1240, 300, 1214, {5, 3}},  // past R + 120 and into the wall strip (R + 200 ... R + 320)
      {kCollActorBody, 1240, 300, 1240, {5}},      // enemies pass the wall strips
      {kCollPlayerBody, 500, 300, 500, {}},        // inside the view
  };
  for (const auto& c : cases) {
    camera_->SweepOffscreen();
    CBody body;
    body.Move(c.x, c.y, c.x, c.y);
    coll_->AddBodyBox(&body, nullptr, c.group, body.X1(), body.Y1(), body.X2(), body.Y2(), nullptr);
    coll_->Resolve();
    EXPECT_EQ(body.GetX(), c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(body.events, c.events) << c.x << "," << c.y;
  }
}

}  // namespace
