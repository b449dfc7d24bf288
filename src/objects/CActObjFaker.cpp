/*
 * Fades a solid tile look-alike as a player comes near, then replaces it with another actor.
 * Update drives the fade and calls RegisterBox and Release, the two virtual steps a derived class
 * can change while keeping the same sequence.
 */
#include "src/objects/CActObjFaker.h"

#include "src/objects/SpawnerRelease.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActMap.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"

void CActObjFaker::Setup(void*) {
  // The map tiles' own pictures; with the tiles' depth offset the sum is the objects' depth.
  MakeSprite(kMapChipImage, CActMap::AnimTable(), kPictureCount)->SetDepthOffset(CActMap::kSpriteDepth);
  SetAnimation(mode_);
  alpha_ = 255;
  SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
}

void CActObjFaker::Update() {
  FindNearestPlayer();
  if (SpawnerRelease::StepFade(&alpha_, nearestDistance_, reach_, fadeStep_, placementInt2_)) {
    RequestSound(kTurnSound);
    CActBase* const noOwner = nullptr;
    CEffectManager::GetInstance()->CreateEffect(position_.x, position_.y, kTurnEffect, 0, 0, noOwner);
    // Release comes first, while this object still stands as the source of the spawn. Update does
    // not return after Kill, so the box is registered once more in this frame.
    Release();
    Kill();
  }
  if (sprite_) sprite_->SetColour(static_cast<uint32_t>(alpha_) << 24 | 0x00FFFFFFu);
  RegisterBox();
  AdvanceSprite();
}

void CActObjFaker::RegisterBox() { AddBodyBox(&CActMap::PushOutOfSolid, kCollActorBody); }

void CActObjFaker::Release() {
  const int32_t actor = placementInt1_;
  const float x = position_.x, y = position_.y;
  // Ids from 1001 fire a shot, 139 and below give an enemy, and 140 to 1000 an object.
  if (actor >= kFirstShotActor) {
    SpawnerRelease::FireShot(x - 25.0f, y - 25.0f);
  } else if (actor < kFirstObjectActor) {
    SpawnerRelease::SpawnEnemy(actor, x - 20.0f, y - 20.0f, *this);
  } else {
    SpawnerRelease::SpawnObject(actor, x - 20.0f, y - 20.0f, *this);
  }
}

void CActObjFaker::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  f.Field("alpha", alpha_);
}
