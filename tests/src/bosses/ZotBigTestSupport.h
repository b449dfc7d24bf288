#pragma once
// Shared by the big final boss's tests: the boss fixture with a boss made by the factory as a stage places it;
// frames counted from a fight state's start, with what each frame spawned and the boxes the boss laid.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/bosses/CActEnemyBossZotBig.h"
#include "src/bosses/CActEnemyBossZotBigUra.h"
#include "src/stage/CActManager.h"
#include "src/stage/CCollision.h"
#include "src/stage/CIngameCollManager.h"
#include "tests/src/bosses/BossTestSupport.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace zotbigtest {

using Big = CActEnemyBossZotBig;
constexpr int32_t kBigId = 129;
constexpr int32_t kUraId = 109;

// An actor that appeared during a frame, where its factory put it.
struct stSpawn {
  int frame;
  int32_t kind, id;
  float x, y;
  int32_t mode;
  float speed;
};

// A box the boss laid in a frame.
struct stBox {
  bool attack;  // in the attack list, else a body box
  int32_t group;
  float x1, y1, x2, y2;
  void (*hit)(CCollision*, CCollision*);
};

class ZotBigFixture : public bosstest::BossFixture {
 protected:
  void SetUp() override {
    BossFixture::SetUp();
    CCameraObject::GetInstance()->SetLookAt(1000.0f, 1500.0f);
    VeskMath::SetRandSeed(11);
  }
  // Made by the factory from a placement at (x, y) (the factory adds 20) and listed.
  std::shared_ptr<Big> AddBoss(int32_t id, float x = 700.0f, float y = 1500.0f) {
    stPlacement p;
    p.id = id;
    p.x = x;
    p.y = y;
    auto boss = std::dynamic_pointer_cast<Big>(CActEnemyFactory::CreateEnemy(p));
    if (boss) Manager().AttachActor(boss);
    seen_ = 0;
    NoteSpawns();
    return boss;
  }
  // Into a fight state at the rest layout; the next frame is its first, frame 1.
  void StartFight(Big& boss, int32_t state) {
    boss.ResetParts();
    boss.SetState(state);
    recorder_->shots.clear();
    spawns_.clear();
    frame_ = 0;
  }
  // One frame as play runs it, with the boss's boxes noted between the update and the collisions.
  void Run(int n = 1) {
    for (int i = 0; i < n; ++i) {
      ++frame_;
      Manager().Update();
      boxes_.clear();
      CIngameCollManager* coll = CIngameCollManager::GetInstance();
      for (int32_t list : {CCollManager::kListBodies, CCollManager::kListAttacks}) {
        for (size_t k = 0; k < coll->GetListCount(list); ++k) {
          const CCollision* c = coll->GetListEntry(list, k);
          if (!c || !c->owner || dynamic_cast<Big*>(c->owner) == nullptr) continue;
          boxes_.push_back({list == CCollManager::kListAttacks, c->group, c->a.x, c->a.y, c->b.x, c->b.y, c->hit});
        }
      }
      coll->Resolve();
      Manager().AfterCollisionPass();
      NoteSpawns();
    }
  }
  // Frames until the attack step is `step`; -1 if not within `limit`.
  int Until(Big& boss, int32_t step, int limit = 2000) {
    for (int n = 1; n <= limit; ++n) {
      Run();
      if (boss.GetAttackStep() == step) return n;
    }
    return -1;
  }
  std::vector<stSpawn> SpawnsOf(int32_t kind, int32_t id) const {
    std::vector<stSpawn> out;
    for (const stSpawn& s : spawns_) {
      if (s.kind == kind && s.id == id) out.push_back(s);
    }
    return out;
  }
  // What the script called into the arena goes, so that only the boss touches the players.
  static void ClearMinionsAndLifts() {
    Manager().ForEachActor([](CActBase& a) {
      const bool minion = a.GetKind() == kActorEnemy && dynamic_cast<Big*>(&a) == nullptr;
      if (minion || a.GetKind() == kActorObject) a.Kill();
    });
  }
  static int CountLive(int32_t kind, int32_t id) {
    int n = 0;
    Manager().ForEachActor([&](CActBase& a) { n += a.GetKind() == kind && a.GetId() == id && !a.IsKilled(); });
    return n;
  }

  std::vector<stSpawn> spawns_;
  std::vector<stBox> boxes_;

 private:
  void NoteSpawns() {
    uint32_t newest = seen_;
    Manager().ForEachActor([&](CActBase& a) {
      if (a.GetSerial() <= seen_) return;
      if (a.GetSerial() > newest) newest = a.GetSerial();
      auto* placed = dynamic_cast<CActPlaced*>(&a);
      spawns_.push_back({frame_, a.GetKind(), a.GetId(), a.GetHomeX(), a.GetHomeY(), placed ? placed->GetMode() : 0,
                         placed ? placed->GetSpeed() : 0.0f});
    });
    seen_ = newest;
  }
  uint32_t seen_ = 0;
};

}  // namespace zotbigtest
