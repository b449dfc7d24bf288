/*
 * Keeps a fixed set of effects in two circular lists whose heads, used_ and free_, are sentinels
 * inside the manager. Creation moves the front of free_ to the tail of used_, a sweep moves ended
 * effects back to the tail of free_, and live_ follows both moves. InitPool has to run before an
 * effect can be made, since free_ is empty until then. The draw-pass flag is one static for the
 * whole program, and creation consults it first.
 */
#include "src/stage/CEffectManager.h"

#include "src/shell/StateHash.h"
#include "src/stage/CActBase.h"

namespace {

std::unique_ptr<CEffectManager>& Instance() {
  static std::unique_ptr<CEffectManager> instance;
  return instance;
}

bool& DrawPass() {
  static bool drawing = false;
  return drawing;
}

// An empty list is a head that points at itself both ways, so linking needs no null tests and a
// walk ends when it meets the head again.
void MakeEmpty(stEffectEntry* head) { head->prev = head->next = head; }

}  // namespace

CEffectManager* CEffectManager::GetInstance() {
  if (!Instance()) Instance() = std::make_unique<CEffectManager>();
  return Instance().get();
}

bool CEffectManager::HasInstance() { return Instance() != nullptr; }

void CEffectManager::DestroyInstance() { Instance().reset(); }

CEffectManager::CEffectManager() {
  MakeEmpty(&used_);
  MakeEmpty(&free_);
}

CEffectManager::~CEffectManager() { ClearAll(); }

void CEffectManager::SetDrawPass(bool drawing) { DrawPass() = drawing; }

bool CEffectManager::InDrawPass() { return DrawPass(); }

// The entry must be in a list, because both neighbours are written through. Both callers follow
// with Append, which sets the cleared links again.
void CEffectManager::Unlink(stEffectEntry* e) {
  e->prev->next = e->next;
  e->next->prev = e->prev;
  e->prev = e->next = nullptr;
}

// Inserting before the head of a circular list puts the entry at the tail. On an empty list
// head->prev is the head itself, so the entry becomes first and last at once.
void CEffectManager::Append(stEffectEntry* head, stEffectEntry* e) {
  e->prev = head->prev;
  e->next = head;
  head->prev->next = e;
  head->prev = e;
}

void CEffectManager::InitPool() {
  if (!pool_) pool_ = std::make_unique<stEffectEntry[]>(kPoolSize);
  // The heads are reset without unlinking anything; the loop below rewrites the links of each
  // entry, so those left from an earlier load do not matter.
  MakeEmpty(&used_);
  MakeEmpty(&free_);
  for (int32_t i = 0; i < kPoolSize; ++i) {
    stEffectEntry* e = &pool_[i];
    e->effect = std::make_shared<CEffectBase>();
    Append(&free_, e);
  }
  live_ = 0;
}

void CEffectManager::ClearAll() {
  // Without this the heads would still point into the array freed below.
  MakeEmpty(&used_);
  MakeEmpty(&free_);
  pool_.reset();
  live_ = 0;
}

CEffectBase* CEffectManager::CreateEffect(float x, float y, int32_t kind, int32_t parameter, int32_t c,
                                          const std::shared_ptr<CActBase>& owner) {
  // Tested before the pool, so a call that would fail for both reasons counts only as refused in
  // draw.
  if (DrawPass()) {
    ++refusedInDraw_;
    return nullptr;
  }
  // Also true while there is no pool, so such a call counts as exhaustion.
  if (free_.next == &free_) {
    ++exhausted_;
    return nullptr;
  }
  stEffectEntry* e = free_.next;
  Unlink(e);
  Append(&used_, e);
  ++live_;
  ++created_;
  CEffectBase& effect = *e->effect;
  // The entry may have served an earlier effect, hence the reset before the new values go in.
  effect.Reset();
  effect.SetKind(kind);
  effect.SetPosition(x, y);
  effect.SetVisible(1);
  effect.SetParamC(c);
  effect.SetParamA(parameter);
  effect.SetParamB(parameter);
  effect.SetVelocity(0.0f, 0.0f);
  effect.SetColor(255, 255, 255, 255);
  effect.SetFloatB(0.0f);
  effect.SetFloatA(0.0f);
  effect.SetOwner(owner);
  effect.SetPoolNode(e);
  effect.SetActive(true);
  return &effect;
}

CEffectBase* CEffectManager::CreateEffect(float x, float y, int32_t kind, int32_t parameter, int32_t c,
                                          CActBase* owner) {
  return CreateEffect(x, y, kind, parameter, c, owner ? owner->GetSelf() : nullptr);
}

// The entry must be in used_, or live_ would no longer match the length of that list.
void CEffectManager::ReleaseEntry(stEffectEntry* e) {
  Unlink(e);
  Append(&free_, e);
  e->effect->SetActive(false);
  --live_;
}

void CEffectManager::Sweep() {
  for (stEffectEntry* e = used_.next; e != &used_;) {
    // Read before the release, which relinks e into free_; following e->next afterwards would walk
    // the wrong list.
    stEffectEntry* next = e->next;
    if (e->effect->IsEnded()) ReleaseEntry(e);
    e = next;
  }
  CTaskManager::Sweep();
}

void CEffectManager::RemoveAllTasks() {
  while (used_.next != &used_) ReleaseEntry(used_.next);
  CTaskManager::RemoveAllTasks();
}

void CEffectManager::UpdateTasks() {
  // Effects made during the walk are appended and updated in this same walk, as the task lists do.
  for (stEffectEntry* e = used_.next; e != &used_; e = e->next) {
    CEffectBase& effect = *e->effect;
    // An ended effect stays listed until the next Sweep, so it is passed over here. DrawTasks
    // makes no such test and still draws it while it is active and not suspended.
    if (effect.IsActive() && !effect.IsSuspended() && !effect.IsEnded()) effect.Update();
  }
  CTaskManager::UpdateTasks();
}

void CEffectManager::DrawTasks() {
  // Kept so that a pass already marked through SetDrawPass is still in force when this one ends.
  const bool outer = DrawPass();
  DrawPass() = true;
  for (stEffectEntry* e = used_.next; e != &used_; e = e->next) {
    CEffectBase& effect = *e->effect;
    if (effect.IsActive() && !effect.IsSuspended()) effect.Draw();
  }
  DrawPass() = outer;
  CTaskManager::DrawTasks();
}

bool CEffectManager::HasTask() const { return live_ > 0 || CTaskManager::HasTask(); }

const CEffectBase* CEffectManager::GetFree(int32_t n) const {
  int32_t i = 0;
  for (const stEffectEntry* e = free_.next; e != &free_; e = e->next, ++i)
    if (i == n) return e->effect.get();
  return nullptr;
}

void CEffectManager::HashSimulation(CStateHash& hash) const {
  hash.AddValue(live_);
  ForEachLive([&hash](const CEffectBase& effect) { effect.HashSimulation(hash); });
}

void CEffectManager::HashState(CStateHash& hash) const {
  hash.AddValue(live_);
  ForEachLive([&hash](const CEffectBase& effect) { effect.HashState(hash); });
}

std::string CEffectManager::DumpState() const {
  std::string text = "effects " + std::to_string(live_);
  ForEachLive([&text](const CEffectBase& effect) {
    text += "\n";
    effect.DumpState(&text);
  });
  return text;
}
