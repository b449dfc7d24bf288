/*
 * Runs a thrown arm that reaches out, turns back at its limit or on a hit, and ends when it is
 * home again. Update moves the hand through Step and then lists an attack box there; PemlowArmHit
 * sorts what the box meets and answers through OnEvent, which turns the arm round for the next
 * Step. The home position is the chain's root and moves with the carry velocity, so reach and
 * links are measured from it. Even animation numbers mean a right-hand arm and odd ones a
 * left-hand arm throughout.
 */
#include "src/objects/CActObjPemlowArm.h"

#include "engine/math/VeskMath.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"

namespace {

// The hand, one 12 x 13 frame per state; the finished states look like the left-hand ones.
const stAnimEntry kHand[6] = {
    {0, 1, 200, 384, 20, 6, 6, 12, 13, 12, 13, CActObject::kDepth, 1, 0, {0, 0}},
    {1, 1, 520, 384, 20, 6, 6, 12, 13, 12, 13, CActObject::kDepth, 1, 0, {0, 0}},
    {2, 1, 212, 384, 20, 6, 6, 12, 13, 12, 13, CActObject::kDepth, 1, 0, {0, 0}},
    {3, 1, 532, 384, 20, 6, 6, 12, 13, 12, 13, CActObject::kDepth, 1, 0, {0, 0}},
    {4, 1, 520, 384, 20, 6, 6, 12, 13, 12, 13, CActObject::kDepth, 1, 0, {0, 0}},
    {5, 1, 532, 384, 20, 6, 6, 12, 13, 12, 13, CActObject::kDepth, 1, 0, {0, 0}},
};

constexpr float kLinkSourceX = 200.0f;
constexpr float kLinkSourceY = 398.0f;
constexpr float kLinkSize = 3.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kTimeSwitchAppear = 146;
constexpr int32_t kTimeSwitchHidden = 148;
constexpr int32_t kBattlePlay = 1;
constexpr int32_t kContactDamage = 1;  // damage kind

bool BattlePlay() { return CIngameConstant::GetInstance()->playMode == kBattlePlay; }

// The catch sound, once per held thing: what is already held says nothing again.
void CatchSound(CActBase* caught) {
  if (!caught->GetStatusByte()) RequestSound(CActObjPemlowArm::kSoundCatch);
}

}  // namespace

void CActObjPemlowArm::SetOwner(CActPlayer* owner) {
  // Only a link that notices the owner going is kept; an owner no manager holds cannot be watched, and the
  // arm then treats it as gone.
  owner_ = owner ? owner->GetSelf() : std::shared_ptr<CActBase>();
  ownerSerial_ = owner ? owner->GetSerial() : 0;
  // Kept apart from the link, which may be empty although an owner was named.
  ownerGiven_ = owner ? 1 : 0;
}

// Mode and speed must be set before this runs: mode 0 to 3 picks the image, any other value the
// first one, and the sign of the speed picks the side, with zero counting as right.
void CActObjPemlowArm::Setup(void*) {
  const int32_t image = mode_ >= 0 && mode_ <= 3 ? kFirstImage + mode_ : kFirstImage;
  CSpriteAct* sprite = MakeSprite(image, kHand, 6);
  sprite->SetColour(kWhite);
  sprite->SetLayer(kLayer);
  SetBodyRect(-kBoxHalf, -kBoxHalf, kBoxHalf, kBoxHalf);
  SetAnimation(speed_ < 0.0f ? kReachLeft : kReachRight);
}

void CActObjPemlowArm::Update() {
  SetOldPosition(position_.x, position_.y);
  if (IsOrphaned()) {
    // A thrower that has gone can neither call the arm back nor drop it: the arm ends itself.
    if (IsOut()) SetAnimation(animation_ % 2 == 0 ? kDoneRight : kDoneLeft);
    Kill();
    return;
  }
  switch (animation_) {
    case kReachRight:
    case kReachLeft:
      Step(false);
      break;
    case kBackRight:
    case kBackLeft:
      Step(true);
      break;
    // Step only marks the arm as done; it is killed here on the following update. Its box is
    // already gone in between, because the test below excludes the done states.
    default:
      Kill();
      break;
  }
  // Flag 2 is never cleared: a box once switched off stays off.
  if (animation_ < kDoneRight && !TestFlag(kFlagHandled)) {
    if (CIngameCollManager* coll = CIngameCollManager::GetInstance()) {
      coll->AddAttackBox(this, &PemlowArmHit, kCollAttack, position_.x - kBoxHalf, position_.y - kBoxHalf,
                         position_.x + kBoxHalf, position_.y + kBoxHalf);
    }
  }
}

// Moves the hand one frame out or back and decides whether its state changes. The turn is tested
// on the planned position, but that position is not clamped, so the hand may overshoot the limit
// by part of a step.
void CActObjPemlowArm::Step(bool back) {
  // A thrower gives +1 or -1; an arm a disguised spawner turns into has speed 0 and moves only as it is carried.
  const float s = speed_;
  const float cx = carryVelocity_.x, cy = carryVelocity_.y;
  float vx = back ? cx - kStep * s : kStep * s + cx;
  float vy = cy;
  // The pull for caught things points home even while the arm still reaches out, since a catch
  // turns it back. With speed 1 and no carry it is -kStep, with speed -1 it is +kStep, the same
  // pace as the returning hand.
  grabX_ = cx - kStep * s;
  grabY_ = cy;
  const float next = position_.x + vx;
  const float base = homePosition_.x;
  if (!back) {
    if (s > 0.0f && next >= base + kReach) {
      SetAnimation(kBackRight);
    } else if (s <= 0.0f && next <= base - kReach) {
      SetAnimation(kBackLeft);
    }
  } else {
    if (s > 0.0f && next <= base) {
      SetAnimation(kDoneRight);
    } else if (s <= 0.0f && next >= base) {
      SetAnimation(kDoneLeft);
    }
  }
  // An impulse replaces the planned motion on its axis instead of adding to it, and the turn test
  // above has not seen it.
  if (impulse_.x != 0.0f) vx = impulse_.x;
  if (impulse_.y != 0.0f) vy = impulse_.y;
  SetPosition(position_.x + vx, position_.y + vy);
  // The root takes the carry alone, so being carried does not by itself stretch the chain.
  SetHomePosition(homePosition_.x + cx, homePosition_.y + cy);
  // Both inputs last one frame; left standing, they would move the arm again on the next update.
  carryVelocity_ = CVector2();
  impulse_ = CVector2();
}

// Counts the links needed from root to hand, including a partly covered one: a span of 10 gives
// 3.33, cut to 3, plus 1 makes 4. A hand at the root still has one link, and one a full link or
// more on the wrong side has none.
int32_t CActObjPemlowArm::LinkCount() const {
  if (!IsOut()) return 0;
  const bool right = animation_ % 2 == 0;
  const float links = (right ? position_.x - homePosition_.x : homePosition_.x - position_.x) / kLinkSize;
  // Checked in floats first: a span that is no number, or beyond any int, must not reach the conversion.
  if (!(links > -1.0f)) return 0;
  if (links >= static_cast<float>(kMaxLinks - 1)) return kMaxLinks;
  return static_cast<int32_t>(links) + 1;
}

void CActObjPemlowArm::Draw() {
  if (!IsOut()) return;
  float camX = 0.0f, camY = 0.0f;
  if (CCameraObject::HasInstance()) {
    camX = CCameraObject::GetInstance()->GetX();
    camY = CCameraObject::GetInstance()->GetY();
  }
  const float bx = homePosition_.x - camX;
  const float by = homePosition_.y - camY;
  const int32_t image = sprite_ ? sprite_->GetImage() : kFirstImage;
  const stRect2D source{kLinkSourceX, kLinkSourceY, kLinkSize, kLinkSize};
  CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  const auto link = [&](int32_t i, float sign) {
    const stRect2D destination{bx + sign * kLinkSize * static_cast<float>(i), by + 1.0f, kLinkSize, kLinkSize};
    queue.PushSprite(kLayer, image, &source, &destination, static_cast<float>(kDepth), kWhite);
  };
  const int32_t n = LinkCount();
  if (animation_ % 2 == 0) {
    for (int32_t i = 0; i < n; ++i) link(i, 1.0f);
  } else {
    // A link is placed by its left edge, so the left-hand chain starts at 1: two links cover -6 to
    // 0, mirroring the right-hand chain's 0 to 6.
    for (int32_t i = n; i >= 1; --i) link(i, -1.0f);
  }
  DrawSprite();
}

void CActObjPemlowArm::Sparks(int32_t kind, int32_t count, int32_t second) {
  CEffectManager* effects = CEffectManager::GetInstance();
  for (int32_t i = 0; i < count; ++i) {
    effects->CreateEffect(position_.x, position_.y, kind, VeskMath::RandInt(0, kEffectAngles), second,
                          static_cast<CActBase*>(nullptr));
  }
}

void CActObjPemlowArm::OnEvent(int32_t code) {
  switch (code) {
    case kEventPushedSide:
      // An arm already on its way back keeps its state but still throws sparks.
      if (animation_ == kReachRight) SetAnimation(kBackRight);
      if (animation_ == kReachLeft) SetAnimation(kBackLeft);
      Sparks(kEffectSpark, 4, 2);
      return;
    case kEventArmCaught:
      // Only the first catch turns the arm and shows the burst; things met on the way back leave
      // it unchanged.
      if (animation_ != kReachRight && animation_ != kReachLeft) return;
      SetAnimation(animation_ == kReachRight ? kBackRight : kBackLeft);
      CEffectManager::GetInstance()->CreateEffect(position_.x, position_.y, kEffectCatch, 0, 0,
                                                  static_cast<CActBase*>(nullptr));
      Sparks(kEffectCatchBurst, 8, 4);
      return;
    case kEventArmVanish:
      if (animation_ == kReachRight || animation_ == kBackRight) SetAnimation(kDoneRight);
      if (animation_ == kReachLeft || animation_ == kBackLeft) SetAnimation(kDoneLeft);
      return;
    default:
      return;
  }
}

// Decides by the group of the tested box what the arm does to its owner. The thrower itself is
// passed over, so the arm can start and end inside its body.
void CActObjPemlowArm::PemlowArmHit(CCollision* tested, CCollision* listed) {
  auto* arm = listed ? dynamic_cast<CActObjPemlowArm*>(listed->owner) : nullptr;
  if (!arm || !tested || !tested->IsBox()) return;
  CActBase* p = tested->owner;
  // An actor killed this frame is still met until the manager removes it.
  if (!p || p == arm || p->TestFlag(kFlagNoArm)) return;
  const std::shared_ptr<CActBase> owner = arm->GetOwner();
  if (p == owner.get()) return;
  switch (tested->group) {
    case kCollPlayerBody: {
      // In other play modes the arm passes through players without catching them or turning back.
      if (!BattlePlay()) return;
      auto* player = dynamic_cast<CActPlayer*>(p);
      if (player && player->IsGuarding()) {
        RequestSound(kSoundGuard);
        // A guarded hit switches the box off for good, so the arm returns without catching
        // anything more, while the player is pushed the way the arm was thrown.
        arm->SetFlag(kFlagHandled);
        const bool right = arm->GetAnimation() == kReachRight || arm->GetAnimation() == kBackRight;
        p->SetImpulse(right ? kGuardPush : -kGuardPush, 0.0f);
      } else {
        CatchSound(p);
        p->SetCarryVelocity(arm->grabX_, arm->grabY_);
      }
      p->OnEvent(kEventArmCaught);
      arm->OnEvent(kEventArmCaught);
      return;
    }
    case kCollTerrainLike: {
      // Comes before the event so that the status byte is read as it was before this catch.
      CatchSound(p);
      p->OnEvent(kEventArmCaught);
      // Later tests of this frame see the item at the hand.
      const CVector2 shift(arm->GetX() - p->GetX(), arm->GetY() - p->GetY());
      tested->a = CVector2(tested->a.x + shift.x, tested->a.y + shift.y);
      tested->b = CVector2(tested->b.x + shift.x, tested->b.y + shift.y);
      // Moved only after the shift is taken, which would otherwise be zero: hand at 100 and item
      // at 92 move the box by 8.
      p->SetPosition(arm->GetX(), arm->GetY());
      p->SetCarryVelocity(arm->grabX_, arm->grabY_);
      arm->OnEvent(kEventArmCaught);
      return;
    }
    case kCollActorBody: {
      CatchSound(p);
      p->OnEvent(kEventArmCaught);
      // Actors take damage here but get no pull, unlike players and items.
      p->AddDamage(1, kContactDamage);
      arm->OnEvent(kEventArmCaught);
      const int32_t id = p->GetId();
      // These two ids also receive the player attack event, so the arm works on them like a blow.
      if (id == kTimeSwitchAppear || id == kTimeSwitchHidden) p->OnEvent(kEventPlayerAttack);
      return;
    }
    case kCollSolid:
    case kCollItemBlock:
      arm->OnEvent(kEventPushedSide);
      return;
    default:
      return;
  }
}

void CActObjPemlowArm::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  // The owner is recorded by serial number, as the link itself is no plain value.
  f.Field("owner", ownerSerial_);
  f.Field("ownerGiven", ownerGiven_);
  f.Field("ownerGone", static_cast<uint8_t>(IsOrphaned() ? 1 : 0));
  f.Field("grabx", grabX_);
  f.Field("graby", grabY_);
}
