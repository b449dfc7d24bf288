/*
 * Runs a floating body that flings the nearest player away while awake. Each awake update springs
 * first, then moves, registers the body box and advances the sprite and halo angle, which Draw
 * later reads. The swing state carries the line movement from one frame to the next.
 */
#include "src/enemies/CActEnemyBaneKedama.h"

#include <cmath>

#include "engine/graphics/Vertex2D.h"
#include "engine/math/VeskMath.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CPlayerMonitor.h"

namespace {

// Both entries show the same 80 x 79 frame.
const stAnimEntry kAnims[] = {
    {0, 1, 520.0f, 161.0f, 1.0f, 40.0f, 40.0f, 80.0f, 79.0f, 80.0f, 79.0f, 32767, 1, 0, {}},
    {1, 1, 520.0f, 161.0f, 1.0f, 40.0f, 40.0f, 80.0f, 79.0f, 80.0f, 79.0f, 32767, 1, 0, {}},
};
constexpr int32_t kImage = 45;  // "img/dot/enemy.png"
constexpr int32_t kHaloLayer = 5;
constexpr float kHaloSize = 98.0f;
constexpr float kHaloDepth = 32767.0f;

}  // namespace

CActEnemyBaneKedama::CActEnemyBaneKedama() { activeState_ = kActivityAsleep; }

void CActEnemyBaneKedama::Setup(void* param) {
  CActEnemyBase::Setup(param);
  MakeSprite(kImage, kAnims, 2);
  SetBodyRect(-35.0f, -35.0f, 35.0f, 35.0f);
  SetHitPoints(1);
}

void CActEnemyBaneKedama::Spring() {
  FindNearestPlayer();
  // Written as a negated comparison so that a distance that is not a number also leaves here, as
  // does anything beyond 37.
  if (!(nearestDistance_ <= kReach)) return;
  RequestSound(kSpringSound);
  CPlayerMonitor* monitor = CPlayerMonitor::HasInstance() ? CPlayerMonitor::GetInstance() : nullptr;
  CActPlayer* player = monitor ? monitor->GetPlayer(nearestIndex_) : nullptr;
  if (!player || player->IsDead()) return;
  // A strength that is not a finite number throws with nothing rather than sending the player to infinity.
  const float strength = std::isfinite(placementFloat2_) ? placementFloat2_ : 0.0f;
  float sine = 0.0f, cosine = 0.0f;
  VeskMath::SinCos(nearestAngle_, &sine, &cosine);
  // The impulse is the strength split along the angle: strength 10 with cosine 0.6 and sine 0.8
  // gives (6, 8).
  player->SetImpulse(strength * cosine, strength * sine);
  player->OnEvent(kEventBounce);
}

void CActEnemyBaneKedama::Update() {
  CActEnemyBase::Update();
  if (activeState_ != kActivityAwake) return;
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
  CountInvincibility();
  // The old position is stored before either move below, so it holds where the frame began; Spring
  // also measures from there.
  SetOldPosition(position_.x, position_.y);
  Spring();
  if (mode_ == 0) {
    const stLineStep step = StepAlongLine(swing_, speed_, placementInt1_, placementInt2_);
    SetPosition(position_.x + step.dx, position_.y + step.dy);
    SetAnimation(step.animation);
  }
  // The velocity is added in every mode, on top of the line step of mode 0.
  SetPosition(position_.x + vx_, position_.y + vy_);
  // Registered after both moves, so the box belongs to the new position.
  AddBodyBox(&NoHit, kCollActorBody);
  AdvanceSprite();
  // The halo turns with every awake frame; the draw only reads it.
  haloRotation_ = AddAngle(haloRotation_, kHaloTurn);
}

void CActEnemyBaneKedama::Draw() {
  if (activeState_ != kActivityAwake) return;
  DrawSprite();
  if (!CDrawRequestQueue::HasInstance()) return;
  float cx = 0.0f, cy = 0.0f;
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  const float sx = position_.x - cx, sy = position_.y - cy;
  const stRect2D source{861.0f, 60.0f, kHaloSize, kHaloSize};
  // Half the size is taken off to centre the halo: a screen position of (200, 100) puts its corner
  // at (151, 51).
  const stRect2D destination{sx - kHaloSize / 2, sy - kHaloSize / 2, kHaloSize, kHaloSize};
  CDrawRequestQueue::GetInstance()->PushSpriteEx(kHaloLayer, kHaloImage, &source, &destination, kHaloDepth,
                                                 haloRotation_, 0.0f, 0.0f, kHaloColour);
}

void CActEnemyBaneKedama::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("swsp", swing_.speed);
  f.Field("swph", swing_.phase);
  f.Field("swc", swing_.counter);
  f.Field("halo", haloRotation_);
}
