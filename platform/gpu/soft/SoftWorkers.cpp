#include "platform/gpu/soft/SoftWorkers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_threadsSet{0};
std::atomic<int> g_piecesSet{0};
std::atomic<uint64_t> g_sharedCalls{0};

// Helpers a busy machine keeps off their processors make a call slower than fewer threads would draw it. When a
// call shows that, the next calls are drawn by a team one thread smaller for a spell, then calls try one thread
// more: a try that loses doubles the spell, one that wins keeps the larger team and, below the processors' count,
// tries one more after the first spell. So the team settles at the threads the processors leave free, and comes
// down to the caller alone only when even one helper loses. A count set by SetThreads is kept as set.
constexpr std::chrono::milliseconds kFirstSpell{SoftWorkers::kFirstSpellMs},
    kLongestSpell{SoftWorkers::kLongestSpellMs};
// The team kept and the end of its spell (steady clock, nanoseconds) in one word, so that Threads() reads both at
// once: until << kTeamBits | team; 0 while the whole team draws.
constexpr int kTeamBits = 3;
static_assert(SoftWorkers::kMaxHelpers + 1 < 1 << kTeamBits, "the team's field");
std::atomic<uint64_t> g_team{0};
std::atomic<uint64_t> g_spells{0};
std::atomic<int64_t> g_lastSpell{0};  // nanoseconds
// A try is judged on the time of its first calls together: its first call wakes helpers that slept through the
// spell, on idling processors, which draw slowly that once; and a helper a busy processor holds loses milliseconds
// where the free ones win microseconds, which a count of lost calls would miss.
constexpr int kTryCalls = 4;
struct stTry {
  int calls = 0;
  double took = 0, alone = 0;
};
// Under the pool's call lock, as is every store to g_team.
std::chrono::nanoseconds g_spell = kFirstSpell;
stTry g_try;
// What the kept team gained over the caller alone since its try won (nanoseconds), and the spell that try would
// have started had it lost: a team that has lost more than it gained when a call loses was won by chance.
double g_gain = 0;
std::chrono::nanoseconds g_wonSpell = kFirstSpell;

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int ProcessorThreads();

int KeptTeam(uint64_t team) { return team == 0 ? ProcessorThreads() : int(team & ((1 << kTeamBits) - 1)); }

uint64_t KeepFor(int team, std::chrono::nanoseconds spell) {
  return uint64_t(Now() + spell.count()) << kTeamBits | uint64_t(team);
}

// A call of `pieces` drawn by `threads` took `took` nanoseconds, its pieces `times` each (whoever drew them). The
// bands even out the work, so alone it would have taken about the median piece's time for each piece: a held
// helper's piece is the one far off the median. A call that waited past that, by more than the noise of the
// estimate, is a loss; a call the caller drew whole says nothing of the helpers.
void Judge(int pieces, int threads, int mine, int64_t* times, int64_t took) {
  if (mine >= pieces) return;
  std::nth_element(times, times + pieces / 2, times + pieces);
  const double alone = double(times[pieces / 2]) * pieces;
  const int kept = KeptTeam(g_team.load(std::memory_order_relaxed));
  int team = kept;
  if (threads > kept) {
    g_try.took += double(took);
    g_try.alone += alone;
    if (++g_try.calls < kTryCalls) return;
    const bool won = g_try.took <= g_try.alone * 1.05 + 10e3 * kTryCalls;
    g_try = {};
    if (won) {
      g_gain = 0;
      g_wonSpell = g_spell;
      g_spell = kFirstSpell;
      g_team = threads >= ProcessorThreads() ? 0 : KeepFor(threads, g_spell);
      return;
    }
  } else {
    g_gain += alone - double(took);
    if (double(took) <= alone * 1.05 + 10e3) return;
    // A team that paid for itself starts over from the first spell: the longer ones told of the larger team's
    // tries. One that did not goes on as if its try had lost, else a helper that wins its try on a freshly woken
    // processor and then loses the time back would be tried again every few calls.
    g_spell = g_gain >= 0 ? kFirstSpell : g_wonSpell;
    g_gain = 0;
    g_wonSpell = kFirstSpell;
    g_try = {};
    team = std::max(kept - 1, 1);
  }
  g_team = KeepFor(team, g_spell);
  g_lastSpell = g_spell.count();
  g_spell = std::min<std::chrono::nanoseconds>(g_spell * 2, kLongestSpell);
  ++g_spells;
}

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

// The call in progress is one word, so that taking a piece is one compare-and-swap that also checks the call:
// its number, how many helpers may take part, how many pieces it has and the next piece nobody has taken.
// A helper that comes late to a call finds a later number, or no piece left, and takes nothing.
struct stTicket {
  static constexpr int kNextShift = 0, kPiecesShift = 8, kHelpersShift = 16, kCallShift = 20;
  static uint64_t Make(uint64_t call, int helpers, int pieces) {
    return call << kCallShift | uint64_t(helpers) << kHelpersShift | uint64_t(pieces) << kPiecesShift;
  }
  static uint64_t Call(uint64_t t) { return t >> kCallShift; }
  static int Helpers(uint64_t t) { return int(t >> kHelpersShift) & 15; }
  static int Pieces(uint64_t t) { return int(t >> kPiecesShift) & 255; }
  static int Next(uint64_t t) { return int(t >> kNextShift) & 255; }
};
static_assert(SoftWorkers::kMaxPieces < 256 && SoftWorkers::kMaxHelpers < 16, "the ticket's fields");

// The caller publishes a call in the ticket and takes pieces like any helper; it returns once the count of
// finished pieces is the call's. A helper spins a while after a call (the next call of a frame comes soon), then
// sleeps until woken.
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

  void Run(int pieces, int helpers, bool judge, void (*job)(void*, int), void* context) {
    std::lock_guard<std::mutex> one(call_);  // devices on two threads take turns
    while (int(threads_.size()) < helpers) {
      const int index = int(threads_.size());
      threads_.emplace_back([this, index] { Helper(index); });
    }
    job_ = job;
    context_ = context;
    failed_ = nullptr;
    finished_.store(0, std::memory_order_relaxed);
    const uint64_t call = ++calls_;
    const int64_t start = Now();
    ticket_.store(stTicket::Make(call, helpers, pieces));  // releases job_ and context_ with it
    if (sleepers_.load() > 0) {
      std::lock_guard<std::mutex> lock(sleep_);
      wake_.notify_all();
    }
    const int mine = DrawPieces(call);
    for (int spins = 0; finished_.load(std::memory_order_acquire) < pieces; ++spins) {
      if (spins < 4096) {
        Pause();
      } else {
        std::this_thread::yield();
      }
    }
    if (judge) Judge(pieces, helpers + 1, mine, times_, Now() - start);
    if (failed_) std::rethrow_exception(failed_);
  }

 private:
  // Takes the next piece of `call`; false when the call is over or has none left.
  bool Take(uint64_t call, int* piece) {
    uint64_t t = ticket_.load(std::memory_order_acquire);
    for (;;) {
      if (stTicket::Call(t) != call || stTicket::Next(t) >= stTicket::Pieces(t)) return false;
      if (ticket_.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
        *piece = stTicket::Next(t);
        return true;
      }
    }
  }

  // Pieces of `call` until none is left; returns how many it drew. The call cannot end, nor its job change, while a
  // piece taken is not finished.
  int DrawPieces(uint64_t call) {
    int piece, drawn = 0;
    while (Take(call, &piece)) {
      ++drawn;
      const int64_t began = Now();
      try {
        job_(context_, piece);
      } catch (...) {  // the others still use the caller's data: the caller throws it once they are done
        std::lock_guard<std::mutex> lock(failLock_);
        if (!failed_) failed_ = std::current_exception();
      }
      times_[piece] = Now() - began;
      finished_.fetch_add(1, std::memory_order_acq_rel);
    }
    return drawn;
  }

  // A helper the last call left out sleeps at once, until a call it is in: spinning, it would take a processor
  // from the team a busy machine left room for.
  void Helper(int index) {
    uint64_t seen = 0;
    bool out = false;
    for (;;) {
      uint64_t t = ticket_.load(std::memory_order_acquire);
      const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
      for (int spins = 0; stTicket::Call(t) == seen; ++spins) {
        Pause();
        if (out || ((spins & 255) == 255 && std::chrono::steady_clock::now() > spinUntil)) {
          std::unique_lock<std::mutex> lock(sleep_);
          ++sleepers_;
          wake_.wait(lock, [&] {
            const uint64_t now = ticket_.load();
            return stop_ || (stTicket::Call(now) != seen && index < stTicket::Helpers(now));
          });
          --sleepers_;
          if (stop_) return;
        }
        t = ticket_.load(std::memory_order_acquire);
      }
      seen = stTicket::Call(t);
      out = index >= stTicket::Helpers(t);
      if (!out) DrawPieces(seen);
    }
  }

  std::mutex call_;
  std::vector<std::thread> threads_;
  alignas(64) std::atomic<uint64_t> ticket_{0};
  alignas(64) std::atomic<int> finished_{0};
  alignas(64) uint64_t calls_ = 0;
  int64_t times_[SoftWorkers::kMaxPieces] = {};  // each piece's, written by the thread that drew it
  void (*job_)(void*, int) = nullptr;
  void* context_ = nullptr;
  std::mutex failLock_;
  std::exception_ptr failed_;
  std::mutex sleep_;
  std::condition_variable wake_;
  std::atomic<int> sleepers_{0};
  bool stop_ = false;
};

}  // namespace

namespace SoftWorkers {

int Threads() {
  const int set = g_threadsSet.load(std::memory_order_relaxed);
  if (set > 0) return set;
  const uint64_t team = g_team.load(std::memory_order_relaxed);
  if (team == 0) return ProcessorThreads();
  return KeptTeam(team) + (Now() < int64_t(team >> kTeamBits) ? 0 : 1);
}

int KeptThreads() { return KeptTeam(g_team.load(std::memory_order_relaxed)); }

void SetThreads(int threads) {
  g_threadsSet = std::clamp(threads, 0, kMaxHelpers + 1);
  g_team = 0;
}

int PiecesPerThread() {
  const int set = g_piecesSet.load(std::memory_order_relaxed);
  return set > 0 ? set : kPiecesPerThread;
}

void SetPiecesPerThread(int pieces) { g_piecesSet = std::clamp(pieces, 0, kMaxPiecesPerThread); }

int Pieces() { return Threads() * PiecesPerThread(); }

uint64_t SharedCalls() { return g_sharedCalls.load(); }

uint64_t Spells() { return g_spells.load(); }

int LastSpellMs() { return int(g_lastSpell.load() / 1000000); }

void Run(int pieces, void (*job)(void* context, int piece), void* context) {
  const int helpers = std::min(Threads() - 1, pieces - 1);
  if (helpers <= 0 || pieces > kMaxPieces) {
    for (int p = 0; p < pieces; ++p) job(context, p);
    return;
  }
  ++g_sharedCalls;
  CPool::Get().Run(pieces, helpers, g_threadsSet.load(std::memory_order_relaxed) == 0, job, context);
}

}  // namespace SoftWorkers
