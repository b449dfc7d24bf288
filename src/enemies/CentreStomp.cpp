/*
 * Settles one overlap between a player's body box and an enemy's box, hurting one side or the
 * other by height alone.
 */
#include "src/enemies/CentreStomp.h"

#include "src/stage/CActBase.h"
#include "src/stage/CCollision.h"

void CentreStompBodyHit(CCollision* tested, CCollision* own) {
  if (!tested || !own || !own->owner) return;
  if (tested->group != kCollPlayerBody || !tested->IsBox() || !tested->owner || tested->owner == own->owner) return;
  CActBase* player = tested->owner;
  CActBase* enemy = own->owner;
  // With y growing downward, a box from 100 to 140 has its centre at 120: feet at 119 stomp, feet
  // at 120 get hurt.
  const float centre = (own->a.y + own->b.y) * 0.5f;
  if (tested->b.y < centre) {
    player->OnEvent(kEventLanded);
    player->OnEvent(kEventStomped);
    enemy->OnEvent(kEventPlayerAttack);
    enemy->AddDamage(1, 0);
  } else {
    player->AddDamage(1, 1);
  }
}
