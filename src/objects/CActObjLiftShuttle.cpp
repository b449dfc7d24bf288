#include "src/objects/CActObjLiftShuttle.h"

#include <cmath>
#include <cstdint>

#include "engine/math/VeskMath.h"

namespace {

const stAnimEntry kPieces[3] = {
    {0, 1, 0, 200, 1, 0, 0, 120, 40, 120, 40, 32767, 1, 0, {0, 0}},
    {1, 1, 40, 200, 1, 0, 0, 120, 40, 120, 40, 32767, 1, 0, {0, 0}},
    {2, 1, 80, 200, 1, 0, 0, 120, 40, 120, 40, 32767, 1, 0, {0, 0}},
};

// (x, y) at `length` (its magnitude) when it is at least that long. A zero, infinite or NaN vector has no
// direction to keep: it becomes zero, or stays NaN, without looping.
void Limit(float* x, float* y, float length) {
  if (!(*x * *x + *y * *y >= length * length)) return;
  const float current = std::hypot(*x, *y);
  if (!(current > 0.0f) || !std::isfinite(current)) {
    *x = *y = 0.0f;
    return;
  }
  const float k = std::fabs(length) / current;
  *x *= k;
  *y *= k;
}

}  // namespace

const stMoveTable CActObjLiftShuttle::kTable = {1, {0.0f}, {0.0f}, 0.1f, 8.0f, -8.0f, 0.0f, 0, {}};

void CActObjLiftShuttle::Setup(void* param) {
  CActObjLift::Setup(param);
  moveTable_ = &kTable;
  drawTable_ = kPieces;
}

void CActObjLiftShuttle::Update() {
  BeginFrame();
  float sine = 0.0f, cosine = 0.0f;
  VeskMath::SinCos(mode_, &sine, &cosine);
  const float ax = moveTable_->gravity * cosine, ay = moveTable_->gravity * sine;
  vx_ += facing_ * ax;
  vy_ += facing_ * ay;
  Limit(&vx_, &vy_, speed_);
  // The reversal timer lives in the animation counter.
  animationCounter_ += 1.0f;
  if (static_cast<int64_t>(animationCounter_) >= placementInt1_) {
    facing_ = -facing_;
    animationCounter_ = -static_cast<float>(placementInt1_);
  }
  riderX_ = facing_ * ax + vx_;
  riderY_ = facing_ * ay + vy_;
  Limit(&riderX_, &riderY_, speed_);
  SetPosition(position_.x + vx_, position_.y + vy_);
  AddSolidBox(&ShuttleBoxHit);
}
