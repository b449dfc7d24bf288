#pragma once
// The boss Yorra (enemy id 127): it travels by holes. It opens a hole where it stands, fades, opens holes at
// candidate points and comes out of one of them to fire rings of bullets. Its floating minion (id 130) is
// driven by integer messages; when the minion is knocked out it reports the float 10.0, and the boss rests
// (first two fights) or comes out of hiding (third fight), where it can be stomped. The alternate version
// (CActEnemyBossYorraUra) runs the same scripts with the numbers of its stYorraKind.
#include <cstdint>

#include "src/bosses/CActEnemyBoss.h"
#include "src/shell/BulletShot.h"

class CActEnemyBossYorra : public CActEnemyBoss {
 public:
  static constexpr int32_t kImage = 42;  // "img/dot/chara/yorra.png"
  static constexpr int32_t kHoleId = 150;
  static constexpr float kReport = 10.0f;  // the minion is knocked out
  static constexpr int32_t kBaseLine = 960;
  static constexpr int32_t kHaloTurn = 300;
  static constexpr int32_t kHaloImage = 50;  // "img/dot/addeffect.png"
  static constexpr int32_t kHaloLayer = 5;
  static constexpr int32_t kRestStep = 10;
  static constexpr int32_t kCandidates = 4;
  // The minion's messages: hover and dash, stay still, swoop.
  static constexpr int32_t kMinionHover = 3;
  static constexpr int32_t kMinionIdle = 8;
  static constexpr int32_t kMinionSwoop = 9;
  static constexpr int32_t kSpawnEffect = 3;
  static constexpr int32_t kFlashEffect = 35;
  static constexpr int32_t kWispId = 9;

  // Where the two versions differ.
  struct stYorraKind {
    int32_t minionId;
    int32_t hitPoints[3][4];
    // First fight: the third candidate's x, the frame its bullet step ends, the rest's length.
    struct {
      float thirdPointX;
      int32_t shotsEnd;
      int32_t rest;
    } first;
    // Second fight: the wait before the minion is sent, the shower of single bullets (first frame, last, every),
    // the frame the bullet step ends, the rest's length.
    struct {
      int32_t wait;
      int32_t showerFirst, showerLast, showerEvery;
      int32_t shotsEnd;
      int32_t rest;
    } second;
    // Third fight: the x it hides above and comes out at; spirals instead of double rings, with a wisp summoned
    // between them; the frames its two last steps last.
    struct {
      float x;
      bool spiral;
      int32_t shotsEnd;
      int32_t pauseEnd;
    } third;
  };
  static const stYorraKind kKind;

  CActEnemyBossYorra() : CActEnemyBossYorra(kKind) {}

  void Setup(void* param) override;
  // The shared boss frame; the halo turns and the sprite takes the alpha here, not in the draw.
  void Update() override;
  // The attack scripts of fights 7, 9 and 11, then the body box wherever the boss is.
  void UpdateAttack() override;
  // The sprite at the alpha, the turning halo, and the aim marker in the last two fights.
  void Draw() override;
  void VisitFields(IFieldVisitor& visit) const override;

  int32_t GetAlpha() const { return alpha_; }
  int32_t GetHaloAngle() const { return haloAngle_; }
  int32_t GetSpin() const { return spin_; }
  float GetCandidateX(int32_t i) const { return candidates_[i][0]; }
  float GetCandidateY(int32_t i) const { return candidates_[i][1]; }
  const stYorraKind& Numbers() const { return kind_; }

 protected:
  explicit CActEnemyBossYorra(const stYorraKind& kind);

  void RaiseFlags() override;
  // Each fight starts without a report, at step 0 and spin 0; the last two send the minion its orders.
  void ResetAttack() override;

 private:
  void FirstFight();
  void SecondFight();
  void ThirdFight();
  // A step that reacts to the minion's report rests once it holds one.
  void RestOnReport();
  bool HasReport() const { return speed_ == kReport; }
  void HoleAt(float x, float y);
  void HoleAtBoss() { HoleAt(position_.x - 20.0f, position_.y - 35.0f); }
  // `count` candidate points, x from the list, y the base line less RandInt(0, rise), with a hole at each.
  void OpenCandidates(const float* xs, int32_t count, int32_t rise);
  void MoveToCandidate(int32_t count);
  bool FadeIn();
  // `count` shots of a ring, angle start + step x k for k = 1..count.
  void Ring(const stShot& shot, int32_t count, int32_t start, int32_t step);
  // One shot from the boss's position less 25 on both axes.
  void Shot(const stShot& shot, int32_t angle);
  void SummonWisp();

  const stYorraKind& kind_;  // static data of the class
  int32_t alpha_ = 255;
  int32_t haloAngle_ = 0;
  int32_t spin_ = 0;
  float candidates_[kCandidates][2] = {};
  float summonX_ = 0.0f;  // the third fight's wisp point, chosen 100 frames before it comes
  float summonY_ = 0.0f;
};
