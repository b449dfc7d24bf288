#pragma once
// The bullets (kind 4, id = bullet kind) that characters, enemies and bosses fire, made from a pool. The
// bullet family registers its pool here; until it does, and whenever the pool has no free bullet, a shot is
// dropped (CreateBullet answers null) and the pool operations do nothing.
#include <cstdint>
#include <memory>

#include "src/stage/CActBase.h"

class CActBulletBase : public CActBase {
 public:
  CActBulletBase() = default;

  // The bullet's hits skip this actor (its shooter). Held weakly: a shooter that is gone is skipped by
  // nobody.
  void SetIgnoredActor(const std::shared_ptr<CActBase>& actor) { ignored_ = actor; }
  std::shared_ptr<CActBase> GetIgnoredActor() const { return ignored_.lock(); }

 protected:
  std::weak_ptr<CActBase> ignored_;
};

// What a pool of bullets provides. CreateBullet places the bullet at (x + 25, y + 25), sets kind 4 and
// id = bullet kind, and attaches it to the actor manager.
class IBulletPool {
 public:
  virtual ~IBulletPool() = default;
  virtual std::shared_ptr<CActBulletBase> CreateBullet(int32_t pattern, int32_t bulletKind, float x, float y,
                                                       float speed, int32_t angle, int32_t lifetime,
                                                       float acceleration, int32_t intValue, float floatValue) = 0;
  // First call allocates the pool; later calls only reset its lists (the load state).
  virtual void Init() = 0;
  // Empties both lists and frees the pool (the release state, the scene's end, the actor manager's end).
  virtual void Release() = 0;
  // Moves every bullet whose task is dead back to the free list (once a frame, before the states update).
  virtual void Recycle() = 0;
};

class CActBulletFactory {
 public:
  // Empty unregisters.
  static void SetPool(std::shared_ptr<IBulletPool> pool);
  static bool HasPool();

  static std::shared_ptr<CActBulletBase> CreateBullet(int32_t pattern, int32_t bulletKind, float x, float y,
                                                      float speed, int32_t angle, int32_t lifetime,
                                                      float acceleration, int32_t intValue, float floatValue);
  static void Init();
  static void Release();
  static void Recycle();
};
