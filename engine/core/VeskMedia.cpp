/*
 * Keeps the playback slots in one function-local state object and drives each slot's graph from
 * there. Initialize alone gives the table its size, so before it runs, and again after Finalize,
 * every index is out of range and the calls fall through. Play, Stop and Release first narrow the
 * index to a slot in use, while OnGraphEvent walks the table and goes back through Stop and Play.
 */
#include "engine/core/VeskMedia.h"

#include <cstdio>
#include <new>
#include <vector>

#include "engine/core/VeskLog.h"
#include "platform/os/TextEncoding.h"

namespace VeskMedia {
namespace {

struct stState {
  int slotCount = 0;
  std::vector<stMediaSlot> slots;
};

stState& S() {
  static stState state;
  return state;
}

stMediaSlot* SlotInUse(int index) {
  stMediaSlot* slot = GetSlot(index);
  return slot != nullptr && slot->inUse ? slot : nullptr;
}

}  // namespace

void SetSlotCount(int count) { S().slotCount = count > 0 ? count : 0; }

int GetSlotCount() { return S().slotCount > 0 ? S().slotCount : kDefaultSlotCount; }

bool Initialize() {
  VeskLog::WriteTitle("VeskMediaクラスの初期化");
  VeskLog::WriteBold("メディア用メモリ確保");
  try {
    // The new table is built aside and swapped in, so a failed allocation leaves the old slots
    // untouched.
    std::vector<stMediaSlot> slots(static_cast<size_t>(GetSlotCount()));
    S().slots.swap(slots);
  } catch (const std::bad_alloc&) {
    VeskLog::WriteError("　　　メディア用メモリの確保に失敗");
    return false;
  }
  return true;
}

void ClearSlot(int index) {
  if (stMediaSlot* slot = GetSlot(index)) *slot = stMediaSlot();
}

void Stop(int index) {
  stMediaSlot* slot = SlotInUse(index);
  if (slot == nullptr) return;
  if (slot->graph) {
    slot->graph->Stop();
    slot->graph->SeekToStart();
  }
  slot->playing = false;
}

bool Release(int index) {
  stMediaSlot* slot = SlotInUse(index);
  if (slot == nullptr) return false;
  // With two references the first call leaves 1 and returns here; the second reaches 0 and goes on
  // to clear the slot.
  if (--slot->referenceCount > 0) return true;
  slot->graph.reset();
  if (slot->deleteFileOnRelease && !slot->temporaryPath.empty())
    std::remove(TextEncoding::SjisToUtf8(slot->temporaryPath).c_str());
  *slot = stMediaSlot();
  return true;
}

void Play(int index, bool loop) {
  stMediaSlot* slot = SlotInUse(index);
  if (slot == nullptr) return;
  // Stopping first rewinds the graph, so playing a slot that already runs starts it over.
  Stop(index);
  if (slot->graph) slot->graph->Run();
  slot->playing = true;
  slot->loop = loop;
}

void OnGraphEvent() {
  for (int i = 0; i < static_cast<int>(S().slots.size()); ++i) {
    stMediaSlot& slot = S().slots[static_cast<size_t>(i)];
    if (!slot.inUse || !slot.graph) continue;
    long code = 0;
    while (slot.graph->TakeEvent(&code)) {
      if (code != kEventComplete) continue;
      // Stop leaves the loop flag alone, so the test after it still sees what Play was given.
      Stop(i);
      if (slot.loop) Play(i, true);
    }
  }
}

void Finalize() {
  VeskLog::WriteTitle("VeskMediaクラスの解放");
  for (int i = 0; i < static_cast<int>(S().slots.size()); ++i) {
    // A count of 1 makes the single Release below take the last-reference path; Release ignores
    // free slots.
    S().slots[static_cast<size_t>(i)].referenceCount = 1;
    Release(i);
  }
  std::vector<stMediaSlot>().swap(S().slots);
}

stMediaSlot* GetSlot(int index) {
  if (index < 0 || index >= static_cast<int>(S().slots.size())) return nullptr;
  return &S().slots[static_cast<size_t>(index)];
}

void Reset() {
  std::vector<stMediaSlot>().swap(S().slots);
  S().slotCount = 0;
}

}  // namespace VeskMedia
