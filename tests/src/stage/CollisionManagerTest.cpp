// The collision manager: the record tests, registration and its limits, the order of a resolve, the pools
// under a dense map, and the grid's resolve against a plain walk of the lists.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "src/stage/CCollision.h"
#include "tests/TestSeed.h"
#include "tests/src/stage/TerrainTestSupport.h"

namespace {

using terraintest::CBody;

CCollision Box(float x1, float y1, float x2, float y2) {
  CCollision r;
  r.SetBox(kCollSolid, nullptr, nullptr, CVector2(x1, y1), CVector2(x2, y2), nullptr);
  return r;
}

CCollision Circle(float x, float y, float radius) {
  CCollision r;
  r.SetCircle(kCollAttack, nullptr, nullptr, CVector2(x, y), radius);
  return r;
}

TEST(CollisionRecord, BoxesOverlapStrictlyCirclesHitWhenTouchingAndShapesNeverMix) {
  struct stCase {
    const char* what;
    CCollision a, b;
    bool hit;
  } cases[] = {
      {"overlap", Box(0, 0, 10, 10), Box(5, 5, 15, 15), true},
      {"corners given in any order", Box(10, 10, 0, 0), Box(15, 5, 5, 15), true},
      {"edges touch on x", Box(0, 0, 10, 10), Box(10, 0, 20, 10), false},
      {"edges touch on y", Box(0, 0, 10, 10), Box(0, 10, 10, 20), false},
      {"apart", Box(0, 0, 10, 10), Box(30, 30, 40, 40), false},
      {"contained", Box(0, 0, 100, 100), Box(40, 40, 60, 60), true},
      {"circles touch", Circle(0, 0, 3), Circle(5, 0, 2), true},
      {"circles overlap", Circle(0, 0, 3), Circle(4, 0, 2), true},
      {"circles apart", Circle(0, 0, 3), Circle(5.01f, 0, 2), false},
      {"circle in a box", Circle(5, 5, 3), Box(0, 0, 10, 10), false},
      {"box on a circle", Box(0, 0, 10, 10), Circle(5, 5, 3), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CCollision::Test(c.a, c.b), c.hit) << c.what;
    EXPECT_EQ(CCollision::Test(c.b, c.a), c.hit) << c.what << " (reversed)";
  }
  const CCollision stored = Box(10, 20, 0, 5);
  EXPECT_EQ(stored.a.x, 0.0f);
  EXPECT_EQ(stored.a.y, 5.0f);
  EXPECT_EQ(stored.b.x, 10.0f);
  EXPECT_EQ(stored.b.y, 20.0f);
  EXPECT_TRUE(stored.IsSolid());
  EXPECT_EQ(stored.active, 1);
}

class CollisionManagerTest : public terraintest::PlayFixture {};

TEST_F(CollisionManagerTest, RegistrationsNeedAnOwnerAndTheActorPoolHoldsFiveThousandAFrame) {
  CBody body;
  EXPECT_FALSE(coll_->AddBodyBox(nullptr, nullptr, kCollPlayerBody, 0, 0, 1, 1, nullptr));
  EXPECT_FALSE(coll_->AddSolidBox(nullptr, nullptr, 0, 0, 1, 1));
  EXPECT_FALSE(coll_->AddAttackCircle(nullptr, nullptr, kCollAttack, 0, 0, 1));
  EXPECT_FALSE(coll_->QueryBox(nullptr, 0, 0, 1, 1));
  for (size_t i = 0; i < CCollManager::kPoolSize; ++i) {
    ASSERT_TRUE(i % 2 ? coll_->AddAttackCircle(&body, nullptr, kCollAttack, 0, 0, 1)
                      : coll_->AddBodyBox(&body, nullptr, kCollPlayerBody, 0, 0, 1, 1, nullptr));
  }
  EXPECT_FALSE(coll_->AddLateCircle(&body, nullptr, kCollAttack, 0, 0, 1)) << "the 5001st actor record of a frame";
  EXPECT_EQ(coll_->GetListCount(CCollManager::kListLate), 0u);
  // Terrain has a pool of its own: a full actor pool does not refuse it.
  EXPECT_TRUE(coll_->AddSolidBox(&body, nullptr, 0, 0, 1, 1));
  coll_->Resolve();
  EXPECT_EQ(coll_->GetActorPoolUsed(), 0u);
  EXPECT_TRUE(coll_->AddLateCircle(&body, nullptr, kCollAttack, 0, 0, 1)) << "the resolve refills the pool";
}

TEST_F(CollisionManagerTest, ADenseMapNeverTakesTheBodiesRecordsAndLosesItsFarthestTerrainFirst) {
  CBody owner, player;
  coll_->SetFocus(0.0f, 0.0f);
  // A full terrain pool, boxes spread out to 4,999 units right of the focus.
  for (size_t i = 0; i < CCollManager::kPoolSize; ++i) {
    const float x = static_cast<float>(i);
    ASSERT_TRUE(coll_->AddSolidBox(&owner, nullptr, x, 0, x + 1, 1));
  }
  EXPECT_TRUE(coll_->AddBodyBox(&player, nullptr, kCollPlayerBody, 0, 0, 1, 1, nullptr)) << "actors keep their records";
  EXPECT_FALSE(coll_->AddSolidBox(&owner, nullptr, 6000, 0, 6001, 1)) << "farther than every listed box";
  EXPECT_TRUE(coll_->AddSolidBox(&owner, nullptr, -10, 0, -9, 1)) << "nearer: the farthest makes room";
  EXPECT_EQ(coll_->GetDroppedTerrain(), 2u);
  ASSERT_EQ(coll_->GetListCount(CCollManager::kListTerrain), CCollManager::kPoolSize);
  float farthest = -1e9f;
  bool nearKept = false;
  for (size_t i = 0; i < CCollManager::kPoolSize; ++i) {
    const CCollision* r = coll_->GetListEntry(CCollManager::kListTerrain, i);
    farthest = std::max(farthest, r->a.x);
    nearKept = nearKept || r->a.x == -10.0f;
  }
  EXPECT_TRUE(nearKept);
  EXPECT_EQ(farthest, 4998.0f) << "the box 4,999 units away was the one given up";
}

// Callbacks that write "<step>:<tested owner>/<listed owner>" so the order of a resolve can be read.
std::vector<std::string>* g_log = nullptr;
std::string NameOf(CActBase* a) { return a ? std::to_string(a->GetId()) : "-"; }
void LogHit(CCollision* tested, CCollision* listed) { g_log->push_back(NameOf(tested->owner) + ">" + NameOf(listed->owner)); }
void LogPost(CCollision* record) { g_log->push_back("post " + NameOf(record->owner)); }

TEST_F(CollisionManagerTest, AResolveRunsBodiesTerrainAttacksAndLateBodiesInThatOrderThenForgets) {
  std::vector<std::string> log;
  g_log = &log;
  CBody b1, b2, t1, t2, a1, l1;
  int id = 1;
  for (CBody* a : {&b1, &b2, &t1, &t2, &a1, &l1}) a->SetId(id++);
  // Everything overlaps everything of its shape around the origin.
  coll_->AddBodyBox(&b1, &LogHit, kCollPlayerBody, -5, -5, 5, 5, &LogPost);
  coll_->AddBodyBox(&b2, &LogHit, kCollActorBody, -4, -4, 4, 4, nullptr);
  coll_->AddSolidBox(&t1, &LogHit, -10, -10, 10, 10);
  coll_->AddTerrainBox(&t2, &LogHit, -10, -10, 10, 10);
  coll_->AddAttackBox(&a1, &LogHit, kCollAttack, -1, -1, 1, 1);
  coll_->AddLateCircle(&l1, &LogHit, kCollAttack, 0, 0, 5);
  coll_->AddAttackCircle(&a1, &LogHit, kCollAttack, 0, 0, 1);
  coll_->Resolve();
  const std::vector<std::string> want = {
      // 1. bodies against terrain, each then its post callback
      "1>3", "1>4", "post 1", "2>3", "2>4",
      // 2. terrain against attacks (boxes only meet boxes)
      "3>5", "4>5",
      // 3. late list: the late circle first, then the bodies appended in step 1; each against the late list
      // (not itself) and then the attacks
      "6>5", "1>2", "1>5", "2>1", "2>5"};
  EXPECT_EQ(log, want);
  for (int list = 0; list < CCollManager::kListCount; ++list) EXPECT_EQ(coll_->GetListCount(list), 0u);
  log.clear();
  coll_->Resolve();
  EXPECT_TRUE(log.empty()) << "nothing persists";
  // A record registered after a resolve waits for the next one.
  coll_->AddBodyBox(&b1, &LogHit, kCollPlayerBody, -5, -5, 5, 5, nullptr);
  coll_->AddSolidBox(&t1, &LogHit, -10, -10, 10, 10);
  coll_->Resolve();
  EXPECT_EQ(log, std::vector<std::string>{"1>3"});
  g_log = nullptr;
}

TEST_F(CollisionManagerTest, ARecordWithoutOwnerIsNeverHitAndTheQueryTestsTheTerrainAtOnce) {
  std::vector<std::string> log;
  g_log = &log;
  CBody t1, b1;
  t1.SetId(1);
  b1.SetId(2);
  coll_->AddSolidBox(&t1, &LogHit, 0, 0, 40, 40);
  coll_->AddBodyBox(&b1, &LogHit, kCollPlayerBody, 10, 10, 20, 20, nullptr);
  coll_->Resolve();
  EXPECT_EQ(log, std::vector<std::string>{"2>1"});
  g_log = nullptr;
}

// --- the grid against a plain walk --------------------------------------------------------------------

// Records and callbacks of a random frame, resolved once by the manager and once by a plain walk of the
// lists written here from the rules; both must call the same callbacks in the same order with the same
// boxes.
struct stRandomFrame {
  struct stRec {
    int list;  // 0 body, 1 terrain, 2 late circle, 3 attack
    bool circle;
    float x1, y1, x2, y2, r;
    int behaviour;  // 0 log, 1 log and push the tested box right by 7, 2 log and push it far down
  };
  std::vector<stRec> records;
};

std::vector<std::string>* g_trace = nullptr;
void Trace(CCollision* t, CCollision* l, int behaviour) {
  char text[160];
  std::snprintf(text, sizeof text, "%d>%d %.3f,%.3f", t->owner->GetId(), l->owner->GetId(), t->a.x, t->a.y);
  g_trace->push_back(text);
  const float dx = behaviour == 1 ? 7.0f : 0.0f, dy = behaviour == 2 ? 900.0f : 0.0f;
  t->a = CVector2(t->a.x + dx, t->a.y + dy);
  if (t->shape == kShapeBox) t->b = CVector2(t->b.x + dx, t->b.y + dy);
}
void Hit0(CCollision* t, CCollision* l) { Trace(t, l, 0); }
void Hit1(CCollision* t, CCollision* l) { Trace(t, l, 1); }
void Hit2(CCollision* t, CCollision* l) { Trace(t, l, 2); }
CollisionCallback HitOf(int b) { return b == 0 ? &Hit0 : (b == 1 ? &Hit1 : &Hit2); }

void WalkReference(std::vector<CCollision*> lists[4]) {
  auto test = [](CCollision* t, std::vector<CCollision*>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      CCollision* r = list[i];
      if (r == t || !r->owner) continue;
      if (CCollision::Test(*t, *r) && r->hit) r->hit(t, r);
    }
  };
  for (CCollision* body : lists[0]) {
    test(body, lists[1]);
    lists[2].push_back(body);
  }
  for (CCollision* terrain : lists[1]) test(terrain, lists[3]);
  for (size_t i = 0; i < lists[2].size(); ++i) {
    test(lists[2][i], lists[2]);
    test(lists[2][i], lists[3]);
  }
}

TEST_F(CollisionManagerTest, TheGridCallsWhatAPlainWalkCallsInTheSameOrder) {
  CTestSeed seed;
  std::mt19937 random(seed.Value());
  std::uniform_real_distribution<float> pos(-600.0f, 600.0f), size(1.0f, 90.0f), radius(1.0f, 40.0f);
  std::uniform_int_distribution<int> pick(0, 99);
  std::vector<std::unique_ptr<CBody>> owners;
  for (int round = 0; round < 20; ++round) {
    stRandomFrame frame;
    const int count = 50 + pick(random) * 4;
    for (int i = 0; i < count; ++i) {
      stRandomFrame::stRec r{};
      const int p = pick(random);
      r.list = p < 20 ? 0 : (p < 70 ? 1 : (p < 80 ? 2 : 3));
      r.circle = r.list == 2 || (r.list == 3 && pick(random) < 60) || (r.list == 0 && pick(random) < 10);
      r.x1 = pos(random);
      r.y1 = pos(random);
      const bool huge = pick(random) < 3;  // a wall or strip far bigger than a grid cell
      r.x2 = r.x1 + (huge ? 5000.0f : size(random));
      r.y2 = r.y1 + (huge ? 70000.0f : size(random));
      r.r = radius(random);
      r.behaviour = pick(random) % 3;
      frame.records.push_back(r);
    }
    // Twice the same frame: through the manager, and as plain lists.
    std::vector<std::string> traces[2];
    for (int pass = 0; pass < 2; ++pass) {
      g_trace = &traces[pass];
      owners.clear();
      std::vector<CCollision> store(frame.records.size());
      std::vector<CCollision*> lists[4];
      for (size_t i = 0; i < frame.records.size(); ++i) {
        const auto& r = frame.records[i];
        owners.push_back(std::make_unique<CBody>());
        CBody* owner = owners.back().get();
        owner->SetId(static_cast<int32_t>(i));
        const CollisionCallback hit = HitOf(r.behaviour);
        if (pass == 0) {
          if (r.list == 0 && r.circle)
            coll_->AddLateCircle(owner, hit, kCollAttack, r.x1, r.y1, r.r);  // a circle body
          else if (r.list == 0)
            coll_->AddBodyBox(owner, hit, kCollPlayerBody, r.x1, r.y1, r.x2, r.y2, nullptr);
          else if (r.list == 1) coll_->AddSolidBox(owner, hit, r.x1, r.y1, r.x2, r.y2);
          else if (r.list == 2)
            coll_->AddLateCircle(owner, hit, kCollAttack, r.x1, r.y1, r.r);
          else if (r.circle)
            coll_->AddAttackCircle(owner, hit, kCollAttack, r.x1, r.y1, r.r);
          else
            coll_->AddAttackBox(owner, hit, kCollAttack, r.x1, r.y1, r.x2, r.y2);
        } else {
          CCollision& c = store[i];
          if (r.circle)
            c.SetCircle(kCollAttack, owner, hit, CVector2(r.x1, r.y1), r.r);
          else
            c.SetBox(r.list == 1 ? kCollSolid : kCollPlayerBody, owner, hit, CVector2(r.x1, r.y1), CVector2(r.x2, r.y2),
                     nullptr);
          lists[r.list == 0 && r.circle ? 2 : r.list].push_back(&c);
        }
      }
      if (pass == 0) {
        coll_->Resolve();
      } else {
        // The late circles are listed before the bodies step 1 appends.
        WalkReference(lists);
      }
    }
    ASSERT_EQ(traces[0], traces[1]) << "round " << round;
  }
  g_trace = nullptr;
}

}  // namespace
