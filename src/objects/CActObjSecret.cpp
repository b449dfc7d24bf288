/*
 * Runs a pulsing pickup from placement to collection. Each update applies motion, steps the glow's
 * alpha and angle and registers the touch box; drawing centres the glow on the item's position. A
 * player's touch reaches the hit callback, which raises the coin event for sound, sparks and
 * removal, then marks the secret as found.
 */
#include "src/objects/CActObjSecret.h"

#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameConstant.h"

namespace {

const stAnimEntry kSecret[1] = {
    {0, 1, 1560, 0, 1, 26, 29, 52, 58, 52, 58, CActObject::kDepth, 1, 0, {0, 0}},
};

constexpr float kGlowSize = 92.0f;
constexpr int32_t kSparkFirstAngle = 0x5FFF;
constexpr int32_t kSparkAngleStep = 0x3FFF;
constexpr int32_t kSparkSpeed = 3;

}  // namespace

void CActObjSecret::Setup(void*) {
  CSpriteAct* sprite = MakeSprite(kObjectImage, kSecret, 1);
  sprite->SetLayer(kLayer);
  sprite->SetRotated(true);
  sprite->SetAngle(0);
  SetBodyRect(-26.0f, -29.0f, 26.0f, 29.0f);
}

void CActObjSecret::Update() {
  SetOldPosition(position_.x, position_.y);
  SetPosition(position_.x + vx_ + carryVelocity_.x, position_.y + vy_ + carryVelocity_.y);
  // The carry lasts one frame; left in place, it would keep moving the item after the carrier
  // stopped.
  carryVelocity_ = CVector2();

  // Starting at 0 and brightening, alpha gains 2 a frame to 140, then falls to 20 and turns again;
  // a start in dimming goes to -2 and turns at once.
  glowAlpha_ += mode_ == kBrightening ? kAlphaStep : -kAlphaStep;
  if (glowAlpha_ <= kAlphaLow) {
    mode_ = kBrightening;
  } else if (glowAlpha_ >= kAlphaHigh) {
    mode_ = kDimming;
  }
  // Added as unsigned so that a long run wraps instead of overflowing a signed int.
  glowAngle_ = static_cast<int32_t>(static_cast<uint32_t>(glowAngle_) + kGlowSpin);

  AddTerrainBox(&SecretHit);
  AdvanceSprite();
}

void CActObjSecret::Draw() {
  DrawSprite();
  float cx = 0.0f, cy = 0.0f;
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  const float sx = position_.x - cx;
  const float sy = position_.y - cy;
  const stRect2D source{389.0f, 92.0f, kGlowSize, kGlowSize};
  const stRect2D destination{sx - kGlowSize / 2, sy - kGlowSize / 2, kGlowSize, kGlowSize};
  // A message may have set any pulse direction, so the alpha can leave 20..140: keep it a byte.
  const uint32_t alpha = static_cast<uint32_t>(glowAlpha_ < 0 ? 0 : glowAlpha_ > 255 ? 255 : glowAlpha_);
  CDrawRequestQueue::GetInstance()->PushSpriteEx(kGlowLayer, kGlowImage, &source, &destination,
                                                 static_cast<float>(kDepth), glowAngle_, 0.0f, 0.0f,
                                                 alpha << 24 | 0x00FFFFFFu);
}

void CActObjSecret::SecretHit(CCollision* tested, CCollision* own) {
  if (!PlayerBody(tested)) return;
  auto* secret = own ? dynamic_cast<CActObjSecret*>(own->owner) : nullptr;
  // The flag outlasts the first hit, so a second player touching in the same frame collects
  // nothing.
  if (!secret || secret->TestFlag(kFlagHandled)) return;
  secret->OnEvent(kEventCoin);
  secret->SetFlag(kFlagHandled);
  CIngameConstant::GetInstance()->score.secretFound = 1;
}

void CActObjSecret::OnEvent(int32_t code) {
  if (code != kEventCoin) return;
  RequestSound(kFoundSound);
  CEffectManager* effects = CEffectManager::GetInstance();
  for (int32_t k = 0; k < kSparks; ++k) {
    // Four steps make 0xFFFC, 4 short of 0x10000, so the fifth and sixth sparks nearly repeat the
    // first two directions.
    effects->CreateEffect(position_.x, position_.y, kSparkEffect, kSparkFirstAngle + k * kSparkAngleStep, kSparkSpeed,
                          static_cast<CActBase*>(nullptr));
  }
  Kill();
}

void CActObjSecret::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  f.Field("glowAngle", glowAngle_);
  f.Field("glowAlpha", glowAlpha_);
}
