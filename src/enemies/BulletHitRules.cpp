/*
 * Decides what happens when a bullet's collision record meets another one. CActBullet::Register
 * asks CallbackOf for the function that fits the bullet's rule and lays it with the record. The
 * function then looks at the shape, group and owner of what was touched, applies damage or a push,
 * and sends the bullet an event to vanish, turn back or explode. Nothing is stored here; what must
 * last through a pass sits in the bullet's flags.
 */
#include "src/enemies/BulletHitRules.h"

#include "engine/math/VeskMath.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameConstant.h"

namespace BulletHitRules {
namespace {

// The timed switches: a shot also tells them they were hit.
constexpr int32_t kTimedSwitchA = 146;
constexpr int32_t kTimedSwitchB = 148;
// Used both as the gap to the surface and as half the size of the moved record. It equals the hit
// radius 18 in the spin shot's picture row, so change the two together.
constexpr float kBounceMargin = 18.0f;

bool BattlePlay() { return CIngameConstant::GetInstance()->playMode == 1; }

// The angle is drawn before the manager is checked, so the random sequence advances equally with
// or without effects.
void Sparks(CActBullet& bullet, int count, int32_t kind, int32_t c) {
  for (int i = 0; i < count; ++i) {
    const int32_t a = VeskMath::RandInt(0, 0x10000);
    if (CEffectManager::HasInstance()) {
      CEffectManager::GetInstance()->CreateEffect(bullet.GetX(), bullet.GetY(), kind, a, c, nullptr);
    }
  }
}

// Solid tiles (classes 1, 3 and 4) and solid objects stop the players' shots; platforms, side walls and the
// kill zone do not.
bool StopsShots(CActBase* owner) {
  if (owner->GetKind() == kActorMap) {
    auto* tile = dynamic_cast<CActMap*>(owner);
    // A map actor that is not a CActMap has no tile class to ask for and lets the shot through.
    if (!tile) return false;
    const int32_t c = tile->GetTileClass();
    return c == 1 || c == 3 || c == 4;
  }
  return owner->GetKind() == kActorObject && owner->TestFlag(kFlagTerrain);
}

bool IsTile(CActBase* owner) { return owner->GetKind() == kActorMap; }

// The unchecked cast relies on the record being one that a bullet laid for itself, as
// CActBullet::Register does.
CActBullet* BulletOf(CCollision* own) { return static_cast<CActBullet*>(own->owner); }

// The bullet's hit rules skip its shooter and whatever lets the players' shots through.
bool Skipped(CActBase* actor, const CActBullet& bullet) {
  return actor == &bullet || actor->TestFlag(kFlagNoPlayerShot) || bullet.Ignores(actor);
}

// Knock-back of a player: h is the bullet's speed with the sign the caller picked.
void KnockBack(CActBullet& bullet, CActBase* player, bool hLeft, bool vUp) {
  const int32_t a = VeskMath::Atan2(player->GetX() - bullet.GetX(), player->GetY() - bullet.GetY());
  float s = 0.0f;
  float c = 0.0f;
  VeskMath::SinCos(a, &s, &c);
  // The sideways push is the full speed whatever the angle, while the vertical one is a fifth of
  // its share. At speed 10 with the player straight below, h is 10 or -10 and v is 2; guarding
  // halves only h, to 5.
  float h = bullet.GetSpeed() < 0.0f ? -bullet.GetSpeed() : bullet.GetSpeed();
  if (hLeft) h = -h;
  float v = bullet.GetSpeed() * s / 5.0f;
  if (vUp && v > 0.0f) v = -v;
  if (auto* p = dynamic_cast<CActPlayer*>(player); p && p->IsGuarding()) h *= 0.5f;
  player->SetImpulse(h, v);
  player->OnEvent(kEventShotKnockback);
  bullet.OnEvent(kEventBulletVanish);
}

// Negative when the player is left of the bullet, which the callers turn into a push to the left.
float CosToward(CActBullet& bullet, CActBase* player) {
  const int32_t a = VeskMath::Atan2(player->GetX() - bullet.GetX(), player->GetY() - bullet.GetY());
  return VeskMath::Cos(a);
}

void HitShootable(CActBullet& bullet, CActBase* actor) {
  // Damage is read from the bullet before the vanish event kills it.
  actor->AddDamage(bullet.GetDamage(), bullet.GetDamageKind());
  bullet.OnEvent(kEventBulletVanish);
  if (actor->GetId() == kTimedSwitchA || actor->GetId() == kTimedSwitchB) actor->OnEvent(kEventPlayerAttack);
}

// The straight shots and the blasts: the same rule, the blasts without sparks and pushing players away
// from their centre.
void StraightHit(CCollision* tested, CCollision* own, bool blast) {
  if (!tested->IsBox() || !tested->owner) return;
  CActBullet& bullet = *BulletOf(own);
  CActBase* actor = tested->owner;
  if (Skipped(actor, bullet)) return;
  switch (tested->group) {
    case kCollPlayerBody:
      // Outside battle play the shot flies on through other players.
      if (!BattlePlay()) return;
      // A shot pushes the way it flies; a blast has no flight to follow, so the player's side of
      // its centre decides.
      KnockBack(bullet, actor, blast ? CosToward(bullet, actor) < 0.0f : bullet.GetVX() < 0.0f, false);
      return;
    case kCollActorBody:
      HitShootable(bullet, actor);
      if (!blast) Sparks(bullet, 7, 33, 2);
      return;
    case kCollSolid:
      if (!StopsShots(actor)) return;
      bullet.OnEvent(kEventBulletVanish);
      if (!blast) Sparks(bullet, 7, 33, 2);
      return;
    case kCollItemBlock:
      bullet.OnEvent(kEventBulletVanish);
      if (!blast) Sparks(bullet, 7, 33, 2);
      return;
    default:
      return;
  }
}

}  // namespace

void EnemyShotHit(CCollision* tested, CCollision* own) {
  // Only circles count here, while the players' shots test boxes, so the shape keeps the two kinds
  // of touch apart within the same player group.
  if (!tested->IsCircle() || tested->group != kCollPlayerBody || !tested->owner) return;
  CActBullet& bullet = *BulletOf(own);
  tested->owner->AddDamage(bullet.GetDamage(), bullet.GetDamageKind());
  bullet.OnEvent(kEventBulletVanish);
}

void PlayerShotHit(CCollision* tested, CCollision* own) { StraightHit(tested, own, false); }

void PlayerBlastHit(CCollision* tested, CCollision* own) { StraightHit(tested, own, true); }

void PlayerSpinShotHit(CCollision* tested, CCollision* own) {
  if (!tested->IsBox() || !tested->owner) return;
  CActBullet& bullet = *BulletOf(own);
  CActBase* actor = tested->owner;
  if (Skipped(actor, bullet)) return;
  if (tested->group == kCollPlayerBody) {
    if (BattlePlay()) KnockBack(bullet, actor, CosToward(bullet, actor) < 0.0f, true);
    return;
  }
  if (tested->group == kCollActorBody) {
    HitShootable(bullet, actor);
    return;
  }
  // The reverse event sets kFlagHandled and the bullet's next Update clears it, so a shot touching
  // two tiles in one pass turns round once, not twice and back into its old course.
  if (!tested->IsSolid() || bullet.TestFlag(kFlagHandled)) return;
  int32_t sparkKind = 8;
  int32_t sparkC = 8;
  if (tested->group == kCollSolid) {
    if (!StopsShots(actor)) return;
    if (IsTile(actor)) {
      sparkKind = 12;
      sparkC = 2;
    }
  }
  // Sent first, because the angle read next must be the new heading. Above 0x8000 it points up, so
  // the shot goes above the top edge, otherwise below the bottom one. A shot falling at 0x5000
  // turns to 0xD000; with the top edge at 200 it is put at y 182.
  bullet.OnEvent(kEventBulletReverse);
  const float y = (bullet.GetAngle() & 0xFFFF) > 0x8000 ? tested->a.y - kBounceMargin : tested->b.y + kBounceMargin;
  bullet.SetPosition(bullet.GetX(), y);
  // The rest of this pass tests the bullet where it now is.
  own->a = CVector2(bullet.GetX() - kBounceMargin, y - kBounceMargin);
  own->b = CVector2(bullet.GetX() + kBounceMargin, y + kBounceMargin);
  Sparks(bullet, 9, sparkKind, sparkC);
}

void PlayerBombHit(CCollision* tested, CCollision* own) {
  if (!tested->IsBox() || !tested->owner) return;
  CActBullet& bullet = *BulletOf(own);
  CActBase* actor = tested->owner;
  // Explode sets kFlagHandled, so a bomb touching several things in one pass makes one blast.
  if (Skipped(actor, bullet) || bullet.TestFlag(kFlagHandled)) return;
  bool explode = false;
  switch (tested->group) {
    case kCollActorBody: explode = true; break;
    case kCollPlayerBody: explode = BattlePlay(); break;
    case kCollSolid: explode = StopsShots(actor); break;
    case kCollItemBlock: explode = true; break;
    default: break;
  }
  // The bomb deals no damage here; that is left to the blast bullet which Explode creates.
  if (explode) bullet.OnEvent(kEventBulletExplode);
}

// A rule without a case here ends up with a null callback, as kHitNone does.
CollisionCallback CallbackOf(CActBullet::eHitRule rule) {
  switch (rule) {
    case CActBullet::kHitEnemyShot: return &EnemyShotHit;
    case CActBullet::kHitPlayerShot: return &PlayerShotHit;
    case CActBullet::kHitPlayerSpin: return &PlayerSpinShotHit;
    case CActBullet::kHitPlayerBomb: return &PlayerBombHit;
    case CActBullet::kHitBlast: return &PlayerBlastHit;
    default: return nullptr;
  }
}

}  // namespace BulletHitRules
