#include "src/stage/CActEnemyBase.h"

// Enemies wake closer to the view than objects and look for players from 4000 units.
CActEnemyBase::CActEnemyBase() : CActPlaced(stActivityBoxes{1000.0f, 800.0f, 1400.0f, 1200.0f}) {
  nearestDistance_ = 4000.0f;
  nearestAbsDX_ = 4000.0f;
  nearestAbsDY_ = 4000.0f;
}
