#pragma once
// The fuzzballs' rules that other enemies share: the walker's answer to terrain events and the hit callbacks
// of their bodies and feelers. Callbacks are called as (tested record, own record) and act only on a box of
// another owner.
#include <cstdint>

class CActEnemyBase;
class CCollision;

namespace KedamaRules {

// Events of the family beyond the shared codes: the shell kicked to the right or to the left, and a player
// jumping in front of a jumper.
constexpr int32_t kEventKickRight = 33;
constexpr int32_t kEventKickLeft = 34;
constexpr int32_t kEventJumpAhead = 11;


// The plain walker's OnEvent: the base notes the event bits, then a head bump or a landing stops the
// vertical speed and a side push (or the ledge turn) reverses the walking speed.
void WalkerEvent(CActEnemyBase& enemy, int32_t code, float& vy, float& speed);

// A player's body box whose bottom lies above the centre line of the own box stomps (the player lands and
// bounces, the owner takes event 7 and one stomp damage); otherwise the player takes one contact damage.
void CentreStompBodyHit(CCollision* tested, CCollision* own);
// A player's body box takes one contact damage; never a stomp.
void TouchHurtBodyHit(CCollision* tested, CCollision* own);
// A player's body box kicks the owner away from itself: event 33 when the player's centre is at or left of
// the owner's, else 34.
void ShellKickHit(CCollision* tested, CCollision* own);
// The sliding shell: a player from above stomps it, from the side is struck once it has slid more than
// `kShellGraceFrames`; an enemy is struck (one that raises flag 7 strikes back); a solid only hears the side.
void SlidingShellHit(CCollision* tested, CCollision* own);
// A player's body box on the first frame of its jump (flag 0) sends the owner event 11.
void JumpTriggerTouch(CCollision* tested, CCollision* own);

// Frames of a slide during which the shell is at its fastest and spares the players it meets.
constexpr float kShellGraceFrames = 7.0f;

}  // namespace KedamaRules
