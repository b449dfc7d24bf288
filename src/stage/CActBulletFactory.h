#pragma once
// The bullets (kind 4, id = bullet kind) that characters, enemies and bosses fire, made from the bullet
// pool port (IBulletPool). Whenever the pool has no free bullet (or none is wired) a shot is dropped:
// CreateBullet answers null. CActBulletBase is what a shooter sees of its shot; the actor itself is the
// bullet family's.
#include <cstdint>
#include <memory>

#include "src/shell/BulletShot.h"
#include "src/shell/GamePorts.h"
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

// The stage's calls into the bullet pool port.
class CActBulletFactory {
 public:
  // A shot whose corner is (x, y) (the bullet stands at x + 25, y + 25), heading at `angle`.
  static std::shared_ptr<CActBulletBase> CreateBullet(const stShot& shot, float x, float y, int32_t angle);
  static void Init();
  static void Release();
  static void Recycle();
};
