#include "src/enemies/CActEnemyKedamaFamily.h"

#include <cstdint>
#include <limits>

#include "src/enemies/KedamaRules.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"

namespace {

constexpr int32_t kDepth = 32767;
constexpr int32_t kColours = 5;
constexpr int32_t kEntries = 6;
// Each colour has a row of the sheet; walking right starts at x 360, left at x 200.
constexpr float kRows[kColours] = {161.0f, 201.0f, 241.0f, 281.0f, 321.0f};
constexpr float kRightX = 360.0f;
constexpr float kLeftX = 200.0f;
// Entries in use per colour: walking only; the Green's flipped and sliding shells; the Blue's jump.
constexpr int32_t kEntryCount[kColours] = {2, 2, 6, 4, 2};

// Small: 40 x 39 frames drawn as they are around (20, 20). Big: the same frames taken 40 x 40 and drawn at
// 80 x 79 around (40, 40).
constexpr stAnimEntry Entry(bool big, int16_t number, int16_t frames, float x, float y) {
  return big ? stAnimEntry{number, frames, x, y, 8.0f, 40.0f, 40.0f, 40.0f, 40.0f, 80.0f, 79.0f, kDepth, 1, 1, {0, 0}}
             : stAnimEntry{number, frames, x, y, 8.0f, 20.0f, 20.0f, 40.0f, 39.0f, 40.0f, 39.0f, kDepth, 1, 0, {0, 0}};
}

// Walking (4 frames) right and left, then the same pair as the jump (Blue), or one still frame of each as the
// flipped and the sliding shell (Green). Colours that do not use entries 2 to 5 never reach them.
constexpr int16_t FramesOf(int32_t colour, int32_t entry) {
  return entry >= 2 && colour == static_cast<int32_t>(eKedamaColour::kGreen) ? 1 : 4;
}

struct stTable {
  stAnimEntry entries[kEntries];
};

constexpr stTable MakeTable(bool big, int32_t colour) {
  stTable t{};
  for (int32_t n = 0; n < kEntries; ++n) {
    t.entries[n] = Entry(big, static_cast<int16_t>(n), FramesOf(colour, n), n % 2 == 0 ? kRightX : kLeftX,
                         kRows[colour]);
  }
  return t;
}

constexpr stTable kTables[2][kColours] = {
    {MakeTable(false, 0), MakeTable(false, 1), MakeTable(false, 2), MakeTable(false, 3), MakeTable(false, 4)},
    {MakeTable(true, 0), MakeTable(true, 1), MakeTable(true, 2), MakeTable(true, 3), MakeTable(true, 4)},
};

// Body rectangles (left, top, right, bottom) per size and colour.
constexpr float kBodies[2][kColours][4] = {
    {{-15, -20, 15, 20}, {-15, -20, 15, 20}, {-15, -20, 15, 20}, {-15, -20, 15, 20}, {-14, -15, 14, 20}},
    {{-30, -40, 30, 40}, {-35, -40, 35, 40}, {-35, -40, 35, 40}, {-35, -40, 35, 40}, {-31, -35, 31, 40}},
};

constexpr float kSmallLedgeWidth = 5.0f;
constexpr float kBigBlownLedgeWidth = 20.0f;

}  // namespace

CActEnemyKedamaFamily::CActEnemyKedamaFamily(eKedamaColour colour, bool big) : colour_(colour), big_(big) {
  activeState_ = kActivityAsleep;
}

void CActEnemyKedamaFamily::Setup(void* param) {
  CActEnemyBase::Setup(param);
  const int32_t c = static_cast<int32_t>(colour_);
  const stTable& table = kTables[big_ ? 1 : 0][c];
  CSpriteAct* sprite = MakeSprite(kImage, table.entries, kEntryCount[c]);
  sprite->SetColour(0xFFFFFFFFu);
  SetHitPoints(1);
  facing_ = 1.0f;
  moveTable_ = &kDefaultTable;
  const float* body = kBodies[big_ ? 1 : 0][c];
  SetBodyRect(body[0], body[1], body[2], body[3]);
  // The plain walkers pick theirs in every update.
  if (colour_ != eKedamaColour::kPlain) FaceBySpeed();
  if (colour_ == eKedamaColour::kBlue) sprite->Play(animation_);
}

bool CActEnemyKedamaFamily::BeginFrame() {
  CActEnemyBase::Update();
  // Shots, attacks and arms pass through a Black one, awake or not.
  if (colour_ == eKedamaColour::kBlack) {
    SetFlag(kFlagNoPlayerShot);
    SetFlag(kFlagNoArm);
  }
  if (activeState_ != kActivityAwake) return false;
  if (colour_ != eKedamaColour::kBlack) CountInvincibility();
  if (colour_ == eKedamaColour::kGreen) animationCounter_ += 1.0f;
  return true;
}

void CActEnemyKedamaFamily::Update() {
  switch (colour_) {
    case eKedamaColour::kPlain: UpdateWalker(); return;
    case eKedamaColour::kBlown: UpdateBlown(); return;
    case eKedamaColour::kGreen: UpdateShell(); return;
    case eKedamaColour::kBlue: UpdateJumper(); return;
    case eKedamaColour::kBlack: UpdateBlack(); return;
  }
}

void CActEnemyKedamaFamily::Move() {
  SetPosition(position_.x + vx_ + carryVelocity_.x, position_.y + vy_ + carryVelocity_.y);
  SetCarryVelocity(0.0f, 0.0f);
}

void CActEnemyKedamaFamily::UpdateWalker() {
  if (!BeginFrame()) return;
  FaceBySpeed();
  SetOldPosition(position_.x, position_.y);
  if (mode_ == 0) {
    WalkAndFall();
  } else if (mode_ == 1) {
    // One hop at the speed, then a straight fall; the speed is used up once the fall is under way.
    if (hopState_ == 0 && speed_ != 0.0f) {
      hopState_ = 1;
      vy_ = speed_;
    }
    if (vy_ < kFallCap) vy_ += kHopFall;
    if (vy_ >= 1.0f) {
      hopState_ = 0;
      speed_ = 0.0f;
    }
  }
  Move();
  AddWalkingBody();
  AdvanceSprite();
}

void CActEnemyKedamaFamily::UpdateBlown() {
  UpdateWalker();
  if (activeState_ != kActivityAwake) return;
  FaceBySpeed();
  AddLedgeProbe(big_ ? kBigBlownLedgeWidth : kSmallLedgeWidth);
}

void CActEnemyKedamaFamily::UpdateShell() {
  if (!BeginFrame()) return;
  if (animation_ < kUpRight) {
    SetOldPosition(position_.x, position_.y);
    WalkAndFall();
    Move();
    AddWalkingBody();
    if (TurnsAtLedges()) AddLedgeProbe(kSmallLedgeWidth);
  } else if (animation_ < kSlide) {
    if (step_ == 0) {
      if (sprite_) {
        sprite_->SetSpin(0);
        sprite_->SetRotated(true);
        sprite_->SetAngle(kUpsideDown);
      }
      SetStep(1);
      if (!big_ && CEffectManager::HasInstance()) {
        for (int32_t k = 1; k <= kBurstCount; ++k) {
          CEffectManager::GetInstance()->CreateEffect(position_.x, position_.y, kBurstEffect, k * kBurstTurn,
                                                      kBurstValue, static_cast<CActBase*>(nullptr));
        }
      }
    }
    // Lying on its back it only falls. A platform's motion is not taken, and dropped rather than kept: kept, it
    // would pile up and throw the shell all at once when kicked.
    vx_ = 0.0f;
    ApplyGravity();
    SetPosition(position_.x, position_.y + vy_);
    SetCarryVelocity(0.0f, 0.0f);
    AddBody(&KedamaRules::ShellKickHit);
  } else {
    if (step_ == 0) {
      if (sprite_) {
        sprite_->SetRotated(true);
        sprite_->SetAngle(0);
        sprite_->SetSpin(kSlideSpin);
      }
      SetStep(1);
    }
    SetOldPosition(position_.x, position_.y);
    vx_ = facing_ * (animationCounter_ <= KedamaRules::kShellGraceFrames ? kSlideFast : kSlideSlow);
    ApplyGravity();
    Move();
    AddBody(&KedamaRules::SlidingShellHit);
  }
  AdvanceSprite();
}

void CActEnemyKedamaFamily::UpdateJumper() {
  if (!BeginFrame()) return;
  if (animation_ < kUpRight) {
    SetOldPosition(position_.x, position_.y);
    WalkAndFall();
    Move();
    AddWalkingBody();
    AddJumpProbe();
    if (TurnsAtLedges()) AddLedgeProbe(kSmallLedgeWidth);
  } else {
    if (step_ == 0) {
      curveStage_ = 0;
      curveTimer_ = 0.0f;
      // Converted before negating: the int may be any value.
      vy_ = placementInt2_ > 0 ? -static_cast<float>(placementInt2_) : -kDefaultJumpSpeed;
      SetStep(1);
    }
    if (!big_) SetOldPosition(position_.x, position_.y);
    UpdateWalkSpeed();
    StepVerticalCurve();
    ApplyGravity();
    Move();
    AddWalkingBody();
  }
  AdvanceSprite();
}

void CActEnemyKedamaFamily::UpdateBlack() {
  if (!BeginFrame()) return;
  SetOldPosition(position_.x, position_.y);
  if (big_ || mode_ == 0) {
    WalkAndFall();
  } else if (mode_ == 1) {
    if (hopState_ == 0) vy_ = speed_;
    // Only 0 or not matters; held below the overflow.
    if (hopState_ < std::numeric_limits<int32_t>::max()) ++hopState_;
    if (vy_ < kFallCap) vy_ += kBlackFall;
  }
  if (!big_) FaceBySpeed();
  Move();
  AddBody(&KedamaRules::TouchHurtBodyHit);
  if (TurnsAtLedges()) AddLedgeProbe(kSmallLedgeWidth);
  if (big_) SetAnimation(vx_ > 0.0f ? kWalkRight : kWalkLeft);
  AdvanceSprite();
}

void CActEnemyKedamaFamily::AddBody(void (*hit)(CCollision*, CCollision*)) { AddBodyBox(hit, kCollActorBody); }

void CActEnemyKedamaFamily::AddWalkingBody() {
  AddBody(big_ ? &KedamaRules::CentreStompBodyHit : &EnemyBodyHit);
}

void CActEnemyKedamaFamily::AddLedgeProbe(float width) {
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  if (!coll) return;
  const float left = position_.x + bodyRect_[0], right = position_.x + bodyRect_[2];
  const float x1 = vx_ < 0.0f ? left - width : right;
  coll->AddAttackBox(this, &FlaggedSolidTouch, kCollAttack, x1, position_.y + bodyRect_[1], x1 + width,
                     position_.y + bodyRect_[3] + kLedgeProbeDepth);
}

void CActEnemyKedamaFamily::AddJumpProbe() {
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  if (!coll) return;
  // The small one standing still looks to the left, the big one to the right.
  const bool left = big_ ? vx_ < 0.0f : vx_ <= 0.0f;
  const float x1 = left ? position_.x + bodyRect_[0] - kJumpProbeWidth : position_.x + bodyRect_[2];
  coll->AddAttackBox(this, &KedamaRules::JumpTriggerTouch, kCollAttack, x1, position_.y + bodyRect_[1],
                     x1 + kJumpProbeWidth, position_.y + bodyRect_[3]);
}

void CActEnemyKedamaFamily::OnEvent(int32_t code) {
  switch (colour_) {
    case eKedamaColour::kGreen: OnShellEvent(code); return;
    case eKedamaColour::kBlue: OnJumperEvent(code); return;
    default: KedamaRules::WalkerEvent(*this, code, vy_, speed_); return;
  }
}

void CActEnemyKedamaFamily::OnShellEvent(int32_t code) {
  CActEnemyBase::OnEvent(code);
  switch (code) {
    case kEventCeiling:
    case kEventLanded:
      vy_ = 0.0f;
      return;
    case kEventPushedSide:
      facing_ = -facing_;
      if (animation_ < kUpRight) SetAnimation(ByDirection(kWalkRight, kWalkLeft));
      return;
    case kEventPlayerAttack:
      SetAnimation(ByDirection(kUpRight, kUpLeft));
      return;
    case KedamaRules::kEventKickRight:
      facing_ = 1.0f;
      SetAnimation(kSlide);
      return;
    case KedamaRules::kEventKickLeft:
      facing_ = -1.0f;
      SetAnimation(kSlide);
      return;
    default:
      return;
  }
}

void CActEnemyKedamaFamily::OnJumperEvent(int32_t code) {
  CActEnemyBase::OnEvent(code);
  const bool jumping = animation_ >= kUpRight;
  switch (code) {
    case kEventCeiling:
      vy_ = 0.0f;
      return;
    case kEventLanded:
      vy_ = 0.0f;
      FinishVerticalCurve();
      if (jumping) SetAnimation(ByDirection(kWalkRight, kWalkLeft));
      return;
    case kEventPushedSide:
      facing_ = -facing_;
      SetAnimation(jumping ? ByDirection(kUpRight, kUpLeft) : ByDirection(kWalkRight, kWalkLeft));
      return;
    case KedamaRules::kEventJumpAhead:
      SetAnimation(ByDirection(kUpRight, kUpLeft));
      return;
    default:
      return;
  }
}

void CActEnemyKedamaFamily::TurnAtLedge() {
  if ((eventBits_ & kEventBitLedge) == 0 && activeState_ == kActivityAwake) OnEvent(kEventPushedSide);
}

void CActEnemyKedamaFamily::AfterCollision() {
  switch (colour_) {
    case eKedamaColour::kPlain:
      break;
    case eKedamaColour::kBlown:
      TurnAtLedge();
      break;
    case eKedamaColour::kGreen:
    case eKedamaColour::kBlue:
      // Only while walking: a flipped, sliding or jumping one keeps its way.
      if (TurnsAtLedges() && animation_ < kUpRight) TurnAtLedge();
      break;
    case eKedamaColour::kBlack:
      if (TurnsAtLedges()) TurnAtLedge();
      break;
  }
  CActEnemyBase::AfterCollision();
}

void CActEnemyKedamaFamily::AddDamage(int32_t amount, int32_t kind) {
  if (colour_ == eKedamaColour::kGreen && kind == 0) return;
  CActEnemyBase::AddDamage(amount, kind);
}

void CActEnemyKedamaFamily::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("hop", hopState_);
}
