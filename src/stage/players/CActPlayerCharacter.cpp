/*
 * Fills a character's movement fields from its tuning record and wraps the effect, sound and
 * bullet calls its specials make. Setup runs the base setup first and then lays the record's
 * values over it. Effect tolerates a missing pool and Shoot a missing bullet, so the characters'
 * move code can call them unchecked.
 */
#include "src/stage/players/CActPlayerCharacter.h"

#include "src/shell/SoundRequest.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CEffectManager.h"

void CActPlayerCharacter::Setup(void* param) {
  CActPlayer::Setup(param);
  for (int i = 0; i < 4; ++i) {
    bodyRect_[i] = tuning_.body[i];
    crouchRect_[i] = tuning_.crouch[i];
  }
  crouchCircleDrop_ = tuning_.crouchCircleDrop;
  doubleJumpSpeedLimit_ = tuning_.doubleJumpSpeedLimit;
  doubleJumpThreshold_ = -1.0f;
  groundRegen_ = tuning_.groundRegen;
  airRegen_ = tuning_.airRegen;
  pauseLength_ = tuning_.pauseLength;
  gaugeMax_ = 100.0f;
  gaugeMin_ = 0.0f;
  // The tables are pointed to, not copied, and tuning_ is itself a reference, so the record must
  // outlive the player.
  runTable_ = &tuning_.run;
  walkTable_ = &tuning_.walk;
  fastAirTable_ = &tuning_.fastAir;
  airTable_ = &tuning_.air;
  jumpTable_ = &tuning_.jump;
  doubleJumpTable_ = &tuning_.doubleJump;
  heavyDoubleJumpTable_ = &tuning_.heavyDoubleJump;
  diveVTable_ = &tuning_.diveV;
  diveHTable_ = &tuning_.diveH;
  sideDiveHTable_ = &tuning_.sideDiveH;
  MakeSprite(PlayerAnimationTable(), kPlayerAnimationCount, tuning_.firstImageSlot);
}

void CActPlayerCharacter::PayByPower(float atPower3, float atPower2) {
  if (power_ == 3) {
    SubGauge(atPower3);
  } else if (power_ == 2) {
    SubGauge(atPower2);
  }
}

void CActPlayerCharacter::Effect(float x, float y, int32_t kind, int32_t parameter, int32_t c, bool owned) {
  if (!CEffectManager::HasInstance()) return;
  // lock() yields null unless a shared_ptr owns this player; the effect is then created without an
  // owner.
  CEffectManager::GetInstance()->CreateEffect(x, y, kind, parameter, c,
                                              owned ? std::shared_ptr<CActBase>(weak_from_this().lock()) : nullptr);
}

void CActPlayerCharacter::Sound(int32_t slot) { RequestSound(slot); }

std::shared_ptr<CActBulletBase> CActPlayerCharacter::Shoot(int32_t pattern, int32_t bulletKind, float x, float y,
                                                           float speed, int32_t angle, int32_t lifetime) {
  std::shared_ptr<CActBulletBase> bullet =
      CActBulletFactory::CreateBullet({pattern, bulletKind, speed, lifetime}, x, y, angle);
  if (bullet) bullet->SetIgnoredActor(weak_from_this().lock());
  return bullet;
}
