/*
 * Drives a boss whose three fights are tables of numbered steps. UpdateAttack counts the frame,
 * takes the table of the current fight and hands the active step to RunStep, which picks the
 * matching member function; a step then moves on through GoToStep or when its bound runs out.
 * speed_ is not a movement speed during the fights but the slot that holds the minion's report:
 * ResetAttack and OrderStep clear it, HasReport reads it. alpha_ is changed by the fading steps
 * and reaches the sprite in Update. Candidate points must be opened before MoveToCandidate can
 * choose among them.
 */
#include "src/bosses/CActEnemyBossYorra.h"

#include <cstddef>
#include <cstdint>

#include "engine/graphics/Vertex2D.h"
#include "engine/math/VeskMath.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"

namespace {

// Seven frames of 33 x 63 a facing, shown 7 frames each, drawn around (16, 31).
const stAnimEntry kAnims[] = {
    {0, 7, 0.0f, 0.0f, 7.0f, 16.0f, 31.0f, 33.0f, 63.0f, 33.0f, 63.0f, 32767, 1, 0, {0, 0}},
    {1, 7, 231.0f, 0.0f, 7.0f, 16.0f, 31.0f, 33.0f, 63.0f, 33.0f, 63.0f, 32767, 1, 0, {0, 0}},
};

constexpr int32_t kInvincibleFrames = 30;
constexpr float kHiddenY = -60.0f;
constexpr float kShotOffset = 25.0f;
// From 255 a fade-out takes 85 frames (255 / 3), and a fade-in from 0 takes 51 (255 / 5).
constexpr int32_t kFadeOutStep = 3;
constexpr int32_t kFadeInStep = 5;
constexpr uint32_t kHaloAlpha = 205;
constexpr float kHaloSize = 216.0f;

// The last fight's shots: the two turning rings, and the spiral.
constexpr stShot kTurningRing{2, 18, 3.0f, 1800, 0.0f, 500, 100.0f};
constexpr stShot kCounterRing{2, 13, 3.0f, 1800, 0.0f, -500, 130.0f};
constexpr stShot kSpiral{2, 15, 2.0f, 1800, 0.0f, 700, 360.0f};

// Angles only matter modulo a turn; the sums wrap instead of overflowing in a fight that never ends.
int32_t AddAngle(int32_t a, int32_t b) {
  // Signed overflow is undefined in C++, unsigned is not. A turn is 65536 units, which divides
  // 2^32 evenly, so a wrapped sum still points the same way.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Copies only what the shared boss code needs; the minion's id and the steps stay in the script
// and are read from there during the fights.
stBossParams ParamsOf(const stYorraScript& script) {
  stBossParams p;
  p.wakeDx = 900.0f;
  p.wakeDy = 330.0f;
  p.talks[0] = 19;
  p.talks[1] = 20;
  p.music = 20;
  p.fights = 3;
  for (int f = 0; f < 3; ++f)
    for (int n = 0; n < 4; ++n) p.hitPoints[f][n] = script.hitPoints[f][n];
  p.breakFrames = 60;
  p.dropsItems = true;
  return p;
}

}  // namespace

using namespace YorraSteps;
using Yorra = CActEnemyBossYorra;

// In the first fight the hole opens at frame 60, the fade runs from 80 to 164, and after surfacing
// and firing the loop returns to step 1, the fade, not to the hole. The second fight has no
// fade-out, so with alpha already at 255 its Surface step ends on the frame the boss moves. Each
// ring's count times its step comes to nearly one turn: 5 x 13107 = 65535, 13 x 5041 = 65533.
const stYorraScript CActEnemyBossYorra::kScript = {
    130,                                                  // minion
    {{5, 7, 9, 11}, {10, 13, 16, 19}, {10, 13, 16, 19}},  // hit points by fight and players
    {Fight(Sink(60, 1, true), FadeOut(80, 2), Surface(10, 30, 300, 3, {100.0f, 500.0f, 900.0f}, 3),
           Fire({50, kFirstRing, 5, 13107}, {150, kSecondRing, 8, 8191}, 600, 1), Rest(300, 0)),
     Fight(Order(120, Yorra::kMinionHover, 1), Sink(30, 2),
           Surface(100, 130, 400, 4, {100.0f, 400.0f, 700.0f, 1000.0f}, 3),
           Fire({50, kWideRing, 13, 5041}, kNoRing, 550, 1, 150, 300, 10), Rest(400, 0)),
     LastFight(Order(120, Yorra::kMinionSwoop, 1), Sink(60, 2), Hide(400.0f, 10), ComeOut(400.0f, 11), Spin(400, 12),
               Pause(300, 11))},
};

// Only a reference to the script is kept, so it must outlive the boss; a temporary would leave
// script_ dangling.
CActEnemyBossYorra::CActEnemyBossYorra(const stYorraScript& script)
    : CActEnemyBoss(ParamsOf(script)), script_(script) {}

void CActEnemyBossYorra::Setup(void* param) {
  CActEnemyBase::Setup(param);
  CSpriteAct* sprite = MakeSprite(kImage, kAnims, 2);
  sprite->SetColour(0xFFFFFFFFu);
  SetBodyRect(-30.0f, -40.0f, 30.0f, 40.0f);
  SetHitPoints(1);
  invincibleFrames_ = kInvincibleFrames;
  facing_ = 1.0f;
  moveTable_ = &kDefaultTable;
  // At this point speed_ still carries the spawn's direction; once the fights begin it holds the
  // minion's report instead.
  SetAnimation(speed_ > 0.0f ? 0 : 1);
}

void CActEnemyBossYorra::RaiseFlags() { SetFlag(kFlagWalkerBody); }

void CActEnemyBossYorra::Update() {
  CActEnemyBoss::Update();
  // At 300 units a frame the halo needs about 218 frames for a full turn.
  haloAngle_ = AddAngle(haloAngle_, kHaloTurn);
  // The colour is part of the simulated sprite: it follows the alpha here, so a skipped draw changes nothing.
  if (sprite_) sprite_->SetColour(static_cast<uint32_t>(alpha_) << 24 | 0x00FFFFFFu);
}

void CActEnemyBossYorra::ResetAttack() {
  CActEnemyBoss::ResetAttack();
  // Drops a report left from the fight before, which would otherwise send the new fight's first
  // resting step straight to the rest.
  speed_ = 0.0f;
  spin_ = 0;
  if (!CActManager::HasInstance()) return;
  if (state_ == kBossFight2) CActManager::GetInstance()->SendInt(script_.minionId, kMinionHover);
  // The minion is held still here until step 0 of the last fight sends it the swoop.
  if (state_ == kBossFight3) CActManager::GetInstance()->SendInt(script_.minionId, kMinionIdle);
}

void CActEnemyBossYorra::UpdateAttack() {
  TickStep();
  const int32_t fightIndex = FightIndex();
  // Outside the fights the index is negative and no table is read, but the body box below is still
  // added.
  if (fightIndex >= 0) {
    RunStepTable(script_.fights[fightIndex].steps, kStepCount, [this](const stYorraStep& step) {
      RunStep(step);
      // Checked after the step has run, so the rest overrides any next step it has just chosen.
      // Steps without the flag, such as fading and surfacing, finish first, which keeps the boss
      // from resting half transparent or between two holes.
      if (step.restsOnReport && HasReport()) GoToStep(kRestStep);
    });
  }
  AddBodyBox(&BossBodyHit, kCollActorBody);
}

// The array is indexed by the enum's value, so its entries must stay in the order of eYorraStep; a
// new kind needs its entry in the same place.
void CActEnemyBossYorra::RunStep(const stYorraStep& step) {
  using Run = void (CActEnemyBossYorra::*)(const stYorraStep&);
  // By eYorraStep; the unused steps and the waits do nothing.
  static constexpr Run kRuns[] = {
      nullptr,
      &CActEnemyBossYorra::SinkStep,
      &CActEnemyBossYorra::FadeOutStep,
      &CActEnemyBossYorra::SurfaceStep,
      &CActEnemyBossYorra::FireStep,
      nullptr,
      &CActEnemyBossYorra::OrderStep,
      &CActEnemyBossYorra::HideStep,
      &CActEnemyBossYorra::ComeOutStep,
      &CActEnemyBossYorra::SpinStep,
      &CActEnemyBossYorra::SpiralStep,
      &CActEnemyBossYorra::SummonStep,
  };
  // A kind past the end of the array or with a null entry does nothing, and the step then simply
  // lasts until its bound.
  const auto kind = static_cast<std::size_t>(step.kind);
  if (kind < sizeof(kRuns) / sizeof(kRuns[0]) && kRuns[kind]) (this->*kRuns[kind])(step);
}

void CActEnemyBossYorra::SinkStep(const stYorraStep& step) {
  // Equality, not >=, so the hole opens on one frame only even if the counter runs on.
  if (stepFrames_ != step.at) return;
  HoleAtBoss();
  if (step.keepsClock) {
    attackStep_ = step.next;  // the counter runs on: a fade from frame 80 starts 20 frames later
  } else {
    GoToStep(step.next);
  }
}

void CActEnemyBossYorra::FadeOutStep(const stYorraStep& step) {
  if (stepFrames_ < step.at) return;
  alpha_ -= kFadeOutStep;
  if (alpha_ < 1) {
    // Set to exactly 0 because the subtraction can pass it; FadeIn then has a known start.
    alpha_ = 0;
    GoToStep(step.next);
  }
}

// Needs at < out, since the move reads points that the opening stores. With 10 and 30 the holes
// show for 20 frames, then the boss jumps to one and fades in over frames 30 to 80. FadeIn is
// called only from `out` on; any earlier and the boss would reappear at its old place.
void CActEnemyBossYorra::SurfaceStep(const stYorraStep& step) {
  if (stepFrames_ == step.at) OpenCandidates(step.xs, step.count, step.rise);
  if (stepFrames_ == step.out) MoveToCandidate(step.count);
  if (stepFrames_ >= step.out && FadeIn()) GoToStep(step.next);
}

void CActEnemyBossYorra::FireStep(const stYorraStep& step) {
  const int32_t n = stepFrames_;
  for (const stYorraRing& ring : step.rings) {
    if (n == ring.frame) Ring(ring.shot, ring.count, 0, ring.step);
  }
  // The test for showerEvery > 0 must come first, as it guards the modulo against zero. Shots fall
  // on multiples of the interval, not on offsets from the first frame: 150 to 250 every 8 gives
  // 152 to 248, 13 shots.
  if (step.showerEvery > 0 && n >= step.showerFirst && n <= step.showerLast && n % step.showerEvery == 0) {
    Shot(kShower, 0);
  }
}

void CActEnemyBossYorra::OrderStep(const stYorraStep& step) {
  if (stepFrames_ < step.at) return;
  // Cleared before the new order goes out, so an old knock-out cannot count as the answer to this
  // one.
  speed_ = 0.0f;
  if (CActManager::HasInstance()) CActManager::GetInstance()->SendInt(script_.minionId, step.message);
  GoToStep(step.next);
}

// The position is set again each frame, and on the frame the report is seen the boss is already
// back on the base line, ready for ComeOutStep.
void CActEnemyBossYorra::HideStep(const stYorraStep& step) {
  // Out of the arena until the minion is down: it cannot be stomped there.
  SetPosition(step.x, kHiddenY);
  if (HasReport()) {
    SetPosition(step.x, static_cast<float>(kBaseLine));
    GoToStep(step.next);
  }
}

void CActEnemyBossYorra::ComeOutStep(const stYorraStep& step) {
  SetPosition(step.x, static_cast<float>(kBaseLine));
  // When nothing has faded the boss, alpha is still 255 and this passes on the first frame.
  if (FadeIn()) GoToStep(step.next);
}

// With a bound of 400 the rings come at frames 120, 240 and 360. spin_ is kept across the pause,
// so each pair starts 2578 units (about 14 degrees) further round than the last.
void CActEnemyBossYorra::SpinStep(const stYorraStep&) {
  if (stepFrames_ % 120 != 0) return;
  spin_ = AddAngle(spin_, 2578);
  Ring(kTurningRing, 12, spin_, 5461);
  Ring(kCounterRing, 9, spin_, 7281);
}

void CActEnemyBossYorra::SpiralStep(const stYorraStep&) {
  const int32_t n = stepFrames_;
  if (n == 120 && CEffectManager::HasInstance()) {
    CEffectManager::GetInstance()->CreateEffect(position_.x, position_.y, kFlashEffect, 0, 0,
                                                static_cast<CActBase*>(nullptr));
  }
  // Frames 120 to 300 in sixes give 31 shots, the first together with the flash. Twelve steps of
  // 5578 make 66936, 1400 more than a turn, so each round of the spiral falls slightly beside the
  // one before.
  if (n >= 120 && n <= 300 && n % 6 == 0) {
    spin_ = AddAngle(spin_, 5578);
    Shot(kSpiral, spin_);
  }
}

void CActEnemyBossYorra::HoleAt(float x, float y) {
  stPlacement p;
  p.id = kHoleId;
  p.x = x;
  p.y = y;
  CActObjectFactory::SpawnObject(p);
}

// The points are stored because the boss moves to one of them only some frames later. A rise of
// 300 puts y between 660 and 960.
void CActEnemyBossYorra::OpenCandidates(const float* xs, int32_t count, int32_t rise) {
  for (int32_t i = 0; i < count && i < kCandidates; ++i) {
    candidates_[i][0] = xs[i];
    candidates_[i][1] = static_cast<float>(kBaseLine - VeskMath::RandInt(0, rise));
    HoleAt(candidates_[i][0], candidates_[i][1]);
  }
}

// count must be at least 1 and match the count just opened, or the index picks a stale point or
// runs out of the array.
void CActEnemyBossYorra::MoveToCandidate(int32_t count) {
  const int32_t i = VeskMath::RandInt(0, count - 1);
  SetPosition(candidates_[i][0], candidates_[i][1]);
}

// Adds to alpha on each call, so it must be called once a frame; true means fully opaque.
bool CActEnemyBossYorra::FadeIn() {
  alpha_ += kFadeInStep;
  if (alpha_ < 255) return false;
  alpha_ = 255;
  return true;
}

void CActEnemyBossYorra::Shot(const stShot& shot, int32_t angle) {
  CActBulletFactory::CreateBullet(shot, position_.x - kShotOffset, position_.y - kShotOffset, angle);
}

// k starts at 1, so the first shot leaves at start + step, and the last lands back near start when
// count x step is about a turn.
void CActEnemyBossYorra::Ring(const stShot& shot, int32_t count, int32_t start, int32_t step) {
  for (int32_t k = 1; k <= count; ++k) Shot(shot, AddAngle(start, step * k));
}

// Point and flash come at frame 50, the wisp at 150. The point lives in members because it has to
// last those 100 frames.
void CActEnemyBossYorra::SummonStep(const stYorraStep&) {
  if (stepFrames_ == 50) {
    const int32_t x = VeskMath::RandInt(100, 924);
    const int32_t y = VeskMath::RandInt(640, 880);
    summonX_ = static_cast<float>(x);
    summonY_ = static_cast<float>(y);
    if (CEffectManager::HasInstance()) {
      CEffectManager::GetInstance()->CreateEffect(summonX_, summonY_, kSpawnEffect, 0, 0,
                                                  static_cast<CActBase*>(nullptr));
    }
  }
  if (stepFrames_ == 150) {
    stPlacement p;
    p.id = kWispId;
    p.x = summonX_;
    p.y = summonY_;
    p.mode = 3;
    p.speed = 2.0f;
    p.int1 = 360;
    CActEnemyFactory::SpawnEnemy(p);
  }
}

void CActEnemyBossYorra::Draw() {
  DrawSprite();
  float cx = 0.0f, cy = 0.0f;
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  // The halo has its own fixed alpha, so it stays visible and marks the boss's place while the
  // sprite is faded out.
  const stRect2D source{726.0f, 157.0f, kHaloSize, kHaloSize};
  const stRect2D destination{position_.x - cx - kHaloSize / 2, position_.y - cy - kHaloSize / 2, kHaloSize, kHaloSize};
  CDrawRequestQueue::GetInstance()->PushSpriteEx(kHaloLayer, kHaloImage, &source, &destination, 32767.0f, haloAngle_,
                                                 0.0f, 0.0f, kHaloAlpha << 24 | 0x00FFFFFFu);
  if (state_ == kBossFight2 || state_ == kBossFight3) DrawAimMarker(100);
}

// All four candidates are visited whatever the step's count, so the list of fields has a fixed
// length. script_ is left out, as it does not change after construction.
void CActEnemyBossYorra::VisitFields(IFieldVisitor& f) const {
  CActEnemyBoss::VisitFields(f);
  f.Field("alpha", alpha_);
  f.Field("halo", haloAngle_);
  f.Field("spin", spin_);
  for (int32_t i = 0; i < kCandidates; ++i) {
    f.Field("cx", candidates_[i][0]);
    f.Field("cy", candidates_[i][1]);
  }
  f.Field("sumx", summonX_);
  f.Field("sumy", summonY_);
}
