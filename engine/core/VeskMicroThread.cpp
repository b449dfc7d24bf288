/*
 * Passes control round a ring of records, each thread sleeping on its own hand-off until the one
 * before it lets go. UpdateList rebuilds the links whenever StartMain or Terminate changes who has
 * a thread, and Switch follows them. Ending takes two steps: Exit only clears a flag, and the
 * marked thread sees it when Switch next gives it a turn, then terminates itself. All state sits
 * in one replaceable object.
 */
#include "engine/core/VeskMicroThread.h"

#include <array>
#include <condition_variable>
#include <mutex>

#include "engine/core/VeskLog.h"
#include "platform/os/CMonotonicClock.h"
#include "platform/os/OsThread.h"

namespace VeskMicroThread {

class CHandOff {
 public:
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set to 1 rather than incremented, so repeated releases before a wait let only one wait
    // through.
    count_ = 1;
    ready_.notify_one();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The count is tested under the lock, so a release that came before the wait is not lost and a
    // spurious wake-up goes back to sleep.
    ready_.wait(lock, [this] { return count_ > 0; });
    count_ = 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  int count_ = 0;
};

namespace {

struct stState {
  std::array<stMicroThread, kRecordCount> records;
  std::function<bool()> closePermission;
  stClock clock;
};

std::unique_ptr<stState>& Instance() {
  static std::unique_ptr<stState> state = std::make_unique<stState>();
  return state;
}

stState& S() { return *Instance(); }

int64_t Now() {
  if (S().clock.now) return S().clock.now();
  CMonotonicClock clock;
  return static_cast<int64_t>(clock.Counter());
}

// -1 names the main record; anything outside the table is no record.
stMicroThread* Record(int index) {
  if (index == -1) index = kMainIndex;
  if (index < 0 || index >= kRecordCount) return nullptr;
  return &S().records[static_cast<size_t>(index)];
}

}  // namespace

bool Initialize() {
  // Only the records are cleared; the clock and the close permission stay until Reset replaces the
  // whole state.
  S().records = {};
  return true;
}

void StartMain() {
  VeskLog::WriteTitle("VeskMicroThread::メインマイクロスレッドの起動");
  stMicroThread& main = S().records[kMainIndex];
  main = stMicroThread();
  main.thread = std::this_thread::get_id();
  main.hasThread = true;
  main.running = true;
  main.handOff = std::make_shared<CHandOff>();
  UpdateList();
}

void UpdateList() {
  VeskLog::WriteStrong("VeskMicroThread::UpdateList");
  auto& records = S().records;
  int previous = kMainIndex;
  for (int i = 0; i < kRecordCount; ++i) {
    if (!records[i].hasThread) continue;
    // The search wraps and ends at i itself at the latest, since that record has a thread. With
    // records 3, 7 and 32 the links are 3 to 7, 7 to 32 and 32 to 3.
    int next = (i + 1) % kRecordCount;
    while (!records[next].hasThread) next = (next + 1) % kRecordCount;
    records[i].next = next;
    VeskLog::Write("　[%02d] -> [%02d]", i, next);
    records[i].previous = previous;
    previous = i;
  }
}

void Exit(int index) {
  VeskLog::WriteStrong("VeskMicroThread::Exit");
  VeskLog::Write(" : [%02d] : ", index);
  if (index < 0 || index >= kMaxThreads) {
    VeskLog::WriteError("Error");
  } else {
    S().records[static_cast<size_t>(index)].running = false;
    VeskLog::WriteSuccess("Success!");
  }
  VeskLog::WriteLineEnd();
}

void Switch(int index) {
  stMicroThread* record = Record(index);
  if (record == nullptr || !record->hasThread) return;
  if (index == -1) index = kMainIndex;
  record->switchOutCounter = Now();
  // The shared pointers are copied because the other thread may clear its record, or this one,
  // while the hand-off is still in use.
  const std::shared_ptr<CHandOff> nextHandOff = S().records[static_cast<size_t>(record->next)].handOff;
  if (record->next != index && nextHandOff && record->handOff) {
    // The next thread must be released before this one sleeps, or both would wait for ever. A
    // record that is its own successor skips the exchange.
    nextHandOff->Release();
    const std::shared_ptr<CHandOff> own = record->handOff;
    own->Wait();
    std::this_thread::yield();
  }
  const stClock& clock = S().clock;
  // Measures from this record's last resume to this switch-out: 50,000,000 ticks at a frequency of
  // 1,000,000,000 and 60 frames per second give 3.
  record->framesAway = static_cast<float>(record->switchOutCounter - record->resumeCounter) /
                       static_cast<float>(clock.frequency) * clock.frameRate;
  if (!record->running && index != kMainIndex) {
    Terminate(index);
    OsThread::ExitCurrent();
  }
  record->resumeCounter = Now();
}

void Terminate(int index) {
  stMicroThread* record = Record(index);
  if (record == nullptr) return;
  VeskLog::WriteStrong("VeskMicroThread::Terminate");
  VeskLog::Write(" : [%02d] : {", index);
  if (record->endCallback) record->endCallback(0);
  // Read before the record is cleared, which sets next to 0 and hasThread to false. The second
  // value keeps a record that was outside the ring from waking record 0.
  const int next = record->next;
  const bool linked = record->hasThread;
  *record = stMicroThread();
  UpdateList();
  stMicroThread& follower = S().records[static_cast<size_t>(next)];
  if (linked && follower.hasThread && follower.handOff) follower.handOff->Release();
  VeskLog::Write("} : ");
  VeskLog::WriteSuccess("Success!");
}

void EndAll() {
  auto& records = S().records;
  for (int i = 0; i < kMaxThreads; ++i) {
    if (!records[i].hasThread) continue;
    // The mark takes effect only on the marked thread's own turn, so the main thread keeps
    // switching until that record is empty.
    Exit(i);
    while (records[i].hasThread) Switch(-1);
  }
  records[kMainIndex].handOff.reset();
  VeskLog::WriteSuccess("VeskMicroThread::全マイクロスレッドの終了");
}

void Finalize() { S().records = {}; }

bool CanClose() {
  auto& permission = S().closePermission;
  if (!permission) return true;
  if (!permission()) return false;
  permission = nullptr;
  return true;
}

void SetClosePermission(std::function<bool()> given) { S().closePermission = std::move(given); }

void SetClock(const stClock& clock) { S().clock = clock; }

const stMicroThread* GetRecord(int index) { return Record(index); }

void Reset() { Instance() = std::make_unique<stState>(); }

}  // namespace VeskMicroThread
