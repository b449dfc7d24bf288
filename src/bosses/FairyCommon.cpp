/*
 * Moves fairies and makes their effects and shots through the actor's public methods, keeping no
 * state of its own. The caller owns the swing and the counter and passes them in each frame.
 */
#include "src/bosses/FairyCommon.h"

#include <cmath>
#include <limits>

#include "engine/math/VeskMath.h"
#include "src/stage/CActBase.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActPlaced.h"
#include "src/stage/CEffectManager.h"

namespace FairyCommon {

// The old position must be stored before SetPosition, or the frame's movement would be lost.
void MoveAlongLine(CActPlaced& fairy, stLineSwing& swing) {
  fairy.SetOldPosition(fairy.GetX(), fairy.GetY());
  const stLineStep step =
      StepAlongLine(swing, fairy.GetSpeed(), fairy.GetPlacementInt1(), fairy.GetPlacementInt2());
  fairy.SetPosition(fairy.GetX() + step.dx, fairy.GetY() + step.dy);
  fairy.SetAnimation(step.animation);
}

void FlyAt(CActPlaced& fairy, int32_t angle, bool turn) {
  float sine = 0.0f, cosine = 0.0f;
  VeskMath::SinCos(angle, &sine, &cosine);
  const float speed = fairy.GetSpeed();
  fairy.SetPosition(fairy.GetX() + speed * cosine, fairy.GetY() + speed * sine);
  // The sign of the whole x step decides, so a negative speed turns the picture as well; no
  // sideways movement shows pose 1.
  if (turn) fairy.SetAnimation(speed * cosine > 0.0f ? 0 : 1);
}

int32_t Tick(int32_t counter) { return counter < std::numeric_limits<int32_t>::max() ? counter + 1 : counter; }

void Effect(int32_t kind, float x, float y) {
  if (!CEffectManager::HasInstance()) return;
  CActBase* const noOwner = nullptr;
  CEffectManager::GetInstance()->CreateEffect(x, y, kind, 0, 0, noOwner);
}

void Shoot(const stShot& shot, float x, float y, int32_t angle) {
  CActBulletFactory::CreateBullet(shot, x, y, angle);
}

}  // namespace FairyCommon
