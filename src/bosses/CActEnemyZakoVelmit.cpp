/*
 * Runs a floating boss minion as a state machine. Each Update counts a frame, runs the act for
 * mode_, lifts the minion off the floor, applies its velocity and turns its aura. The moving
 * states steer by the angle to the nearest player and add a bob. When hit points fall to a state's
 * threshold, KnockOut restarts the counter, enters a down state and reports to the boss; that
 * state waits on the same counter before the minion rises. Numbers that differ between versions
 * are read through kind_.
 */
#include "src/bosses/CActEnemyZakoVelmit.h"

#include <cstdint>
#include <limits>

#include "engine/graphics/Vertex2D.h"
#include "engine/math/VeskMath.h"
#include "src/bosses/CActEnemyBoss.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActManager.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"

namespace {

// 65 high around (20, 33), looping; the left-facing twin of each entry lies 240 further right.
constexpr stAnimEntry Entry(int16_t number, int16_t frames, float x, float y) {
  return {number, frames, x, y, 7.0f, 20.0f, 33.0f, 40.0f, 65.0f, 40.0f, 65.0f, 32767, 1, 0, {0, 0}};
}
// Floating (6 frames), knocked out, and the knocked-out blink.
const stAnimEntry kAnims[] = {
    Entry(0, 6, 0.0f, 0.0f),    Entry(1, 6, 240.0f, 0.0f), Entry(2, 1, 0.0f, 65.0f),
    Entry(3, 1, 240.0f, 65.0f), Entry(4, 1, 40.0f, 65.0f), Entry(5, 1, 280.0f, 65.0f),
};
constexpr int32_t kFloatRight = 0, kFloatLeft = 1, kDown = 2, kBlink = 4;

constexpr int32_t kRingEffect = 47;
constexpr int32_t kStarEffect = 48;
constexpr int32_t kSparkEffect = 49;
constexpr uint32_t kAuraAlpha = 205;
constexpr float kAuraSize = 128.0f;

// Added as unsigned because signed overflow is undefined in C++. Wrapping at 32 bits leaves the
// low 16 bits, which hold the direction, unchanged.
int32_t AddAngle(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The player is to the right below a quarter turn or beyond three quarters.
bool PlayerToTheRight(int32_t angle) {
  // The mask folds negative and many-turn angles into one turn: -400 becomes 65136, which is
  // beyond 0xC000 and so right. Exactly 0x4000 or 0xC000 counts as left.
  const int32_t a = angle & 0xFFFF;
  return a < 0x4000 || a > 0xC000;
}

}  // namespace

const CActEnemyZakoVelmit::stVelmitKind CActEnemyZakoVelmit::kKind = {
    127,                 // the boss told
    900,   0.0f,         // roaming bob
    0,                   // a hover never knocks it out
    900,   0.0f,  99,    // dash
    600,   false,        // up after a dash, through state 3
    false, 0.3f,  0.0f,  // swoop
    1200,  false,        // up after a swoop
};

// Only a reference to `kind` is kept, so the argument must outlive the minion; kKind is static for
// that reason.
CActEnemyZakoVelmit::CActEnemyZakoVelmit(const stVelmitKind& kind) : kind_(kind) { activeState_ = kActivityAsleep; }

void CActEnemyZakoVelmit::Setup(void* param) {
  CActEnemyBase::Setup(param);
  CSpriteAct* sprite = MakeSprite(kImage, kAnims, 6);
  sprite->SetColour(0xFFFFFFFFu);
  SetBodyRect(-15.0f, -18.0f, 15.0f, 18.0f);
  SetHitPoints(kHitPoints);
  facing_ = 1.0f;
  moveTable_ = &kDefaultTable;
}

void CActEnemyZakoVelmit::Update() {
  CActEnemyBase::Update();
  if (dead_) return;
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
  SetFlag(kFlagNoTerrain);
  SetFlag(kFlagWalkerBody);
  // Held at the top instead of overflowing, so the tests for a time gone by stay true.
  if (frameCounter_ < std::numeric_limits<int32_t>::max()) ++frameCounter_;
  CountInvincibility();
  // Stored before the frame's first move, so the old position differs from the new one by the
  // state's step, the lift and the velocity together.
  SetOldPosition(position_.x, position_.y);
  RunState();
  if (position_.y > kCeilingOfFloor) MoveBy(0.0f, -kRise);
  MoveBy(vx_, vy_);
  auraAngle_ = AddAngle(auraAngle_, kAuraTurn);
  AddBodyBox(&CActEnemyBoss::HurtingBodyHit, kCollActorBody);
  AdvanceSprite();
}

// `n` is a copy, so a reset of frameCounter_ inside a case does not affect later tests in the same
// frame. After a reset to 0 the next Update counts first, and the new state starts at n = 1.
void CActEnemyZakoVelmit::RunState() {
  const int32_t n = frameCounter_;
  switch (mode_) {
    case kRoam:
      // Kept in speed_ rather than a local because a swoop without swoopFixed reads it too.
      speed_ = n < 600 ? 1.2f : 0.8f;
      Home(speed_, 0.3f);
      Bob(2.0f, kind_.roamBobX, kind_.roamBob);
      if (hitPoints_ <= 99) KnockOut(kRoamDown);
      break;
    case kRoamDown:
      Sink();
      // The blink pose lasts the single frame n = 20; frame 21 puts the down pose back.
      SetAnimation(n == 20 ? kBlink : kDown);
      if (n > 600) {
        hitPoints_ = kHitPoints;
        mode_ = kRoam;
        frameCounter_ = 0;
        GetUp();
      }
      break;
    // Lasts one frame: it restores the hit points and zeroes the counter so that the hover begins
    // at n = 1, the only frame on which it looks for the player.
    case kHoverStart:
      hitPoints_ = kHitPoints;
      frameCounter_ = 0;
      mode_ = kHover;
      break;
    case kHover:
      if (n == 1) FindNearestPlayer();
      if (n >= 120) {
        Glide(1.1f);
        Bob(2.0f, 0.0f, 900);
      }
      // Outside 40..1160 the push of 2 outweighs the glide's 1.1, so the two together still bring
      // it inward by at least 0.9 a frame.
      if (position_.x < 40.0f) MoveBy(2.0f, 0.0f);
      if (position_.x > 1160.0f) MoveBy(-2.0f, 0.0f);
      // Tested before the time limit, so a knock-out wins when both fall on one frame. With
      // hoverDown 98, two of the 100 points must be lost.
      if (kind_.hoverDown > 0 && hitPoints_ <= kind_.hoverDown) {
        KnockOut(kDashDown);
        SetAnimation(kDown);
      } else if (n > 500) {
        mode_ = kDash;
        frameCounter_ = 0;
      }
      break;
    case kDash:
      if (n == 1) SetAnimation(PlayerToTheRight(FindNearestPlayer()) ? kFloatRight : kFloatLeft);
      // It waits through frame 119, then glides at 3 on frames 120 to 401, which is 282 frames or
      // 846 units along the angle, bob aside.
      if (n >= 120) {
        Glide(3.0f);
        Bob(2.0f, kind_.dashBobX, kind_.dashBob);
      }
      if (hitPoints_ <= kind_.dashDown) {
        KnockOut(kDashDown);
        SetAnimation(kDown);
      } else if (n > 400) {
        mode_ = kHover;
        frameCounter_ = 0;
      }
      break;
    case kDashDown:
      Sink();
      if (n > kind_.dashUpAfter) {
        mode_ = kind_.dashUpHovers ? kHover : kHoverStart;
        hitPoints_ = kHitPoints;
        frameCounter_ = 0;
        GetUp();
      }
      break;
    // Refilling the points and zeroing the counter every frame means no loss adds up here, and
    // nothing in this state leads out of it; mode_ has to be set from elsewhere.
    case kIdle:
      hitPoints_ = kHitPoints;
      frameCounter_ = 0;
      break;
    case kSwoop: {
      // Aims afresh every frame, unlike the hover and the dash, so the swoop curves after a moving
      // player.
      const int32_t a = FindNearestPlayer();
      float sine = 0.0f, cosine = 0.0f;
      VeskMath::SinCos(a, &sine, &cosine);
      const float speed = kind_.swoopFixed ? 2.0f : speed_;
      MoveBy(speed * cosine, kind_.swoopY * sine);
      SetAnimation(cosine > 0.0f ? kFloatRight : kFloatLeft);
      const int32_t b = bobAngle_;
      // Both axes follow the sine, so this bob runs back and forth on a slanted line, where Bob
      // with its cosine for x traces an oval.
      MoveBy(kind_.swoopBobX * VeskMath::Sin(b), 6.0f * VeskMath::Sin(b));
      bobAngle_ = AddAngle(bobAngle_, 400);
      if (position_.y < 700.0f) MoveBy(0.0f, 1.0f);
      if (hitPoints_ <= 98) KnockOut(kSwoopDown);
      break;
    }
    case kSwoopDown:
      if (kind_.swoopUpQuietly) SetAnimation(n == 1 ? kBlink : kDown);
      if (n > kind_.swoopUpAfter) {
        // Back at 99, not 100, so after the first knock-out a single lost point reaches the
        // threshold of 98 again.
        hitPoints_ = 99;
        mode_ = kSwoop;
        // The quiet version can leave the counter running because the swoop never reads it and
        // KnockOut zeroes it before the next wait.
        if (!kind_.swoopUpQuietly) {
          frameCounter_ = 0;
          GetUp();
        }
      }
      break;
    default:
      // Not one of its states: it only floats up from the floor and hurts on contact.
      break;
  }
}

void CActEnemyZakoVelmit::Home(float speed, float pull) {
  const int32_t a = FindNearestPlayer();
  SetAnimation(PlayerToTheRight(a) ? kFloatRight : kFloatLeft);
  float sine = 0.0f, cosine = 0.0f;
  VeskMath::SinCos(a, &sine, &cosine);
  MoveBy(speed * cosine, pull * sine);
}

void CActEnemyZakoVelmit::Glide(float speed) {
  float sine = 0.0f, cosine = 0.0f;
  VeskMath::SinCos(nearestAngle_, &sine, &cosine);
  MoveBy(speed * cosine, speed * sine);
  SetAnimation(cosine > 0.0f ? kFloatRight : kFloatLeft);
}

// The amounts are speeds, not distances: with amount 2 and turn 900 a full bob takes about 73
// frames and spans roughly 46 units in height.
void CActEnemyZakoVelmit::Bob(float amount, float amountX, int32_t turn) {
  float sine = 0.0f, cosine = 0.0f;
  VeskMath::SinCos(bobAngle_, &sine, &cosine);
  MoveBy(amountX * cosine, amount * sine);
  bobAngle_ = AddAngle(bobAngle_, turn);
}

void CActEnemyZakoVelmit::Sink() {
  if (position_.y < kSinkTo) MoveBy(0.0f, 1.0f);
}

void CActEnemyZakoVelmit::KnockOut(int32_t state) {
  // The draws happen whether or not effects can be shown, so the random sequence does not depend on it.
  CEffectManager* effects = CEffectManager::HasInstance() ? CEffectManager::GetInstance() : nullptr;
  const float x = position_.x + 20.0f;
  const float y = position_.y + 30.0f;
  CActBase* const noOwner = nullptr;
  for (int i = 0; i < 6; ++i) {
    // Each draw gets its own variable because C++ does not fix the order in which call arguments
    // are evaluated; this keeps the sequence of draws the same everywhere.
    const int32_t a = VeskMath::RandInt(0, 65536);
    const int32_t p = 3 + VeskMath::RandInt(0, 6);
    if (effects) effects->CreateEffect(x, y, kRingEffect, a, p, noOwner);
    const int32_t b = VeskMath::RandInt(0, 65536);
    const int32_t q = 5 + VeskMath::RandInt(0, 8);
    if (effects) effects->CreateEffect(x, y, kStarEffect, b, q, noOwner);
  }
  for (int i = 0; i < 11; ++i) {
    const int32_t c = VeskMath::RandInt(0, 65536);
    if (effects) effects->CreateEffect(x, y, kSparkEffect, c, 18, noOwner);
  }
  frameCounter_ = 0;
  mode_ = state;
  TellBoss(kKnockedOut);
}

void CActEnemyZakoVelmit::GetUp() { TellBoss(kUp); }

void CActEnemyZakoVelmit::TellBoss(float value) {
  if (CActManager::HasInstance()) CActManager::GetInstance()->SendFloat(kind_.bossId, value);
}

void CActEnemyZakoVelmit::Draw() {
  if (activeState_ != kActivityAwake) return;
  DrawSprite();
  float cx = 0.0f, cy = 0.0f;
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  // Half the size is taken off each axis, which centres the 128 square on the position. Without a
  // camera the offsets stay 0.
  const stRect2D source{785.0f, 815.0f, kAuraSize, kAuraSize};
  const stRect2D destination{position_.x - cx - kAuraSize / 2, position_.y - cy - kAuraSize / 2, kAuraSize, kAuraSize};
  CDrawRequestQueue::GetInstance()->PushSpriteEx(5, kAuraImage, &source, &destination, 32767.0f, auraAngle_, 0.0f, 0.0f,
                                                 kAuraAlpha << 24 | 0x00FFFFFFu);
  DrawAimMarker(100);
}

void CActEnemyZakoVelmit::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("bob", bobAngle_);
  f.Field("vframes", frameCounter_);
  f.Field("aura", auraAngle_);
}
