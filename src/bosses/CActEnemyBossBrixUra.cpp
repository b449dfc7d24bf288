/*
 * Runs the chase on a second set of course numbers and draws the marker after the sprite, breaks
 * included.
 */
#include "src/bosses/CActEnemyBossBrixUra.h"

namespace {

const stBrixCourse kUraCourse = {420.0f, 6240.0f, 5340.0f, 23, -2.0f};

}  // namespace

CActEnemyBossBrixUra::CActEnemyBossBrixUra() : CActEnemyBossBrix(kUraCourse) {}

void CActEnemyBossBrixUra::Draw() {
  CActEnemyBoss::Draw();
  if (state_ >= kBossFight1 && state_ <= kBossFight3) DrawAimMarker(kMarkerAlpha);
}
