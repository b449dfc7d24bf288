#pragma once
// What the map-object tests share: a player body that the objects can touch (a 40 x 80 box of group 1 around
// its position, moved only by the test, by its forced goal walk, or by what the objects do to it: impulses,
// carried motion and positions) that writes down the events it gets, and a fixture with the collision manager,
// every object entry, players on the monitor, the factory's placements and one frame of play.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/objects/StageObjects.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"
#include "tests/src/stage/ClearStateTestSupport.h"

namespace objtest {

using cleartest::Requests;
using cleartest::Sounds;

class CBodyPlayer : public CActPlayer {
 public:
  CBodyPlayer() {
    bodyRect_[0] = -20.0f;
    bodyRect_[1] = -40.0f;
    bodyRect_[2] = 20.0f;
    bodyRect_[3] = 40.0f;
  }
  void Update() override {
    ClearFlags();
    if (holdUp) SetFlag(kFlagUpOnGround);
    if (noTerrain) SetFlag(kFlagNoTerrain);
    SetOldPosition(GetX(), GetY());
    // The goal walk as the player's forced branch takes it; a blocked player stays where it is.
    if (forcedMotion_ && !blocked) SetPosition(GetX() + forcedVelocityX_, GetY());
    forcedVelocityX_ = 0.0f;
    forcedFallAccel_ = 0.0f;
    // Motion the objects gave last frame: carried (belts, lifts, ladders) and impulses (springs).
    if (moves) SetPosition(GetX() + velocity.x + carryVelocity_.x, GetY() + velocity.y + carryVelocity_.y);
    lastCarry = carryVelocity_;
    lastImpulse = impulse_;
    carryVelocity_ = CVector2();
    impulse_ = CVector2();
    CIngameCollManager::GetInstance()->AddBodyBox(this, nullptr, kCollPlayerBody, GetX() + bodyRect_[0],
                                                  GetY() + bodyRect_[1], GetX() + bodyRect_[2],
                                                  GetY() + bodyRect_[3], nullptr);
  }
  void OnEvent(int32_t code) override {
    events.push_back(code);
    if (code == kEventBounce || code == kEventFlingRight || code == kEventFlingLeft || code == kEventFlingDown) {
      springImpulse = impulse_;
    }
    CActPlayer::OnEvent(code);
  }
  void AddDamage(int32_t amount, int32_t kind) override {
    damage.push_back({amount, kind});
    CActPlayer::AddDamage(amount, kind);
  }
  void AfterCollision() override {
    CActPlayer::AfterCollision();
    if (keptAction >= 0) SetAction(keptAction);
  }
  int Count(int32_t code) const {
    int n = 0;
    for (int32_t e : events) n += e == code;
    return n;
  }
  CVector2 Carry() const { return carryVelocity_; }

  int32_t keptAction = -1;
  bool holdUp = false;
  bool noTerrain = false;  // raises flag 4 every update: terrain and lifts leave it alone
  bool blocked = false;
  bool moves = false;   // moved by `velocity` and carried motion each update
  CVector2 velocity;    // its own motion when it moves
  CVector2 lastCarry;   // the carried motion and the impulse taken in the last update
  CVector2 lastImpulse;
  CVector2 springImpulse;  // the impulse set when the last spring event came
  std::vector<int32_t> events;
  std::vector<std::pair<int32_t, int32_t>> damage;  // amount, kind
};

class ObjectFixture : public cleartest::ClearFixture {
 protected:
  void SetUp() override {
    ClearFixture::SetUp();
    CIngameCollManager::Create();
    CActObjectFactory::Entries().Clear();
    StageObjects::RegisterEntries();
    GamePorts::SetHintBubbles(StageObjects::MakeHintBubbles());  // as the game wires them
  }
  void TearDown() override {
    CActObjectFactory::Entries().Clear();
    CIngameCollManager::DestroyInstance();
    ClearFixture::TearDown();
  }
  // Player i (in the order added) at (x, y), registered with the monitor and listed with the actor manager.
  std::shared_ptr<CBodyPlayer> AddPlayer(float x, float y) {
    auto p = std::make_shared<CBodyPlayer>();
    p->SetKind(kActorPlayer);
    p->SetPlayerIndex(CPlayerMonitor::GetInstance()->GetPlayerCount());
    p->SetPosition(x, y);
    p->SetOldPosition(x, y);
    CIngameConstant* run = CIngameConstant::GetInstance();
    run->present[p->GetPlayerIndex()] = 1;
    run->playerCount = p->GetPlayerIndex() + 1;
    CPlayerMonitor::GetInstance()->AddPlayer(p.get());
    Manager().AttachActor(p);
    return p;
  }
  // The object the factory makes for a placement (not attached).
  static std::shared_ptr<CActObject> Make(const stPlacement& placement) {
    return CActObjectFactory::CreateObject(placement);
  }
  static stPlacement At(int32_t id, int32_t column, int32_t row) {
    stPlacement p;
    p.id = id;
    p.x = column * 40.0f;
    p.y = row * 40.0f;
    return p;
  }
  // Made and attached; null when the id makes nothing or the class is another.
  template <class T>
  std::shared_ptr<T> Place(const stPlacement& placement) {
    auto made = std::dynamic_pointer_cast<T>(Make(placement));
    if (made) Manager().AttachActor(made);
    return made;
  }
  // One frame of play as the action state runs it: update passes, collisions, after-collision pass.
  void Frame() {
    Manager().Update();
    CIngameCollManager::GetInstance()->Resolve();
    Manager().AfterCollisionPass();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
};

}  // namespace objtest
