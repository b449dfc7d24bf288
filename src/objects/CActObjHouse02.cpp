#include "src/objects/CActObjHouse02.h"

namespace {

// The house's pictures, opening faster; never drawn.
const stAnimEntry kHouse[3] = {
    {0, 1, 440, 361, 1, 30, 40, 60, 59, 60, 59, CActObject::kDepth, 0, 0, {0, 0}},
    {1, 4, 440, 361, 3, 30, 40, 60, 59, 60, 59, CActObject::kDepth, 0, 0, {0, 0}},
    {2, 1, 620, 361, 1, 30, 40, 60, 59, 60, 59, CActObject::kDepth, 0, 0, {0, 0}},
};

}  // namespace

void CActObjHouse02::Setup(void*) {
  MakeSprite(kObjectImage, kHouse, 3);
  SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
}

void CActObjHouse02::Update() {
  ClearFlags();
  animationCounter_ += 1.0f;
  // In doubles: a float timer stops growing at 2^24, and a period just above it must not match there.
  if (static_cast<double>(animationCounter_) == static_cast<double>(placementInt1_)) {
    Release();
    animationCounter_ = 0.0f;
  }
  AdvanceSprite();
}

void CActObjHouse02::Release() {
  const int32_t content = mode_;
  const float x = position_.x, y = position_.y;
  if (content > kLastEnemyContent) {
    SpawnerRelease::FireShot(x - 25.0f, y + kBelow);
  } else if (!released_.IsFull()) {
    released_.Note(SpawnerRelease::SpawnEnemy(content, x - 20.0f, y + kBelow, *this));
  }
}
