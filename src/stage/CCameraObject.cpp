/*
 * Moves the view in two stages: the current mode writes a goal, then the position approaches it
 * and the look-at point is derived from the position. Zoom changes in small steps and sets the
 * view size, which the follow and frame-all modes use to keep the goal inside the map. The strips
 * are placed from the position and zoom of the moment, so they match the view left by the last
 * move. The followed players are held weakly, and each use has to cope with one that has gone.
 */
#include "src/stage/CCameraObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/math/VeskMath.h"
#include "src/shell/StateHash.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CStageInfo.h"

namespace {

std::unique_ptr<CCameraObject>& Instance() {
  static std::unique_ptr<CCameraObject> instance;
  return instance;
}

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

}  // namespace

CCameraObject* CCameraObject::Create() {
  if (!Instance()) {
    Instance() = std::make_unique<CCameraObject>();
    Instance()->SetPosition(0.0f, 0.0f);
  }
  return Instance().get();
}

// Never returns null, since asking creates the camera; HasInstance is the way to test for one
// without making it.
CCameraObject* CCameraObject::GetInstance() { return Create(); }

bool CCameraObject::HasInstance() { return Instance() != nullptr; }

void CCameraObject::DestroyInstance() { Instance().reset(); }

CCameraObject::CCameraObject() = default;

CCameraObject::~CCameraObject() = default;

void CCameraObject::SetPosition(float x, float y) { position_ = CVector2(x, y); }

void CCameraObject::SetLookAt(float x, float y) { lookAt_ = CVector2(x, y); }

void CCameraObject::SetScrollPoint(float x, float y) { scrollPoint_ = CVector2(x, y); }

void CCameraObject::SetMapId(int32_t id) { mapId_ = id; }

void CCameraObject::AddFollowed(const std::shared_ptr<CActPlayer>& actor) {
  if (!actor || followedCount_ >= kMaxFollowed) return;
  followed_[followedCount_++] = actor;
}

void CCameraObject::SetStage(std::unique_ptr<CStageInfo> stage) { stage_ = std::move(stage); }

void CCameraObject::SetForcedScroll(float speed, int32_t angle) {
  scrollSpeed_ = speed;
  // 16 bits: -0x4000 is 0xC000, upward, not a huge number that reads as rightward.
  scrollAngle_ = angle & 0xFFFF;
}

void CCameraObject::ConfigureMode(const CMapModel& map, int32_t playerCount) {
  if (map.scrollSpeed != 0) {
    mode_ = kModeForcedScroll;
    SetForcedScroll(static_cast<float>(map.scrollSpeed), map.scrollAngle);
  } else {
    mode_ = playerCount < 2 ? kModeFollow : kModeFrameAll;
  }
}

void CCameraObject::Reset() {
  followedCount_ = 0;
  for (auto& f : followed_) f.reset();
  stage_.reset();
  scrollSpeed_ = 0.0f;
  scrollAngle_ = 0;
  scrollPoint_ = position_ = lookAt_ = goal_ = lookAhead_ = CVector2();
  viewWidth_ = kBaseWidth;
  viewHeight_ = kBaseHeight;
  lookAheadFramesX_ = lookAheadFramesY_ = 0;
  mode_ = kModeFollow;
  scrollStarted_ = 0;
  mapId_ = 0;
}

void CCameraObject::Update() {
  // Reset leaves the zoom alone, so a zoom from an earlier stage is cleared here before the mode
  // computes its goal. The view then takes the goal at once, without the 30-unit limit of
  // SmoothMove.
  zoom_ = targetZoom_ = 1.0f;
  StepMode();
  position_ = goal_;
  lookAt_ = CVector2(position_.x + 512.0f, position_.y + 288.0f);
}

CActPlayer* CCameraObject::GetFollowed(int32_t i) const {
  if (i < 0 || i >= followedCount_) return nullptr;
  return followed_[i].lock().get();  // the list holds the player; the camera only looks
}

void CCameraObject::StepZoom() {
  if (zoom_ < targetZoom_) {
    zoom_ += kZoomStep;
    if (zoom_ > targetZoom_) zoom_ = targetZoom_;
  } else if (zoom_ > targetZoom_) {
    zoom_ -= kZoomStep;
    if (zoom_ < targetZoom_) zoom_ = targetZoom_;
  }
  viewWidth_ = zoom_ * kBaseWidth;
  viewHeight_ = zoom_ * kBaseHeight;
}

void CCameraObject::ClampGoal(float width, float height) {
  goal_.x = std::max(goal_.x, 0.0f);
  goal_.y = std::max(goal_.y, 0.0f);
  if (!stage_) return;
  // No record for the map id: the map counts as -1 tile each way.
  float mapWidth = -40.0f, mapHeight = -40.0f;
  if (const CMapModel* map = stage_->model.FindMap(mapId_)) {
    mapWidth = static_cast<float>(static_cast<int64_t>(map->width) * 40);
    mapHeight = static_cast<float>(static_cast<int64_t>(map->height) * 40);
  }
  // The upper limit is applied last and wins over the zero limit: a map of 20 tiles is 800 wide,
  // so a 1024-wide view gets goal x -224.
  goal_.x = std::min(goal_.x, mapWidth - width);
  goal_.y = std::min(goal_.y, mapHeight - height);
}

// Shifts the view ahead of a player who keeps moving. The sideways shift starts on the 30th moving
// frame in a row, grows to 150 and stays when the player stops. The vertical one starts on the
// 10th, reaches 16 and shrinks again once the count restarts. A change of direction without a
// frame at zero speed does not restart the counts.
void CCameraObject::UpdateLookAhead(float vx, float vy, float xFactor) {
  lookAheadFramesX_ = vx == 0.0f ? 0 : lookAheadFramesX_ + 1;
  lookAheadFramesY_ = vy == 0.0f ? 0 : lookAheadFramesY_ + 1;
  if (lookAheadFramesX_ >= 30) {
    lookAheadFramesX_ = 30;
    lookAhead_.x = std::clamp(lookAhead_.x + Sign(vx) * xFactor, -150.0f, 150.0f);
  }
  if (lookAheadFramesY_ >= 10) {
    lookAheadFramesY_ = 10;
    lookAhead_.y = std::clamp(lookAhead_.y + Sign(vy) * 0.5f, -16.0f, 16.0f);
  } else if (std::fabs(lookAhead_.y) < 1.0f) {
    lookAhead_.y = 0.0f;
  } else {
    // The step back is the y part of the unit vector over both axes, so a large sideways shift
    // slows it: from (12, 16) y drops by 16 / 20 = 0.8.
    CVector2 back = lookAhead_;
    back.Normalize();
    lookAhead_.y -= back.y;
  }
}

void CCameraObject::FollowFirst() {
  CActPlayer* actor = GetFollowed(0);
  if (!actor) return;
  StepZoom();
  const CVector2& velocity = actor->GetVelocity();
  UpdateLookAhead(velocity.x, velocity.y, 1.0f);
  // Centres the player, then adds the shift: x 2000 at zoom 1 with a shift of 150 gives goal x
  // 1638.
  goal_ = CVector2(actor->GetX() - zoom_ * 512.0f + lookAhead_.x, actor->GetY() - zoom_ * 288.0f + lookAhead_.y);
  ClampGoal(viewWidth_, viewHeight_);
}

void CCameraObject::FrameAll() {
  if (followedCount_ == 0) return;
  const CIngameConstant* run = CIngameConstant::GetInstance();
  float minX = 999999.0f, minY = 999999.0f, maxX = 0.0f, maxY = 0.0f;
  int32_t counted = 0;
  for (int32_t i = 0; i < followedCount_; ++i) {
    std::shared_ptr<CActPlayer> player = followed_[i].lock();
    // The same index reads the followed list and the present flags, so players must be added in
    // the order of those flags.
    if (!player || !run->present[i] || player->IsDead()) continue;
    minX = std::min(minX, player->GetX());
    minY = std::min(minY, player->GetY());
    maxX = std::max(maxX, player->GetX());
    maxY = std::max(maxY, player->GetY());
    ++counted;
  }
  const float spreadX = maxX - minX;
  const float spreadY = maxY - minY;
  // Between the two pairs of limits the target stays as it was, which keeps the zoom from
  // flickering when the spread hovers around one value.
  if (spreadX > 450.0f || spreadY > 250.0f) {
    targetZoom_ = kMaxZoom;
  } else if (spreadX < 350.0f && spreadY < 160.0f) {
    targetZoom_ = 1.0f;
  }
  StepZoom();
  // With nobody to frame, the minima and maxima still hold their starting values, so the view
  // stays where it is instead of using them.
  if (counted == 0) {
    goal_ = position_;
    lookAheadFramesX_ = lookAheadFramesY_ = 0;
    return;
  }
  lookAhead_ = CVector2();
  goal_.x = (minX + maxX) / 2.0f - 512.0f;
  // When the players are over 250 apart vertically the highest one decides: heights 400 and 800
  // give goal y 237, not the midpoint's 312.
  goal_.y = spreadY > 250.0f ? minY + 125.0f - 288.0f : (minY + maxY) / 2.0f - 288.0f;
  // Keeps the rightmost player at least 128 from the right edge, at the expense of the left: for x
  // 1000 and 2000 at zoom 1 the goal moves from 988 to 1104.
  if (maxX - goal_.x > viewWidth_ - 128.0f) goal_.x = maxX - (viewWidth_ - 128.0f);
  ClampGoal(viewWidth_, viewHeight_);
}

void CCameraObject::ForcedScroll() {
  // The first call only jumps to the scroll point; movement begins with the second.
  if (!scrollStarted_) {
    goal_ = scrollPoint_;
    scrollStarted_ = 1;
  } else {
    float sine = 0.0f, cosine = 0.0f;
    VeskMath::SinCos(scrollAngle_ & 0xFFFF, &sine, &cosine);
    goal_.x += scrollSpeed_ * cosine;
    goal_.y += scrollSpeed_ * sine;
  }
  ClampGoal(kBaseWidth, kBaseHeight);
}

void CCameraObject::StepMode() {
  switch (mode_) {
    case kModeFollow:
      FollowFirst();
      break;
    case kModeFrameAll:
      FrameAll();
      break;
    case kModeForcedScroll:
      ForcedScroll();
      break;
    default:
      break;
  }
}

void CCameraObject::SmoothMove() {
  if (mode_ == kModeForcedScroll) {
    position_ = goal_;
  } else {
    CVector2 d = position_ - goal_;
    // 900 is 30 squared. A goal 100 units away is reached in four calls, at 70, 40, 10 and 0 units
    // left, and the last short step lands exactly.
    if (d.LengthSq() < 900.0f) {
      position_ = goal_;
    } else {
      d.Normalize();
      position_ = position_ - d * 30.0f;
    }
  }
  lookAt_ = CVector2(position_.x + zoom_ * 512.0f, position_.y + zoom_ * 288.0f);
}

void CCameraObject::SweepOffscreen() {
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  if (!coll) return;
  coll->SetFocus(lookAt_.x, lookAt_.y);
  const float x = position_.x;
  const float y = position_.y;
  const float r = x + zoom_ * kBaseWidth;
  const float k = kStripReach;
  CActBase* owner = &stripOwner_;
  const auto killX = [&](float x1, float x2) { coll->AddSolidBox(owner, &TouchScrollKillStrip, x1, y - k, x2, y + k); };
  const auto killY = [&](float y1, float y2) { coll->AddSolidBox(owner, &TouchScrollKillStrip, x - k, y1, x + k, y2); };
  const auto wall = [&](float x1, float x2) { coll->AddSolidBox(owner, &PushOutOfScrollWall, x1, y - k, x2, y + k); };
  // With the view's left edge at 1000 and zoom 1, actors are killed left of 880 and right of 2144.
  if (mode_ == kModeFollow || mode_ == kModeFrameAll) {
    killX(x - k, x - 120.0f);
    killX(r + 120.0f, r + k);
    wall(x - 2000.0f, x - 320.0f);
    wall(r + 200.0f, r + 320.0f);
  } else if (mode_ == kModeForcedScroll) {
    const int32_t a = scrollAngle_ & 0xFFFF;
    // A full turn is 0x10000, so each direction covers 45 degrees either side of its axis. The
    // kill strip lies on the side the scroll moves away from; an upward scroll needs none of its
    // own, as the strip below the view serves it.
    if (a <= 0x2000 || a >= 0xE000) {
      killX(x - k, x - 280.0f);
      wall(r + 80.0f, r + 280.0f);
    } else if (a >= 0x6000 && a <= 0xA000) {
      killX(r + 280.0f, r + k);
      wall(x - 80.0f, x);
    } else if (a < 0x6000) {
      killY(y - 280.0f - k, y - 280.0f);
      wall(x - 80.0f, x);
      wall(r, r + 80.0f);
    } else {
      wall(x - 80.0f, x);
      wall(r, r + 80.0f);
    }
  }
  const float bottom = y + zoom_ * kBaseHeight + 280.0f;
  killY(bottom, bottom + k);
}

void CCameraObject::TouchScrollKillStrip(CCollision* tested, CCollision*) {
  if (!tested || tested->shape != kShapeBox || tested->group < kCollPlayerBody || tested->group > kCollActorBody) {
    return;
  }
  if (tested->owner) tested->owner->OnEvent(kEventSqueezed);
}

void CCameraObject::PushOutOfScrollWall(CCollision* tested, CCollision* strip) {
  // Other bodies pass through the walls and are stopped by the kill strips alone.
  if (tested && tested->group == kCollPlayerBody) CActMap::PushOutOfWall(tested, strip);
}

void CCameraObject::HashState(CStateHash& hash) const {
  hash.AddValue(followedCount_);
  for (float v : {position_.x, position_.y, lookAt_.x, lookAt_.y, goal_.x, goal_.y, lookAhead_.x, lookAhead_.y,
                  scrollSpeed_, scrollPoint_.x, scrollPoint_.y, viewWidth_, viewHeight_, zoom_, targetZoom_}) {
    hash.AddValue(v);
  }
  for (int32_t v : {lookAheadFramesX_, lookAheadFramesY_, mode_, scrollAngle_, mapId_, scrollStarted_}) hash.AddValue(v);
}

// Prints the same values as HashState, so a field added to one belongs in the other too.
std::string CCameraObject::DumpState() const {
  std::string out = "camera";
  char text[96];
  std::snprintf(text, sizeof text, " followed %d mode %d angle %d map %d started %d frames %d %d", followedCount_,
                mode_, scrollAngle_, mapId_, scrollStarted_, lookAheadFramesX_, lookAheadFramesY_);
  out += text;
  for (float v : {position_.x, position_.y, lookAt_.x, lookAt_.y, goal_.x, goal_.y, lookAhead_.x, lookAhead_.y,
                  scrollSpeed_, scrollPoint_.x, scrollPoint_.y, viewWidth_, viewHeight_, zoom_, targetZoom_}) {
    out += ' ';
    AppendDumpFloat(&out, v);
  }
  return out;
}
