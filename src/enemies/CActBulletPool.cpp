/*
 * Hands out bullets from a fixed pool by moving entry numbers between a used and a free list, both
 * threaded through one link array. Creation takes the head of the free list, and Recycle returns
 * entries to its tail once their bullets are killed and unlisted. Init has to run first, since
 * without a pool every request is refused.
 */
#include "src/enemies/CActBulletPool.h"

#include "src/stage/CActManager.h"

namespace {

bool Listed(const ITask& task) { return (task.GetFlags() & ITask::kFlagListed) != 0; }

}  // namespace

CActBulletPool::CActBulletPool() { ClearLists(); }

// A head linked to itself is an empty list, so Unlink and PushBack need no special case for the
// first or last entry.
void CActBulletPool::ClearLists() {
  links_[kUsedHead] = {kUsedHead, kUsedHead};
  links_[kFreeHead] = {kFreeHead, kFreeHead};
  used_ = 0;
}

void CActBulletPool::Unlink(int32_t entry) {
  links_[links_[entry].prev].next = links_[entry].next;
  links_[links_[entry].next].prev = links_[entry].prev;
}

void CActBulletPool::PushBack(int32_t head, int32_t entry) {
  const int32_t last = links_[head].prev;
  links_[entry] = {last, head};
  links_[last].next = entry;
  links_[head].prev = entry;
}

void CActBulletPool::Init() {
  if (!HasPool()) {
    bullets_.reserve(kSize);
    for (int32_t i = 0; i < kSize; ++i) bullets_.push_back(std::make_shared<CActBullet>());
  }
  ResetLists();
}

void CActBulletPool::ResetLists() {
  if (!HasPool()) return;
  ClearLists();
  for (int32_t i = 0; i < kSize; ++i) {
    if (Listed(*bullets_[i])) {
      PushBack(kUsedHead, i);
      ++used_;
    } else {
      PushBack(kFreeHead, i);
    }
  }
}

void CActBulletPool::Release() {
  ClearLists();
  bullets_.clear();
  bullets_.shrink_to_fit();
}

void CActBulletPool::Recycle() {
  if (!HasPool()) return;
  // The next entry is read before the move, because PushBack overwrites this entry's links and the
  // walk would stray into the free list.
  for (int32_t e = links_[kUsedHead].next; e != kUsedHead;) {
    const int32_t next = links_[e].next;
    const CActBullet& bullet = *bullets_[e];
    if (bullet.IsKilled() && !Listed(bullet)) {
      Unlink(e);
      PushBack(kFreeHead, e);
      --used_;
    }
    e = next;
  }
}

std::shared_ptr<CActBulletBase> CActBulletPool::CreateBullet(const stShot& shot, float x, float y, int32_t angle) {
  const int32_t entry = links_[kFreeHead].next;
  if (entry == kFreeHead) {
    ++dropped_;
    return nullptr;
  }
  Unlink(entry);
  PushBack(kUsedHead, entry);
  ++used_;
  const std::shared_ptr<CActBullet>& bullet = bullets_[entry];
  // Reset must come before the setters, or it would wipe their values; Setup comes after them
  // because it depends on the bullet kind.
  bullet->Reset();
  // Both coordinates are shifted by 25, so a shot asked for at (100, 40) starts at (125, 65).
  const float px = x + 25.0f;
  const float py = y + 25.0f;
  bullet->SetKind(kActorBullet);
  bullet->SetId(shot.kind);
  bullet->SetBulletKind(shot.kind);
  bullet->SetHomePosition(px, py);
  bullet->SetOldPosition(px, py);
  bullet->SetPosition(px, py);
  bullet->SetSpeed(shot.speed);
  bullet->SetMovePattern(shot.pattern);
  bullet->SetAngle(angle);
  bullet->SetLifetime(static_cast<float>(shot.lifetime));
  bullet->SetAcceleration(shot.acceleration);
  bullet->SetMoveInt(shot.intValue);
  bullet->SetMoveFloat(shot.floatValue);
  bullet->SetDamage(1);
  bullet->SetDamageKind(2);
  bullet->Setup(nullptr);
  CActManager::GetInstance()->AttachActor(bullet);
  return bullet;
}

std::shared_ptr<CActBullet> CActBulletPool::At(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(bullets_.size())) return nullptr;
  return bullets_[index];
}
