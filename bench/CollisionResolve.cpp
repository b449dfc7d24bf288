// One frame of the collision manager at the load: 5,000 terrain records (map-chip tiles with their
// real push-out callback), 512 attack circles and 200 bodies (4 players, 196 enemies) standing on the
// floors and sinking 2 units into them, so every body is pushed out each frame. A frame is the
// registrations plus the resolve. Goal: under 0.5 ms a frame on one core.
//
// BM_ResolveFrame/grid:1 is the manager as built; /grid:0 walks the lists plainly, for comparison (the
// same callbacks in the same order).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/BenchMain.h"
#include "src/stage/CActMap.h"
#include "src/stage/CCollision.h"
#include "src/stage/CIngameCollManager.h"

namespace {

constexpr int kTerrain = 5000, kAttacks = 512, kBodies = 200, kColumns = 100;

uint32_t g_random = 12345;
uint32_t Next() {
  g_random = g_random * 214013 + 2531011;
  return (g_random >> 16) & 0x7FFF;
}

class CBody : public CActBase {
 public:
  CBody() {
    bodyRect_[0] = -10;
    bodyRect_[1] = -20;
    bodyRect_[2] = 10;
    bodyRect_[3] = 20;
  }
  void Update() override {}
  void OnEvent(int32_t) override { ++events; }
  int events = 0;
};

void Nothing(CCollision*, CCollision*) {}

struct stScene {
  std::vector<std::shared_ptr<CActBase>> tiles;
  std::vector<CBody> bodies{kBodies};
  CBody shooter;
  std::vector<CVector2> shots, homes;
  stScene() {
    // Floors of 100 tiles every third row: 50 floors, 5,000 tiles.
    for (int i = 0; i < kTerrain; ++i) {
      const int column = i % kColumns, floor = i / kColumns;
      tiles.push_back(CActMap::Create(1, float(column * 40), float(floor * 120)));
      tiles.back()->SetFlag(kFlagTerrain);
    }
    for (int i = 0; i < kBodies; ++i) {
      const float x = float(40 + Next() % (kColumns * 40 - 80));
      const float floorTop = float((Next() % 50) * 120);
      homes.emplace_back(x, floorTop - 20.0f);
    }
    for (int i = 0; i < kAttacks; ++i) shots.emplace_back(float(Next() % 4000), float(Next() % 6000));
  }
};

void Register(stScene& s, CIngameCollManager* coll) {
  for (auto& tile : s.tiles) {
    coll->AddSolidBox(tile.get(), &CActMap::PushOutOfSolid, tile->GetX() - 20, tile->GetY() - 20, tile->GetX() + 20,
                      tile->GetY() + 20);
  }
  for (int i = 0; i < kBodies; ++i) {
    CBody& b = s.bodies[i];
    b.SetOldPosition(s.homes[i].x, s.homes[i].y - 2.0f);
    b.SetPosition(s.homes[i].x, s.homes[i].y + 2.0f);
    coll->AddBodyBox(&b, nullptr, i < 4 ? kCollPlayerBody : kCollActorBody, b.GetX() - 10, b.GetY() - 20,
                     b.GetX() + 10, b.GetY() + 20, nullptr);
  }
  for (const CVector2& p : s.shots) coll->AddAttackCircle(&s.shooter, &Nothing, kCollAttack, p.x, p.y, 8.0f);
}

// The plain walk of the lists, as the resolve order reads without an index.
void PlainResolve(CIngameCollManager* coll) {
  auto test = [coll](CCollision* t, int list) {
    for (size_t i = 0; i < coll->GetListCount(list); ++i) {
      CCollision* r = coll->GetListEntry(list, i);
      if (r == t || !r->owner) continue;
      if (CCollision::Test(*t, *r) && r->hit) r->hit(t, r);
    }
  };
  std::vector<CCollision*> late;
  for (size_t i = 0; i < coll->GetListCount(CCollManager::kListBodies); ++i) {
    CCollision* b = coll->GetListEntry(CCollManager::kListBodies, i);
    test(b, CCollManager::kListTerrain);
    late.push_back(b);
  }
  for (size_t i = 0; i < coll->GetListCount(CCollManager::kListTerrain); ++i) {
    test(coll->GetListEntry(CCollManager::kListTerrain, i), CCollManager::kListAttacks);
  }
  for (CCollision* l : late) {
    for (CCollision* r : late) {
      if (r != l && CCollision::Test(*l, *r) && r->hit) r->hit(l, r);
    }
    test(l, CCollManager::kListAttacks);
  }
  coll->Init();  // forget the frame
}

void BM_ResolveFrame(benchmark::State& state) {
  const bool grid = state.range(0) != 0;
  CIngameCollManager::DestroyInstance();
  CIngameCollManager* coll = CIngameCollManager::Create();
  coll->SetFocus(2000.0f, 3000.0f);
  stScene scene;
  int64_t pushes = 0;
  for (auto _ : state) {
    for (CBody& b : scene.bodies) b.events = 0;
    for (auto& t : scene.tiles) {
      t->ClearFlags();
      t->SetFlag(kFlagTerrain);
    }
    Register(scene, coll);
    if (grid) {
      coll->Resolve();
    } else {
      PlainResolve(coll);
    }
    for (CBody& b : scene.bodies) pushes += b.events;
  }
  state.counters["events/frame"] = double(pushes) / double(state.iterations());
  CIngameCollManager::DestroyInstance();
}
BENCHMARK(BM_ResolveFrame)->ArgName("grid")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

KV_BENCHMARK_MAIN();
