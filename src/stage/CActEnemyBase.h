#pragma once
// The base of enemies, hazards, minions and bosses (kind 2). Placement values and actor messages (bosses drive
// their companions and minions by them) reach an enemy through its two receivers; enemies read the stored
// values in their update. Hits are only noted while the frame's collisions run (AddDamage, OnEvent) and
// settled once, after them (AfterCollision -> ApplyDamage), so two hits in one frame make one settlement.
#include <cstdint>

#include "src/stage/CActPlaced.h"

class CCollision;

class CActEnemyBase : public CActPlaced {
 public:
  static constexpr int32_t kActivityDead = 3;  // after Die; the next update removes the enemy

  // Event bits of the frame (CActBase's event word), cleared first thing in every update.
  static constexpr uint32_t kEventBitLanded = 1u << 0;  // set by the classes that need it
  static constexpr uint32_t kEventBitHit = 1u << 3;     // event 7: stomped or struck
  static constexpr uint32_t kEventBitKilled = 1u << 4;  // event 4: kill zone or crushed
  static constexpr uint32_t kEventBitLedge = 1u << 7;   // event 32: the feeler touched flagged ground

  static constexpr int32_t kHitEffect = 75;
  static constexpr int32_t kHitSparkEffect = 3;
  static constexpr int32_t kStompSound = 14;  // "SE/enemystump.wav"
  // The aim marker: a 128 x 128 ring turned toward the player.
  static constexpr int32_t kAimImage = 49;
  static constexpr int32_t kAimLayer = 5;
  static constexpr float kAimDepth = 32817.0f;
  static constexpr float kAimSize = 128.0f;
  // A player's box bottom this far below the enemy box's centre line or more hurts the player; above, stomps.
  static constexpr float kStompReach = 10.0f;

  CActEnemyBase();

  // Clears the frame's event bits and flags, follows the camera, and removes an enemy that died last frame.
  // A class's update runs this pattern first, then, only while awake, its own motion and boxes.
  void Update() override;
  // Back home with the counters, motion, pending damage and invincibility cleared and facing right.
  void ResetPosition() override;
  // 4 kill zone, 7 hit, 32 ledge feeler: noted in the event bits; other codes do nothing here.
  void OnEvent(int32_t code) override;
  // An awake enemy that touched the kill zone dies; then the frame's damage is settled.
  void AfterCollision() override;
  // Stomp, contact and bullet (0..2) add to the frame's damage unless invincible; healing (3) adds to the
  // frame's healing; other kinds do nothing. Nothing takes effect before ApplyDamage.
  void AddDamage(int32_t amount, int32_t kind) override;

  bool IsInvincible() const { return invincible_ != 0; }
  bool IsDead() const { return dead_ != 0; }
  // ITask::Kill: the actor manager drops the enemy at its next sweep.
  virtual void Remove() { Kill(); }
  // Dead and in state 3. Bosses and mobs that leave something behind extend it.
  virtual void Die();
  // Once a frame after the collisions: healing (up to the maximum), then damage with its effects; the stomp
  // sound for a hit or any damage; damage beyond the healing kills at 0 hit points and starts the
  // invincibility. Both sums go back to 0.
  virtual void ApplyDamage() { SettleDamage(true); }

  // The nearest living player on each axis separately, both from 4000: stores the smallest |dx| and the
  // smallest |dy|; the index ends as that of the last axis that found someone (|dy| wins). A player exactly
  // on the enemy's x or y is skipped on that axis; ties keep the lower index. Nobody found: 4000, 4000, 0.
  void FindNearestPlayerAxis();
  // FindNearestPlayer's search, with the angle stored as the aim angle; returns it.
  int32_t AimAtNearestPlayer();
  // The aim marker turned toward the nearest player, with an alpha (0..255). Finds the angle afresh
  // and stores nothing.
  void DrawAimMarker(int32_t alpha) const;
  // The sprite at its screen position, only while awake: the draw of most mobs.
  void DrawWhenActive();

  // ResetPosition, then one hit point, and animation 0 when the speed is above 0, else 1: most mobs' reset.
  void ResetPositionOneHit();

  // The body-box callback of most mobs (tested record, own record): a player's body box whose bottom lies
  // less than 10 below the centre line of the enemy's box stomps (the player lands and bounces, the enemy
  // takes event 7 and one stomp damage); lower, the player takes one contact damage.
  static void EnemyBodyHit(CCollision* tested, CCollision* own);
  // The ledge feeler's callback: solid terrain or a solid block whose owner counts as ground (flag 8) sends
  // the feeler's owner event 32.
  static void FlaggedSolidTouch(CCollision* tested, CCollision* own);

  int32_t GetHitPoints() const { return hitPoints_; }
  int32_t GetMaxHitPoints() const { return maxHitPoints_; }
  int32_t GetDamage() const { return damage_; }
  int32_t GetHealing() const { return healing_; }
  int32_t GetInvincibleFrames() const { return invincibleFrames_; }
  int32_t GetInvincibleCounter() const { return invincibleCounter_; }
  int32_t GetAimAngle() const { return aimAngle_; }

  void VisitFields(IFieldVisitor& visit) const override;

 protected:
  // ApplyDamage's settlement; without the show, the hit makes no effects and no sound.
  void SettleDamage(bool show);
  // Both to `points`: what a class's Setup does.
  void SetHitPoints(int32_t points) { maxHitPoints_ = hitPoints_ = points; }
  // One frame of the invincibility after a hit; it ends once the counter reaches the invincibility frames.
  void CountInvincibility();
  // The body rectangle at the position as a body-list box of a group (3 for most enemies).
  bool AddBodyBox(void (*hit)(CCollision*, CCollision*), int32_t group);

  int32_t invincibleFrames_ = 0;
  int32_t invincibleCounter_ = 0;
  uint8_t dead_ = 0;
  uint8_t invincible_ = 0;
  int32_t aimAngle_ = 0;
  int32_t maxHitPoints_ = 0;
  int32_t hitPoints_ = 0;
  int32_t damage_ = 0;
  int32_t healing_ = 0;
};
