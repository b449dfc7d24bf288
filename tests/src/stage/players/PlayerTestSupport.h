#pragma once
// Shared by the character tests: fresh stage singletons with an effect pool and a collision manager, and
// doubles that record what a character asks of the rest of the stage: the shots (a bullet pool), the
// hazard (the enemy factory), the arm (the object factory), the sounds and the effects.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "engine/math/VeskMath.h"
#include "src/shell/ButtonState.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActEnemyBase.h"
#include "src/stage/CActObject.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/IPlayerArm.h"
#include "src/stage/players/CActPlayerHuxen.h"
#include "src/stage/players/CActPlayerKettra.h"
#include "src/stage/players/CActPlayerOrvie.h"
#include "src/stage/players/CActPlayerPemlow.h"
#include "src/stage/players/PlayerCharacters.h"
#include "tests/src/shell/RecordingPorts.h"
#include "tests/src/stage/ActTestSupport.h"

namespace playertest {

struct stShot {
  int32_t pattern, kind;
  float x, y, speed;
  int32_t angle, lifetime;
  float acceleration;
  int32_t intValue;
  float floatValue;
  std::shared_ptr<CActBulletBase> bullet;
};

class CStubBullet : public CActBulletBase {
 public:
  void Update() override {}
};

// Records every shot; with `full` set it has no bullet free (the shot is dropped).
class CRecordingPool : public IBulletPool {
 public:
  std::shared_ptr<CActBulletBase> CreateBullet(const ::stShot& shot, float x, float y, int32_t angle) override {
    if (full) return nullptr;
    auto bullet = std::make_shared<CStubBullet>();
    shots.push_back({shot.pattern, shot.kind, x, y, shot.speed, angle, shot.lifetime, shot.acceleration, shot.intValue,
                     shot.floatValue, bullet});
    return bullet;
  }
  void Init() override {}
  void Release() override {}
  void Recycle() override {}

  std::vector<stShot> shots;
  bool full = false;
};

// An enemy that notes its damage.
class CRecordingEnemy : public CActEnemyBase {
 public:
  void AddDamage(int32_t amount, int32_t kind) override { damage.push_back({amount, kind}); }
  std::vector<std::pair<int32_t, int32_t>> damage;
};

// A factory's request as the caller made it: x and y are the corner it passed (the factory's offset taken
// back off the actor's position).
struct stSpawn {
  int32_t id;
  float x, y;
  int32_t mode, int1, int2;
  float speed, float2;
  int32_t int3;
};

template <class Actor>
stSpawn SpawnOf(Actor& actor, float offsetX, float offsetY) {
  return {actor.GetId(),         actor.GetHomeX() - offsetX,   actor.GetHomeY() - offsetY,
          actor.GetMode(),       actor.GetPlacementInt1(),     actor.GetPlacementInt2(),
          actor.GetSpeed(),      actor.GetPlacementFloat2(),   actor.GetPlacementInt3()};
}

// An enemy made through the factory: notes the request at its Setup.
class CSpawnedEnemy : public CRecordingEnemy {
 public:
  explicit CSpawnedEnemy(std::vector<stSpawn>* log) : log_(log) {}
  void Setup(void* param) override {
    CRecordingEnemy::Setup(param);
    const CActEnemyFactory::stOffset offset = CActEnemyFactory::OffsetOf(GetId());
    if (log_) log_->push_back(SpawnOf(*this, offset.x, offset.y));
  }

 private:
  std::vector<stSpawn>* log_;
};

// A stand-in for the grabbing arm: notes its owner, the events and the motion handed on, and kills itself
// when told to come back (`backAfter` updates, or at once on event 42 as the real one does on its next update).
class CArmDouble : public CActObject, public IPlayerArm {
 public:
  void Setup(void* param) override {
    CActObject::Setup(param);
    if (requests) requests->push_back(SpawnOf(*this, CActObjectFactory::kOffset, CActObjectFactory::kOffset));
  }
  void SetOwner(CActPlayer* player) override { owner = player; }
  void Update() override {
    ++updates;
    if (backAfter > 0 && updates >= backAfter) Kill();
    if (vanishing) Kill();
  }
  void Draw() override { ++draws; }
  void OnEvent(int32_t code) override {
    events.push_back(code);
    if (code == kEventArmVanish) vanishing = true;
  }
  void SetCarryVelocity(float x, float y) override {
    CActObject::SetCarryVelocity(x, y);
    carries.push_back({x, y});
  }
  void SetImpulse(float x, float y) override {
    CActObject::SetImpulse(x, y);
    impulses.push_back({x, y});
  }

  std::vector<stSpawn>* requests = nullptr;
  CActPlayer* owner = nullptr;
  int32_t updates = 0, draws = 0, backAfter = 0;
  bool vanishing = false;
  std::vector<int32_t> events;
  std::vector<std::pair<float, float>> carries, impulses;
};

// Another player's body that notes what is done to it.
class CTarget : public CActPlayer {
 public:
  void OnEvent(int32_t code) override { events.push_back(code); }
  void SetImpulse(float x, float y) override { impulses.push_back({x, y}); }
  bool IsGuarding() override { return guard; }
  bool IsOnGround() override { return ground; }
  bool IsDead() override { return dead; }
  std::vector<int32_t> events;
  std::vector<std::pair<float, float>> impulses;
  bool guard = false, ground = true, dead = false;
};

inline std::vector<int32_t>& Sounds() {
  static std::vector<int32_t> sounds;
  return sounds;
}

// Input bits of a frame.
inline uint16_t Bits(std::initializer_list<int32_t> bits) {
  uint16_t out = 0;
  for (int32_t b : bits) out = static_cast<uint16_t>(out | 1u << b);
  return out;
}

class PlayerFixture : public acttest::StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    Reset();
    CIngameCollManager::Create();
    CEffectManager::GetInstance()->InitPool();
    VeskMath::SetRandSeed(1);
    pool_ = std::make_shared<CRecordingPool>();
    GamePorts::SetBulletPool(pool_);
    CActEnemyFactory::Entries().RegisterRange(1, 999, [this]() -> std::shared_ptr<CActEnemyBase> {
      return std::make_shared<CSpawnedEnemy>(&spawns_);
    });
    CActObjectFactory::Entries().Register(CActPlayerPemlow::kArmObjectId, [this]() -> std::shared_ptr<CActObject> {
      if (noArm_) return nullptr;
      auto arm = std::make_shared<CArmDouble>();
      arm->requests = &armRequests_;
      arm->backAfter = armBackAfter_;
      arms_.push_back(arm);
      return arm;
    });
    Sounds().clear();
    GamePorts::SetSounds(std::make_shared<porttest::CCallingSounds>([](int32_t id) { Sounds().push_back(id); }));
  }
  void TearDown() override {
    Reset();
    StageFixture::TearDown();
  }
  static void Reset() {
    GamePorts::SetBulletPool(nullptr);
    CEffectManager::DestroyInstance();
    CIngameCollManager::DestroyInstance();
    GamePorts::SetSounds(nullptr);
    ResetButtonStates();
    VeskMath::ResetRandom();
  }

  // Live effects of a kind.
  static int32_t EffectCount(int32_t kind) {
    int32_t n = 0;
    CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) { n += e.GetKind() == kind ? 1 : 0; });
    return n;
  }
  static std::vector<int32_t> EffectParams(int32_t kind) {
    std::vector<int32_t> out;
    CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) {
      if (e.GetKind() == kind) out.push_back(e.GetParamA());
    });
    return out;
  }
  static int32_t SoundCount(int32_t slot) {
    int32_t n = 0;
    for (int32_t s : Sounds()) n += s == slot ? 1 : 0;
    return n;
  }

  std::shared_ptr<CRecordingPool> pool_;
  std::vector<stSpawn> spawns_;
  std::vector<stSpawn> armRequests_;
  std::vector<std::shared_ptr<CArmDouble>> arms_;
  bool noArm_ = false;
  int32_t armBackAfter_ = 0;
};

// A character with its protected parts reachable, and a frame of its own special-move logic: the frame
// counts, the per-frame clears and the gauge as the player's update has them, then the handler of the
// current state (the shared standing and air handlers reduced to their first step, the special check),
// then the character's horizontal motion.
template <class T>
class Exposed : public T {
 public:
  using T::TrySpecial;

  void SetPinned(bool on) { this->pinned_ = on ? 1 : 0; }
  void SetClamp(bool on) { this->clampToTableSpeed_ = on ? 1 : 0; }
  void SetFacingAction(int32_t action) { this->SetAction(action); }
  bool IsGaugePaused() const { return this->gaugePause_ != 0; }
  bool NoHorizontalInput() const { return this->noHorizontalInput_ != 0; }
  bool Guarding() const { return this->guarding_ != 0; }
  int32_t HorizontalStep() const { return this->hStep_; }
  float FramesInSubState() const { return this->framesInSubState_; }
  void SetCarry(float x, float y) { this->carryVelocity_ = CVector2(x, y); }

  void SetInputs(uint16_t bits) {
    this->ClearInputBits();
    for (int32_t b = 0; b < kInputBitCount; ++b) {
      if (bits >> b & 1u) this->SetInputBit(b);
    }
  }
  // TrySpecial with these inputs.
  bool Try(uint16_t bits) {
    SetInputs(bits);
    return this->TrySpecial();
  }

  void Frame(uint16_t bits) {
    SetInputs(bits);
    this->framesInAction_ = std::min(this->framesInAction_ + 1.0f, CActPlayer::kFrameCap);
    this->framesInSubState_ = std::min(this->framesInSubState_ + 1.0f, CActPlayer::kFrameCap);
    this->noHorizontalInput_ = 0;
    if (!this->gaugePause_) {
      this->AddGauge(this->IsInAir() ? this->airRegen_ : this->groundRegen_);
    } else if (++this->pauseFrames_ >= this->pauseLength_) {
      this->gaugePause_ = 0;
      this->pauseFrames_ = 0;
    }
    this->guarding_ = 0;
    const int32_t a = this->action_;
    if (a >= 22 && a <= 45) {
      switch ((a - 22) / 4) {
        case 0: this->UpdateSpecialA(); break;
        case 1: this->UpdateSpecialB(); break;
        case 2: this->UpdateSpecialC(); break;
        case 3: this->UpdateSpecialD(); break;
        case 4: this->UpdateSpecialE(); break;
        default: this->UpdateSpecialF(); break;
      }
    } else if (a <= 13) {
      this->TrySpecial();
    }
    this->MoveHorizontal();
    this->SetPosition(this->GetX() + this->velocity_.x, this->GetY());
    this->impulse_ = CVector2();
  }
};

// A character made as the factory makes it, at (x, y), player 0, gauge full and power 3.
template <class T>
std::shared_ptr<Exposed<T>> Make(float x = 400.0f, float y = 300.0f, int32_t colour = 0) {
  auto p = std::make_shared<Exposed<T>>();
  p->SetKind(kActorPlayer);
  p->SetColourVariant(colour);
  p->SetHomePosition(x, y);
  p->SetPosition(x, y);
  p->SetOldPosition(x, y);
  int32_t index = 0;
  p->Setup(&index);
  p->ResetPosition();
  p->SetAction(0);
  p->SetGauge(100.0f);
  p->SetPower(3);
  return p;
}

}  // namespace playertest
