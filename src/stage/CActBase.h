#pragma once
// The base of everything that lives on a stage: map chips, map objects, enemies and bosses, players and
// bullets. It fixes the operations every actor answers, the fields they read and write, the actor kinds,
// the shared flag bits and the event codes actors send one another. The actor manager owns the live actors
// (by shared pointer) and calls the per-frame operations in a fixed order.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/CVector2.h"
#include "src/shell/ITask.h"

class CCollision;
class CStateHash;

// Who an actor is; set once by the creating factory.
enum eActorKind : int32_t {
  kActorNone = -1,
  kActorMap = 0,     // map chip: chip id; 1000 side walls, 1001 kill zone
  kActorObject = 1,  // map object: object id 140..299, 1000 a player's arm
  kActorEnemy = 2,   // enemy or boss: enemy id
  kActorPlayer = 3,  // player: character kind 300..303
  kActorBullet = 4,  // bullet: bullet kind 1..60
};

// Codes passed to CActBase::OnEvent: a direct call, no queue. Receivers ignore codes they do not know.
enum eActorEvent : int32_t {
  kEventCeiling = 1,         // head hit a ceiling
  kEventLanded = 2,          // landed on ground
  kEventPushedSide = 3,      // pushed sideways by something solid
  kEventKilled = 4,          // killed (a player takes damage 100 of kind 1)
  kEventSqueezed = 5,        // squeezed by the scrolling screen edge
  kEventStomped = 6,         // a player stomped an enemy: the player bounces
  kEventPlayerAttack = 7,    // hit by a player's attack
  kEventArmCaught = 8,       // caught by (or touching) an arm
  kEventGoal = 9,            // goal reached
  kEventWalkerTouch = 11,    // a walking enemy's body touch, for two walker kinds
  kEventLiftCarry = 12,      // carried by a lift
  kEventCoin = 13,           // one coin
  kEventTenCoins = 14,       // ten coins
  kEventPowerUp = 15,        // power up by one
  kEventPowerMax = 16,       // power to maximum, special gauge full
  kEventExtraLife = 17,      // one extra life
  kEventBoxSideA = 19,       // an item box struck from the side (one code per direction)
  kEventBoxSideB = 20,
  kEventBoxFromBelow = 22,   // an item box struck from below
  kEventBoxFromAbove = 23,   // ... or from above
  kEventBounce = 24,         // bounced upward
  kEventFlingRight = 25,     // flung right
  kEventFlingLeft = 26,      // flung left
  kEventFlingDown = 27,      // flung down
  kEventShotKnockback = 28,  // knocked back by a shot (battle play)
  kEventDashKnockback = 29,  // knocked back by a dash (battle play)
  kEventStartDead = 30,      // the player is absent or has no lives: it starts dead
  kEventMobTouch = 32,       // a mob touched a flagged solid
  kEventWalkerTouch2 = 34,   // a walking enemy's body touch, for one walker kind
  kEventBulletVanish = 37,
  kEventBulletReverse = 39,
  kEventBulletExplode = 40,
  kEventArmVanish = 42,      // sent to a player's arm object
  kEventDoorEntered = 43,    // a player entered a map-move door
  kEventSelfTouched = 44,    // an object touched by a player tells itself
  kEventPushRight = 45,
  kEventPushLeft = 46,
  kEventIronBall = 47,       // received by the moving iron ball
};

// Bit numbers of the shared actor flags (CActBase::SetFlag / TestFlag); cleared at each family update.
enum eActorFlag : uint32_t {
  kFlagJumpStart = 0,      // a player starting a jump
  kFlagNoPlatform = 1,     // the one-way platform landing skips the body
  kFlagHandled = 2,        // already handled this frame: hit callbacks act once a frame
  kFlagUpOnGround = 3,     // a player on the ground with up held
  kFlagNoTerrain = 4,      // terrain push-out, platform landing and lifts leave the body alone
  kFlagNoPlayerShot = 5,   // player shots skip the actor
  kFlagNoArm = 6,          // a player's arm skips the actor
  kFlagWalkerBody = 7,     // read by a walking enemy's body callback
  kFlagTerrain = 8,        // the actor counts as ground
  kFlagNoNeighbour = 10,   // the terrain neighbour query skips it
  kFlagPushedOut = 11,     // a push-out happened this frame
  kFlagSolidAbove = 12,    // solid neighbours found by the terrain neighbour query
  kFlagSolidBelow = 13,
  kFlagSolidLeft = 14,
  kFlagSolidRight = 15,
  kFlagAppearing = 16,     // a block that appears and vanishes
  kFlagLast = 16,
};

class CActBase : public ITask {
 public:
  // Every field starts at its resting value: kind and id -1, everything else 0; the creator sets the three
  // positions. The task id is what CActManager::Find looks for.
  explicit CActBase(int32_t taskId = 0) : ITask(taskId) {}
  ~CActBase() override = default;

  // Once a frame while the actor is listed, active and not suspended. Families store the old position,
  // clear the flags and the event bits first, then move.
  void Update() override = 0;
  void Init() override {}
  void Draw() override {}
  // Only marks the actor; the manager drops it at the start of the next frame.
  void Kill() override { ITask::Kill(); }
  // Back to the home position with the motion cleared (families).
  virtual void ResetPosition() {}
  // Ready for reuse (pooled bullets).
  virtual void Reset() {}
  virtual void PreUpdate() {}
  virtual void PostUpdate() {}
  // A collision box of this actor touched something (the collision manager calls it).
  virtual void OnCollide(CCollision* collision) { (void)collision; }
  virtual void SetPosition(float x, float y) { position_ = CVector2(x, y); }
  virtual void SetOldPosition(float x, float y) { oldPosition_ = CVector2(x, y); }
  virtual void SetHomePosition(float x, float y) { homePosition_ = CVector2(x, y); }
  // The held flag: set while a grabbing arm holds the actor.
  virtual uint8_t GetStatusByte() { return held_; }
  virtual void SetStatusByte(uint8_t value) { held_ = value; }
  virtual float GetX() { return position_.x; }
  virtual float GetY() { return position_.y; }
  virtual float GetOldX() { return oldPosition_.x; }
  virtual float GetOldY() { return oldPosition_.y; }
  virtual float GetHomeX() { return homePosition_.x; }
  virtual float GetHomeY() { return homePosition_.y; }
  // An event sent by another actor, synchronously. What a handler only notes is acted on in the
  // receiver's own update or after-collision step.
  virtual void OnEvent(int32_t code) { (void)code; }
  // After the frame's collisions: families apply the damage noted during the frame here.
  virtual void AfterCollision() {}
  // Run once by the creating factory after kind, id and positions are set; families build their sprite
  // and parameters here.
  virtual void Setup(void* param) { (void)param; }
  virtual void ClearFlags() { actorFlags_ = 0; }
  // Bits above kFlagLast are not stored: setting one does nothing, testing one answers false.
  virtual void SetFlag(uint32_t bit) {
    if (bit <= kFlagLast) actorFlags_ |= 1u << bit;
  }
  virtual bool TestFlag(uint32_t bit) { return bit <= kFlagLast && (actorFlags_ >> bit & 1u) != 0; }
  // Damage of a kind; families decide what it does.
  virtual void AddDamage(int32_t amount, int32_t kind) {
    (void)amount;
    (void)kind;
  }
  // Motion imposed by a platform the actor rides; the family consumes and clears it.
  virtual void SetCarryVelocity(float x, float y) { carryVelocity_ = CVector2(x, y); }
  virtual void AddCarryVelocity(float x, float y) { carryVelocity_ = CVector2(carryVelocity_.x + x, carryVelocity_.y + y); }
  // The motion carried so far this frame (ladders compare against it before they add theirs).
  CVector2 GetCarryVelocity() const { return carryVelocity_; }
  // Velocity imposed once by a spring or a hit; the family consumes and clears it.
  virtual void SetImpulse(float x, float y) { impulse_ = CVector2(x, y); }
  virtual void SetKind(int32_t kind) { kind_ = kind; }
  virtual int32_t GetKind() { return kind_; }
  // The actor id, the address of actor messages; shared by every actor made from one placement id. Not
  // the task id, which ITask::GetId answers and CActManager::Find looks for.
  virtual void SetId(int32_t id) { id_ = id; }
  virtual int32_t GetId() { return id_; }
  // Left, up, right, down extents relative to the position (left and up negative): four floats.
  virtual float* GetBodyRect() { return bodyRect_; }
  virtual float* GetSubRect() { return subRect_; }
  void SetBodyRect(float left, float up, float right, float down) {
    bodyRect_[0] = left;
    bodyRect_[1] = up;
    bodyRect_[2] = right;
    bodyRect_[3] = down;
  }
  void SetSubRect(float left, float up, float right, float down) {
    subRect_[0] = left;
    subRect_[1] = up;
    subRect_[2] = right;
    subRect_[3] = down;
  }

  // Who the actor is across frames and peers, where task ids (all 0) cannot tell actors apart: the actor
  // manager's count at the actor's first attach, from 1 in each manager; 0 for an actor never attached.
  uint32_t GetSerial() const { return serial_; }
  // The actor as its manager holds it, for those that keep it only by a raw pointer (effect owners);
  // empty for an actor never attached or already released.
  std::shared_ptr<CActBase> GetSelf() const { return self_.lock(); }
  // CActManager::AttachActor: the first serial given stays, as does the actor itself.
  void NoteAttached(const std::shared_ptr<CActBase>& self, uint32_t serial) {
    if (serial_ == 0) serial_ = serial;
    if (self_.expired()) self_ = self;
  }

  // Determinism tooling, never called by the simulation. HashState feeds every simulation field into the
  // frame hash; DumpState appends one line of text (no line end) with the same fields, floats exact.
  // Families that add fields override both and call the base first.
  virtual void HashState(CStateHash& hash) const;
  virtual void DumpState(std::string* out) const;

  uint32_t GetActorFlags() const { return actorFlags_; }
  uint32_t GetEventBits() const { return eventBits_; }

 protected:
  int32_t kind_ = kActorNone;
  int32_t id_ = -1;
  CVector2 position_;
  CVector2 oldPosition_;
  CVector2 homePosition_;
  uint8_t held_ = 0;
  CVector2 carryVelocity_;
  CVector2 impulse_;
  uint32_t actorFlags_ = 0;
  float bodyRect_[4] = {};
  float subRect_[4] = {};
  uint32_t eventBits_ = 0;  // codes a family only notes; cleared first thing in its update

 private:
  uint32_t serial_ = 0;
  std::weak_ptr<CActBase> self_;
};

// "<hex float>(<%.3f>)": exact and readable, for the state dumps.
void AppendDumpFloat(std::string* out, float value);
