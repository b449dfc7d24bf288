#include "src/bosses/CActEnemyBossFandor.h"

#include <memory>

#include "engine/math/VeskMath.h"
#include "src/bosses/FandorCommon.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CCollision.h"

namespace {


stBossParams FandorParams() {
  stBossParams p;
  p.wakeDx = 2000.0f;
  p.talks[0] = 14;
  p.talks[1] = 15;
  p.talks[2] = 16;
  p.music = 20;
  p.fights = 3;
  const int32_t hitPoints[3][4] = {{5, 7, 9, 12}, {5, 7, 9, 12}, {5, 8, 11, 15}};
  for (int f = 0; f < 3; ++f) {
    for (int n = 0; n < 4; ++n) p.hitPoints[f][n] = hitPoints[f][n];
  }
  p.breakFrames = 60;
  p.dropsItems = true;
  return p;
}

constexpr int32_t kRabbitId = 20;
constexpr float kRabbitPoint = 1400.0f;
constexpr float kMiddle = 600.0f;

}  // namespace

CActEnemyBossFandor::CActEnemyBossFandor() : CActEnemyBossFandor(FandorParams(), kMinionId) {}

CActEnemyBossFandor::CActEnemyBossFandor(const stBossParams& params, int32_t minionId)
    : CActEnemyBoss(params), minionId_(minionId) {}

void CActEnemyBossFandor::Setup(void* param) {
  CActEnemyBase::Setup(param);
  MakeSprite(FandorCommon::kImage, FandorCommon::kBossAnims, FandorCommon::kAnimCount)->SetColour(0xFFFFFFFFu);
  SetBodyRect(-16.0f, -30.0f, 16.0f, 30.0f);
  SetHitPoints(999);  // until the first fight state sets them
  SetAnimation(speed_ > 0.0f ? 0 : 1);
  facing_ = 1.0f;
  moveTable_ = &kDefaultTable;
  invincibleFrames_ = kInvincibleFrames;
}

void CActEnemyBossFandor::UpdateAttack() {
  TickStep();
  if (state_ == kBossFight1) {
    FirstFight();
  } else if (state_ == kBossFight2) {
    SecondFight();
  } else if (state_ == kBossFight3) {
    ThirdFight();
  }
  // Terrain pushes out by where the body was before this move.
  SetOldPosition(position_.x, position_.y);
  SetPosition(position_.x + vx_, position_.y + vy_);
  AddBodyBox(&CActEnemyBoss::BossBodyHit, kCollActorBody);
}

void CActEnemyBossFandor::OnBreak() {
  if (CActManager::HasInstance()) CActManager::GetInstance()->SendInt(minionId_, FandorCommon::kMinionBurstMessage);
}

bool CActEnemyBossFandor::PlayerOnRight() const { return FandorCommon::PlayerOnRight(nearestAngle_); }

void CActEnemyBossFandor::FaceThePlayer(int32_t pair) { SetAnimation(FandorCommon::Facing(pair, nearestAngle_)); }

void CActEnemyBossFandor::RunToThePlayer(float speed) {
  vx_ = PlayerOnRight() ? speed : -speed;
  FaceThePlayer(FandorCommon::kRun);
}

void CActEnemyBossFandor::RunFrom(float middle, float speed) {
  const bool left = position_.x >= middle;
  vx_ = left ? -speed : speed;
  SetAnimation(left ? FandorCommon::kRun + 1 : FandorCommon::kRun);
}

void CActEnemyBossFandor::AimedShot(int32_t offset, int32_t lifetime) {
  FandorCommon::Shoot(*this, stShot{6, 26, 6.2f, lifetime, -0.04f, 100, 0.0f}, offset);
}

void CActEnemyBossFandor::SideShot() {
  FandorCommon::Shoot(*this, stShot{1, 26, 6.2f, 600, -0.04f, 100, 0.0f}, PlayerOnRight() ? 0 : 0x8000);
  FaceThePlayer(FandorCommon::kShoot);
}

void CActEnemyBossFandor::CallMinion(int32_t mode) { FandorCommon::SpawnMinion(*this, minionId_, mode); }

void CActEnemyBossFandor::SendRabbit(float speed) {
  stPlacement p;
  p.id = kRabbitId;
  p.x = kRabbitPoint;
  p.y = kRabbitPoint;
  p.speed = speed;
  std::shared_ptr<CActEnemyBase> rabbit = CActEnemyFactory::CreateEnemy(p);
  if (rabbit && CActManager::HasInstance()) CActManager::GetInstance()->AttachActor(rabbit);
}

// Runs at the player, five aimed shots, calls a minion, runs back across the arena.
void CActEnemyBossFandor::FirstFight() {
  if (attackStep_ == 0) {
    if (stepFrames_ == 1) Aim();
    if (stepFrames_ >= 10) RunToThePlayer(3.0f);
    if (stepFrames_ == 180) {
      vx_ = 0.0f;
      FandorCommon::Flash(*this);
      GoToStep(1);
    }
  }
  if (attackStep_ == 1) {
    if (stepFrames_ % 10 == 0 && stepFrames_ <= 40) {
      RequestSound(FandorCommon::kSmallShotSound);
      AimedShot(0, 600);
      FaceThePlayer(FandorCommon::kShoot);
    }
    if (stepFrames_ == 40) {
      GoToStep(2);
      FaceThePlayer(FandorCommon::kStand);
    }
  }
  if (attackStep_ == 2) {
    if (stepFrames_ == 120) {
      FandorCommon::Flash(*this);
      RequestSound(FandorCommon::kCallSound);
      CallMinion(VeskMath::RandInt(0, 1));
    }
    if (stepFrames_ == 240) GoToStep(3);
  }
  if (attackStep_ == 3) {
    if (stepFrames_ == 1) RunFrom(kMiddle, 3.0f);
    if (stepFrames_ == 360) GoToStep(0);
  }
  vy_ += 0.05f;
}

// One cycle of 490 frames: a minion, a run, two volleys to the side, a jump and a fan.
void CActEnemyBossFandor::SecondFight() {
  const int32_t f = stepFrames_;
  if (f == 1) CallMinion(2);
  if (f == 20) RunFrom(kMiddle, 4.0f);
  if (f == 110 || f == 200) {
    if (f == 200) FaceThePlayer(FandorCommon::kStand);
    vx_ = 0.0f;
    Aim();
  }
  if (f >= 120 && f <= 150 && f % 10 == 0) {
    RequestSound(FandorCommon::kSmallShotSound);
    SideShot();
  }
  if (f >= 220 && f <= 250 && f % 10 == 0) SideShot();
  if (f == 280) {
    FaceThePlayer(FandorCommon::kJump);
    vy_ = -5.0f;
  }
  if (f == 340) {
    RequestSound(FandorCommon::kMediumShotSound);
    // Centred on +500, not on the aim.
    for (int32_t offset : {-1500, -500, 500, 1500, 2500}) AimedShot(offset, 600);
  }
  if (f == 490) {
    vx_ = 0.0f;
    stepFrames_ = 0;
    FaceThePlayer(FandorCommon::kStand);
  }
  vy_ += 0.05f;
}

// Three minions, then: a leap with a ring, a run and four shots, a jump with a ring, a slow walk shooting.
// Each step adds its own gravity, so a step entered in the frame adds its gravity too.
void CActEnemyBossFandor::ThirdFight() {
  if (attackStep_ == 0) {
    if (stepFrames_ == 20) {
      for (int32_t mode : {3, 4, 5}) CallMinion(mode);
      GoToStep(1);
    }
    vy_ += 0.05f;
  }
  if (attackStep_ == 1) {
    if (stepFrames_ == 20) {
      const bool left = position_.x >= kMiddle;
      vx_ = left ? -3.0f : 3.0f;
      SetAnimation(left ? FandorCommon::kJump + 1 : FandorCommon::kJump);
      vy_ = -6.0f;
    }
    if (stepFrames_ == 80) {
      RequestSound(FandorCommon::kSmallShotSound);
      FandorCommon::Ring(*this, stShot{1, 36, 2.2f, FandorCommon::kForever, 0.0f, 0, 0.0f}, 8, 8191);
    }
    if (stepFrames_ == 200) {
      GoToStep(2);
      SetAnimation(animation_ == FandorCommon::kJump ? 0 : 1);
    }
    vy_ += 0.08f;
  }
  if (attackStep_ == 2) {
    const int32_t f = stepFrames_;
    if (f == 20) {
      Aim();
      RunToThePlayer(3.0f);
    }
    if (f == 70) {
      vx_ = 0.0f;
      Aim();
    }
    if (f >= 80 && f <= 110 && f % 10 == 0) {
      FandorCommon::Flash(*this);
      Aim();
      SideShot();
    }
    if (f == 140) {
      FaceThePlayer(FandorCommon::kJump);
      vy_ = -5.0f;
    }
    if (f == 200) {
      RequestSound(FandorCommon::kMediumShotSound);
      FandorCommon::Ring(*this, stShot{1, 26, 2.2f, FandorCommon::kForever, 0.0f, 0, 0.0f}, 6, 10922);
    }
    if (f == 350) GoToStep(3);
    vy_ += 0.05f;
  }
  if (attackStep_ == 3) {
    const int32_t f = stepFrames_;
    if (f % 30 == 0) {
      Aim();
      vx_ = PlayerOnRight() ? 0.5f : -0.5f;
      FaceThePlayer(FandorCommon::kWalk);
    }
    if (f == 100 || f == 220 || f == 340) FandorCommon::Flash(*this);
    if (f == 0 || f == 120 || f == 240 || f == 360) {
      FaceThePlayer(FandorCommon::kShoot);
      RequestSound(FandorCommon::kSmallShotSound);
      AimedShot(0, 600);
    }
    if (f == 10 || f == 130 || f == 250 || f == 370) FaceThePlayer(FandorCommon::kWalk);
    if (f == 380) GoToStep(1);
    vy_ += 0.05f;
  }
}
