#pragma once
// The base of the player actors (kind 3, id = character kind 300..303). It moves the player by staged
// acceleration tables, runs the action-state machine (one handler per group of states), registers the body
// with the collision manager every frame, and reacts to the events other actors send (damage, power, lives,
// coins, defeat, the bubble and its revival). The characters derive from it: their Setup gives the sprite,
// the body and the tables; their TrySpecial and UpdateSpecialA..F are the special moves.
//
// A plain CActPlayer (no tables, no sprite) is a valid resting player: the stage builder's tests and the
// display use it as such.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/CVector2.h"
#include "src/stage/CActBase.h"
#include "src/stage/MoveTable.h"

class CCollision;
class CSpriteAct;
class CUnitCtrlPlayer;
struct stAnimEntry;

// The action states; the number is also the sprite's animation entry. Even numbers face right, odd left:
// the named value is the right-facing one, +1 faces left.
enum ePlayerAction : int32_t {
  kActionStand = 0,
  kActionCrouch = 2,
  kActionRise = 4,
  kActionWalk = 6,
  kActionDash = 8,
  kActionJump = 10,
  kActionFall = 12,
  kActionDoubleJump = 14,  // 14..17 (14, 15 used)
  kActionDive = 18,
  kActionSideDive = 20,
  kActionSpecialFirst = 22,  // 22..45: six groups of four, UpdateSpecialA..F
  kActionSpecialLast = 45,
  kActionHurt = 46,
  kActionDead = 48,
  kActionBubble = 50,
  kActionHeld = 52,
  kActionForcedIdle = 54,
  kActionForcedWalk = 56,
  kActionForcedDrop = 58,
  kActionCount = 60,
};

// The input bits the controller writes each frame.
enum ePlayerInputBit : int32_t {
  kInputUp = 0,  // 0..3: held (pressed this frame or held)
  kInputDown = 1,
  kInputLeft = 2,
  kInputRight = 3,
  kInputUpPressed = 4,  // 4..7: pressed this frame
  kInputDownPressed = 5,
  kInputLeftPressed = 6,
  kInputRightPressed = 7,
  kInputSpecialPressed = 8,
  kInputSpecialHeld = 9,
  kInputJumpPressed = 10,
  kInputJumpHeld = 11,
  kInputDashPressed = 12,
  kInputDashHeld = 13,
  kInputPausePressed = 14,
  kInputBitCount = 15,
};

// Shares itself so that the effects it owns follow it by shared pointer (task ids are not unique).
class CActPlayer : public CActBase, public std::enable_shared_from_this<CActPlayer> {
 public:
  static constexpr int32_t kInvincibleFrames = 120;
  static constexpr int32_t kLockFrames = 20;
  static constexpr int32_t kMaxLives = 999;
  static constexpr int32_t kCoinsPerLife = 100;
  static constexpr int32_t kCrushFrames = 181;  // consecutive squeezed frames that kill
  static constexpr float kFrameCap = 10000.0f;
  static constexpr float kBodyRadius = 7.0f;
  static constexpr float kCrouchRadius = 5.0f;
  static constexpr float kGuardRadius = 25.0f;
  static constexpr uint32_t kDeathCountCap = 999999;

  // Event bits noted by OnEvent (one frame's worth, cleared at the start of the update).
  static constexpr uint32_t kNoteLanded = 0x001;
  static constexpr uint32_t kNoteStomped = 0x004;
  static constexpr uint32_t kNoteKilled = 0x010;
  static constexpr uint32_t kNoteSqueezed = 0x040;
  static constexpr uint32_t kNoteHeld = 0x100;
  static constexpr uint32_t kNoteDoor = 0x200;
  static constexpr uint32_t kNotePushedSide = 0x400;
  static constexpr uint32_t kNoteCeiling = 0x800;

  CActPlayer();
  // Leaves the player monitor's registry, which does not own its players.
  ~CActPlayer() override;

  // ---- Shared operations of CActBase.
  // The frame: bookkeeping, the controller, the handler of the action, the motion, the collision
  // registration, the sprite. Retired players do nothing. Characters that override it call this.
  void Update() override;
  // Nothing when retired; otherwise the sprite at the position minus the camera's, faded by state.
  void Draw() override;
  // Back to the start of a stage at the home position: state 0, motion, timers and counters cleared,
  // gauge full, max power 3 and power 2, lives and coins 0.
  void ResetPosition() override;
  // Clears the input bits; undoes a side push against the carry velocity.
  void PreUpdate() override;
  void OnEvent(int32_t code) override;
  // The frame's landing, head bump, hold, stomp, squeeze, damage and healing, decided once.
  void AfterCollision() override;
  // kind 1: the largest of the frame counts; kind 2: nothing while guarding (a sound), else as 1;
  // kind 3: healing, summed.
  void AddDamage(int32_t amount, int32_t kind) override;
  // `param` points at the player index (int32_t) or is null. Stores the index and makes the controller.
  // Characters call this first and then set their sprite, body and tables.
  void Setup(void* param) override;

  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

  // ---- The player's own operations.
  // n outside 0..14 is ignored.
  virtual void SetInputBit(int32_t n);
  virtual void ClearInputBits();
  // Down (48..51) or retired.
  virtual bool IsDead();
  virtual void SetCoins(int32_t coins) { coins_ = coins; }
  virtual int32_t GetCoins() { return coins_; }
  virtual void SetLives(int32_t lives);
  virtual int32_t GetLives() { return lives_; }
  virtual void SetPower(int32_t power);
  virtual int32_t GetPower() { return power_; }
  virtual int32_t GetMaxPower() { return maxPower_; }
  virtual void SetGaugeMax(float value) { gaugeMax_ = value; }
  virtual float GetGauge() { return gauge_; }
  virtual float GetGaugeMax() { return gaugeMax_; }
  virtual void SetForcedMotion(uint8_t on) { forcedMotion_ = on; }
  virtual uint8_t IsForcedMotion() { return forcedMotion_; }
  virtual bool IsGuarding() { return guarding_ != 0; }
  // Lives + n within 0..999; the monitor's tallies of this player follow.
  virtual void AddLives(int32_t n);
  // While set, damage is ignored; healing still applies.
  virtual void SetNoDamage(uint8_t on) { noDamage_ = on; }
  // The player stops for good: no update, no drawing, counts as dead.
  virtual void Retire() { retired_ = 1; }
  virtual bool IsRetired() { return retired_ != 0; }
  virtual void SetColourVariant(int32_t variant) { colourVariant_ = variant; }
  virtual int32_t GetColourVariant() { return colourVariant_; }
  // A different state restarts the sprite entry, the frame counts and the sub-state. A state outside
  // 0..59 is refused (nothing changes).
  virtual void SetAction(int32_t action);
  virtual void SetSubState(int32_t n);
  // Each clamps the gauge to [minimum, maximum] afterwards.
  virtual void AddGauge(float v);
  virtual void SubGauge(float v);
  virtual void SetGauge(float v);
  // Lives - n, not below 0; the monitor's tallies follow.
  virtual void LoseLives(int32_t n);
  // FinishVerticalCurve, and the double jump and running jump are available again.
  virtual void ResetAirState();
  // Vertical table = jump table at its last stage: only its gravity acts from now on.
  virtual void FinishVerticalCurve();
  virtual void ApplyMotion();
  virtual void MoveHorizontal();
  virtual void MoveVertical();
  virtual void MoveBubble();

 protected:
  // The horizontal table's step: with towardFacing the stage's acceleration always pushes toward the facing
  // side (as in a side dive), otherwise the pressed side, the dive rules or the table's friction decide.
  void MoveHorizontalTable(bool towardFacing);
  // The double jump and the running jump available again, locks A and B off with their counters.
  void ClearJumpsAndLocks();

  // ---- State handlers, once a frame while their state is current.
  virtual void UpdateStand();
  virtual void UpdateCrouch();
  virtual void UpdateRise();
  virtual void UpdateWalk();
  virtual void UpdateDash();
  virtual void UpdateAir();
  virtual void UpdateDoubleJump();
  virtual void UpdateDive();
  virtual void UpdateSideDive();
  virtual void UpdateHurt();
  virtual void UpdateDead();
  virtual void UpdateBubble();
  virtual void UpdateHeld() {}
  // States 22..25, 26..29, 30..33, 34..37, 38..41, 42..45: the characters' special moves.
  virtual void UpdateSpecialA() {}
  virtual void UpdateSpecialB() {}
  virtual void UpdateSpecialC() {}
  virtual void UpdateSpecialD() {}
  virtual void UpdateSpecialE() {}
  virtual void UpdateSpecialF() {}

  // ---- Transitions: the Try* ones check the input and answer whether they took the player.
  virtual bool TryWalk();
  virtual bool TryDash();
  virtual bool TryExtra() { return false; }
  virtual bool TryStandUp();
  virtual bool TryJump();

 public:
  virtual void StartJump();
  virtual void StartFall();
  virtual bool Stand();
  virtual bool StartHurt();
  virtual bool StartDeath();
  virtual bool StartBubble();

 protected:
  virtual bool TryDoubleJump();
  virtual bool TryDive();
  // The character's special moves; the shared handlers call it first.
  virtual bool TrySpecial() { return false; }

 public:
  virtual void StartHeld();
  virtual bool StartForcedWalk();
  virtual void StartForcedIdle();
  virtual void StartForcedDrop();

  // ---- Tests of the action.
  virtual bool IsOnGround() { return action_ >= 0 && action_ <= 9; }
  virtual bool IsFacingLeft() { return (action_ & 1) != 0; }
  virtual bool IsRising() { return action_ == 10 || action_ == 11; }
  virtual bool IsDiving() { return action_ >= 18 && action_ <= 21; }
  virtual bool IsInAir() { return action_ >= 10 && action_ <= 21; }
  virtual bool IsHurtOrDead() { return action_ >= 46 && action_ <= 49; }
  virtual bool IsDown() { return action_ >= 48 && action_ <= 51; }
  virtual bool IsSlowTable();
  virtual bool IsInSpecial() { return action_ >= 22 && action_ <= 45; }
  virtual bool IsHeld() { return action_ == 52 || action_ == 53; }
  virtual bool IsCrouching() { return action_ >= 2 && action_ <= 5; }
  // The 16-bit angle toward the nearest player of the monitor that is not dead (index 0 when none).
  virtual int32_t GetAngleToNearestPlayer();
  // The body rectangle overlaps the camera's view grown by 40 on every side.
  virtual bool IsNearScreen();

  // Forced idle or walk (54..57).
  bool IsInForcedState() const { return action_ >= 54 && action_ <= 57; }

  // ---- Plain accessors (not in the virtual table).
  // The player number (0..3) the factory made the player with.
  void SetPlayerIndex(int32_t index) { playerIndex_ = index; }
  int32_t GetPlayerIndex() const { return playerIndex_; }
  int32_t GetAction() const { return action_; }
  int32_t GetSubState() const { return subState_; }
  float GetFramesInAction() const { return framesInAction_; }
  uint16_t GetInputBits() const { return inputBits_; }
  bool HasInput(int32_t bit) const { return bit >= 0 && bit < kInputBitCount && (inputBits_ >> bit & 1u) != 0; }
  const CVector2& GetVelocity() const { return velocity_; }
  void SetVelocity(float x, float y) { velocity_ = CVector2(x, y); }
  bool IsInvincible() const { return invincible_ != 0; }
  int32_t GetInvincibilityFrames() const { return invincibilityFrames_; }
  bool IsPinned() const { return pinned_ != 0; }
  bool IsDoubleJumpUsed() const { return doubleJumpUsed_ != 0; }
  bool IsLockA() const { return lockA_ != 0; }
  bool IsLockB() const { return lockB_ != 0; }
  uint8_t GetNoDamage() const { return noDamage_; }
  int32_t GetCrushFrames() const { return crushFrames_; }
  float GetBubbleSpeed() const { return bubbleSpeed_; }
  const stMoveTable* GetHorizontalTable() const { return hTable_; }
  const stMoveTable* GetVerticalTable() const { return vTable_; }
  // Written each frame by the goal object while it lines the players up; consumed by the next update.
  void SetForcedVelocityX(float x) { forcedVelocityX_ = x; }
  void SetForcedFallAcceleration(float a) { forcedFallAccel_ = a; }
  void SetForcedAnimation(uint8_t on) { forcedAnimation_ = on; }
  CSpriteAct* GetSprite() const { return sprite_.get(); }
  CUnitCtrlPlayer* GetController() const { return controller_.get(); }

  // Post callback of the body box (after terrain pushed it): the body circle enemies and items test.
  static void PlayerBodyPost(CCollision* record);
  // Hit callback of the bubble's circle: a living, vulnerable player's body revives the bubble once.
  static void BubbleReviveHit(CCollision* touching, CCollision* bubble);

 protected:
  // For the characters' Setup: the sprite on `table` (count entries) with the sheet firstImageSlot +
  // colour variant (variant 0 when out of 0..3), layer = player index + 1, colour white.
  void MakeSprite(const stAnimEntry* table, int32_t count, int32_t firstImageSlot);
  // Starts a horizontal table at step 0, frame 0.
  void StartHorizontalTable(const stMoveTable* table);
  void StartVerticalTable(const stMoveTable* table);
  // Lock A / B on with its counter at `start` (it ends when the counter reaches 20).
  void SetLockA(int32_t start);
  void SetLockB(int32_t start);
  // An effect of the pool when there is one (no pool: nothing).
  static void SpawnEffect(int32_t kind, float x, float y, int32_t parameter, int32_t c, CActBase* owner);
  // Holds the gauge pause: no regeneration until the pause length has passed after the last call.
  void HoldGaugePause();
  // The handler of the current action (states 54..59: none).
  void RunHandler();
  // The body registration of step 12 of the update, and the body box of the forced branch.
  void RegisterBody();
  // Defeat bookkeeping: the save data's death counters.
  void CountDeath();
  // Every simulation field as (name, value), for the hash and the dump.
  template <class Visit>
  void VisitFields(Visit&& f) const;

  // Input bits, controller, the action state machine.
  uint16_t inputBits_ = 0;
  std::shared_ptr<CUnitCtrlPlayer> controller_;
  int32_t playerIndex_ = 0;
  int32_t action_ = 0;
  float framesInAction_ = 0.0f;
  int32_t subState_ = 0;
  float framesInSubState_ = 0.0f;
  int32_t hStep_ = 0;
  float hFrames_ = 0.0f;
  int32_t vStep_ = 0;
  float vFrames_ = 0.0f;
  uint8_t forcedMotion_ = 0;
  uint8_t forcedAnimation_ = 0;
  // Current curves and the character's tables (static data of the character, not owned).
  const stMoveTable* hTable_ = nullptr;
  const stMoveTable* vTable_ = nullptr;
  const stMoveTable* runTable_ = nullptr;
  const stMoveTable* walkTable_ = nullptr;
  const stMoveTable* fastAirTable_ = nullptr;
  const stMoveTable* airTable_ = nullptr;
  const stMoveTable* jumpTable_ = nullptr;
  const stMoveTable* doubleJumpTable_ = nullptr;
  const stMoveTable* heavyDoubleJumpTable_ = nullptr;
  const stMoveTable* diveVTable_ = nullptr;
  const stMoveTable* diveHTable_ = nullptr;
  const stMoveTable* sideDiveHTable_ = nullptr;
  float doubleJumpSpeedLimit_ = 0.0f;
  float doubleJumpThreshold_ = 0.0f;
  // Damage state.
  int32_t invincibilityFrames_ = 0;
  int32_t crushFrames_ = 0;
  uint8_t invincible_ = 0;
  uint8_t noDamage_ = 0;
  uint8_t retired_ = 0;
  // Motion.
  CVector2 velocity_;
  float bubbleSpeed_ = 0.0f;
  int32_t bubbleAngle_ = 0;
  float forcedVelocityX_ = 0.0f;
  float forcedFallAccel_ = 0.0f;
  float crouchRect_[4] = {};
  float crouchCircleDrop_ = 0.0f;
  uint8_t noSelfMotion_ = 0;
  uint8_t doubleJumpUsed_ = 0;
  uint8_t runningJump_ = 0;
  uint8_t lockA_ = 0;
  int32_t lockAFrames_ = 0;
  uint8_t lockB_ = 0;
  int32_t lockBFrames_ = 0;
  uint8_t noHorizontalInput_ = 0;
  uint8_t clampToTableSpeed_ = 0;
  uint8_t pinned_ = 0;
  // Power, gauge, coins, lives.
  int32_t maxPower_ = 0;
  int32_t power_ = 0;
  int32_t damage_ = 0;
  int32_t healing_ = 0;
  uint8_t guarding_ = 0;
  float gauge_ = 0.0f;
  uint8_t gaugePause_ = 0;
  int32_t pauseFrames_ = 0;
  int32_t pauseLength_ = 0;
  float groundRegen_ = 0.0f;
  float airRegen_ = 0.0f;
  float gaugeMax_ = 100.0f;
  float gaugeMin_ = 0.0f;
  int32_t coins_ = 0;
  int32_t lives_ = 0;
  std::shared_ptr<CSpriteAct> sprite_;
  int32_t colourVariant_ = 0;
};
