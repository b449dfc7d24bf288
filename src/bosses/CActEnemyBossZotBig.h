#pragma once
// The final boss's big form (enemy id 129). Placed, it shows the small form's sprite; woken, it asks for its
// talk, flashes the screen white and grows into a huge body anchored at a fixed point of the arena, with three
// parts that move against it: A rests, rises and strikes (with a damage box of its own), B and C open and
// close. One of B and C is the weak point of each fight state: a player who touches it within 80 units costs
// the boss a hit point (at most every 30 frames) and is thrown back; the players' shots hurt it through the
// weak part's box. It never moves. Beaten, it fades under a white flash, the screen fades out, the last talk
// plays and the game goes to the ending. Its states are its own: 7 entrance, 2 the second opening talk, 9, 11
// and 13 fights, 10 and 12 breaks, 22 the defeat, 3 the closing talk, 23 the ending.
// CActEnemyBossZotBigUra shares all of it but the attack scripts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "src/bosses/CActEnemyBoss.h"
#include "src/shell/BulletShot.h"

class CCollision;

class CActEnemyBossZotBig : public CActEnemyBoss {
 public:
  static constexpr int32_t kSmallImage = 43;  // "img/dot/chara/zot.png"
  static constexpr int32_t kBodyImage = 44;   // "img/dot/chara/zot_big.png"
  static constexpr int32_t kGlowImage = 50;   // "img/dot/addeffect.png"
  static constexpr int32_t kFlashImage = 54;  // "img/system/main.png"
  static constexpr int32_t kEmptyAnimation = 8;
  static constexpr int32_t kAnimationCount = 9;
  static constexpr int32_t kInvincibleFrames = 30;
  static constexpr int32_t kEntranceHitPoints = 999;
  static constexpr int32_t kEntranceShowFrame = 30;
  static constexpr int32_t kEntranceEndFrame = 180;
  static constexpr int32_t kMusic = 22;  // "BGM/boss_last.ogg"
  static constexpr int32_t kFadeOutFrame = 170;
  static constexpr int32_t kDefeatFrames = 200;
  static constexpr int32_t kItemKind = 3;
  static constexpr float kRestX = 200.0f;
  static constexpr float kRestY = 1280.0f;
  // Touching the weak point within this distance hurts the boss, at most once per cooldown.
  static constexpr float kWeakReach = 80.0f;
  static constexpr int32_t kHitCooldown = 30;
  static constexpr float kNoPlayerDistance = 5000.0f;
  // Lifts the boss keeps alive at once, and how far past the arena's span (x 0..2000) one may drift before the
  // boss releases it. The scripted fights of both versions have at most 8 drifting at once, and a fight state
  // left running for ever keeps about 10 (each cycle's clouds leave the span within 2400 frames); the bound is
  // there for what no fight reaches, never to thin a fight out.
  static constexpr int32_t kMaxLifts = 24;
  static constexpr float kLiftSpanLeft = -400.0f;
  static constexpr float kLiftSpanRight = 2400.0f;
  // Minions the boss keeps alive at once: a fight that stalls would otherwise pile them up without end. The
  // scripted fights of both versions have at most 6 in play at once; the bound lies well above what a fight
  // played as intended reaches.
  static constexpr int32_t kMaxMinions = 32;

  // Its own state numbers.
  enum eZotBigState : int32_t {
    kSecondTalk = 2,
    kClosingTalk = 3,
    kEntrance = 7,
    kFightC = 9,  // weak point part C
    kBreakC = 10,
    kFightB = 11,  // weak point part B
    kBreakB = 12,
    kFightLast = 13,  // weak point part C; part A strikes
    kDefeat = 22,
    kEnding = 23,
  };
  // What the scripts play and call.
  static constexpr int32_t kRoarSound = 21;  // "SE/houkou.wav"
  static constexpr int32_t kThudSound = 11;  // "SE/dossun.wav"
  static constexpr int32_t kFlareEffect = 35;
  static constexpr int32_t kFairy = 26;
  static constexpr int32_t kGreenFairy = 28;
  static constexpr int32_t kGreenFuzz = 3;
  static constexpr int32_t kBlackFuzz = 5;
  static constexpr int32_t kBlackRabbit = 23;

  enum ePartState : int32_t { kPartRest = 0, kPartOpen = 1, kPartStriking = 2 };

  struct stPart {
    int32_t state;
    float x, y;        // top-left corner of its picture in the stage
    float offX, offY;  // from the position to the part's point
    float PointX() const { return x + offX; }
    float PointY() const { return y + offY; }
  };

  CActEnemyBossZotBig();

  void Setup(void* param) override;
  // The boss machine, then the flash and the glow, which follow the state frames.
  void Update() override;
  // The small sprite while it waits and enters, the flash, then the body and parts and the weak point's glow.
  void Draw() override;
  // Event bits; a head bump or a landing stops the fall; nothing turns it.
  void OnEvent(int32_t code) override;
  // The break's items come from part C (nothing outside the breaks' point), of coin kind 3.
  void DropItems() override;
  // The attack scripts of fights 9, 11 and 13 (ZotBigAttacks.cpp, with what both versions share).
  void UpdateAttack() override;
  void VisitFields(IFieldVisitor& visit) const override;

  // Pose operations, run by the scripts once a frame; the pose counter restarts with every step.
  // One easing step of every part towards the rest layout around the body; all parts closed.
  virtual void SettleParts();
  // Body and parts at the rest layout, unstretched and closed.
  virtual void ResetParts();
  // Breathing: 70 frames down, 70 up.
  virtual void Sway();
  // 60 frames of sinking, then a tremble every 5 frames.
  virtual void Strain();
  // Part C opens on the second frame; a tremble from frame 61 on.
  virtual void OpenPartC();
  virtual void OpenPartB();
  // Parts A and C open on the second frame; a tremble from frame 11 on.
  virtual void OpenPartsAC();
  // Part A strikes from the second frame with its damage box, while the body sways.
  virtual void StrikeWithPartA();
  // The nearest living player to the part's point (never one at distance 0): index, distance, angle.
  virtual void AimPartC();
  virtual void AimPartB();
  // The same search below part A's point (no angle), and part A's damage box for this frame.
  virtual void TrackPartA();
  // The three offsets from the part states.
  virtual void UpdatePartFrames();

  // Part A's damage box: a player's body takes a hit.
  static void BossPartHit(CCollision* tested, CCollision* own);

  const stPart& GetPartA() const { return partA_; }
  const stPart& GetPartB() const { return partB_; }
  const stPart& GetPartC() const { return partC_; }
  uint8_t IsShown() const { return shown_; }
  float GetStretch() const { return stretch_; }
  int32_t GetPoseCounter() const { return poseCounter_; }
  int32_t GetFlashAlpha() const { return flashAlpha_; }
  int32_t GetBodyAlpha() const { return bodyAlpha_; }
  int32_t GetGlowRotation() const { return glowRotation_; }
  float GetPartADistance() const { return partADistance_; }
  float GetPartBDistance() const { return partBDistance_; }
  float GetPartCDistance() const { return partCDistance_; }
  int32_t GetHitCooldown() const { return hitCooldown_; }
  // Lifts made by this boss still in play.
  int32_t LiveLifts() const;
  bool HasLoggedLiftCap() const { return liftCapLogged_ != 0; }
  // Minions made by this boss still in play.
  int32_t LiveMinions() const;
  bool HasLoggedMinionCap() const { return minionCapLogged_ != 0; }

 protected:
  // A step of an attack script: up to two pose operations in order, then up to three actions on the step
  // frame, then its end on frame `until` (or exactly on it): on to the next step, from the last to step 0.
  using PoseOp = void (CActEnemyBossZotBig::*)();
  using Action = void (CActEnemyBossZotBig::*)(int32_t f);
  struct stStep {
    PoseOp poses[2];
    Action actions[3];
    int32_t until;
    bool exactly;
  };
  // The steps of fights 9, 11 and 13.
  struct stScript {
    const stStep* fights[3];
    int32_t counts[3];
  };
  template <size_t N>
  static constexpr int32_t Count(const stStep (&)[N]) {
    return static_cast<int32_t>(N);
  }

  void RaiseFlags() override;
  void RunState() override;
  // One frame of the current fight's step in `script`.
  void RunScript(const stScript& script);

  // Fight-frame steps shared by both scripts: the counters and part frames, the weak point's touch, and its
  // box. `alternate` adds the alternate version's throw on every third hit.
  void BeginAttackFrame(bool alternate);
  void EndAttackFrame();
  // The base's GoToStep, the pose counter restarted too.
  void GoToStep(int32_t step);
  // What the scripts call into the arena.
  void Thunder(float x);
  void Lift(float x, float y, float speed);
  // Two clouds entering at height y from both sides, drifting inwards at `speed`.
  void LiftPair(float y, float speed);
  // A minion, unless kMaxMinions of this boss's are still in play.
  void Enemy(int32_t id, float x, float y, int32_t mode, float value);
  // A minion from each side at height y: `left` and `right` are their values.
  void EnemyPair(int32_t id, float y, int32_t mode, float left, float right);
  // Step actions both versions share, called on step frame f.
  void BoltRow(int32_t f);          // the roar on frame 1, four bolts across the arena on frame 50
  void FourLifts(int32_t f);        // two pairs of clouds, low on frame 30 and higher on frame 90
  void SideLifts(int32_t f);        // a cloud from the right on frame 90, from the left higher on frame 160
  void StreamFromPartB(int32_t f);  // every fifth frame a slow shot from part B, roughly down at the arena
  // Part C's flares on frames 50, 100 and 160; true on 70, 120 and 180, the alternate's volleys, after the aim.
  bool MouthVolley(int32_t f);
  // Minions from both sides on frame 80.
  void FairyPair(int32_t f);
  void BlackFuzzPair(int32_t f);
  void GreenFuzzPair(int32_t f);
  void GreenFairyPair(int32_t f);
  void BlackRabbitPair(int32_t f);
  void FourFairies(int32_t f);
  void Roar(int32_t f);          // on frame 1
  void Thud(int32_t f);          // on frame 3
  void LiftPairLow(int32_t f);   // on frame 110
  void Scattered10(int32_t f);   // bolts at random places every 10 frames from frame 30
  void Scattered20(int32_t f);   // the same every 20
  void Swept30(int32_t f);       // bolts sweeping across, every 30 frames
  void Swept18(int32_t f);       // faster and denser, every 18
  void PartBFan(int32_t f);      // eleven slow shots around the aim from part B on frame 40
  void PartBWideFan(int32_t f);  // twelve on frames 40 and 90
  void PartBSpray(int32_t f);    // every fifth frame a faster shot roughly down at the arena
  void PartBScatter(int32_t f);  // every fifth frame a shot around the aim
  void MouthStream(int32_t f);   // on the mouth's volleys fifteen shots along the aim, each faster
  void MouthRing(int32_t f);     // on the mouth's volleys eighteen shots all around
  void StrikeRain(int32_t f);    // every third frame of 3..18 sixteen fast shots up from below part C
  // Where the alternate's shots from part C start: its point less (160, 20).
  float MouthX() const { return partC_.PointX() - 160.0f; }
  float MouthY() const { return partC_.PointY() - 20.0f; }
  static void Shot(const stShot& shot, float x, float y, int32_t angle);
  static void Effect(int32_t kind, float x, float y, int32_t angle = 0, int32_t parameter = 0);
  static int32_t RandomAngle();
  // Angles only count modulo a turn; the sums wrap instead of overflowing.
  static int32_t AddAngle(int32_t a, int32_t b);

  stPart partA_{};
  stPart partB_{};
  stPart partC_{};

 private:
  static const stStep kFight1[];
  static const stStep kFight2[];
  static const stStep kFight3[];
  static const stScript kScript;

  void AskForTalk(int32_t talk);
  // The weak part's point for the current fight, after its aim; true when touched.
  bool WeakPointTouched(const stPart*& part);
  // The search of the aims from a point: index and distance of the nearest living player (0 and 5000: none).
  void SearchFrom(float x, float y, int32_t* index, float* distance) const;
  void Aim(const stPart& part, float* distance);
  // The sound and bursts of effects 47/48 (pairs) and 49 (sparks) at a point, with the base's draws.
  static void Burst(float x, float y, int32_t pairs, int32_t sparks);
  void Tremble(int32_t from);
  void DrawPart(int32_t sx, int32_t sy, int32_t sw, int32_t sh, float x, float y, float cx, float cy) const;
  void ReleaseFarLifts();

  uint8_t shown_ = 0;
  float stretch_ = 0.0f;
  int32_t poseCounter_ = 0;
  int32_t flashAlpha_ = 0;
  float partCDistance_ = 3000.0f;
  float partBDistance_ = 3000.0f;
  float partADistance_ = 3000.0f;
  int32_t hitCooldown_ = 0;
  int32_t bodyAlpha_ = 0;
  int32_t glowRotation_ = 0;
  std::array<std::weak_ptr<CActBase>, kMaxLifts> lifts_;
  uint8_t liftCapLogged_ = 0;
  std::array<std::weak_ptr<CActBase>, kMaxMinions> minions_;
  uint8_t minionCapLogged_ = 0;
};
