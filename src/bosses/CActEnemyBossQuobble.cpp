/*
 * Moves a boss through three scripted fights that end on messages from the enemies it spawns.
 * ResetAttack zeroes the script counter and spawns the enemies of the fight. UpdateAttack then
 * counts a frame, moves, shoots and asks Told whether the reports have arrived in mode_ and
 * speed_; if so it sets the next state. OnBreakEnd clears mode_ before the next fight can read it.
 * The numbers come from kind_, and RunState wraps the base's step to add the music and the item
 * drop.
 */
#include "src/bosses/CActEnemyBossQuobble.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>

#include "src/shell/CBGMManager.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActObject.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CCollision.h"

namespace {

// Standing, six frames each way.
const stAnimEntry kAnims[] = {
    {0, 6, 0.0f, 0.0f, 7.0f, 20.0f, 33.0f, 40.0f, 65.0f, 40.0f, 65.0f, 32767, 1, 0, {}},
    {1, 6, 240.0f, 0.0f, 7.0f, 20.0f, 33.0f, 40.0f, 65.0f, 40.0f, 65.0f, 32767, 1, 0, {}},
};

}  // namespace

CActEnemyBossQuobble::stQuobbleKind CActEnemyBossQuobble::NormalKind() {
  // Value-initialised, so spawn entries not filled below stay zero; spawnCounts keeps ResetAttack
  // from reading them.
  stQuobbleKind k{};
  stBossParams& p = k.params;
  p.wakeDx = 200.0f;
  p.wakeDy = 30.0f;
  p.talks[0] = 1;
  p.talks[1] = 2;
  p.talks[2] = 3;
  p.music = 20;
  p.fights = 3;
  // Players cannot take these: only a big fuzzball's body can.
  for (auto& fight : p.hitPoints) std::fill(std::begin(fight), std::end(fight), 1);
  p.breakFrames = 60;
  p.dropsItems = true;
  p.clearSound = false;
  k.spawns[0][0] = {410, 640.0f, 1080.0f, 0};
  k.spawns[1][0] = {410, 640.0f, 1000.0f, 1};
  k.spawns[1][1] = {410, 640.0f, 1320.0f, 2};
  k.spawns[2][0] = {411, 640.0f, 1000.0f, 0};
  k.spawnCounts[0] = 1;
  k.spawnCounts[1] = 2;
  k.spawnCounts[2] = 1;
  return k;
}

const CActEnemyBossQuobble::stQuobbleKind CActEnemyBossQuobble::kKind = NormalKind();

void CActEnemyBossQuobble::Setup(void* param) {
  // The boss base's defaults, replaced by its own in the same order.
  CActEnemyBase::Setup(param);
  MakeSprite(kSheet, kAnims, 2);
  SetBodyRect(-20.0f, -30.0f, 20.0f, 30.0f);
  SetHitPoints(kSetupHitPoints);
  // Comes after MakeSprite because it picks one of the two entries of kAnims. A speed of zero
  // counts as not positive and takes entry 1.
  SetAnimation(speed_ > 0.0f ? 0 : 1);
  facing_ = 1.0f;
  moveTable_ = &kDefaultTable;
  invincibleFrames_ = kInvincibleFrames;
}

void CActEnemyBossQuobble::RaiseFlags() {
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
}

void CActEnemyBossQuobble::ResetAttack() {
  CActEnemyBoss::ResetAttack();
  scriptFrames_ = 0;
  // Fight states are two apart, so 7, 9 and 11 give 0, 1 and 2. The clamp keeps the index inside
  // the tables for any other state.
  const int32_t fight = std::clamp((state_ - kBossFight1) / 2, 0, 2);
  // The second bound is the width of spawns, so a larger count cannot read past the row.
  for (int32_t i = 0; i < kind_.spawnCounts[fight] && i < 2; ++i) {
    const stSpawn& s = kind_.spawns[fight][i];
    stPlacement p;
    p.id = s.id;
    p.x = s.x;
    p.y = s.y;
    p.mode = s.mode;
    CActEnemyFactory::SpawnEnemy(p);
  }
}

void CActEnemyBossQuobble::OnBreakEnd() {
  mode_ = 0;
  if (state_ == kBossFight2) MakeBreakItem();
}

void CActEnemyBossQuobble::MakeBreakItem() {
  // A power-up that slides off to the left without a jump.
  stPlacement p;
  p.id = kBreakItemId;
  p.x = position_.x - 20.0f;
  p.y = position_.y - 40.0f;
  p.mode = kItemKindPowerUp;
  p.int1 = 0;
  p.int2 = 0;
  p.speed = -1.0f;
  p.float2 = 0.0f;
  p.int3 = 0;
  std::shared_ptr<CActObject> item = CActObjectFactory::CreateObject(p);
  // CreateObject may give back nothing, so the item is tested before it is attached.
  if (item && CActManager::HasInstance()) CActManager::GetInstance()->AttachActor(item);
}

void CActEnemyBossQuobble::RunState() {
  // Only a boss with a second closing talk comes to state 3.
  if (state_ == kBossSecondClosingTalk) CBGMManager::GetInstance()->Play(kStageMusic);
  // Read before the base runs, since its step may change the state or the frame count; the items
  // then drop once, after the base's own work on that frame.
  const bool burstStarts = state_ == kBossBurst && stateFrames_ == 1;
  CActEnemyBoss::RunState();
  if (burstStarts) DropItems();
}

bool CActEnemyBossQuobble::Told() const {
  if (mode_ != kMessage) return false;
  // The exact comparison holds because 10 has an exact float form.
  return state_ != kBossFight2 || speed_ == static_cast<float>(kMessage);
}

void CActEnemyBossQuobble::CountScriptFrame() {
  // Stops at the largest int32_t, as one more step would be signed overflow.
  if (scriptFrames_ < std::numeric_limits<int32_t>::max()) ++scriptFrames_;
}

void CActEnemyBossQuobble::AddHarmlessBody() { AddBodyBox(&HarmlessBodyHit, kCollActorBody); }

void CActEnemyBossQuobble::AimedShot(const stShot& shot, int32_t offset) const {
  CActBulletFactory::CreateBullet(shot, position_.x - 20.0f, position_.y - 20.0f, offset);
}

void CActEnemyBossQuobble::Ring(const stShot& shot, int32_t step, int32_t count) const {
  // Counting from 1 turns the first shot by one step already; with 4095 and 16 the angles run from
  // 4095 to 65520.
  for (int32_t k = 1; k <= count; ++k) {
    CActBulletFactory::CreateBullet(shot, position_.x - 25.0f, position_.y - 25.0f, step * k);
  }
}

void CActEnemyBossQuobble::UpdateAttack() {
  CountScriptFrame();
  // Taken after the count, so the first frame of a fight is 1 and the modulo tests below cannot
  // fire on 0.
  const int32_t f = scriptFrames_;
  float x = position_.x;
  float y = position_.y;
  switch (state_) {
    case kBossFight1:
      // The test comes before the move, so the boss may pass the limit by up to one step: from 960
      // it goes to 962 and stays there.
      if (x <= 960.0f) x += 2.0f;
      SetPosition(x, y);
      // The first shot comes on frame 120, the first multiple of 120 past 90, and the next on 240.
      if (f >= 90 && f % 120 == 0) {
        RequestSound(kShotSound);
        AimedShot(Aimed(34, 1.5f), 0);
      }
      if (Told()) SetState(kBossBreak1);
      break;
    case kBossFight2:
      if (Told()) SetState(kBossBreak2);
      // This still runs on the frame that Told ends the fight, because the switch has already
      // chosen this case.
      if (f % 300 == 0) Ring(stShot::Move(1).Kind(36).Speed(1.5f).Lifetime(99999), 4095, 16);
      if (x >= 620.0f) x -= 2.0f;
      if (y >= 1160.0f) y -= 2.0f;
      SetPosition(x, y);
      break;
    case kBossFight3:
      if (f >= 90 && f % 190 == 0) {
        RequestSound(kShotSound);
        AimedShot(Aimed(35, 2.0f), 3000);
        AimedShot(Aimed(35, 2.0f), -3000);
      }
      if (Told()) SetState(kBossBurst);
      break;
    default:
      break;
  }
  AddHarmlessBody();
}

void CActEnemyBossQuobble::Draw() {
  CActEnemyBoss::Draw();
  // These are the two fights whose shots are built by Aimed.
  if (state_ == kBossFight1 || state_ == kBossFight3) DrawAimMarker(kAimAlpha);
}

void CActEnemyBossQuobble::VisitFields(IFieldVisitor& f) const {
  CActEnemyBoss::VisitFields(f);
  f.Field("sframes", scriptFrames_);
}
