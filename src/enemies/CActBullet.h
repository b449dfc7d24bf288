#pragma once
// The one actor of every shot: enemy and boss shots, the players' shots, bombs and blasts. Two numbers
// configure it: the bullet kind (picture, hit shape and size, colour, spin, hit callback) and the move
// pattern (how it flies). It lives in the bullet pool and is reset in place for every shot, so nothing
// is allocated during play.
#include <cstdint>
#include <string>

#include "src/stage/CActBulletFactory.h"
#include "src/stage/CCollision.h"
#include "src/stage/CSpriteAct.h"

class IFieldVisitor;

// Move patterns; any other number leaves the bullet where it was made.
enum eBulletMove : int32_t {
  kMoveStraight = 1,
  kMoveCurve = 2,
  kMoveStraightAlt = 3,
  kMoveAimed = 6,
  kMoveLob = 7,
  kMoveFall = 8,
  kMoveStay = 9,  // the blasts
};

// The kinds with a behaviour of their own; the rest only differ in their row of the picture table.
enum eBulletKind : int32_t {
  kBulletHuxenShot = 27,
  kBulletHuxenSpin = 28,
  kBulletHuxenWide = 29,
  kBulletBombFirst = 38,
  kBulletBombLast = 41,
  kBulletBombBlast = 42,
  kBulletBottleBlast = 43,
  kBulletFarFirst = 50,  // from here on a bullet moves once more in the update that kills it
  kBulletBigBlue = 51,
  kBulletFireWall = 60,
};

class CActBullet : public CActBulletBase {
 public:
  enum eState : int32_t { kInFlight = 0, kTakenOff = 1 };
  // Which hit callback a bullet carries; the number is what the frame hash sees.
  enum eHitRule : int32_t { kHitNone = 0, kHitEnemyShot, kHitPlayerShot, kHitPlayerSpin, kHitPlayerBomb, kHitBlast };

  CActBullet();

  void Update() override;
  void Draw() override;
  // Every field to its start value, the sprite emptied and the task's own state cleared; then ResetPosition.
  void Reset() override;
  void ResetPosition() override;
  // 37 vanish, 39 reverse (the third one vanishes), 40 explode into a blast.
  void OnEvent(int32_t code) override;
  // The kind's picture, hit shape and callback.
  void Setup(void* param) override;

  void SetBulletKind(int32_t kind) { bulletKind_ = kind; }
  void SetSpeed(float speed) { speed_ = speed; }
  void SetAcceleration(float acceleration) { acceleration_ = acceleration; }
  void SetAngle(int32_t angle) { angle_ = angle; }
  void SetMoveInt(int32_t value) { moveInt_ = value; }
  void SetLifetime(float lifetime) { lifetime_ = lifetime; }
  void SetMoveFloat(float value) { moveFloat_ = value; }
  int32_t GetActiveState() const { return state_; }
  void SetActiveState(int32_t state) { state_ = state; }
  void SetMovePattern(int32_t pattern) { movePattern_ = pattern; }
  void SetDamage(int32_t damage) { damage_ = damage; }
  void SetDamageKind(int32_t kind) { damageKind_ = kind; }
  void SetAnimation(int32_t index);
  void SetStep(int32_t step) {
    moveStep_ = step;
    stepFrames_ = 0.0f;
  }
  // Off the area around the camera, past its lifetime, or at a position no number holds: taken off.
  void CheckOnScreen();
  // A half turn of the angle, normalised.
  void Reverse();

  int32_t GetBulletKind() const { return bulletKind_; }
  int32_t GetMovePattern() const { return movePattern_; }
  float GetSpeed() const { return speed_; }
  float GetAcceleration() const { return acceleration_; }
  int32_t GetAngle() const { return angle_; }
  int32_t GetAimAngle() const { return aimAngle_; }
  float GetVX() const { return vx_; }
  float GetVY() const { return vy_; }
  float GetFrameCounter() const { return frameCounter_; }
  float GetLifetime() const { return lifetime_; }
  int32_t GetMoveStep() const { return moveStep_; }
  int32_t GetDamage() const { return damage_; }
  int32_t GetDamageKind() const { return damageKind_; }
  float GetHitRadius() const { return hitRadius_; }
  int32_t GetBounceCount() const { return bounceCount_; }
  int32_t GetDisplayRotation() const { return displayRotation_; }
  int32_t GetRotationSpeed() const { return rotationSpeed_; }
  bool IsBox() const { return boxShape_ != 0; }
  int32_t GetCollisionGroup() const {
    return collisionSelector_ == 1 || collisionSelector_ == 2 ? kCollPlayerShot : kCollEnemyShot;
  }
  eHitRule GetHitRule() const { return hitRule_; }
  const CSpriteAct& GetSprite() const { return sprite_; }
  // The hit callbacks skip this actor (null: none, or the shooter is gone).
  bool Ignores(const CActBase* actor) const;

  void HashState(CStateHash& hash) const final;
  void DumpState(std::string* out) const final;
  void VisitFields(IFieldVisitor& visit) const;

 private:
  void MoveStraight();
  void MoveCurve();
  void MoveStraightAlt();
  void MoveLob();
  void MoveFall();
  void MoveAimed();
  void RunMove();
  // Velocity from an angle at the current speed; the display turns with it when asked to.
  void VelocityFrom(int32_t angle);
  bool Accelerating() const { return moveInt_ == 0 || frameCounter_ <= static_cast<float>(moveInt_); }
  void Finish(int32_t flightAngle);
  void LeaveTrail();
  void Register();
  void Vanish();
  void Explode();

  int32_t state_ = kInFlight;
  int32_t movePattern_ = 0;
  int32_t bulletKind_ = 0;
  int32_t animation_ = 0;
  float frameCounter_ = 0.0f;
  int32_t moveStep_ = 0;
  float stepFrames_ = 0.0f;
  int32_t aimAngle_ = 0;
  float offHalfWidth_ = 1300.0f;
  float offHalfHeight_ = 1300.0f;
  float vx_ = 0.0f;
  float vy_ = 0.0f;
  float speed_ = 0.0f;
  float acceleration_ = 0.0f;
  int32_t angle_ = 0;
  int32_t displayRotation_ = 0;
  int32_t rotationSpeed_ = 0;
  uint8_t turnWithDirection_ = 1;
  int32_t moveInt_ = 0;
  float lifetime_ = 0.0f;
  float moveFloat_ = 0.0f;
  int32_t damage_ = 1;
  int32_t damageKind_ = 2;
  float hitRadius_ = 0.0f;
  int32_t bounceCount_ = 0;
  CSpriteAct sprite_;
  eHitRule hitRule_ = kHitNone;
  int32_t boxShape_ = 0;
  int32_t collisionSelector_ = 0;
};
