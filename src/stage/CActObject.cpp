/*
 * Gives map objects their shared parts: event bits, a nearest-player search, a filter for player
 * body records, and helpers that register the body rectangle as a collision box. The base Update
 * clears the event bits, so events reported after it stay readable until the next clear. A class
 * that replaces Update without calling it has to clear them itself.
 */
#include "src/stage/CActObject.h"

#include <cmath>

#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CPlayerMonitor.h"

CActObject::CActObject() : CActPlaced(stActivityBoxes{1300.0f, 1000.0f, 1500.0f, 1100.0f}) {}

void CActObject::Update() {
  eventBits_ = 0;
  UpdateActivity();
}

void CActObject::OnEvent(int32_t code) {
  if (code == kEventKilled) eventBits_ |= kEventBitKilled;
  if (code == kEventMobTouch) eventBits_ |= kEventBitMobTouch;
}

void CActObject::ResetPosition() {
  animationCounter_ = 0.0f;
  stepCounter_ = 0.0f;
  step_ = 0;
  SetPosition(0.0f, 0.0f);
}

void CActObject::FindNearestPlayerAxis() {
  float dx[CPlayerMonitor::kMaxPlayers], dy[CPlayerMonitor::kMaxPlayers];
  for (int32_t i = 0; i < CPlayerMonitor::kMaxPlayers; ++i) {
    // Marks a slot without a living player; its sum of 20000 loses to any player nearer than that.
    dx[i] = dy[i] = 10000.0f;
    if (CActPlayer* p = LivingPlayer(i)) {
      dx[i] = std::fabs(position_.x - p->GetX());
      dy[i] = std::fabs(position_.y - p->GetY());
    }
  }
  int32_t best = 0;
  for (int32_t i = 1; i < CPlayerMonitor::kMaxPlayers; ++i) {
    // The sum decides, not the straight line: a player at 60 and 60 loses to one at 0 and 100.
    if (dx[i] + dy[i] < dx[best] + dy[best]) best = i;
  }
  nearestAbsDX_ = dx[best];
  nearestAbsDY_ = dy[best];
  nearestIndex_ = best;
}

CActPlayer* CActObject::PlayerBody(CCollision* tested) {
  if (!tested || tested->group != kCollPlayerBody || !tested->IsBox() || !tested->owner) return nullptr;
  // Checked besides the group, since a record's group alone does not prove what its owner is.
  if (tested->owner->GetKind() != kActorPlayer) return nullptr;
  return dynamic_cast<CActPlayer*>(tested->owner);
}

void CActObject::SetStandardTileBox() {
  SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
  SetSubRect(-30.0f, -70.0f, 30.0f, 70.0f);
}

int32_t CActObject::DirectionTurn(int32_t direction) {
  // Short of the exact turns by one to three units, as the pictures have always been drawn.
  switch (direction) {
    // A full turn is 0x10000: these are a half turn less 2, three quarters less 3 and a quarter
    // less 1.
    case 2: return 0x7ffe;
    case 4: return 0xbffd;
    case 6: return 0x3fff;
    default: return 0;
  }
}

void CActObject::ApplyDirectionTurn() {
  if (!sprite_) return;
  sprite_->SetRotated(true);
  sprite_->SetAngle(DirectionTurn(mode_));
}

bool CActObject::AddSolidBox(void (*hit)(CCollision*, CCollision*)) {
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  // Without a collision manager this gives false and nothing is registered.
  return coll && coll->AddSolidBox(this, hit, BoxLeft(), BoxTop(), BoxRight(), BoxBottom());
}

bool CActObject::AddTerrainBox(void (*hit)(CCollision*, CCollision*)) {
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  return coll && coll->AddTerrainBox(this, hit, BoxLeft(), BoxTop(), BoxRight(), BoxBottom());
}

bool CActObject::AddBodyBox(void (*hit)(CCollision*, CCollision*), int32_t group) {
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  return coll && coll->AddBodyBox(this, hit, group, BoxLeft(), BoxTop(), BoxRight(), BoxBottom(), nullptr);
}
