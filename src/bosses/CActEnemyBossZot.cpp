/*
 * Runs a flying boss whose first two fights follow a script of steps and whose third is written
 * out in ThirdFight. UpdateAttack counts the frame, lets the current step set vx_ and vy_, and
 * only then moves the boss and adds its body box, so steps steer by velocity instead of placing
 * it. nearestAngle_ links the steps: FindNearestPlayer refreshes it, and Approach, the dive and
 * the sprite's rotation read it later, so its age matters. OnEvent also feeds the steps, because
 * zeroing vy_ at a ceiling or on landing is what some of them wait for.
 */
#include "src/bosses/CActEnemyBossZot.h"

#include <cstdint>

#include "engine/math/VeskMath.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CPlayerMonitor.h"

namespace {

using Zot = CActEnemyBossZot;

// Looping strips laid out to the right of their first cell, drawn at their own size around (40, 40).
constexpr stAnimEntry Strip(int16_t number, int16_t frames, float x, float y, float duration, float height) {
  return {number, frames, x, y, duration, 40.0f, 40.0f, 80.0f, height, 80.0f, height, 32767, 1, 0, {0, 0}};
}
// The second strip of each row starts at x 480, just behind the longest first strip of 6 frames x
// 80.
const stAnimEntry kAnims[Zot::kAnimationCount] = {
    Strip(0, 6, 0.0f, 0.0f, 7.0f, 60.0f),   Strip(1, 6, 480.0f, 0.0f, 7.0f, 60.0f),
    Strip(2, 4, 0.0f, 60.0f, 5.0f, 60.0f),  Strip(3, 4, 480.0f, 60.0f, 5.0f, 60.0f),
    Strip(4, 2, 0.0f, 120.0f, 4.0f, 60.0f), Strip(5, 2, 480.0f, 120.0f, 4.0f, 60.0f),
    Strip(6, 2, 0.0f, 238.0f, 4.0f, 78.0f), Strip(7, 2, 480.0f, 238.0f, 4.0f, 78.0f),
};

constexpr float kFloorLine = 1400.0f;
// y grows downward, so positive speeds fall and negative ones rise.
constexpr float kCentreFall = 5.0f;
constexpr float kCentreRise = -2.0f;
constexpr float kCentreSpeed = 5.0f;
constexpr float kShockLift = -2.0f;

using ZotSteps::Aimed;
using ZotSteps::Approach;
using ZotSteps::Dive;
using ZotSteps::Hop;
using ZotSteps::Rest;
using ZotSteps::Rise;
using ZotSteps::Side;
using ZotSteps::Spray;
using ZotSteps::Up;
using ZotSteps::Volley;
using ZotSteps::Watch;

constexpr stZotShot Slowing(float speed, int32_t moveInt) { return ZotSteps::Slowing(50, speed, 1200, moveInt); }
// The last fight's rows across and curtains from below.
constexpr stShot kRowShot = stShot::Move(1).Kind(8).Lifetime(1200);
constexpr stShot kCurtainShot = stShot::Move(1).Kind(7).Lifetime(1200);

// The counts 7 and 8 must match the two step lists, as UpdateAttack ignores steps from the count
// on. Most moves go on to the following entry, so a list has to end in one that returns to step 0:
// Rest in the first fight, JumpShots in the second, where Watch can also go back by itself.
constexpr stZotScript kScript = {
    {{Approach(4.0f, 120, false), Hop(2.0f, -7.0f, 10),
      Volley(30, 200, false, false,
             {Aimed(7.0f), Side(13, 4.0f, 3000), Side(13, 4.0f, -3000), Side(13, 4.0f, 5000), Side(13, 4.0f, -5000)}),
      Spray(120, 400, 2, Slowing(3.0f, 600)), Rise(true), Dive(8.0f, 0, eZotLanding::kDust), Rest(300)},
     {Approach(5.0f, 70, true), Hop(1.0f, -7.0f, 10),
      Volley(30, 200, true, true,
             {Aimed(7.0f), Side(13, 4.0f, 3000), Side(13, 4.0f, -3000), Side(13, 4.0f, 5000), Side(13, 4.0f, -5000),
              Side(8, 2.0f, 7000), Side(8, 2.0f, -7000)}),
      Spray(120, 440, 2, Slowing(4.0f, 900)), Rise(false), Dive(11.0f, 0, eZotLanding::kQuiet), Watch(),
      ZotSteps::JumpShots({Up(0)})}},
    {7, 8},
    {1400.0f, false, false, 22.0f, false},
};

// The same hit points in each fight state, by player count.
constexpr int32_t kPoints[3][4] = {{5, 7, 9, 12}, {5, 7, 9, 12}, {5, 7, 9, 12}};

// Null slots and dead players are passed over, so the callback can use its reference without a
// test; without a monitor nothing is called.
template <class Each>
void ForEachPlayerInPlay(Each each) {
  if (!CPlayerMonitor::HasInstance()) return;
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  for (int32_t i = 0; i < monitor->GetPlayerCount(); ++i) {
    CActPlayer* player = monitor->GetPlayer(i);
    if (player && !player->IsDead()) each(*player);
  }
}

}  // namespace

const stAnimEntry* CActEnemyBossZot::Animations() { return kAnims; }

// The table is taken as a reference to a 3 x 4 array, so one of another shape does not compile.
stBossParams CActEnemyBossZot::Params(float wakeDy, const int32_t (&points)[3][4]) {
  stBossParams p;
  p.wakeDx = 700.0f;
  p.wakeDy = wakeDy;
  p.waitFacesLeft = true;
  p.talks[0] = kTalkOpening;
  p.talks[1] = kTalkClosing;
  p.music = kMusic;
  p.fights = 3;
  for (int32_t fight = 0; fight < 3; ++fight) {
    for (int32_t n = 0; n < 4; ++n) p.hitPoints[fight][n] = points[fight][n];
  }
  p.breakFrames = 60;
  p.dropsItems = true;
  return p;
}

CActEnemyBossZot::CActEnemyBossZot() : CActEnemyBossZot(Params(30.0f, kPoints), kFloorLine, kScript) {}

CActEnemyBossZot::CActEnemyBossZot(const stBossParams& params, float floorLine, const stZotScript& script)
    : CActEnemyBoss(params), floorLine_(floorLine), script_(script) {}

void CActEnemyBossZot::Setup(void* param) {
  CActEnemyBase::Setup(param);
  MakeSprite(kImage, kAnims, kAnimationCount)->SetColour(0xFFFFFFFFu);
  SetBodyRect(-15.0f, -40.0f, 15.0f, 20.0f);
  SetHitPoints(1);
  SetAnimation(speed_ > 0.0f ? kHoverRight : kHoverLeft);
  facing_ = 1.0f;
  moveTable_ = &kDefaultTable;
  invincibleFrames_ = kInvincibleFrames;
}

void CActEnemyBossZot::RaiseFlags() {
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
}

// Entering the first fight keeps the velocity the boss came with. Approach leaves vx_ alone until
// frame 10, so without this the boss would lose its motion for the first frames.
void CActEnemyBossZot::ResetAttack() {
  const float vx = vx_, vy = vy_;
  CActEnemyBoss::ResetAttack();
  if (state_ == kBossFight1) {
    vx_ = vx;
    vy_ = vy;
  }
}

void CActEnemyBossZot::RunState() {
  if (state_ == kBossWait) alpha_ = 255;
  // Noted before the base runs, since the base may change the state; the boss is then hidden even
  // on the frame the burst ends.
  const bool bursting = state_ == kBossBurst;
  CActEnemyBoss::RunState();
  if (bursting) alpha_ = 0;
}

void CActEnemyBossZot::Update() {
  CActEnemyBoss::Update();
  if (!sprite_) return;
  sprite_->SetColour(static_cast<uint32_t>(alpha_) << 24 | 0x00FFFFFFu);
  // Only the dive sprite is turned, to the angle it flies along; the other animations go back to
  // 0, or they would keep the tilt of the last dive.
  const bool turned = animation_ == kDive;
  sprite_->SetRotated(turned);
  sprite_->SetAngle(turned ? nearestAngle_ : 0);
}

void CActEnemyBossZot::Draw() {
  DrawSprite();
  if (state_ == kBossFight1 || state_ == kBossFight2 || state_ == kBossFight3) DrawAimMarker(kAimAlpha);
}

void CActEnemyBossZot::OnEvent(int32_t code) {
  CActEnemyBase::OnEvent(code);
  // This also moves the steps on: a ceiling hit in Rise ends the climb, because vy_ is no longer
  // below 0.
  if (code == kEventCeiling || code == kEventLanded) vy_ = 0.0f;
  if (code == kEventPushedSide) facing_ = -facing_;
}

void CActEnemyBossZot::UpdateAttack() {
  SetOldPosition(position_.x, position_.y);
  TickStep();
  if (state_ == kBossFight1 || state_ == kBossFight2) {
    // One step a frame: a step reached runs from the next frame.
    const int32_t fight = state_ == kBossFight1 ? 0 : 1;
    // A step number outside the script runs nothing, while the velocity it left behind still moves
    // the boss below.
    if (attackStep_ >= 0 && attackStep_ < script_.counts[fight]) {
      RunStep(script_.fights[fight][attackStep_], attackStep_);
    }
  } else if (state_ == kBossFight3) {
    ThirdFight();
  }
  SetPosition(position_.x + vx_, position_.y + vy_);
  AddBodyBox(&EnemyBodyHit, kCollActorBody);
}

// Angles run 65536 to a turn with 0 to the right and 0x4000 down, so this range is the left half,
// straight up and down included. It is only as fresh as the last FindNearestPlayer.
bool CActEnemyBossZot::PlayerToTheLeft() const { return nearestAngle_ >= 0x4000 && nearestAngle_ <= 0xC000; }

// A speed of 0 counts as left, which agrees with Hop.
void CActEnemyBossZot::FaceBySpeed() { SetAnimation(vx_ > 0.0f ? kMoveRight : kMoveLeft); }

void CActEnemyBossZot::ShootingPose() { SetAnimation(animation_ == kMoveRight ? kShootRight : kShootLeft); }

void CActEnemyBossZot::Shot(const stZotShot& s) {
  ShotFrom(position_.x - kShotOffset, position_.y - kShotOffset, s.shot, s.angle);
}

void CActEnemyBossZot::ShotFrom(float x, float y, const stShot& shot, int32_t angle) {
  CActBulletFactory::CreateBullet(shot, x, y, angle);
}

void CActEnemyBossZot::Effect(float x, float y, int32_t kind, int32_t angle, int32_t parameter) {
  if (!CEffectManager::HasInstance()) return;
  CActBase* const noOwner = nullptr;
  CEffectManager::GetInstance()->CreateEffect(x, y, kind, angle, parameter, noOwner);
}

// The side is chosen from the angle taken on frame 1 and kept for the whole step, so a player who
// slips past is not followed. Before frame 10 the old vx_ carries on.
void CActEnemyBossZot::Approach(float speed) {
  if (stepFrames_ == 1) FindNearestPlayer();
  if (stepFrames_ >= 10) vx_ = PlayerToTheLeft() ? -speed : speed;
}

// Keeps the direction of travel and replaces only its size. A jump of -7 gains 0.1 a frame and
// reaches 0 after about 70 frames, so the step ends at the top of the hop and the volley after it
// is fired from the air.
void CActEnemyBossZot::Hop(float sideways, float jump) {
  if (stepFrames_ == 1) vy_ = jump;
  vx_ = vx_ <= 0.0f ? -sideways : sideways;
  vy_ += 0.1f;
  FaceBySpeed();
}

// From -8 at frame 60, the climb slows by 0.05 a frame and tops out near frame 219. The test
// against frame 100 is needed because vy_ may already be 0 before the climb starts, or early in it
// after a ceiling hit. The angle taken at the end is the one the dive flies along.
bool CActEnemyBossZot::Rise() {
  if (stepFrames_ == 60) vy_ = -8.0f;
  if (stepFrames_ >= 60 && vy_ < 0.0f) vy_ += 0.05f;
  if (stepFrames_ <= 100 || vy_ < 0.0f) return false;
  SetAnimation(kDive);
  FindNearestPlayer();
  return true;
}

// The velocity is worked out anew each frame from the stored angle, so the path is straight unless
// the angle is refreshed. At 0x4000 and speed 8 this gives vx 0 and vy 8, straight down.
void CActEnemyBossZot::DiveAlong(float speed) {
  float s = 0.0f, c = 0.0f;
  VeskMath::SinCos(nearestAngle_, &s, &c);
  vy_ = speed * s;
  vx_ = speed * c;
}

// The frame limit ends a dive whose angle is level or upward and would not reach the floor.
bool CActEnemyBossZot::DiveEnds(float floorLine) const {
  return position_.y >= floorLine || stepFrames_ >= kDiveFrames;
}

void CActEnemyBossZot::LandingDust() {
  const float x = position_.x, y = position_.y;
  Effect(x, y, kDustEffect, 0, 0);
  for (int32_t k = 0; k < 2; ++k) {
    // Drawn in separate statements because C++ leaves the order of evaluating arguments open; this
    // way the random numbers are always used in the same order. Less 10, a draw of 0 to 20
    // scatters the dust up to 10 either way.
    const int32_t r2 = VeskMath::RandInt(0, 20);
    const int32_t r1 = VeskMath::RandInt(0, 20);
    Effect(x - 10.0f + static_cast<float>(r1), y - 10.0f + static_cast<float>(r2), kDustEffect, 0, 0);
  }
}

void CActEnemyBossZot::LandingSplash() {
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t r2 = VeskMath::RandInt(30, 70);
    const int32_t r1 = VeskMath::RandInt(0, 60);
    Effect(position_.x + static_cast<float>(r1), position_.y + static_cast<float>(r2), kSplashEffect, 0, 0);
  }
}

void CActEnemyBossZot::Watch(int32_t jump) {
  vx_ = 0.0f;
  vy_ = 0.0f;
  FindNearestPlayerAxis();
  // Jumps once the nearest player is within 60 across and at least 80 away in height, above or
  // below since the distances are absolute. With nobody there for 300 frames the script starts
  // over.
  if (GetNearestAbsDX() <= 60.0f && GetNearestAbsDY() >= 80.0f) {
    GoToStep(jump);
  } else if (stepFrames_ >= 300) {
    GoToStep(0);
  }
}

void CActEnemyBossZot::JumpShots(const stZotStep& step) {
  if (stepFrames_ == 1) {
    SetAnimation(kShootLeft);
    vy_ = -8.0f;
  }
  // vx_ is still 0 from Watch, so the jump is vertical: -8 plus 0.08 a frame turns to falling at
  // about frame 100. The step lasts its full 360 frames even if the boss lands sooner.
  vy_ += 0.08f;
  if (stepFrames_ == 3 || stepFrames_ == 6 || stepFrames_ == 9) {
    for (int32_t k = 0; k < step.shotCount; ++k) Shot(step.shots[k]);
  }
  if (stepFrames_ >= 360) GoToStep(0);
}

// Inside the band vx_ is left as it was, so a boss that is still too high drifts on and is turned
// back at the far edge until AtTheCentre accepts its height as well.
void CActEnemyBossZot::TowardTheCentre() {
  if (position_.x > kCentreRight) {
    vx_ = -kCentreSpeed;
  } else if (position_.x < kCentreLeft) {
    vx_ = kCentreSpeed;
  }
}

bool CActEnemyBossZot::AtTheCentre(float low) const {
  return position_.x >= kCentreLeft && position_.x <= kCentreRight && position_.y >= low;
}

void CActEnemyBossZot::WaveSparks() {
  for (int32_t k = 0; k < 10; ++k) {
    Effect(position_.x, position_.y, kWaveEffect, k * kWaveAngleStep, kWaveEffectParameter);
  }
}

void CActEnemyBossZot::RunStep(const stZotStep& step, int32_t number) {
  // Read once, so the tests below use this frame's count even after GoToStep.
  const int32_t f = stepFrames_;
  const int32_t next = number + 1;
  switch (step.move) {
    case eZotMove::kApproach:
      // When falling, the pose is chosen before the new speed is set and so follows the previous
      // frame's direction; otherwise it follows the new one at once.
      if (step.falls) {
        ApplyGravity();
        FaceBySpeed();
        Approach(step.speed);
      } else {
        Approach(step.speed);
        FaceBySpeed();
      }
      if (f >= step.until) GoToStep(next);
      break;
    case eZotMove::kHop:
      Hop(step.speed, step.jump);
      // The frame test keeps an early ceiling hit, which sets vy_ to 0, from cutting the hop off
      // at once.
      if (f > step.until && vy_ >= 0.0f) GoToStep(next);
      break;
    case eZotMove::kVolley:
      vx_ = 0.0f;
      vy_ = 0.0f;
      if (step.shootsLeft) {
        SetAnimation(kShootLeft);
      } else {
        ShootingPose();
      }
      // every[0] is a divisor and must not be 0. An interval of 30 with an end at 200 fires at 30,
      // 60 and so on to 180, six volleys.
      if (f % step.every[0] == 0) {
        RequestSound(kShotSound);
        for (int32_t k = 0; k < step.shotCount; ++k) Shot(step.shots[k]);
      }
      if (f >= step.until) {
        GoToStep(next);
        // The side comes from the angle Approach took, not a new search. This move pose is what
        // ShootingPose looks at when the next step first shoots.
        SetAnimation(step.leavesToPlayer && !PlayerToTheLeft() ? kMoveRight : kMoveLeft);
      }
      break;
    case eZotMove::kSpray:
      ApplyGravity();
      for (int32_t k = 0; k < step.shotCount; ++k) {
        if (f < step.from || f % step.every[k] != 0) continue;
        ShootingPose();
        // A copy, because the script is constant and shared by every pass; the random angle and
        // speed must not build up in it.
        stZotShot sprayed = step.shots[k];
        sprayed.angle = VeskMath::RandInt(0, 0x10000);
        if (k == 0 && step.speedSpread > 0.0f) sprayed.shot.speed += VeskMath::RandFloatRange(0.0f, step.speedSpread);
        Shot(sprayed);
      }
      if (f >= step.until) GoToStep(next);
      break;
    case eZotMove::kPairs:
      if (f >= step.from && f % step.every[0] == 0) {
        // One search per salvo, so its shots share the same turn. When aimed, the script's angles
        // are offsets from the player's direction: with the player at 0x8000, an offset of 3000
        // fires at 35768. Otherwise they are used as they stand.
        const int32_t turn = step.aimed ? FindNearestPlayer() : 0;
        for (int32_t k = 0; k < step.shotCount; ++k) {
          stZotShot turned = step.shots[k];
          turned.angle += turn;
          Shot(turned);
        }
      }
      if (f >= step.until) GoToStep(next);
      break;
    case eZotMove::kRise:
      if (step.falls) FaceBySpeed();
      if (Rise()) GoToStep(next);
      break;
    case eZotMove::kDive:
      // The angle found while steered is flown from the next frame.
      DiveAlong(step.speed);
      if (step.steer > 0 && f <= step.steer) FindNearestPlayer();
      // A quiet landing matches neither effect but still plays the sound. Running out of time
      // counts as a landing too.
      if (DiveEnds(floorLine_)) {
        if (step.landing == eZotLanding::kDust) LandingDust();
        if (step.landing == eZotLanding::kSplash) LandingSplash();
        RequestSound(kLandingSound);
        GoToStep(next);
      }
      break;
    case eZotMove::kRest:
      vx_ = 0.0f;
      vy_ = 0.0f;
      if (f >= step.until) GoToStep(0);
      break;
    case eZotMove::kWatch:
      Watch(next);
      break;
    case eZotMove::kJumpShots:
      JumpShots(step);
      break;
  }
}

// Step 0 brings the boss to the middle, step 1 sends out the shock that throws the players back,
// and step 2 is the storm, which has no exit here and goes on until the fight ends.
void CActEnemyBossZot::ThirdFight() {
  // One step after another in the same frame: a step reached runs its own test at once.
  const stZotShock& shock = script_.shock;
  if (attackStep_ == 0) {
    // Above the wanted height the boss falls at 5. If the script lets it rise from the floor, it
    // climbs at 2 until it is over that height, then falls again, and this repeats until it is
    // also inside the middle band.
    if (position_.y <= shock.centreLow) {
      vy_ = kCentreFall;
    } else if (shock.risesFromFloor && position_.y >= floorLine_) {
      vy_ = kCentreRise;
    }
    TowardTheCentre();
    if (AtTheCentre(shock.centreLow)) GoToStep(1);
  }
  if (attackStep_ == 1) {
    // The shock belongs to a single frame; repeated on each of the 20 it would push the players
    // again and again.
    if (stepFrames_ == 1) {
      SetAnimation(kShootLeft);
      WaveSparks();
      if (shock.ring) Effect(position_.x, position_.y, kWaveRingEffect, 0, 9);
      vx_ = 0.0f;
      PushPlayers(shock.push, shock.fling);
    }
    if (stepFrames_ >= 20) {
      GoToStep(2);
      SetAnimation(kMoveRight);
    }
  }
  if (attackStep_ == 2) Storm();
}

void CActEnemyBossZot::Storm() {
  // Rising curtains with a gap around the middle where the boss sits, fast then slow, and rows across.
  const int32_t f = stepFrames_;
  // A count of 0 is a multiple of any interval, so without f >= 1 everything would fire at once on
  // the frame the storm is reached. The fast and slow curtains share a frame only every 4450
  // frames, as 50 and 89 have no common factor.
  if (f >= 1 && f % 50 == 0) Curtain(4.0f);
  if (f >= 1 && f % 89 == 0) Curtain(1.5f);
  if (f >= 1 && f % 70 == 0) {
    for (const float y : {880.0f, 1020.0f, 1160.0f, 1300.0f, 1440.0f}) {
      // Each height gets two shots facing each other: from the left edge to the right at 3, and
      // from the right edge to the left at 2.
      ShotFrom(-20.0f, y, kRowShot.Speed(3.0f), 0);
      ShotFrom(1200.0f, y, kRowShot.Speed(2.0f), 0x8000);
    }
  }
}

void CActEnemyBossZot::PushPlayers(float push, bool fling) {
  const float x = position_.x;
  ForEachPlayerInPlay([x, push, fling](CActPlayer& player) {
    // A player exactly level with the boss is pushed right, so nobody is left without a direction.
    const bool right = player.GetX() >= x;
    player.SetImpulse(right ? push : -push, kShockLift);
    if (fling) player.OnEvent(right ? kEventFlingRight : kEventFlingLeft);
    player.OnEvent(kEventBounce);
  });
}

void CActEnemyBossZot::Curtain(float speed) {
  // Sorted, the columns stand 140 apart except between 500 and 660, where the gap is 160, centred
  // on 580. 0xC000 sends the shots straight up.
  static const float kXs[] = {80.0f, 660.0f, 220.0f, 800.0f, 360.0f, 940.0f, 500.0f, 1080.0f};
  RequestSound(kSmallShotSound);
  for (const float x : kXs) ShotFrom(x, 1560.0f, kCurtainShot.Speed(speed), 0xC000);
}

void CActEnemyBossZot::VisitFields(IFieldVisitor& f) const {
  CActEnemyBoss::VisitFields(f);
  f.Field("alpha", alpha_);
}
