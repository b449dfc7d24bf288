/*
 * Carries out single acts from the cue tables for a boss or its minions. Perform changes the
 * caller's vx and vy, the actor's pose or its stored aim, or sends out a flash, sound or volley;
 * it neither checks whether a cue is due nor moves the actor. Acts that depend on the player's
 * side read the stored angle, so an aim act has to run before them to have a fresh one.
 */
#include "src/bosses/FandorCommon.h"

#include "engine/math/VeskMath.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActEnemyBase.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CEffectManager.h"

namespace FandorCommon {

namespace {

// The two line rules differ only exactly on the line: at x equal to `line`, kFromLine gives left
// and kToLine gives right.
bool OnRight(CActEnemyBase& actor, const stFandorSide& side) {
  switch (side.rule) {
    case eFandorSide::kFromLine:
      return !(actor.GetX() >= side.line);
    case eFandorSide::kToLine:
      return actor.GetX() <= side.line;
    case eFandorSide::kPlayer:
    default:
      return PlayerOnRight(actor.GetNearestAngle());
  }
}

// Relies on the tables keeping each left-facing twin one number after its right-facing one: kRun
// to the left is 8 + 1 = 9.
int32_t Pose(int32_t pair, bool right) { return right ? pair : pair + 1; }

void Shoot(CActEnemyBase& shooter, const stFandorVolley& volley) {
  int64_t base = 0;
  if (volley.base == eFandorBase::kAim) base = shooter.GetNearestAngle();
  if (volley.base == eFandorBase::kSide) base = OnRight(shooter, volley.side) ? 0 : 0x8000;
  for (int32_t k = 0; k < volley.count; ++k) {
    // Summed in 64 bits so that large table values cannot overflow. First -500, count 3 and step
    // 500 give -500, 0 and 500 around the base.
    int64_t angle = base + volley.first + static_cast<int64_t>(volley.step) * k;
    // Drawn anew for each shot, so the shots of one volley scatter independently.
    if (volley.spread > 0) angle += VeskMath::RandInt(0, 2 * volley.spread) - volley.spread;
    CActBulletFactory::CreateBullet(volley.shot, shooter.GetX() - 25.0f, shooter.GetY() - 25.0f, Angle(angle));
  }
}

// Six frames of 40 x 65 around (20, 33) (the jump is 55 wide); right from x 0, left from x 240.
constexpr stAnimEntry Cut(int16_t number, int16_t frames, float y, float duration, float width) {
  return {
      number, frames, number % 2 == 0 ? 0.0f : 240.0f, y, duration, 20.0f, 33.0f, width, 65.0f, width, 65.0f, 32767, 1,
      1,      {0, 0}};
}

}  // namespace

const stAnimEntry kBossAnims[kAnimCount] = {
    Cut(0, 6, 0.0f, 7.0f, 40.0f),   Cut(1, 6, 0.0f, 7.0f, 40.0f),   Cut(2, 2, 325.0f, 5.0f, 40.0f),
    Cut(3, 2, 325.0f, 5.0f, 40.0f), Cut(4, 2, 390.0f, 5.0f, 55.0f), Cut(5, 2, 390.0f, 5.0f, 55.0f),
    Cut(6, 6, 195.0f, 7.0f, 40.0f), Cut(7, 6, 195.0f, 7.0f, 40.0f), Cut(8, 6, 260.0f, 7.0f, 40.0f),
    Cut(9, 6, 260.0f, 7.0f, 40.0f),
};

const stAnimEntry kMinionAnims[kAnimCount] = {
    Cut(0, 6, 0.0f, 7.0f, 40.0f),    Cut(1, 6, 0.0f, 7.0f, 40.0f),    Cut(2, 2, 325.0f, 10.0f, 40.0f),
    Cut(3, 2, 325.0f, 10.0f, 40.0f), Cut(4, 2, 390.0f, 10.0f, 55.0f), Cut(5, 2, 390.0f, 10.0f, 55.0f),
    Cut(6, 6, 195.0f, 7.0f, 40.0f),  Cut(7, 6, 195.0f, 7.0f, 40.0f),  Cut(8, 6, 260.0f, 7.0f, 40.0f),
    Cut(9, 6, 260.0f, 7.0f, 40.0f),
};

void Flash(CActEnemyBase& actor) {
  if (!CEffectManager::HasInstance()) return;
  CActBase* const noOwner = nullptr;
  CEffectManager::GetInstance()->CreateEffect(actor.GetX(), actor.GetY(), kFlashEffect, 0, 0, noOwner);
}

void SpawnMinion(CActEnemyBase& boss, int32_t id, int32_t mode) {
  stPlacement p;
  p.id = id;
  p.x = boss.GetX();
  p.y = boss.GetY() - 30.0f;
  p.mode = mode;
  CActEnemyFactory::SpawnEnemy(p);
}

// Returns false for the acts left to the caller, such as calling a minion or restarting the
// counter.
bool Perform(CActEnemyBase& actor, float& vx, float& vy, const stFandorAct& act) {
  switch (act.kind) {
    case eFandorAct::kAim:
      actor.FindNearestPlayer();
      return true;
    case eFandorAct::kStop:
      vx = 0.0f;
      return true;
    case eFandorAct::kLift:
      vy = act.value;
      return true;
    case eFandorAct::kFace:
      actor.SetAnimation(Pose(act.number, OnRight(actor, act.side)));
      return true;
    case eFandorAct::kPace: {
      const bool right = OnRight(actor, act.side);
      vx = right ? act.value : -act.value;
      // `turned` flips only the picture: with the side on the right, vx stays at +value while the
      // left-facing pose shows.
      actor.SetAnimation(Pose(act.number, right != act.turned));
      return true;
    }
    case eFandorAct::kLand:
      // Reads the pose still showing, so it must run before another act replaces the jump. Only
      // the right-facing jump lands facing right; any other pose gives the left stand.
      actor.SetAnimation(Pose(kStand, actor.GetAnimation() == kJump));
      return true;
    case eFandorAct::kStopAtTheEnds:
      // Clears vx whichever way the actor is heading, so when a pace falls on the same frame, the
      // later of the two acts decides.
      if (actor.GetX() >= kRightEnd || actor.GetX() <= kLeftEnd) vx = 0.0f;
      return true;
    case eFandorAct::kFlash:
      Flash(actor);
      return true;
    case eFandorAct::kSound:
      RequestSound(act.number);
      return true;
    case eFandorAct::kShoot:
      Shoot(actor, act.volley);
      return true;
    default:
      return false;
  }
}

}  // namespace FandorCommon
