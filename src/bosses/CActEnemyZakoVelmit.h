#pragma once
// The floating minion beside the boss Yorra (enemy id 130). It floats through walls, hurts players who touch
// it, and cannot be stomped or shot: only an enemy-side hit such as a sliding shell takes its hit points. Its
// state is its mode value, which the boss's integer messages overwrite (3 hover and dash, 8 stay, 9 swoop).
// When its hit points fall far enough it is knocked out for a while and tells the boss (float 10.0), and
// tells it again when it gets up (float 0.0). The alternate version (CActEnemyZakoVelmitUra, id 110) moves
// with the numbers of its stVelmitKind.
#include <cstdint>

#include "src/stage/CActEnemyBase.h"

class CActEnemyZakoVelmit : public CActEnemyBase {
 public:
  static constexpr int32_t kImage = 41;  // "img/dot/chara/velmit.png"
  static constexpr int32_t kHitPoints = 100;
  static constexpr float kKnockedOut = 10.0f;
  static constexpr float kUp = 0.0f;
  static constexpr float kSinkTo = 1000.0f;
  static constexpr float kCeilingOfFloor = 1080.0f;  // below this line it rises 6 a frame
  static constexpr float kRise = 6.0f;
  static constexpr int32_t kAuraTurn = -400;
  static constexpr int32_t kAuraImage = 50;  // "img/dot/addeffect.png"

  enum eState : int32_t {
    kRoam = 0,
    kRoamDown = 1,
    kHoverStart = 3,
    kHover = 4,
    kDash = 5,
    kDashDown = 6,
    kIdle = 8,
    kSwoop = 9,
    kSwoopDown = 10,
  };

  // Where the two versions differ.
  struct stVelmitKind {
    int32_t bossId;
    int32_t roamBob;    // bob turn a frame while roaming
    float roamBobX;     // x follows the bob by this much while roaming
    int32_t hoverDown;  // hit points at or below which a hover knocks it out (0: never)
    int32_t dashBob;    // bob turn a frame while dashing
    float dashBobX;
    int32_t dashDown;     // hit points at or below which a dash knocks it out
    int32_t dashUpAfter;  // frames down after a dash
    bool dashUpHovers;    // getting up after a dash goes straight to the hover (else through state 3)
    bool swoopFixed;      // a swoop moves at 2 rather than the speed value
    float swoopY;         // the swoop's pull toward the player's height
    float swoopBobX;
    int32_t swoopUpAfter;
    bool swoopUpQuietly;  // getting up after a swoop keeps the counter and tells the boss nothing
  };
  static const stVelmitKind kKind;

  CActEnemyZakoVelmit() : CActEnemyZakoVelmit(kKind) {}

  void Setup(void* param) override;
  // At any activity: it lives in the boss's arena for the whole stage.
  void Update() override;
  // The sprite, its turning aura and the aim marker, while awake.
  void Draw() override;
  // The mobs' reset (one hit point).
  void ResetPosition() override { ResetPositionOneHit(); }
  void VisitFields(IFieldVisitor& visit) const override;

  int32_t GetFrameCounter() const { return frameCounter_; }
  int32_t GetBobAngle() const { return bobAngle_; }
  int32_t GetAuraAngle() const { return auraAngle_; }
  const stVelmitKind& Numbers() const { return kind_; }

 protected:
  explicit CActEnemyZakoVelmit(const stVelmitKind& kind);

 private:
  void RunState();
  // Toward the nearest player at `speed`, x by `speed`, y by `pull`; the pose by the player's side.
  void Home(float speed, float pull);
  // Along the stored angle at `speed`; the pose by its cosine.
  void Glide(float speed);
  // The bob: y by `amount` x sin b, x by `amountX` x cos b, then b turns.
  void Bob(float amount, float amountX, int32_t turn);
  void Sink();
  void KnockOut(int32_t state);
  void GetUp();
  void TellBoss(float value);
  void MoveBy(float dx, float dy) { SetPosition(position_.x + dx, position_.y + dy); }

  const stVelmitKind& kind_;  // static data of the class
  int32_t bobAngle_ = 0;
  int32_t frameCounter_ = 0;
  int32_t auraAngle_ = 0;
};
