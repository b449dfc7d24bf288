#pragma once
// The body-box callback of the big walkers and the big fairies: the stomp rule with the line at the centre of
// the enemy's box instead of 10 below it, so a big enemy is stomped only from clearly above.
class CCollision;

// (tested record, own record): a player's body box of another owner whose bottom lies above the centre line
// of the enemy's box (strictly) stomps: the player lands and bounces, the enemy takes event 7 and one stomp
// damage. Lower, the player takes one contact damage. Anything else is ignored.
void CentreStompBodyHit(CCollision* tested, CCollision* own);
