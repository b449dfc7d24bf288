#pragma once
// What the tests of objects with faces share (springs and spikes): a player arriving at a one-tile object at
// tile (10, 10) from each side, and a run of every id with placement values from stage files at their limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "tests/src/objects/ObjectTestSupport.h"

namespace objtest {

enum eFace : int32_t { kFromAbove, kFromRight, kFromLeft, kFromBelow };

// The object stands at (420, 420), its box (400, 400)-(440, 440). The player starts 5 units clear of the face
// and moves 10 a frame into it.
struct stApproach {
  eFace face;
  CVector2 start;
  CVector2 velocity;
  int32_t pushEvent;  // what the solid's push-out tells the player
};

inline const std::vector<stApproach>& Approaches() {
  static const std::vector<stApproach> approaches = {
      {kFromAbove, CVector2(420.0f, 355.0f), CVector2(0.0f, 10.0f), kEventLanded},
      {kFromRight, CVector2(465.0f, 420.0f), CVector2(-10.0f, 0.0f), kEventPushedSide},
      {kFromLeft, CVector2(375.0f, 420.0f), CVector2(10.0f, 0.0f), kEventPushedSide},
      {kFromBelow, CVector2(420.0f, 485.0f), CVector2(0.0f, -10.0f), kEventCeiling},
  };
  return approaches;
}

// The face a direction code names: 2 down, 4 left, 6 right, any other up.
inline eFace FaceOfMode(int32_t mode) {
  switch (mode) {
    case 2:
      return kFromBelow;
    case 4:
      return kFromLeft;
    case 6:
      return kFromRight;
    default:
      return kFromAbove;
  }
}

class FaceFixture : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    CEffectManager::DestroyInstance();
    CEffectManager::GetInstance()->InitPool();
  }
  void TearDown() override {
    CEffectManager::DestroyInstance();
    ObjectFixture::TearDown();
  }
  // Everything gone: actors, players, effects and the recorded sounds.
  void Restart() {
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    CPlayerMonitor::GetInstance()->Init();
    CEffectManager::GetInstance()->InitPool();
    Sounds().clear();
  }
  std::shared_ptr<CBodyPlayer> Arrive(const stApproach& a) {
    auto player = AddPlayer(a.start.x, a.start.y);
    player->moves = true;
    player->velocity = a.velocity;
    return player;
  }
  struct stEffect {
    int32_t kind;
    float x, y;
    int32_t a, c;
    bool operator==(const stEffect& o) const { return kind == o.kind && x == o.x && y == o.y && a == o.a && c == o.c; }
  };
  static std::vector<stEffect> Effects() {
    std::vector<stEffect> out;
    CEffectManager::GetInstance()->ForEachLive([&out](const CEffectBase& e) {
      out.push_back({e.GetKind(), e.GetX(), e.GetY(), e.GetParamA(), e.GetParamC()});
    });
    return out;
  }

  // Every id with placement values at the limits of what a stage file holds: made, run 200 frames with a
  // player standing in it and one moving through it, drawn every frame. Neither a crash nor a hang.
  void RunWithExtremePlacements(const std::vector<int32_t>& ids) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct stValues {
      int32_t mode, int1, int2, int3;
      float speed, float2;
    };
    const stValues rows[] = {
        {kMin, kMin, kMin, kMin, -1e30f, -1e30f},
        {kMax, kMax, kMax, kMax, 1e30f, 1e30f},
        {-1, -1, -1, -1, nan, nan},
        {400, 3, 1, 0, inf, -inf},
        {2, 1, 0, 0, 12.0f, 0.0f},
        {4, 2, kMax, 0, -inf, nan},
    };
    for (int32_t id : ids) {
      for (const stValues& v : rows) {
        SCOPED_TRACE(testing::Message() << "id " << id << " mode " << v.mode << " int1 " << v.int1);
        stPlacement p = At(id, 10, 10);
        p.mode = v.mode;
        p.int1 = v.int1;
        p.int2 = v.int2;
        p.int3 = v.int3;
        p.speed = v.speed;
        p.float2 = v.float2;
        auto object = Place<CActObject>(p);
        ASSERT_NE(object, nullptr);
        auto still = AddPlayer(420.0f, 420.0f);
        auto moving = AddPlayer(300.0f, 300.0f);
        moving->moves = true;
        moving->velocity = CVector2(1.0f, 1.0f);
        for (int frame = 0; frame < 200; ++frame) {
          Frame();
          CDrawRequestQueue::GetInstance()->Clear();
          object->Draw();
        }
        Restart();
      }
    }
  }
};

}  // namespace objtest
