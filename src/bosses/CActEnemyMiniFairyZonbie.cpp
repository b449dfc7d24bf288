/*
 * Moves along its line between BeginFrame and EndFrame, nothing more.
 */
#include "src/bosses/CActEnemyMiniFairyZonbie.h"

void CActEnemyMiniFairyZonbie::Update() {
  if (!BeginFrame()) return;
  MoveAlongAngle();
  EndFrame();
}
