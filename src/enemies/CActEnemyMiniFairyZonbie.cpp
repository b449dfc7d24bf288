/*
 * Moves along the angle between BeginFrame and EndFrame, unless BeginFrame refuses.
 */
#include "src/enemies/CActEnemyMiniFairyZonbie.h"

void CActEnemyMiniFairyZonbie::Update() {
  if (!BeginFrame()) return;
  MoveAlongAngle();
  EndFrame();
}
