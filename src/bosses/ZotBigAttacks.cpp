// The big form's attack scripts and what both versions share: each fight frame counts, touches the weak point,
// runs the current step (its pose first, then what it calls into the arena) and lays the weak point's box.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/core/VeskLog.h"
#include "engine/math/VeskMath.h"
#include "src/bosses/CActEnemyBossZotBig.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActObject.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CPlayerMonitor.h"

namespace {

constexpr int32_t kDamageSound = 57;  // "SE/krandldamage.wav"
constexpr int32_t kTouchEffect = 8;
constexpr int32_t kThrowEffect = 53;
constexpr int32_t kLiftId = 145;
constexpr int32_t kLiftMode = 1;
constexpr int32_t kThunderId = 413;
// Every shot of the big form lives 2000 frames; most fly straight, some fall.
constexpr stShot kBigShot = stShot::Move(1).Lifetime(2000);
// Both bases are constexpr, so a chain such as Kind(51).Speed(5.0f) yields a new value and one
// attack cannot change the base for the next.
constexpr stShot kFallingShot = stShot::Move(8).Lifetime(2000);

}  // namespace

// A full turn is 0x10000 units, so the draw covers the whole circle.
int32_t CActEnemyBossZotBig::RandomAngle() { return VeskMath::RandInt(0, 0x10000); }

// Signed overflow is undefined, so the sum goes through uint32_t, which wraps at 2^32. That is a
// whole number of 0x10000 turns, so a wrapped sum still points the same way.
int32_t CActEnemyBossZotBig::AddAngle(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// --- Shared ------------------------------------------------------------------------------------------------

void CActEnemyBossZotBig::GoToStep(int32_t step) {
  // The base class changes the step; the pose counter is cleared here as well, or the new step's
  // poses would go on from the count of the last one.
  CActEnemyBoss::GoToStep(step);
  poseCounter_ = 0;
}

// Timers and part frames advance first, then the touch is tested. A touch during the cooldown
// still sparks, sounds and pushes the player but costs no hit point. As the cooldown drops before
// the test, a held touch costs one point every kHitCooldown frames. With alternate set, some hits
// also fling the player away.
void CActEnemyBossZotBig::BeginAttackFrame(bool alternate) {
  TickStep();
  if (hitCooldown_ > 0) --hitCooldown_;
  UpdatePartFrames();
  const stPart* part = nullptr;
  // The call also fills part, which is null until then, so nothing above it may use the pointer.
  if (!WeakPointTouched(part)) return;
  for (int i = 0; i < 6; ++i) Effect(kTouchEffect, part->PointX(), part->PointY(), RandomAngle(), 7);
  CActPlayer* player = CPlayerMonitor::GetInstance()->GetPlayer(nearestIndex_);
  if (hitCooldown_ < 1) {
    --hitPoints_;
    hitCooldown_ = kHitCooldown;
    // hitPoints_ is already lowered here: counting down from 30, the fling comes at 27, 24 and so
    // on, with 0 included.
    if (alternate && hitPoints_ % 3 == 0) {
      Effect(kThrowEffect, partC_.PointX(), partC_.PointY(), RandomAngle(), 18);
      if (player) {
        // A player exactly level with partC_.x is flung to the right.
        if (partC_.x <= player->GetX()) {
          player->SetImpulse(18.0f, -5.0f);
          player->OnEvent(kEventFlingRight);
        } else {
          player->SetImpulse(-18.0f, -5.0f);
          player->OnEvent(kEventFlingLeft);
        }
        player->OnEvent(kEventBounce);
      }
    }
  }
  RequestSound(kDamageSound);
  if (player && !player->IsDead()) {
    float sine = 0.0f, cosine = 0.0f;
    VeskMath::SinCos(nearestAngle_, &sine, &cosine);
    float x = 9.0f * cosine;
    // Fight C adds 8 to the sideways push in the direction it already has: a cosine of 1 gives 9 +
    // 8 = 17. A cosine of exactly 0 takes the left branch and gives -8.
    if (state_ == kFightC) x += cosine > 0.0f ? 8.0f : -8.0f;
    player->SetImpulse(x, 9.0f * sine);
    player->OnEvent(kEventBounce);
  }
}

// Part B is the weak point in fight B and part C in any other state. The matching aim call comes
// before its distance is read. part is set even when the answer is false, and a distance equal to
// kWeakReach counts as a touch.
bool CActEnemyBossZotBig::WeakPointTouched(const stPart*& part) {
  if (state_ == kFightB) {
    AimPartB();
    part = &partB_;
    return partBDistance_ <= kWeakReach;
  }
  AimPartC();
  part = &partC_;
  return partCDistance_ <= kWeakReach;
}

// Must choose the part by the same rule as WeakPointTouched, or the box and the touch test would
// sit on different parts. The box starts at the part's corner and is twice its offset in size: x
// 100 with offX 40 spans 100 to 180.
void CActEnemyBossZotBig::EndAttackFrame() {
  const stPart& part = state_ == kFightB ? partB_ : partC_;
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  if (!coll) return;
  coll->AddBodyBox(this, &HarmlessBodyHit, kCollActorBody, part.x, part.y, part.x + 2.0f * part.offX,
                   part.y + 2.0f * part.offY, nullptr);
}

namespace {

// The last argument travels in the placement's speed field; the fields not named here keep their
// defaults.
stPlacement EnemyAt(int32_t id, float x, float y, int32_t mode, float value) {
  stPlacement p;
  p.id = id;
  p.x = x;
  p.y = y;
  p.mode = mode;
  p.speed = value;
  return p;
}

// A slot no live actor holds, or null.
template <size_t N>
std::weak_ptr<CActBase>* FreeSlot(std::array<std::weak_ptr<CActBase>, N>& slots) {
  // The slots are weak and keep no actor alive. One that is killed but not yet destroyed counts as
  // gone, so its place can be reused at once. Fill the returned slot before asking again, or the
  // next call hands out the same one.
  for (std::weak_ptr<CActBase>& slot : slots) {
    const std::shared_ptr<CActBase> held = slot.lock();
    if (!held || held->IsKilled()) {
      slot.reset();
      return &slot;
    }
  }
  return nullptr;
}

}  // namespace

// A bolt ends by itself: no need to keep count.
void CActEnemyBossZotBig::Thunder(float x) {
  // The bolt starts 20 units above the boss's own position, whatever x was asked for.
  CActEnemyFactory::SpawnEnemy(EnemyAt(kThunderId, x, position_.y - 20.0f, 0, 0.0f));
}

void CActEnemyBossZotBig::ReleaseFarLifts() {
  // A cloud drifts for ever; once it has crossed the arena and left it well behind, nobody can ride it.
  for (std::weak_ptr<CActBase>& lift : lifts_) {
    const std::shared_ptr<CActBase> held = lift.lock();
    if (!held || held->IsKilled()) {
      lift.reset();
      continue;
    }
    const float x = held->GetX();
    // Written as a negated range test so that a NaN position, which fails both comparisons, also
    // counts as outside.
    if (!(x >= kLiftSpanLeft && x <= kLiftSpanRight)) {
      held->Kill();
      // Emptying the slot at once lets the Lift call that started this sweep use it.
      lift.reset();
    }
  }
}

// Sweeps first, so that clouds far outside give back their slots before the cap is checked. With
// the list still full the new cloud is dropped, and the flag keeps the log to one entry instead of
// one per attempt.
void CActEnemyBossZotBig::Lift(float x, float y, float speed) {
  ReleaseFarLifts();
  std::weak_ptr<CActBase>* slot = FreeSlot(lifts_);
  if (!slot) {
    if (!liftCapLogged_) {
      VeskLog::WriteError("final boss: %d clouds already drift in the arena; further ones are skipped",
                          static_cast<int>(kMaxLifts));
      liftCapLogged_ = 1;
    }
    return;
  }
  stPlacement p;
  p.id = kLiftId;
  p.x = x;
  p.y = y;
  p.mode = kLiftMode;
  p.speed = speed;
  std::shared_ptr<CActObject> lift = CActObjectFactory::CreateObject(p);
  // On either failure the slot stays empty, so nothing counts against the cap. Otherwise the cloud
  // goes to the manager, since the slot is only a weak reference and the local pointer ends with
  // this method.
  if (!lift || !CActManager::HasInstance()) return;
  CActManager::GetInstance()->AttachActor(lift);
  *slot = lift;
}

// Works like Lift with its own list and log flag, but without a sweep: a minion that wanders off
// keeps its slot until it is killed or destroyed.
void CActEnemyBossZotBig::Enemy(int32_t id, float x, float y, int32_t mode, float value) {
  std::weak_ptr<CActBase>* slot = FreeSlot(minions_);
  if (!slot) {
    if (!minionCapLogged_) {
      VeskLog::WriteError("final boss: %d of its minions already in play; further ones are skipped",
                          static_cast<int>(kMaxMinions));
      minionCapLogged_ = 1;
    }
    return;
  }
  *slot = CActEnemyFactory::SpawnEnemy(EnemyAt(id, x, y, mode, value));
}

// The two clouds start at opposite sides with opposite speeds. Each needs its own slot, so with
// one left only the cloud at x 0 appears.
void CActEnemyBossZotBig::LiftPair(float y, float speed) {
  Lift(0.0f, y, speed);
  Lift(2000.0f, y, -speed);
}

// Both values are passed separately because they are not always mirrored: FairyPair gives 1 to
// both sides, BlackFuzzPair gives 2 and -2.
void CActEnemyBossZotBig::EnemyPair(int32_t id, float y, int32_t mode, float left, float right) {
  Enemy(id, 0.0f, y, mode, left);
  Enemy(id, 2000.0f, y, mode, right);
}

// Actions run on each frame of their step and pick their moments by comparing f, the step's frame
// count. Here the roar announces the bolts 49 frames ahead.
void CActEnemyBossZotBig::BoltRow(int32_t f) {
  if (f == 1) RequestSound(kRoarSound);
  if (f == 50) {
    for (float x : {100.0f, 600.0f, 1100.0f, 1600.0f}) Thunder(x);
  }
}

void CActEnemyBossZotBig::FourLifts(int32_t f) {
  if (f == 30) LiftPair(1760.0f, 2.0f);
  if (f == 90) LiftPair(1620.0f, 1.0f);
}

void CActEnemyBossZotBig::SideLifts(int32_t f) {
  if (f == 90) Lift(2000.0f, 1620.0f, -1.0f);
  if (f == 160) Lift(0.0f, 1460.0f, 1.2f);
}

// Angle 0 points right and 16384, a quarter turn, points down. The range 8000 to 24000 is
// therefore a wide downward spread that does not follow the player.
void CActEnemyBossZotBig::StreamFromPartB(int32_t f) {
  if (f % 5 != 0) return;
  Effect(kFlareEffect, partB_.PointX(), partB_.PointY());
  AimPartB();
  Shot(kBigShot.Kind(60).Speed(2.0f), partB_.PointX(), partB_.PointY(), VeskMath::RandInt(8000, 24000));
}

// Each flash warns 20 frames before its volley: 50 for 70, 100 for 120, 160 for 180. True comes
// back only on a volley frame and after AimPartC, so the callers can use nearestAngle_ straight
// away.
bool CActEnemyBossZotBig::MouthVolley(int32_t f) {
  if (f == 50 || f == 100 || f == 160) Effect(kFlareEffect, MouthX(), MouthY(), RandomAngle(), 7);
  if (f != 70 && f != 120 && f != 180) return false;
  AimPartC();
  return true;
}

void CActEnemyBossZotBig::Shot(const stShot& shot, float x, float y, int32_t angle) {
  CActBulletFactory::CreateBullet(shot, x, y, angle);
}

void CActEnemyBossZotBig::Effect(int32_t kind, float x, float y, int32_t angle, int32_t parameter) {
  // Without an effect manager the effect is dropped and the attack carries on.
  if (!CEffectManager::HasInstance()) return;
  CEffectManager::GetInstance()->CreateEffect(x, y, kind, angle, parameter, static_cast<CActBase*>(nullptr));
}

// --- The big form ------------------------------------------------------------------------------------------

void CActEnemyBossZotBig::UpdateAttack() {
  // The box is laid last so that it follows whatever the poses did to the weak point in this
  // frame. Passing false leaves out the fling on every third lost hit point.
  BeginAttackFrame(false);
  RunScript(kScript);
  EndAttackFrame();
}

// The state selects the fight and attackStep_ the row within it. Any other state, or a step
// outside the fight's table, does nothing.
void CActEnemyBossZotBig::RunScript(const stScript& script) {
  int32_t fight = -1;
  if (state_ == kFightC) fight = 0;
  if (state_ == kFightB) fight = 1;
  if (state_ == kFightLast) fight = 2;
  if (fight < 0 || attackStep_ < 0 || attackStep_ >= script.counts[fight]) return;
  const stStep& step = script.fights[fight][attackStep_];
  // Taken once, so that each action and the end test below see the same frame number.
  const int32_t f = stepFrames_;
  for (const PoseOp pose : step.poses) {
    // A row fills only part of its fixed arrays; the unused entries are null and skipped.
    if (pose) (this->*pose)();
  }
  for (const Action action : step.actions) {
    if (action) (this->*action)(f);
  }
  // An exact step ends only when the count equals until, so the count has to meet that number; the
  // others end at or after it. Poses and actions still run on the ending frame. The last row leads
  // back to row 0, so a fight's script repeats.
  if (step.exactly ? f == step.until : f >= step.until) {
    GoToStep(attackStep_ + 1 < script.counts[fight] ? attackStep_ + 1 : 0);
  }
}

void CActEnemyBossZotBig::FairyPair(int32_t f) {
  if (f == 80) EnemyPair(kFairy, 1420.0f, 1, 1.0f, 1.0f);
}

void CActEnemyBossZotBig::BlackFuzzPair(int32_t f) {
  if (f == 80) EnemyPair(kBlackFuzz, 1420.0f, 0, 2.0f, -2.0f);
}

void CActEnemyBossZotBig::GreenFuzzPair(int32_t f) {
  if (f == 80) EnemyPair(kGreenFuzz, 1380.0f, 0, 1.0f, -1.0f);
}

void CActEnemyBossZotBig::GreenFairyPair(int32_t f) {
  if (f == 80) EnemyPair(kGreenFairy, 1460.0f, 0, 2.0f, -2.0f);
}

void CActEnemyBossZotBig::BlackRabbitPair(int32_t f) {
  if (f == 80) EnemyPair(kBlackRabbit, 1580.0f, 0, 2.0f, -2.0f);
}

// Both pairs start at the same two points and separate only by their speeds, 2 against 1. They
// take four minion slots.
void CActEnemyBossZotBig::FourFairies(int32_t f) {
  if (f != 80) return;
  EnemyPair(kFairy, 1460.0f, 1, 2.0f, -2.0f);
  EnemyPair(kFairy, 1460.0f, 1, 1.0f, -1.0f);
}

void CActEnemyBossZotBig::Roar(int32_t f) {
  if (f == 1) RequestSound(kRoarSound);
}

void CActEnemyBossZotBig::Thud(int32_t f) {
  if (f == 3) RequestSound(kThudSound);
}

void CActEnemyBossZotBig::LiftPairLow(int32_t f) {
  if (f == 110) LiftPair(1760.0f, 2.0f);
}

// In the 140 frame step of the second fight this gives bolts at frames 30, 40 and so on up to 140,
// twelve in all.
void CActEnemyBossZotBig::Scattered10(int32_t f) {
  if (f >= 30 && f % 10 == 0) Thunder(static_cast<float>(VeskMath::RandInt(10, 2000)));
}

void CActEnemyBossZotBig::Scattered20(int32_t f) {
  if (f >= 30 && f % 20 == 0) Thunder(static_cast<float>(VeskMath::RandInt(10, 2000)));
}

// Each bolt lands 450 further right: x 450 at frame 30, 900 at 60, 1800 at 120.
void CActEnemyBossZotBig::Swept30(int32_t f) {
  if (f % 30 == 0) Thunder(15.0f * static_cast<float>(f));
}

// Bolts are 180 apart and start just left of zero: frame 18 gives -50, frame 36 gives 130.
void CActEnemyBossZotBig::Swept18(int32_t f) {
  if (f % 18 == 0) Thunder(10.0f * static_cast<float>(f) - 230.0f);
}

void CActEnemyBossZotBig::PartBFan(int32_t f) {
  if (f != 40) return;
  Effect(kFlareEffect, partB_.PointX(), partB_.PointY());
  AimPartB();
  // Offsets run from -4000 to 6000 around the aim, with i = 5 exactly on it, so the fan reaches
  // further to one side than to the other.
  for (int32_t i = 1; i <= 11; ++i) {
    const stShot shot = kBigShot.Kind(51).Speed(1.0f).Accelerating(0.01f).Int(300);
    Shot(shot, partB_.PointX(), partB_.PointY(), AddAngle(nearestAngle_, -5000 + 1000 * i));
  }
}

void CActEnemyBossZotBig::PartBWideFan(int32_t f) {
  if (f != 40 && f != 90) return;
  Effect(kFlareEffect, partB_.PointX(), partB_.PointY());
  AimPartB();
  // Offsets run from -7500 to 9000, and i = 6 flies along the aim itself.
  for (int32_t i = 1; i <= 12; ++i) {
    const stShot shot = kBigShot.Kind(60).Speed(1.0f).Accelerating(0.01f).Int(400);
    Shot(shot, partB_.PointX(), partB_.PointY(), AddAngle(nearestAngle_, -9000 + 1500 * i));
  }
}

void CActEnemyBossZotBig::PartBSpray(int32_t f) {
  if (f % 5 != 0) return;
  Effect(kFlareEffect, partB_.PointX(), partB_.PointY());
  AimPartB();
  Shot(kBigShot.Kind(60).Speed(4.0f), partB_.PointX(), partB_.PointY(), VeskMath::RandInt(6000, 26000));
}

// Unlike PartBSpray, the spread here is centred on the aim: up to 10000 units, about 55 degrees,
// to either side.
void CActEnemyBossZotBig::PartBScatter(int32_t f) {
  if (f % 5 != 0) return;
  Effect(kFlareEffect, partB_.PointX(), partB_.PointY());
  AimPartB();
  const stShot shot = kBigShot.Kind(60).Speed(2.0f).Accelerating(0.02f).Int(200);
  Shot(shot, partB_.PointX(), partB_.PointY(), AddAngle(nearestAngle_, VeskMath::RandInt(-10000, 10000)));
}

void CActEnemyBossZotBig::MouthStream(int32_t f) {
  if (!MouthVolley(f)) return;
  // The shots share one angle and differ in speed, from 2 to 16, so the volley stretches into a
  // line as it flies.
  for (int32_t i = 1; i <= 15; ++i) {
    const stShot shot = kBigShot.Kind(51).Speed(static_cast<float>(i + 1)).Accelerating(0.01f).Int(400);
    Shot(shot, MouthX(), MouthY(), nearestAngle_);
  }
}

void CActEnemyBossZotBig::MouthRing(int32_t f) {
  if (!MouthVolley(f)) return;
  // 18 steps of 3640 make 65520, 16 units short of a full turn, so the shots close a ring and the
  // last one flies almost along the aim.
  for (int32_t k = 1; k <= 18; ++k) {
    const stShot shot = kFallingShot.Kind(51).Speed(5.0f).Accelerating(0.04f).Int(200);
    Shot(shot, MouthX(), MouthY(), AddAngle(nearestAngle_, 3640 * k));
  }
}

// Fires on frames 3, 6, 9, 12, 15 and 18, sixteen shots each time. The angles lie around -16384,
// straight up, so the shots rise first. They start across a strip 540 wide, centred on part C's
// point and 280 below it.
void CActEnemyBossZotBig::StrikeRain(int32_t f) {
  if (f < 3 || f > 18 || f % 3 != 0) return;
  for (int i = 0; i < 16; ++i) {
    const int32_t angle = VeskMath::RandInt(-18384, -14384);
    const float speed = 9.0f + static_cast<float>(VeskMath::RandInt(0, 4));
    const float x = partC_.PointX() - 270.0f + static_cast<float>(VeskMath::RandInt(0, 540));
    const stShot shot = kFallingShot.Kind(52).Speed(speed).Accelerating(0.05f).Int(300);
    Shot(shot, x, partC_.PointY() + 280.0f, angle);
  }
}

using Big = CActEnemyBossZotBig;

// Each row holds the poses, the actions, the frame limit and whether that limit must be met
// exactly. Rows play from top to bottom, so their order is the order of the fight.
const Big::stStep CActEnemyBossZotBig::kFight1[] = {
    {{&Big::Sway}, {}, 140, false},
    {{&Big::Strain}, {}, 210, false},
    {{&Big::OpenPartC}, {&Big::BoltRow}, 140, false},
    {{&Big::Sway}, {&Big::FourLifts}, 140, false},
    {{&Big::SettleParts}, {&Big::FairyPair}, 130, false},
    {{&Big::SettleParts, &Big::Strain}, {&Big::PartBFan}, 130, true},
};
const Big::stStep CActEnemyBossZotBig::kFight2[] = {
    {{&Big::Sway}, {}, 120, false},
    {{&Big::Strain}, {&Big::BlackFuzzPair}, 210, false},
    {{&Big::OpenPartC}, {&Big::Roar, &Big::Scattered10, &Big::LiftPairLow}, 140, false},
    {{&Big::Sway, &Big::SettleParts}, {&Big::SideLifts}, 200, false},
    {{&Big::SettleParts}, {&Big::GreenFuzzPair}, 130, false},
    {{&Big::Strain}, {&Big::StreamFromPartB}, 210, true},
};
// The strike row lists UpdatePartFrames as a pose, so on those frames it runs a second time after
// the call in BeginAttackFrame.
const Big::stStep CActEnemyBossZotBig::kFight3[] = {
    {{&Big::Sway}, {}, 140, false},
    {{&Big::Strain}, {&Big::GreenFairyPair}, 210, false},
    {{&Big::OpenPartC}, {&Big::Roar, &Big::Swept30, &Big::LiftPairLow}, 280, false},
    {{&Big::Strain, &Big::SettleParts}, {}, 60, false},
    {{&Big::OpenPartsAC}, {}, 60, false},
    {{&Big::StrikeWithPartA, &Big::UpdatePartFrames}, {&Big::Thud}, 190, false},
    {{&Big::SettleParts}, {&Big::BlackRabbitPair}, 170, false},
    {{&Big::Strain, &Big::SettleParts}, {}, 60, false},
    {{&Big::OpenPartB}, {&Big::PartBSpray}, 210, true},
};
// The order here must match the fight numbers in RunScript: 0 for kFightC, 1 for kFightB, 2 for
// kFightLast. The lengths come from the arrays, so a new row needs no other change.
const CActEnemyBossZotBig::stScript CActEnemyBossZotBig::kScript = {{kFight1, kFight2, kFight3},
                                                                    {Count(kFight1), Count(kFight2), Count(kFight3)}};
