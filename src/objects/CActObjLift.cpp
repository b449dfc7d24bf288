#include "src/objects/CActObjLift.h"

#include "engine/math/VeskMath.h"
#include "src/objects/CActObjLift_Kumo.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CDrawRequestQueue.h"

namespace {

// Left end, middle and right end; a lift under two tiles wide shows the first as one 120 x 40 picture.
const stAnimEntry kPieces[3] = {
    {0, 1, 0, 280, 1, 0, 0, 120, 40, 120, 40, 32767, 1, 0, {0, 0}},
    {1, 1, 40, 280, 1, 0, 0, 120, 40, 120, 40, 32767, 1, 0, {0, 0}},
    {2, 1, 80, 280, 1, 0, 0, 120, 40, 120, 40, 32767, 1, 0, {0, 0}},
};

constexpr float kTile = 40.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A body the lift may move: a body box (groups 1 to 3) of another actor that does not pass through terrain.
CActBase* LiftBody(const CCollision* tested, const CCollision* listed) {
  if (!tested || !listed || !tested->IsBox()) return nullptr;
  if (tested->group < kCollPlayerBody || tested->group > kCollActorBody) return nullptr;
  CActBase* body = tested->owner;
  if (!body || body == listed->owner || body->TestFlag(kFlagNoTerrain)) return nullptr;
  return body;
}

// The motion the lift of a record hands to its riders this frame (zero for an owner that is no lift).
CVector2 RiderMotion(const CCollision* listed) {
  CActBase* owner = listed ? listed->owner : nullptr;
  if (auto* lift = dynamic_cast<CActObjLift*>(owner)) return CVector2(lift->GetRiderX(), lift->GetRiderY());
  if (auto* cloud = dynamic_cast<CActObjLift_Kumo*>(owner)) return CVector2(cloud->GetRiderX(), cloud->GetRiderY());
  return CVector2();
}

// The body's rectangle extents as distances from its position.
struct stReach {
  float left, up, right, down;
};
stReach ReachOf(CActBase* body) {
  const float* r = body->GetBodyRect();
  return {-r[0], -r[1], r[2], r[3]};
}

void Place(CActBase* body, float x, float y, int32_t event) {
  body->SetPosition(x, y);
  body->OnEvent(event);
}

// The body's box at its (maybe new) position, so later tests of the frame see where it is now.
void WriteBack(CCollision* tested, CActBase* body, const stReach& r) {
  tested->a = CVector2(body->GetX() - r.left, body->GetY() - r.up);
  tested->b = CVector2(body->GetX() + r.right, body->GetY() + r.down);
}

void PushOut(CCollision* tested, CCollision* listed, bool solid) {
  CActBase* body = LiftBody(tested, listed);
  if (!body) return;
  const stReach r = ReachOf(body);
  const float centreY = (listed->a.y + listed->b.y) * 0.5f;
  if (centreY > tested->b.y) {
    Place(body, body->GetX(), listed->a.y - r.down, kEventLanded);
  } else if (!solid) {
    // Below the centre line a one-way lift lets the body through.
  } else if (tested->b.x < listed->a.x + CActObjLift::kSideMargin) {
    Place(body, listed->a.x - r.right, body->GetY(), kEventPushedSide);
  } else if (tested->a.x > listed->b.x - CActObjLift::kSideMargin) {
    Place(body, listed->b.x + r.left, body->GetY(), kEventPushedSide);
  } else if (tested->a.y > centreY) {
    Place(body, body->GetX(), listed->b.y + r.up, kEventCeiling);
    const float sink = RiderMotion(listed).y;
    if (sink > 0.0f) body->AddCarryVelocity(0.0f, sink);
  }
  WriteBack(tested, body, r);
}

// A body standing on the box (its bottom at or above the centre line) rides along; `tell` starts the lift.
void Carry(CCollision* tested, CCollision* listed, bool tell) {
  CActBase* body = LiftBody(tested, listed);
  if (!body) return;
  const float centreY = (listed->a.y + listed->b.y) * 0.5f;
  if (centreY < tested->b.y) return;
  const CVector2 motion = RiderMotion(listed);
  body->AddCarryVelocity(motion.x, motion.y);
  if (tell) listed->owner->OnEvent(kEventLiftCarry);
}

}  // namespace

void CActObjLift::Setup(void*) {
  const int32_t n = Width();
  const float half = n < 2 ? 60.0f : 20.0f * static_cast<float>(n);
  SetBodyRect(-half, -20.0f, half, 20.0f);
  SetSubRect(0.0f, 0.0f, 0.0f, 0.0f);
  facing_ = 1.0f;
  vx_ = vy_ = 0.0f;
  riderX_ = riderY_ = 0.0f;
  moveTable_ = &kDefaultTable;
  drawTable_ = kPieces;
}

void CActObjLift::BeginFrame() {
  ClearFlags();
  SetFlag(kFlagTerrain);
  SetFlag(kFlagNoNeighbour);
  SetOldPosition(position_.x, position_.y);
}

void CActObjLift::Update() {
  BeginFrame();
  float sine = 0.0f, cosine = 0.0f;
  VeskMath::SinCos(mode_, &sine, &cosine);
  vx_ = cosine * speed_;
  vy_ = sine * speed_;
  riderX_ = vx_;
  riderY_ = vy_;
  if (animation_ == kMoving) SetPosition(position_.x + vx_, position_.y + vy_);
  AddSolidBox(&LiftBoxHit);
}

void CActObjLift::OnEvent(int32_t code) {
  if (code == kEventLiftCarry) SetAnimation(kMoving);
}

void CActObjLift::Draw() {
  if (!drawTable_) return;
  float cx = 0.0f, cy = 0.0f, viewWidth = CCameraObject::kBaseWidth;
  if (CCameraObject::HasInstance()) {
    const CCameraObject& camera = *CCameraObject::GetInstance();
    cx = camera.GetX();
    cy = camera.GetY();
    viewWidth = camera.GetViewWidth();
  }
  const float sx = position_.x - cx, sy = position_.y - cy;
  CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  const auto piece = [&](const stAnimEntry& row, float x, float width, float height) {
    const stRect2D source{row.sourceX, row.sourceY, width, height};
    const stRect2D destination{x, sy - 20.0f, width, height};
    queue.PushSprite(kLayer, kObjectImage, &source, &destination, static_cast<float>(row.depth), kWhite);
  };
  const int32_t n = Width();
  if (n < 2) {
    piece(drawTable_[0], sx - 60.0f, drawTable_[0].cellWidth, drawTable_[0].cellHeight);
    return;
  }
  const float h = 20.0f * static_cast<float>(n);
  piece(drawTable_[0], sx - h, kTile, kTile);
  // Middle pieces off the screen are left out; the ends always show.
  for (int32_t i = 1; i <= n - 2; ++i) {
    const float x = sx - h + kTile * static_cast<float>(i);
    if (x > -100.0f && x < viewWidth + 200.0f) piece(drawTable_[1], x, kTile, kTile);
  }
  piece(drawTable_[2], sx + h - kTile, kTile, kTile);
}

void CActObjLift::LiftPushOut(CCollision* tested, CCollision* listed) { PushOut(tested, listed, true); }

void CActObjLift::LiftLandOnly(CCollision* tested, CCollision* listed) { PushOut(tested, listed, false); }

void CActObjLift::LiftBoxHit(CCollision* tested, CCollision* listed) {
  LiftPushOut(tested, listed);
  Carry(tested, listed, true);
}

void CActObjLift::ShuttleBoxHit(CCollision* tested, CCollision* listed) {
  LiftPushOut(tested, listed);
  Carry(tested, listed, false);
}

void CActObjLift::OneWayLiftBoxHit(CCollision* tested, CCollision* listed) {
  LiftLandOnly(tested, listed);
  Carry(tested, listed, true);
}

void CActObjLift::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  f.Field("rx", riderX_);
  f.Field("ry", riderY_);
}
