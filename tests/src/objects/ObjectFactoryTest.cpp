// The object factory's whole id table, and placements from a stage file that nobody checked: every id of the
// map-object range makes its class or nothing, and whatever values a placement carries, the object sets up,
// runs with players touching it, is drawn and hashed without a crash, a hang or a runaway allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "src/shell/StateHash.h"
#include "src/stage/CDrawRequestQueue.h"
#include "tests/src/objects/ObjectTestSupport.h"

namespace {

class ObjectFactoryTest : public objtest::ObjectFixture {};

// The ids that make an object; every other id makes nothing.
const std::set<int32_t>& MadeIds() {
  static const std::set<int32_t> ids = [] {
    std::set<int32_t> s;
    for (int32_t id : {140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 175, 176, 177, 181, 182,
                       183, 185, 186, 188, 190, 191, 195, 197, 213, 214, 215, 216, 217, 227, 228, 234, 235, 245,
                       247, 248, 249, 250, 251, 260, 266, 267, 269, 270, 271, 272, 273, 276, 277, 283,
                       1000}) {
      s.insert(id);
    }
    for (int32_t id = 161; id <= 171; ++id) s.insert(id);
    for (int32_t id = 207; id <= 212; ++id) s.insert(id);
    for (int32_t id = 200; id <= 205; ++id) s.insert(id);
    for (int32_t id = 220; id <= 225; ++id) s.insert(id);
    for (int32_t id = 254; id <= 257; ++id) s.insert(id);
    return s;
  }();
  return ids;
}

// 1000 is a player's arm; nothing above it is ever made, even when someone registers an entry there.
TEST_F(ObjectFactoryTest, EveryIdMakesItsClassOrNothing) {
  CActObjectFactory::Entries().Register(1001, CActObjectFactory::Table::Of<CActObject>());
  for (int32_t id = -5; id <= 1100; ++id) {
    SCOPED_TRACE(id);
    const std::shared_ptr<CActObject> made = Make(At(id, 3, 4));
    if (MadeIds().count(id)) {
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->GetKind(), kActorObject);
      EXPECT_EQ(made->GetId(), id);
      // 20 right of and below the tile's corner, the previous and home positions the same.
      EXPECT_EQ(made->GetX(), 140.0f);
      EXPECT_EQ(made->GetY(), 180.0f);
      EXPECT_EQ(made->GetOldX(), 140.0f);
      EXPECT_EQ(made->GetHomeY(), 180.0f);
    } else {
      EXPECT_EQ(made, nullptr);
    }
  }
}

// Placement values as a damaged or hostile stage file could carry them.
struct stValues {
  const char* name;
  int32_t mode, int1, int2, int3;
  float speed, float2;
};

TEST_F(ObjectFactoryTest, AnyPlacementValuesSetUpRunAndDraw) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  const stValues values[] = {
      {"zeros", 0, 0, 0, 0, 0.0f, 0.0f},
      {"largest", hi, hi, hi, hi, 1e30f, 1e30f},
      {"smallest", lo, lo, lo, lo, -1e30f, -1e30f},
      {"not numbers", -1, -1, -1, -1, nan, nan},
      {"infinite", 7, 100000, 100000, -7, inf, -inf},
      {"small odd", 5, -3, 3, 1, -0.5f, 2.5f},
  };
  for (int32_t id = 140; id <= 299; ++id) {
    for (const stValues& v : values) {
      SCOPED_TRACE(std::to_string(id) + " " + v.name);
      stPlacement p = At(id, 6, 7);
      p.mode = v.mode;
      p.int1 = v.int1;
      p.int2 = v.int2;
      p.int3 = v.int3;
      p.speed = v.speed;
      p.float2 = v.float2;
      std::shared_ptr<CActObject> made = Make(p);
      if (!made) continue;
      Manager().AttachActor(made);
      // Two players on it and beside it, one moving through it.
      std::shared_ptr<objtest::CBodyPlayer> still = AddPlayer(made->GetX(), made->GetY());
      std::shared_ptr<objtest::CBodyPlayer> walker = AddPlayer(made->GetX() - 80.0f, made->GetY() - 10.0f);
      walker->moves = true;
      walker->velocity = CVector2(2.0f, 0.0f);
      for (int frame = 0; frame < 120; ++frame) {
        Frame();
        if (frame % 40 == 0) {
          Manager().Draw();
          CDrawRequestQueue::GetInstance()->Clear();
        }
      }
      CStateHash hash;
      made->HashState(hash);
      std::string dump;
      made->DumpState(&dump);
      EXPECT_FALSE(dump.empty());
      Manager().DetachAll();
      CPlayerMonitor::DestroyInstance();
      objtest::Requests().clear();
      objtest::Sounds().clear();
    }
  }
}

}  // namespace
