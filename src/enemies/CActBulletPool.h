#pragma once
// The pool of 512 bullets behind every shot (the bullet pool port). The bullets are made once, at the first
// stage load, and reset in place for every shot. Taking and returning one moves its entry between two
// circular lists: the free list is first in, first out, so the bullet free the longest is reused first.
//
// A bullet goes back to the free list only once it is killed AND its actor manager no longer lists it: a
// killed bullet stays listed until the manager's next sweep, which the pause, talk, death, clear and ending
// frames do not run; handing it out again then would list it twice and move it twice a frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "src/enemies/CActBullet.h"
#include "src/shell/GamePorts.h"

class CActBulletPool : public IBulletPool {
 public:
  static constexpr int32_t kSize = 512;

  CActBulletPool();

  std::shared_ptr<CActBulletBase> CreateBullet(const stShot& shot, float x, float y, int32_t angle) override;
  // Makes the pool when there is none, then ResetLists.
  void Init() override;
  // Empties both lists and drops the pool; the bullets the actor manager still lists live on there.
  void Release() override;
  void Recycle() override;
  // Every entry whose bullet is not listed goes to the free list, in pool order; a listed one stays in use
  // until it is killed and swept.
  void ResetLists();

  bool HasPool() const { return !bullets_.empty(); }
  size_t UsedCount() const { return used_; }
  size_t FreeCount() const { return HasPool() ? kSize - used_ : 0; }
  // Shots refused for want of a free bullet (or before Init) since the pool port was made.
  uint64_t DroppedCount() const { return dropped_; }
  // The bullet of a pool entry (tests), null outside the pool.
  std::shared_ptr<CActBullet> At(int32_t index) const;

 private:
  static constexpr int32_t kUsedHead = kSize;
  static constexpr int32_t kFreeHead = kSize + 1;
  struct stLink {
    int32_t prev;
    int32_t next;
  };
  void Unlink(int32_t entry);
  void PushBack(int32_t head, int32_t entry);
  void ClearLists();

  std::vector<std::shared_ptr<CActBullet>> bullets_;
  stLink links_[kSize + 2];
  size_t used_ = 0;
  uint64_t dropped_ = 0;
};
