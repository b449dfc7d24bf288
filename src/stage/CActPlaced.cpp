/*
 * Gives placed actors their common behaviour: sleeping and waking by distance from the camera,
 * switching animations, vertical speed from a movement table and the search for the nearest living
 * player. The movement helpers here change only vy_ and the curve's stage and timer, so adding
 * speed to the position is left to other code. HashState and DumpState both go through
 * VisitFields, so a field that steers the simulation belongs in that one list.
 */
#include "src/stage/CActPlaced.h"

#include <algorithm>
#include <cmath>

#include "engine/math/VeskMath.h"
#include "src/shell/StateHash.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CPlayerMonitor.h"

const stMoveTable CActPlaced::kDefaultTable = {
    5, {0.0f, -0.3f, -0.2f, -0.1f, 0.0f}, {0.0f, 20.0f, 20.0f, 20.0f, 0.0f}, 0.4f, 8.0f, -300.0f, -8.0f, 0, {}};

// The NaN test has to come first: comparisons with NaN are false, so clamp would hand it back.
// Infinity ends at the limit, and 2500 becomes 1000.
float CActPlaced::BoundedSpeed(float speed) {
  if (std::isnan(speed)) return 0.0f;
  return std::clamp(speed, -kMaxSpeed, kMaxSpeed);
}

// Between the two boxes an actor keeps its state: with a wake half width of 300 and a sleep half
// width of 400, one 350 to the side stays asleep or awake, whichever it was.
void CActPlaced::UpdateActivity() {
  if (!CCameraObject::HasInstance()) return;
  const CCameraObject* camera = CCameraObject::GetInstance();
  const float cx = camera->GetLookAtX(), cy = camera->GetLookAtY();
  const float x = position_.x, y = position_.y;
  if (activeState_ == kActivityNew || activeState_ == kActivityAwake) {
    if (x < cx - boxes_.sleepHalfWidth || x > cx + boxes_.sleepHalfWidth || y < cy - boxes_.sleepHalfHeight ||
        y > cy + boxes_.sleepHalfHeight) {
      SetActiveState(kActivityAsleep);
    }
  } else if (activeState_ == kActivityAsleep) {
    if (x >= cx - boxes_.wakeHalfWidth && x <= cx + boxes_.wakeHalfWidth && y >= cy - boxes_.wakeHalfHeight &&
        y <= cy + boxes_.wakeHalfHeight) {
      SetActiveState(kActivityAwake);
    }
  }
}

// animation_ starts at 0, the entry MakeSprite plays, so a first call with 0 changes nothing.
void CActPlaced::SetAnimation(int32_t index) {
  if (index == animation_) return;
  if (sprite_) {
    sprite_->Play(index);
    sprite_->SetRotated(false);
    sprite_->SetSpin(0);
    sprite_->SetAngle(0);
  }
  animationCounter_ = 0.0f;
  animation_ = index;
  SetStep(0);
}

// Positive y is down. With the default table, 7.8 becomes 8.2 and is held at 8.
void CActPlaced::ApplyGravity() {
  if (!moveTable_) return;
  vy_ += moveTable_->gravity;
  if (vy_ >= moveTable_->max) vy_ = moveTable_->max;
  if (vy_ < moveTable_->min) vy_ = moveTable_->min;
}

void CActPlaced::AddVerticalImpulse() {
  if (moveTable_) vy_ += moveTable_->start;
}

// The timer runs on across stages, and one call advances a single stage at most. From stage 0 with
// ends 0, 20, 20, the first call enters stage 1 and the 20th stage 2.
void CActPlaced::StepVerticalCurve() {
  if (!moveTable_) return;
  const int32_t last = MoveTableLastStage(*moveTable_);
  curveTimer_ = std::min(curveTimer_ + 1.0f, 10000.0f);
  // A stage set from outside the table is brought back into it before it indexes anything.
  if (curveStage_ < 0 || curveStage_ > last) curveStage_ = last;
  if (moveTable_->end[curveStage_] <= curveTimer_ && curveStage_ < last) ++curveStage_;
  vy_ += moveTable_->value[curveStage_];
}

// Later steps add only the last stage's value, since no stage follows it.
void CActPlaced::FinishVerticalCurve() {
  if (!moveTable_) return;
  curveStage_ = MoveTableLastStage(*moveTable_);
  curveTimer_ = 0.0f;
}

CActPlayer* CActPlaced::LivingPlayer(int32_t index) {
  if (!CPlayerMonitor::HasInstance()) return nullptr;
  CActPlayer* player = CPlayerMonitor::GetInstance()->GetPlayer(index);
  return player && !player->IsDead() ? player : nullptr;
}

CActPlaced::stNearest CActPlaced::SearchNearestPlayer() const {
  stNearest found{0, 5000.0f, false, 0};
  for (int32_t i = 0; i < CPlayerMonitor::kMaxPlayers; ++i) {
    CActPlayer* p = LivingPlayer(i);
    if (!p) continue;
    const float dx = position_.x - p->GetX(), dy = position_.y - p->GetY();
    const float d = std::sqrt(dx * dx + dy * dy);
    // Strictly nearer, so of two players at equal distance the lower index wins.
    if (d > 0.0f && d < found.distance) {
      found.distance = d;
      found.index = i;
    }
  }
  // Toward the chosen player, or player 0 when none was near enough (dead or not).
  CActPlayer* target = CPlayerMonitor::HasInstance() ? CPlayerMonitor::GetInstance()->GetPlayer(found.index) : nullptr;
  if (target) {
    found.hasTarget = true;
    found.angle = VeskMath::Atan2(target->GetX() - position_.x, target->GetY() - position_.y);
  }
  return found;
}

int32_t CActPlaced::FindNearestPlayer() {
  const stNearest found = SearchNearestPlayer();
  nearestIndex_ = found.index;
  nearestDistance_ = found.distance;
  // No player, no new angle.
  if (found.hasTarget) nearestAngle_ = found.angle;
  return nearestAngle_;
}

// The table is set before Play picks an entry from it. The returned pointer does not own the
// sprite and is valid only until the next MakeSprite.
CSpriteAct* CActPlaced::MakeSprite(int32_t image, const stAnimEntry* table, int32_t count) {
  sprite_ = std::make_shared<CSpriteAct>();
  sprite_->SetImage(image);
  sprite_->SetTable(table, count);
  sprite_->Play(0);
  return sprite_.get();
}

void CActPlaced::DrawSprite() {
  if (!sprite_) return;
  float cx = 0.0f, cy = 0.0f;
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  sprite_->SetScreenPosition(position_.x - cx, position_.y - cy);
  sprite_->Draw();
}

// The movement table goes in as a digest, because its address can differ from run to run.
void CActPlaced::VisitFields(IFieldVisitor& f) const {
  f.Field("active", activeState_);
  f.Field("anim", animation_);
  f.Field("ac", animationCounter_);
  f.Field("step", step_);
  f.Field("sc", stepCounter_);
  f.Field("curve", curveStage_);
  f.Field("cf", curveTimer_);
  f.Field("i1", placementInt1_);
  f.Field("i2", placementInt2_);
  f.Field("mode", mode_);
  f.Field("f2", placementFloat2_);
  f.Field("i3", placementInt3_);
  f.Field("ndx", nearestAbsDX_);
  f.Field("ndy", nearestAbsDY_);
  f.Field("nidx", nearestIndex_);
  f.Field("nd", nearestDistance_);
  f.Field("nangle", nearestAngle_);
  f.Field("vx", vx_);
  f.Field("vy", vy_);
  f.Field("speed", speed_);
  f.Field("table", MoveTableDigest(moveTable_));
  f.Field("facing", facing_);
  f.Sprite(sprite_.get());
}

void CActPlaced::HashState(CStateHash& hash) const {
  CActBase::HashState(hash);
  CFieldHasher hasher(hash);
  VisitFields(hasher);
}

void CActPlaced::DumpState(std::string* out) const {
  CActBase::DumpState(out);
  CFieldDumper dumper(out);
  VisitFields(dumper);
}
