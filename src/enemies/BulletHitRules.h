#pragma once
// What a bullet's touch means. Each callback is called as (tested record, the bullet's own record): enemy
// shots hurt players' hurt circles; the players' shots, bombs and blasts hurt what can be shot, react to
// solid terrain and, in battle play only, push other players back.
#include "src/enemies/CActBullet.h"
#include "src/stage/CCollision.h"

namespace BulletHitRules {

void EnemyShotHit(CCollision* tested, CCollision* own);
void PlayerShotHit(CCollision* tested, CCollision* own);
void PlayerSpinShotHit(CCollision* tested, CCollision* own);
void PlayerBombHit(CCollision* tested, CCollision* own);
void PlayerBlastHit(CCollision* tested, CCollision* own);

// The callback of a rule; null for none.
CollisionCallback CallbackOf(CActBullet::eHitRule rule);

}  // namespace BulletHitRules
