#pragma once
// An invisible camera marker (object id 283): when it comes into view it sets the camera's forced-scroll
// speed (its speed value) and angle (placement int1, 16 bits) and removes itself. Only a camera in the
// forced-scroll mode moves by them. A marker that starts near the view waits until it has once been far
// (beyond 1400 of the look-at point), so the stage start does not fire the markers around it.
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjCameraCheckPoint : public CActObject {
 public:
  static constexpr float kViewHalfWidth = 512.0f;
  static constexpr float kViewHalfHeight = 288.0f;
  static constexpr float kMargin = 20.0f;

  CActObjCameraCheckPoint() = default;

  void Update() override;
  // Its own rule: in view (state 2) once inside the view rectangle grown by the margin, after having been
  // asleep; asleep (1) beyond the leave radius. Nothing without a camera.
  void UpdateActivity() override;
  void Draw() override {}
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}
};
