#pragma once
// A player's grabbing arm (object id 1000, made by the player who throws it or by a disguised spawner, never
// placed by stage data). It shoots out sideways from its base point, 10 units a frame up to 200, and draws
// back by itself. On the way it catches what its box touches: items are snapped to the hand and pulled back,
// enemies and objects take one hit, in battle play another player is dragged back (or, guarding, pushed
// away). A solid or a catch turns it back early; event 42 from its owner finishes it at once. A finished arm
// removes itself on its next update, and so does one whose owner has gone; one that never had an owner ends
// when it is back. A spawner's arm has speed 0: it stays at its base, moved only by what carries it, until
// a catch or a solid turns it, and is back at once.
//
// The animation index is its state: 0 / 1 reaching out to the right / left, 2 / 3 drawing back, 4 / 5
// finished. The home position is its base point, which moves with the motion its owner hands on.
//
// The owner is held weakly and only ever compared with what the arm touches: the owner keeps the arm, not
// the other way round, and may be released while something else still holds the arm.
#include <cstdint>
#include <memory>

#include "src/stage/CActObject.h"
#include "src/stage/IPlayerArm.h"

class CCollision;

class CActObjPemlowArm : public CActObject, public IPlayerArm {
 public:
  enum eState : int32_t {
    kReachRight = 0,
    kReachLeft = 1,
    kBackRight = 2,
    kBackLeft = 3,
    kDoneRight = 4,
    kDoneLeft = 5,
  };
  static constexpr float kStep = 10.0f;    // a frame, out and back
  static constexpr float kReach = 200.0f;  // from the base point
  static constexpr float kBoxHalf = 16.0f;
  static constexpr int32_t kFirstImage = 27;  // the thrower's sheets, one per colour variant 0..3
  static constexpr int32_t kLayer = 5;
  static constexpr float kGuardPush = 6.0f;
  static constexpr int32_t kSoundCatch = 14;  // "SE/enemystump.wav"
  static constexpr int32_t kSoundGuard = 17;  // "SE/freeze.wav"
  static constexpr int32_t kEffectSpark = 15;
  static constexpr int32_t kEffectCatch = 50;
  static constexpr int32_t kEffectCatchBurst = 8;
  static constexpr int32_t kEffectAngles = 0x10000;
  // The chain shows a 3-unit link every 3 units; an arm pushed far from its base by impulses still queues no
  // more than this many.
  static constexpr int32_t kMaxLinks = 200;

  CActObjPemlowArm() = default;
  ~CActObjPemlowArm() override = default;

  void SetOwner(CActPlayer* owner) override;
  void Setup(void* param) override;
  void Update() override;
  // The chain from the base point to the hand, then the hand; nothing once finished.
  void Draw() override;
  // 3 a solid touched, 8 a catch, 42 called back.
  void OnEvent(int32_t code) override;
  void ResetPosition() override {}

  // The arm's box against what touches it: (tested record, the arm's record).
  static void PemlowArmHit(CCollision* tested, CCollision* listed);

  // The owner, while it lives; null once it has gone or when there was none.
  std::shared_ptr<CActBase> GetOwner() const { return owner_.lock(); }
  // An owner was given and has gone since (or could not be watched): the arm removes itself.
  bool IsOrphaned() const { return ownerGiven_ && owner_.expired(); }
  float GetGrabX() const { return grabX_; }
  float GetGrabY() const { return grabY_; }
  // How many chain links a draw queues now (0 once finished).
  int32_t LinkCount() const;
  // Reaching out or drawing back.
  bool IsOut() const { return animation_ >= kReachRight && animation_ <= kBackLeft; }

  void VisitFields(IFieldVisitor& visit) const override;

 private:
  // One frame of motion: out (`back` false) or back toward the base, then the carried motion and impulse
  // are spent.
  void Step(bool back);
  void Sparks(int32_t kind, int32_t count, int32_t second);

  std::weak_ptr<CActBase> owner_;
  uint32_t ownerSerial_ = 0;
  uint8_t ownerGiven_ = 0;
  float grabX_ = 0.0f;  // the motion handed to what the arm holds: back toward the base, plus the carry
  float grabY_ = 0.0f;
};
