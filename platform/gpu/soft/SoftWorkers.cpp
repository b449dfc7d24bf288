#include "platform/gpu/soft/SoftWorkers.h"

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_threadsSet{0};
std::atomic<uint64_t> g_sharedCalls{0};

int ProcessorThreads() {
  static const int n = [] {
    cpu_set_t set;
    int cpus = 1;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) cpus = CPU_COUNT(&set);
    return cpus < 1 ? 1 : cpus > SoftWorkers::kMaxHelpers + 1 ? SoftWorkers::kMaxHelpers + 1 : cpus;
  }();
  return n;
}

inline void Pause() { __builtin_ia32_pause(); }

// Each helper has a slot: the caller writes the part and the call's number into `go`. Whoever claims the part
// first (the call's number into `claim`) draws it: the helper, which answers with the number in `done`, or the
// caller once its own part is drawn, so that a helper still asleep or not yet scheduled never holds the call
// up. A helper spins a while after a part (the next call of a frame comes soon), then sleeps until woken.
class CPool {
 public:
  static CPool& Get() {
    static CPool pool;
    return pool;
  }

  ~CPool() {
    {
      std::lock_guard<std::mutex> lock(sleep_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void Run(int parts, void (*job)(void*, int), void* context) {
    std::lock_guard<std::mutex> one(call_);  // devices on two threads take turns
    while (int(threads_.size()) < parts - 1) {
      const int index = int(threads_.size());
      threads_.emplace_back([this, index] { Helper(index); });
    }
    job_ = job;
    context_ = context;
    const uint64_t call = ++calls_;
    for (int h = 0; h < parts - 1; ++h) {
      slots_[h].part = h + 1;
      slots_[h].go.store(call);
    }
    if (sleepers_.load() > 0) {
      std::lock_guard<std::mutex> lock(sleep_);
      wake_.notify_all();
    }
    std::exception_ptr failed;
    auto draw = [&](int part) {
      try {
        job(context, part);
      } catch (...) {  // the helpers still use the caller's data: wait for them first
        if (!failed) failed = std::current_exception();
      }
    };
    draw(0);
    for (int h = 0; h < parts - 1; ++h) {
      if (Claim(slots_[h], call)) {
        draw(h + 1);
        continue;
      }
      for (int spins = 0; slots_[h].done.load(std::memory_order_acquire) != call; ++spins) {
        if (spins < 4096) {
          Pause();
        } else {
          std::this_thread::yield();
        }
      }
    }
    if (failed) std::rethrow_exception(failed);
  }

 private:
  struct alignas(64) stSlot {
    std::atomic<uint64_t> go{0}, claim{0}, done{0};
    int part = 0;
  };

  // True for the first to claim the slot's part of `call`; a helper that wakes for a call long gone finds a
  // later number there and claims nothing.
  static bool Claim(stSlot& slot, uint64_t call) {
    uint64_t before = slot.claim.load();
    while (before < call && !slot.claim.compare_exchange_weak(before, call)) {
    }
    return before < call;
  }

  void Helper(int index) {
    stSlot& slot = slots_[index];
    uint64_t seen = 0;
    for (;;) {
      uint64_t call = slot.go.load(std::memory_order_acquire);
      const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
      for (int spins = 0; call == seen; ++spins) {
        Pause();
        if ((spins & 255) == 255 && std::chrono::steady_clock::now() > spinUntil) {
          std::unique_lock<std::mutex> lock(sleep_);
          ++sleepers_;
          wake_.wait(lock, [&] { return stop_ || slot.go.load() != seen; });
          --sleepers_;
          if (stop_) return;
        }
        call = slot.go.load(std::memory_order_acquire);
      }
      seen = call;
      if (!Claim(slot, call)) continue;  // the caller drew it
      job_(context_, slot.part);
      slot.done.store(call, std::memory_order_release);
    }
  }

  std::mutex call_;
  std::vector<std::thread> threads_;
  stSlot slots_[SoftWorkers::kMaxHelpers];
  uint64_t calls_ = 0;
  void (*job_)(void*, int) = nullptr;
  void* context_ = nullptr;
  std::mutex sleep_;
  std::condition_variable wake_;
  std::atomic<int> sleepers_{0};
  bool stop_ = false;
};

}  // namespace

namespace SoftWorkers {

int Threads() {
  const int set = g_threadsSet.load(std::memory_order_relaxed);
  return set > 0 ? set : ProcessorThreads();
}

void SetThreads(int threads) { g_threadsSet = threads < 0 ? 0 : threads > kMaxHelpers + 1 ? kMaxHelpers + 1 : threads; }

uint64_t SharedCalls() { return g_sharedCalls.load(); }

void Run(int parts, void (*job)(void* context, int part), void* context) {
  if (parts <= 1) {
    job(context, 0);
    return;
  }
  ++g_sharedCalls;
  CPool::Get().Run(parts > kMaxHelpers + 1 ? kMaxHelpers + 1 : parts, job, context);
}

}  // namespace SoftWorkers
