#pragma once
// The talk scripts' Lua state: a sandbox of the base library (with coroutines), math and table; scripts
// loaded through the engine's file system; the start scripts run once per state; each scene a coroutine
// resumed once a frame; script errors reported with a back-trace.
//
// Sandbox: no io, os, string, debug or package (so no require), and no newproxy: it is the only way a
// script makes a finaliser, and Lua 5.1 runs finalisers with hooks off, where no budget can stop them.
// loadfile, dofile, load and loadstring are our own: they refuse binary chunks, and the file forms read
// only relative names inside the data folders (no absolute paths, no ".."), through VeskFile, so PACK
// archives work. A resume (the scene and every coroutine it runs, together) or the start scripts together
// may run a bounded number of Lua instructions (work the count cannot see is charged too: the table
// library's walks in C by the table's length, a sort by each comparison and the bytes of the strings it
// compares, a collection by the heap, each new block of the state by its bytes, and the API's calls by
// what they do, such as the bytes a message lays out); past it the script fails ("ran ... without
// yielding") instead of freezing the game. Only counted work ends a run, and the count follows only the
// scene's own work: blocks Lua regrows after its collector shrank them (stacks, the string table) are not
// charged, and each scene starts after a full collection with the collector's usual settings. So every
// copy of a network game ends a scene at the same point, however fast its machine and whatever scenes ran
// before. The clock is a watchdog only, seconds past anything the counts let through: its trip means some
// work escaped the counts, and is logged as a fault of the talk system. Loading images does not run its clock. A stop request of the game
// (a signal at once, the window's close within a few milliseconds) fails the run too. The state's memory is
// capped: while scripts run, an allocation past the cap fails and the script fails with "not enough
// memory"; the game objects a scene makes through the API (draw objects, effects, laid-out messages) count
// against the same cap, from the scene's start, and a call that takes the scene past it fails. The game
// goes on.
//
// Reports are bounded: the error text, each name, and the back-trace (its first and last levels and the
// number of those left out).
#include <lua.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IClock;

class CScriptHost {
 public:
  enum eResume { RESUME_NO_SCENE, RESUME_YIELDED, RESUME_FINISHED, RESUME_FAILED };
  // Registers the script API on a new state, before the start scripts run.
  using Registrar = std::function<void(lua_State*)>;
  // Where reports and load failures go (by default standard output, flushed, and the game's log).
  using Sink = std::function<void(const std::string&)>;

  static constexpr int kDefaultInstructionBudget = 10000000;
  static constexpr size_t kDefaultMemoryLimit = size_t(64) << 20;
  static constexpr size_t kMinMemoryLimit = size_t(256) << 10;
  // A resume of a sound scene takes well under a millisecond, and the whole budget a small part of a second.
  static constexpr int kDefaultWatchdogMs = 5000;
  // A resume that runs this long asks whether the window was closed, and again after as long: the frame
  // loop's pump cannot see the close while the script holds the main thread.
  static constexpr int kCloseProbeMs = 4;
  // Back-trace levels shown at each end of a deeper stack.
  static constexpr int kShownLevels = 10;
  static constexpr size_t kMaxErrorText = 4096;
  static constexpr size_t kMaxReport = 16384;

  // What the allocator and the budget's hook reach through the state (the allocator's user pointer).
  struct stLimits {
    size_t used = 0;
    size_t cap = kDefaultMemoryLimit;
    bool enforce = false;  // only inside a protected run of scripts: elsewhere a refusal would abort
    int budget = kDefaultInstructionBudget;
    long long remaining = 0;  // instructions left to this run, across all its coroutines
    IClock* clock = nullptr;
    int watchdogMs = kDefaultWatchdogMs;
    uint64_t watchdogAt = 0;        // the clock's counter at which the current run trips the watchdog
    uint64_t nextCloseProbeAt = 0;  // when the run may next ask whether the window was closed
    bool closing = false;           // the window was closed during the current run
    bool stopped = false;           // the current run was ended because the game is closing: no script error
    bool watchdogTripped = false;   // in the current run
    int pauses = 0;                 // open watchdog pauses
    uint64_t pausedAt = 0;          // the counter when the outermost opened
    size_t objectBase = 0;          // the talk objects alive when the scene (or the start scripts) began
    // Lua's string table: the collector halves it and the strings a script makes grow it back, so when its
    // new block is made depends on the collector's timing, and is no work of the script's.
    void* stringTable = nullptr;
    void* lastMade = nullptr;      // the last new block, and what it was charged
    long long lastMadeCharge = 0;
    int opening = 0;               // while the state is made: string tables of the first size seen
  };

  CScriptHost();
  ~CScriptHost();
  CScriptHost(const CScriptHost&) = delete;
  CScriptHost& operator=(const CScriptHost&) = delete;

  void SetSink(Sink sink) { sink_ = std::move(sink); }
  // Instructions a resume (or the start scripts together) may run; at least 1000.
  void SetInstructionBudget(int instructions);
  // Bytes the state may hold while scripts run; at least kMinMemoryLimit. Takes effect at once.
  void SetMemoryLimit(size_t bytes);
  size_t GetMemoryUsed() const { return limits_.used; }
  // Milliseconds of the clock after which a resume (or the start scripts together) is ended as a fault; at
  // least 10.
  void SetWatchdog(int milliseconds);
  // The clock of the watchdog and of the close probe (by default the monotonic clock).
  void SetClock(std::shared_ptr<IClock> clock);
  // Runs the watchdog ended, each logged as a fault.
  int GetWatchdogTrips() const { return watchdogTrips_; }
  // Charges work of the program's own calls to the current run (nothing outside a run); a bound call that
  // takes the run past its budget fails when it returns.
  void ChargeWork(double steps);

  // While one is open during a run, the watchdog's clock stands still: reading images from the disk takes
  // what the disk takes, and is no script's work.
  class CWatchdogPause {
   public:
    explicit CWatchdogPause(CScriptHost& host);
    ~CWatchdogPause();
    CWatchdogPause(const CWatchdogPause&) = delete;
    CWatchdogPause& operator=(const CWatchdogPause&) = delete;

   private:
    stLimits& limits_;
  };
  // Bytes of talk objects made since the scene (or the start scripts) began and still alive.
  size_t GetObjectBytes() const;

  // Closes the old state and makes a new one: libraries, loaders, the API, then each start script in order.
  // False (the state closed, the report written) when one is missing, does not compile or fails.
  bool RunStartScripts(const std::vector<std::string>& scripts, const Registrar& registerApi);
  // The same from in-memory chunks (tests, tools): pairs of (chunk name, source).
  bool RunStartChunks(const std::vector<std::pair<std::string, std::string>>& chunks, const Registrar& registerApi);

  // Loads a scene script into a new coroutine; the next ResumeScene starts it. Without a state it does
  // nothing; a file that is missing or does not compile writes "<message>\n" and leaves no scene.
  bool StartScene(const char* path);
  bool StartSceneFromString(const std::string& source, const std::string& chunkName);
  // Resumes the scene once: it yields (waits for the next frame), returns, or fails (reported).
  eResume ResumeScene();
  void StopScene();

  bool HasState() const { return L_ != nullptr; }
  bool IsSceneRunning() const { return threadRef_ != LUA_NOREF; }
  lua_State* GetState() const { return L_; }
  // The last error report (or load message) written to the sink.
  const std::string& GetLastReport() const { return lastReport_; }

  void Close();

  // "cannot fopen <name>: <reason>" and status LUA_ERRFILE, or the compiler's status, message pushed; or 0
  // with the chunk pushed.
  static int LoadScriptFile(const char* name, lua_State* L);
  // "ERROR: <text>\n\nBacktrace:\n" and one line per stack level of L from `firstLevel` (0 on a coroutine
  // that failed: the failing function; 1 in a message handler, past the handler itself). A missing text
  // (an error value that is no string or number) is reported as such.
  static std::string BuildErrorReport(lua_State* L, const char* errorText, int firstLevel);

 private:
  bool Start(const std::function<int(lua_State*, size_t)>& load, size_t count, const Registrar& registerApi);
  bool LoadScene(const std::function<int(lua_State*)>& load);
  void Report(const std::string& text);
  void ArmBudget(lua_State* L);
  // After a run: a watchdog trip is counted and logged as a fault.
  void NoteWatchdog();

  lua_State* L_ = nullptr;
  int threadRef_ = LUA_NOREF;
  lua_State* thread_ = nullptr;
  stLimits limits_;
  std::shared_ptr<IClock> clock_;
  int watchdogTrips_ = 0;
  Sink sink_;
  std::string lastReport_;
};
