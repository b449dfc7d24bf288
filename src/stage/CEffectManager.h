#pragma once
// The pool of 512 effects and the task manager that runs them. Any actor makes an effect with CreateEffect
// and forgets it; the effect ends by itself and its entry goes back to the pool at the next sweep, behind
// every entry freed before it (the pool reuses the entry free the longest). Taking and returning an entry
// moves it between two intrusive lists; the in-use list is also the order effects are updated and drawn in,
// oldest first, so nothing is allocated during play.
//
// Effects are created only by the simulation (actor updates and effect updates). A creation asked for while
// a draw pass runs is refused and counted, so neither drawing nor a skipped draw can change which effects
// exist; and the pool runs out only by the number of live effects, which the simulation alone decides.
#include <cstdint>
#include <memory>
#include <string>

#include "src/shell/CTaskManager.h"
#include "src/stage/CEffectBase.h"

class CStateHash;

struct stEffectEntry {
  std::shared_ptr<CEffectBase> effect;
  stEffectEntry* prev = nullptr;
  stEffectEntry* next = nullptr;
};

class CEffectManager : public CTaskManager {
 public:
  static constexpr int32_t kPoolSize = 512;

  static CEffectManager* GetInstance();
  static bool HasInstance();
  // The in-game scene's end, and tests.
  static void DestroyInstance();

  CEffectManager();
  ~CEffectManager() override;

  // Every load: the pool when there is none, both lists emptied, a fresh effect in every entry, all free.
  void InitPool();
  // The first free entry, reset and prepared, moved to the end of the in-use list; null when the pool is
  // exhausted, has not been made, or a draw pass is running (each counted). `owner` may be null.
  CEffectBase* CreateEffect(float x, float y, int32_t kind, int32_t parameter, int32_t c,
                            const std::shared_ptr<CActBase>& owner);
  // The same with an actor pointer: the actor as its manager holds it (one never attached: no owner).
  CEffectBase* CreateEffect(float x, float y, int32_t kind, int32_t parameter, int32_t c, CActBase* owner);
  // Empties both lists and frees the pool (the release state, the scene's end).
  void ClearAll();

  // Ended effects go back to the end of the free list.
  void Sweep() override;
  // Every effect back to the free list, ended or not.
  void RemoveAllTasks() override;
  void UpdateTasks() override;
  // Draws every live effect; creations are refused meanwhile.
  void DrawTasks() override;
  bool HasTask() const override;

  // Any draw pass of the frame (the in-game states mark theirs): creations are refused while it is set.
  static void SetDrawPass(bool drawing);
  static bool InDrawPass();

  bool HasPool() const { return pool_ != nullptr; }
  int32_t GetLiveCount() const { return live_; }
  // Effects handed out since the manager was made.
  uint32_t GetCreatedCount() const { return created_; }
  // Creations refused because every entry was in use, because of a draw pass; effects whose quads did not
  // fit in the queue and were left out of the frame whole.
  uint32_t GetExhaustedCount() const { return exhausted_; }
  uint32_t GetRefusedInDrawCount() const { return refusedInDraw_; }
  uint32_t GetDrawsDroppedCount() const { return drawsDropped_; }
  void NoteDrawDropped() { ++drawsDropped_; }

  // Walks the in-use list, oldest first.
  template <class Visit>
  void ForEachLive(Visit visit) const {
    for (stEffectEntry* e = used_.next; e != &used_; e = e->next) visit(*e->effect);
  }
  // The free list's order, for tests of reuse: the n-th entry to be handed out, or null.
  const CEffectBase* GetFree(int32_t n) const;

  // The simulation's share (live count, then kind, age, ended flag and owner of each, oldest first); the
  // whole pool state (positions and tints too).
  void HashSimulation(CStateHash& hash) const;
  void HashState(CStateHash& hash) const;
  std::string DumpState() const;

 private:
  static void Unlink(stEffectEntry* e);
  static void Append(stEffectEntry* head, stEffectEntry* e);
  void ReleaseEntry(stEffectEntry* e);

  std::unique_ptr<stEffectEntry[]> pool_;
  stEffectEntry used_;
  stEffectEntry free_;
  int32_t live_ = 0;
  uint32_t created_ = 0;
  uint32_t exhausted_ = 0;
  uint32_t refusedInDraw_ = 0;
  uint32_t drawsDropped_ = 0;
};
