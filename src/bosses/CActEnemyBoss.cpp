/*
 * Runs a boss through waiting, talks, fights, breaks, burst and clear as one switch on state_.
 * Update counts the frame before it calls RunState, and SetState puts the count back to 0, so a
 * state's first frame is the one with stateFrames_ at 1; loading hit points, starting the music
 * and playing the burst all hang on that. A fight goes on until hitPoints_ is below 1, and
 * AfterFight then picks a break or the final burst. Derived classes join in through the virtual
 * hooks called from here.
 */
#include "src/bosses/CActEnemyBoss.h"

#include <cstdint>
#include <memory>

#include "engine/math/VeskMath.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActObject.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/IngameStateRequest.h"

namespace {

// The default two walking pictures, 40 x 40 drawn at 80 x 80, right from (360, 160), left from (200, 160).
const stAnimEntry kDefaultAnims[] = {
    {0, 4, 360.0f, 160.0f, 8.0f, 40.0f, 40.0f, 40.0f, 40.0f, 80.0f, 80.0f, 32767, 1, 1, {0, 0}},
    {1, 4, 200.0f, 160.0f, 8.0f, 40.0f, 40.0f, 40.0f, 40.0f, 80.0f, 80.0f, 32767, 1, 1, {0, 0}},
};

// Null records and boxes without an owner fail here, so the callbacks below can use both owners
// without checking them again.
bool IsPlayerBodyOfAnother(const CCollision* tested, const CCollision* own) {
  return tested && own && own->owner && tested->owner && tested->owner != own->owner && tested->IsBox() &&
         tested->group == kCollPlayerBody;
}

// Compares the player's lower edge with the middle of the boss's box: for a box from y 160 to 240
// the middle is 200, so an edge at 199 is a stomp and one at 200 does nothing.
void Stomp(CCollision* tested, CCollision* own) {
  if (tested->b.y >= (own->a.y + own->b.y) * 0.5f) return;  // from the side or below: nothing
  tested->owner->OnEvent(kEventLanded);
  tested->owner->OnEvent(kEventStomped);
  own->owner->OnEvent(kEventPlayerAttack);
  own->owner->AddDamage(1, 0);
}

// Empty slots and dead players are passed over, so `each` may run for nobody.
template <class Each>
void ForEachPlayerInPlay(Each each) {
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  for (int32_t i = 0; i < monitor->GetPlayerCount(); ++i) {
    CActPlayer* player = monitor->GetPlayer(i);
    if (player && !player->IsDead()) each(*player);
  }
}

}  // namespace

// Three is the limit of both the hit point rows and the fight states: with 5 fights, AfterFight(2)
// would give 8 + 2 x 2 = 12, which is no state.
CActEnemyBoss::CActEnemyBoss(const stBossParams& params) : params_(params) {
  if (params_.fights < 1) params_.fights = 1;
  if (params_.fights > 3) params_.fights = 3;
}

// The single hit point only stands until the first fight loads the real ones. A speed of exactly 0
// starts on the left-facing picture.
void CActEnemyBoss::Setup(void* param) {
  CActEnemyBase::Setup(param);
  MakeSprite(kImage, kDefaultAnims, 2);
  SetBodyRect(-30.0f, -40.0f, 30.0f, 40.0f);
  SetHitPoints(1);
  SetAnimation(speed_ > 0.0f ? 0 : 1);
  facing_ = 1.0f;
  moveTable_ = &kDefaultTable;
}

// Asking for the present state changes nothing, so its count runs on. After a real change the
// count is 0 and the next Update makes it 1.
void CActEnemyBoss::SetState(int32_t state) {
  if (state == state_) return;
  state_ = state;
  stateFrames_ = 0;
  invincibleCounter_ = 0;
  invincible_ = 0;
  dead_ = 0;
  if (activeState_ == kActivityDead) SetActiveState(kActivityAwake);
}

// The flags are cleared each frame, so RaiseFlags must set its bits every time. The count stops at
// INT32_MAX because signed overflow is undefined. The sprite advances last, after the state has
// chosen its picture.
void CActEnemyBoss::Update() {
  eventBits_ = 0;
  ClearFlags();
  RaiseFlags();
  if (stateFrames_ < INT32_MAX) ++stateFrames_;
  CountInvincibility();
  RunState();
  AdvanceSprite();
}

void CActEnemyBoss::RunState() {
  const bool first = stateFrames_ == 1;
  switch (state_) {
    case kBossWait: {
      FindNearestPlayerAxis();
      if (params_.waitFacesLeft) SetAnimation(1);
      const bool near =
          GetNearestAbsDX() <= params_.wakeDx && (params_.wakeDy < 0.0f || GetNearestAbsDY() <= params_.wakeDy);
      if (near) SetState(kBossOpeningTalk);
      break;
    }
    case kBossOpeningTalk:
      AskForTalk(params_.talks[0]);
      SetState(kBossFight1);
      break;
    case kBossFight1:
    case kBossFight2:
    case kBossFight3: {
      // The fights are the odd states 7, 9 and 11, so state 9 gives (9 - 7) / 2 = 1; the break
      // after a fight is the next number up.
      const int32_t fight = (state_ - kBossFight1) / 2;
      if (first) {
        // Must come before the test below: the previous fight ended with the points under 1, and
        // keeping them would lose this one at once.
        SetFightHitPoints(fight);
        ResetAttack();
        if (state_ == kBossFight1) CBGMManager::GetInstance()->Play(params_.music);
      }
      UpdateAttack();
      if (hitPoints_ < 1) {
        const int32_t next = AfterFight(fight);
        if (next == kBossBurst) ProtectPlayers();
        OnFightLost(next);
        SetState(next);
      }
      break;
    }
    case kBossBreak1:
    case kBossBreak2:
      if (first) {
        BreakBurst();
        if (params_.dropsItems) DropItems();
        OnBreak();
      }
      if (stateFrames_ >= params_.breakFrames) {
        SetState(state_ + 1);
        // Runs after the change, so it already sees the next fight state. An attack step set here
        // is cleared again by ResetAttack on the next Update.
        OnBreakEnd();
      }
      break;
    case kBossBurst:
      if (first) BreakBurst();
      if (stateFrames_ >= kBurstFrames) SetState(kBossClosingTalk);
      break;
    case kBossClosingTalk:
      AskForTalk(params_.talks[1]);
      SetState(params_.talks[2] != 0 ? kBossSecondClosingTalk : kBossClear);
      break;
    case kBossSecondClosingTalk:
      AskForTalk(params_.talks[2]);
      SetState(kBossClear);
      break;
    case kBossClear:
      if (first && params_.clearSound) RequestSound(kBreakSound);
      RequestIngameState(params_.clearState);
      break;
    default:
      break;
  }
}

// With three fights, index 0 gives 8, index 1 gives 10 and index 2 the burst; with one fight,
// index 0 already bursts.
int32_t CActEnemyBoss::AfterFight(int32_t fightIndex) const {
  return fightIndex + 1 >= params_.fights ? kBossBurst : kBossBreak1 + 2 * fightIndex;
}

void CActEnemyBoss::AskForTalk(int32_t talk) {
  RequestIngameState("CStateIngameTalk");
  CIngameConstant::GetInstance()->talkNumber = talk;
}

int32_t CActEnemyBoss::FightIndex() const {
  if (state_ == kBossFight1) return 0;
  if (state_ == kBossFight2) return 1;
  if (state_ == kBossFight3) return 2;
  return -1;
}

void CActEnemyBoss::ResetAttack() {
  vx_ = 0.0f;
  vy_ = 0.0f;
  attackStep_ = 0;
  stepFrames_ = 0;
}

// A count below 1 is taken as 1. Three players in the second fight read hitPoints[1][2].
void CActEnemyBoss::SetFightHitPoints(int32_t fightIndex) {
  int32_t players = CIngameConstant::GetInstance()->playerCount;
  if (players < 1) players = 1;
  if (players > 4) return;
  hitPoints_ = params_.hitPoints[fightIndex][players - 1];
}

void CActEnemyBoss::BreakBurst() { BreakBurstAt(position_.x, position_.y); }

void CActEnemyBoss::BreakBurstAt(float atX, float atY) {
  RequestSound(kBreakSound);
  // The draws happen whether or not effects can be shown, so the random sequence does not depend on it.
  CEffectManager* effects = CEffectManager::HasInstance() ? CEffectManager::GetInstance() : nullptr;
  const float x = atX + 20.0f;
  const float y = atY + 30.0f;
  CActBase* const noOwner = nullptr;
  // Four draws a round and one per spark make 6 x 4 + 11 = 35 for a burst; changing their order or
  // number shifts the random results that follow.
  for (int i = 0; i < 6; ++i) {
    const int32_t p = VeskMath::RandInt(0, 6);
    const int32_t a = VeskMath::RandInt(0, 0x10000);
    if (effects) effects->CreateEffect(x, y, kBurstRingEffect, a, p + 3, noOwner);
    const int32_t q = VeskMath::RandInt(0, 8);
    const int32_t b = VeskMath::RandInt(0, 0x10000);
    if (effects) effects->CreateEffect(x, y, kBurstStarEffect, b, q + 5, noOwner);
  }
  for (int i = 0; i < 11; ++i) {
    const int32_t c = VeskMath::RandInt(0, 0x10000);
    if (effects) effects->CreateEffect(x, y, kBurstSparkEffect, c, 18, noOwner);
  }
}

// Each player in play costs two draws, sideways first, made before the item is created. The upward
// value is cut to a whole number: 4.7 becomes 4.
void CActEnemyBoss::DropItems() {
  ForEachPlayerInPlay([this](CActPlayer&) {
    const float sideways = VeskMath::RandFloatRange(-1.2f, 1.2f);
    const int32_t up = static_cast<int32_t>(VeskMath::RandFloatRange(2.0f, 6.0f));
    stPlacement p;
    p.id = kItemObjectId;
    p.x = position_.x - 20.0f;
    p.y = position_.y - 40.0f;
    p.mode = kItemKindPowerUp;
    p.int1 = up;
    p.speed = sideways;
    std::shared_ptr<CActObject> item = CActObjectFactory::CreateObject(p);
    if (item && CActManager::HasInstance()) CActManager::GetInstance()->AttachActor(item);
  });
}

void CActEnemyBoss::ProtectPlayers() {
  ForEachPlayerInPlay([](CActPlayer& player) { player.SetNoDamage(1); });
}

void CActEnemyBoss::Draw() { DrawSprite(); }

void CActEnemyBoss::OnEvent(int32_t code) { EventRule(*this, code, vy_, facing_); }

void CActEnemyBoss::EventRule(CActEnemyBase& actor, int32_t code, float& vy, float& facing) {
  // The class name in the call bypasses the virtual dispatch. A plain OnEvent on a boss would come
  // back into this rule without end.
  actor.CActEnemyBase::OnEvent(code);
  if (code == kEventCeiling || code == kEventLanded) vy = 0.0f;
  if (code == kEventPushedSide) {
    facing = -facing;
    // The picture follows the product of both signs: with speed -2 and facing turned from 1 to -1
    // it is 2, so the boss now shows the right-facing picture.
    actor.SetAnimation(facing * actor.GetSpeed() > 0.0f ? 0 : 1);
  }
}

void CActEnemyBoss::BossBodyHit(CCollision* tested, CCollision* own) {
  if (IsPlayerBodyOfAnother(tested, own)) Stomp(tested, own);
}

// An owner that is no CActEnemyBase makes the cast null and counts as not invincible, so the stomp
// goes ahead.
void CActEnemyBoss::GuardedBossBodyHit(CCollision* tested, CCollision* own) {
  if (!IsPlayerBodyOfAnother(tested, own)) return;
  const auto* boss = dynamic_cast<const CActEnemyBase*>(own->owner);
  if (boss && boss->IsInvincible()) return;
  Stomp(tested, own);
}

void CActEnemyBoss::HurtingBodyHit(CCollision* tested, CCollision* own) {
  if (IsPlayerBodyOfAnother(tested, own)) tested->owner->AddDamage(1, 1);
}

// params_ is left out, since nothing changes it after the constructor.
void CActEnemyBoss::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("bstate", state_);
  f.Field("bframes", stateFrames_);
  f.Field("bstep", attackStep_);
  f.Field("bstepf", stepFrames_);
}
