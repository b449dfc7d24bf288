#pragma once
// What the ten fuzzballs share: five colours in two sizes, where the colour decides the behaviour and the size
// only numbers (boxes, pictures, stomp rule) and a few small differences. Every class is this one
// implementation with its colour and size; the classes themselves only name them.
//
// plain: walks at its speed (the sign is the direction) and turns at walls; mode 1 hops up once at the speed
//        and falls straight down. Blown: as plain, and turns back at ledges. Green: a shell that a stomp flips,
//        a touch kicks into a slide that strikes what it meets. Blue: jumps when a player jumps just in front of
//        it. Black: cannot be stomped, shot or grabbed; it only hurts. Placement int 1 of 1 makes Green, Blue
//        and Black turn at ledges too; placement int 2 is the Blue's take-off speed (0 or less: 5).
#include <cstdint>

#include "src/stage/CActEnemyBase.h"
#include "src/stage/MoveTable.h"

class CCollision;

enum class eKedamaColour : int32_t { kPlain = 0, kBlown = 1, kGreen = 2, kBlue = 3, kBlack = 4 };

class CActEnemyKedamaFamily : public CActEnemyBase {
 public:
  static constexpr int32_t kImage = 45;  // "img/dot/enemy.png"
  static constexpr int32_t kBurstEffect = 2;
  static constexpr int32_t kBurstCount = 6;
  static constexpr int32_t kBurstTurn = 0x2AAA;  // a sixth of a turn
  static constexpr int32_t kBurstValue = 5;
  static constexpr int32_t kUpsideDown = 0x8000;
  static constexpr int32_t kSlideSpin = 2000;
  static constexpr float kSlideFast = 13.0f;
  static constexpr float kSlideSlow = 8.0f;
  static constexpr float kJumpProbeWidth = 120.0f;
  static constexpr float kLedgeProbeDepth = 30.0f;  // below the feet
  static constexpr float kDefaultJumpSpeed = 5.0f;
  // The hop of mode 1: its fall gains this much a frame while slower than the cap.
  static constexpr float kHopFall = 0.12f;
  static constexpr float kBlackFall = 0.1f;
  static constexpr float kFallCap = 7.0f;

  // Animations: walking right and left for all; the Blue's jump and the Green's flipped shell right and left;
  // the Green's slide (entry 4 both ways, the facing carries the direction).
  enum eAnimation : int32_t { kWalkRight = 0, kWalkLeft = 1, kUpRight = 2, kUpLeft = 3, kSlide = 4, kSlideLeft = 5 };

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t code) override;
  void AfterCollision() override;
  // The Green shells ignore stomp damage (a stomp only flips them); the others take every kind as the base.
  void AddDamage(int32_t amount, int32_t kind) override;
  void Draw() override { DrawWhenActive(); }
  void ResetPosition() override { ResetPositionOneHit(); }
  void VisitFields(IFieldVisitor& visit) const override;

  eKedamaColour GetColour() const { return colour_; }
  bool IsBig() const { return big_; }
  // The hop's launch flag (plain, Blown) or the fall's frame count (small Black); 0 for the others.
  int32_t GetHopState() const { return hopState_; }

 protected:
  CActEnemyKedamaFamily(eKedamaColour colour, bool big);

 private:
  // Event bits, activity and removal; the Black's shields; then, only while awake, the invincibility count
  // (not the Black's) and the Green's animation frames. True while awake.
  bool BeginFrame();
  void UpdateWalker();
  void UpdateBlown();
  void UpdateShell();
  void UpdateJumper();
  void UpdateBlack();
  void OnShellEvent(int32_t code);
  void OnJumperEvent(int32_t code);

  void WalkAndFall() {
    UpdateWalkSpeed();
    ApplyGravity();
  }
  // Velocity plus the motion a platform carried in, which is used up.
  void Move();
  void FaceBySpeed() { SetAnimation(speed_ > 0.0f ? kWalkRight : kWalkLeft); }
  // Right when the facing and the speed agree on right, else left: `right` and `left` are the pair to pick from.
  int32_t ByDirection(int32_t right, int32_t left) const { return facing_ * speed_ > 0.0f ? right : left; }
  void AddBody(void (*hit)(CCollision*, CCollision*));
  // The stomp rule of the walking body: the small ones by the base's reach, the big ones by the centre.
  void AddWalkingBody();
  // A feeler `width` wide beside the body on the side it walks to, from its top to 30 below its feet.
  void AddLedgeProbe(float width);
  void AddJumpProbe();
  bool TurnsAtLedges() const { return placementInt1_ == 1; }
  // Awake and nothing to stand on ahead: turn back (event 3).
  void TurnAtLedge();

  eKedamaColour colour_;
  bool big_;
  int32_t hopState_ = 0;
};
