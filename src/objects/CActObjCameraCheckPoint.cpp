/*
 * Tracks the camera's look-at point every frame; once the marker has slept and then come into
 * view, it hands its scroll values to the camera and kills itself.
 */
#include "src/objects/CActObjCameraCheckPoint.h"

#include <cmath>

#include "src/stage/CCameraObject.h"

void CActObjCameraCheckPoint::UpdateActivity() {
  if (!CCameraObject::HasInstance()) return;
  const CCameraObject* camera = CCameraObject::GetInstance();
  // The margin is added to the distance, so waking needs the marker within 492 across and 268 up
  // or down of the look-at point.
  const float f = std::fabs(position_.x - camera->GetLookAtX()) + kMargin;
  const float g = std::fabs(position_.y - camera->GetLookAtY()) + kMargin;
  if (activeState_ == kActivityAsleep) {
    if (f <= kViewHalfWidth && g <= kViewHalfHeight) SetActiveState(kActivityAwake);
  } else if (activeState_ == kActivityNew || activeState_ == kActivityAwake) {
    if (f * f + g * g > kLeaveRadius * kLeaveRadius) SetActiveState(kActivityAsleep);
  }
}

void CActObjCameraCheckPoint::Update() {
  eventBits_ = 0;
  UpdateActivity();
  if (activeState_ != kActivityAwake || !CCameraObject::HasInstance()) return;
  // A speed that is not a number (or infinite) from the stage data would leave the view nowhere: none.
  const float speed = std::isfinite(speed_) ? speed_ : 0.0f;
  CCameraObject::GetInstance()->SetForcedScroll(speed, placementInt1_);
  Kill();
}
