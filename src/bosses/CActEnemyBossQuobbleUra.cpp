#include "src/bosses/CActEnemyBossQuobbleUra.h"

#include <algorithm>
#include <cstdint>

#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"

namespace {

CActEnemyBossQuobble::stQuobbleKind UraKind() {
  CActEnemyBossQuobble::stQuobbleKind k = CActEnemyBossQuobble::NormalKind();
  stBossParams& p = k.params;
  p.wakeDx = 400.0f;
  p.wakeDy = 300.0f;
  p.talks[2] = 0;
  k.spawns[0][0] = {415, 640.0f, 920.0f, 0};
  k.spawns[1][0] = {415, 640.0f, 840.0f, 1};
  k.spawns[1][1] = {415, 640.0f, 1160.0f, 2};
  k.spawns[2][0] = {416, 620.0f, 1000.0f, 0};
  return k;
}

// One axis towards its target: up by the step when short of it, then down by it when at or past it, so that
// at the target it stays.
float Drift(float position, int32_t target, float step) {
  const float t = static_cast<float>(target);
  if (t >= position) position += step;
  if (t <= position) position -= step;
  return position;
}

}  // namespace

const CActEnemyBossQuobble::stQuobbleKind CActEnemyBossQuobbleUra::kUraKind = UraKind();

void CActEnemyBossQuobbleUra::UpdateAttack() {
  // The second fight's ring slows down and turns; the last fight's outer pairs speed up and live shorter.
  constexpr stShot kSlowingRing =
      stShot::Move(3).Kind(9).Speed(5.0f).Lifetime(2400).Accelerating(-0.07f).Int(120).Float(50.0f);
  constexpr stShot kSpeedingShot = Aimed(35, 1.0f).Lifetime(9999).Accelerating(0.05f);
  CountScriptFrame();
  float x = position_.x;
  float y = position_.y;
  switch (state_) {
    case kBossFight1: {
      if (scriptFrames_ == 1) targetX_ = 960;
      if (scriptFrames_ == 600) targetX_ = 240;
      if (scriptFrames_ == 1200) scriptFrames_ = 0;
      x = Drift(x, targetX_, 1.0f);
      SetPosition(x, y);
      const int32_t f = scriptFrames_;
      if (f >= 90 && f % 120 == 0) {
        RequestSound(kShotSound);
        AimedShot(Aimed(34, 4.0f), 0);
        for (const int32_t offset : {-8000, 8000, -16000, 16000}) AimedShot(Aimed(35, 1.0f), offset);
      }
      if (Told()) SetState(kBossBreak1);
      break;
    }
    case kBossFight2:
      if (Told()) SetState(kBossBreak2);
      // A turn and a third: the last four follow the first four. The frame that resets the cycle (1200) is
      // no multiple of 160, so it makes no shot.
      if (scriptFrames_ % 160 == 0) Ring(kSlowingRing, 5461, 16);
      if (scriptFrames_ == 1) {
        targetX_ = 960;
        targetY_ = 1080;
      }
      if (scriptFrames_ == 600) targetX_ = 240;
      if (scriptFrames_ == 1200) scriptFrames_ = 0;
      SetPosition(Drift(x, targetX_, 1.0f), Drift(y, targetY_, 1.0f));
      break;
    case kBossFight3: {
      if (scriptFrames_ == 1) {
        targetX_ = 960;
        targetY_ = 1080;
      }
      if (scriptFrames_ == 800) targetX_ = 240;
      if (scriptFrames_ == 1600) scriptFrames_ = 0;
      SetPosition(Drift(x, targetX_, 0.7f), Drift(y, targetY_, 0.7f));
      const int32_t f = scriptFrames_;
      if (f >= 90 && f % 140 == 0) {
        RequestSound(kShotSound);
        AimedShot(Aimed(15, 0.2f).Lifetime(9999).Accelerating(0.01f).Int(990), 0);
      }
      if (f >= 90 && f % 230 == 0) {
        AimedShot(Aimed(35, 1.0f), 4000);
        AimedShot(Aimed(35, 1.0f), -4000);
        AimedShot(kSpeedingShot.Int(50), 5000);
        AimedShot(kSpeedingShot.Int(50), -5000);
        AimedShot(kSpeedingShot.Int(90), 7000);
        AimedShot(kSpeedingShot.Int(90), -7000);
      }
      if (Told()) SetState(kBossBurst);
      break;
    }
    default:
      break;
  }
  AddHarmlessBody();
}

void CActEnemyBossQuobbleUra::VisitFields(IFieldVisitor& f) const {
  CActEnemyBossQuobble::VisitFields(f);
  f.Field("tx", targetX_);
  f.Field("ty", targetY_);
}
