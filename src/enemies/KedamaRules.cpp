/*
 * Holds the collision and terrain answers that walkers, shells and jumpers plug in as callbacks.
 * Each hit callback first filters the pair of records, then compares box centres or edges to
 * choose between a stomp, a kick, contact damage or a side event. Nothing is stored here: results
 * reach the actors as events, damage or changed speeds.
 */
#include "src/enemies/KedamaRules.h"

#include <cmath>

#include "src/stage/CActEnemyBase.h"
#include "src/stage/CCollision.h"

namespace KedamaRules {
namespace {

// Two records of one actor can meet, so the owners must differ, or an enemy would strike itself.
// Passing this test also guarantees that both owners can be dereferenced.
bool IsOtherBox(const CCollision* tested, const CCollision* own) {
  return tested && own && own->owner && tested->IsBox() && tested->owner && tested->owner != own->owner;
}

bool IsPlayerBody(const CCollision* tested, const CCollision* own) {
  return IsOtherBox(tested, own) && tested->group == kCollPlayerBody;
}

float CentreX(const CCollision& c) { return (c.a.x + c.b.x) * 0.5f; }
float CentreY(const CCollision& c) { return (c.a.y + c.b.y) * 0.5f; }

// The side a struck thing hears: 19 when the shell comes from its right (or level with it), else 20.
int32_t SideEvent(const CCollision& tested, const CCollision& own) {
  return CentreX(own) >= CentreX(tested) ? kEventBoxSideA : kEventBoxSideB;
}

void Stomp(CActBase* player, CActBase* enemy) {
  player->OnEvent(kEventLanded);
  player->OnEvent(kEventStomped);
  enemy->OnEvent(kEventPlayerAttack);
  enemy->AddDamage(1, 0);
}

}  // namespace

void WalkerEvent(CActEnemyBase& enemy, int32_t code, float& vy, float& speed) {
  enemy.CActEnemyBase::OnEvent(code);
  if (code == kEventCeiling || code == kEventLanded) vy = 0.0f;
  if (code == kEventPushedSide) speed = -speed;
}

void CentreStompBodyHit(CCollision* tested, CCollision* own) {
  if (!IsPlayerBody(tested, own)) return;
  if (tested->b.y < CentreY(*own)) {
    Stomp(tested->owner, own->owner);
  } else {
    tested->owner->AddDamage(1, 1);
  }
}

void TouchHurtBodyHit(CCollision* tested, CCollision* own) {
  if (IsPlayerBody(tested, own)) tested->owner->AddDamage(1, 1);
}

void ShellKickHit(CCollision* tested, CCollision* own) {
  if (!IsPlayerBody(tested, own)) return;
  // A player centred at 100 beside a shell at 120 sends it right, away from the player; equal
  // centres also go right.
  own->owner->OnEvent(CentreX(*tested) <= CentreX(*own) ? kEventKickRight : kEventKickLeft);
}

void SlidingShellHit(CCollision* tested, CCollision* own) {
  if (!IsOtherBox(tested, own)) return;
  CActBase* other = tested->owner;
  CActBase* shell = own->owner;
  switch (tested->group) {
    case kCollPlayerBody: {
      // The stomp is tested before the grace period, so a shell can be stomped even in the first
      // frames of its slide.
      if (tested->b.y < CentreY(*own)) {
        Stomp(other, shell);
        return;
      }
      // The player who kicked it (and anyone else) is spared while it is at its fastest.
      const auto* placed = dynamic_cast<const CActPlaced*>(shell);
      // The comparison is strict: a count of 7 still spares the player, anything above it strikes.
      // A shell that is not a CActPlaced has no count to read and never hurts the player here.
      if (placed && placed->GetAnimationCounter() > kShellGraceFrames) {
        other->OnEvent(SideEvent(*tested, *own));
        other->AddDamage(1, 1);
      }
      return;
    }
    case kCollActorBody:
      // A walker costs the shell one damage too and hears no side event; other actor bodies get
      // the side event before their damage, and the shell goes unharmed.
      if (other->TestFlag(kFlagWalkerBody)) {
        other->AddDamage(1, 1);
        shell->AddDamage(1, 1);
      } else {
        other->OnEvent(SideEvent(*tested, *own));
        other->AddDamage(1, 1);
      }
      return;
    case kCollSolid:
    case kCollItemBlock:
      other->OnEvent(SideEvent(*tested, *own));
      return;
    default:
      return;
  }
}

void JumpTriggerTouch(CCollision* tested, CCollision* own) {
  if (IsPlayerBody(tested, own) && tested->owner->TestFlag(kFlagJumpStart)) own->owner->OnEvent(kEventJumpAhead);
}

}  // namespace KedamaRules
