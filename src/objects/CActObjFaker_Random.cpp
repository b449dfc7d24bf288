#include "src/objects/CActObjFaker_Random.h"

#include "engine/math/VeskMath.h"
#include "src/objects/SpawnerRelease.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActMap.h"
#include "src/stage/CEffectManager.h"

void CActObjFaker_Random::Setup(void*) {
  // The map tiles' own pictures; with the tiles' depth offset the sum is the objects' depth.
  MakeSprite(kMapChipImage, CActMap::AnimTable(), kPictureCount)->SetDepthOffset(CActMap::kSpriteDepth);
  SetAnimation(mode_);
  alpha_ = 255;
  SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
}

void CActObjFaker_Random::Update() {
  FindNearestPlayer();
  if (SpawnerRelease::StepFade(&alpha_, nearestDistance_, kReach, kFadeStep, placementInt2_)) {
    RequestSound(kTurnSound);
    CActBase* const noOwner = nullptr;
    CEffectManager::GetInstance()->CreateEffect(position_.x, position_.y, kTurnEffect, 0, 0, noOwner);
    Release();
    Kill();
  }
  if (sprite_) sprite_->SetColour(static_cast<uint32_t>(alpha_) << 24 | 0x00FFFFFFu);
  AddSolidBox(&CActMap::PushOutOfSolid);
  AdvanceSprite();
}

void CActObjFaker_Random::Release() {
  const float x = position_.x - 20.0f, y = position_.y - 20.0f;
  const int32_t r = VeskMath::RandInt(1, kChoices);
  if (r <= 5) {
    SpawnerRelease::SpawnEnemy(r, x, y, *this);
  } else if (r <= 10) {
    SpawnerRelease::SpawnEnemy(r + 14, x, y, *this);  // enemies 20..24
  } else if (r <= 15) {
    SpawnerRelease::SpawnObject(r + 236, x, y, *this);  // coins 247..251
  } else {
    SpawnerRelease::SpawnChip(r + 85, x, y);  // chips 101..107
  }
}

void CActObjFaker_Random::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  f.Field("alpha", alpha_);
}
