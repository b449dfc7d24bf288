#include "src/talk/CScriptHost.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/core/VeskDefaults.h"
#include "engine/core/VeskLog.h"
#include "engine/core/VeskRunStatus.h"
#include "engine/file/VeskFile.h"
#include "src/talk/ADVAllocator.h"
#include "src/talk/LuaBinding.h"

namespace {

constexpr size_t kMaxScriptBytes = 16u << 20;

using stLimits = CScriptHost::stLimits;

// Lua 5.1's own settings of the collector, set again at each scene's start (a script may change them).
constexpr int kCollectorPause = 200;
constexpr int kCollectorStepMul = 200;
// Instructions between two charges of the shared budget; also what making a coroutine costs up front, so a
// coroutine that ends before its first charge has paid for what it ran.
constexpr int kBudgetStep = 1000;
// Work that one instruction (or library call) can do without the count seeing it is charged at one step
// per this many bytes: copying a large string, collecting a large heap.
constexpr size_t kBytesPerStep = 64;
// A line of print shows at most this much of what it was given.
constexpr size_t kMaxPrintLine = 4096;
// Names in a back-trace line (a field name can be any string).
constexpr size_t kMaxNameInReport = 64;

uint64_t Ticks(const IClock& clock, int milliseconds) { return uint64_t(milliseconds) * clock.Frequency() / 1000; }

// Talk objects the current scene's calls made and still hold.
size_t ObjectBytes(const stLimits* limits) {
  const size_t live = ADVLiveBytes();
  return live > limits->objectBase ? live - limits->objectBase : 0;
}

stLimits* LimitsOf(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  return static_cast<stLimits*>(ud);
}

// The first size of Lua's string table (MINSTRTABSIZE), made while the state opens.
constexpr size_t kFirstStringTableBytes = 32 * sizeof(void*);

// Lua's allocator, counting the state's bytes. Growth past the cap is refused only while scripts run
// under protection and no C++ frame is on the stack (Lua raises "not enough memory" there); shrinking
// never fails, as Lua requires. Anything else past the cap is let through: the host's own calls are
// unprotected, and a refusal there would end the program.
//
// Only new blocks are charged, by their bytes: a string the script makes (a copy), a table, a coroutine.
// Blocks Lua grows in place (stacks, the buffer of concatenation, a table's array) are not. Lua 5.1's
// collector shrinks the stacks and the buffer whenever a cycle ends, and the string table too (below), so
// what their regrowth costs would follow the collector's timing, which follows the heap every earlier scene
// left. A table's array is never shrunk by the collector; it is left uncharged with them. The string table is replaced
// rather than grown: its new block is refunded when the old one is freed, which Lua does next.
void* Allocate(void* ud, void* block, size_t oldSize, size_t size) {
  stLimits* limits = static_cast<stLimits*>(ud);
  if (size == 0) {
    if (block != nullptr && block == limits->stringTable) {
      limits->stringTable = limits->lastMade;
      limits->remaining += limits->lastMadeCharge;
      limits->lastMadeCharge = 0;
    }
    std::free(block);
    limits->used -= oldSize;
    return nullptr;
  }
  if (size > oldSize && limits->enforce &&
      (size - oldSize > limits->cap || limits->used + ObjectBytes(limits) + (size - oldSize) > limits->cap)) {
    if (lua_bind::NoRaiseDepth() == 0) return nullptr;
    lua_bind::NoteDeferredRefusal();
  }
  long long charge = 0;
  if (block == nullptr && limits->enforce) {
    charge = (long long)(size / kBytesPerStep);
    limits->remaining -= charge;
  }
  void* p = std::realloc(block, size);
  if (p == nullptr) {
    if (size <= oldSize) {  // a shrink that failed: the old block serves, counted at its new size
      limits->used = limits->used - oldSize + size;
      return block;
    }
    std::fputs("talk scripts: out of memory\n", stderr);
    std::abort();
  }
  limits->used = limits->used - oldSize + size;
  if (block == nullptr) {
    limits->lastMade = p;
    limits->lastMadeCharge = charge;
    if (limits->opening > 0 && size == kFirstStringTableBytes) {
      limits->stringTable = p;
      ++limits->opening;
    }
  }
  return p;
}

int Panic(lua_State* L) {
  std::fprintf(stderr, "talk scripts: unprotected error: %s\n", lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
  std::abort();
}

bool IsBinary(const char* data, size_t size) { return size > 0 && data[0] == LUA_SIGNATURE[0]; }

// Only relative names that stay inside the data folders.
bool IsSafeName(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
  const char* part = name;
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
      if (*p == '\0') break;
      part = p + 1;
    }
  }
  return true;
}

// Compiles text chunks only; the message is pushed on failure.
int LoadChunk(lua_State* L, const char* data, size_t size, const char* chunkName) {
  if (IsBinary(data, size)) {
    lua_pushfstring(L, "%s: binary chunks are refused", chunkName);
    return LUA_ERRSYNTAX;
  }
  return luaL_loadbuffer(L, data, size, chunkName);
}

void BudgetHook(lua_State* L, lua_Debug*);

// Fails the run when the budget is spent, the game asks to stop or its window was closed, the watchdog
// trips, or the objects the scene made take the state past its cap. After the first four every further
// instruction fails too, so a pcall in a loop cannot swallow the error and go on.
void CheckLimits(lua_State* L, stLimits* limits) {
  if (limits->remaining <= 0) {
    lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "the script ran more than %d instructions without yielding", limits->budget);
  }
  // A paused clock reads as the pause's start.
  const uint64_t now = limits->pauses > 0 ? limits->pausedAt : limits->clock->Counter();
  if (!limits->closing && now >= limits->nextCloseProbeAt) {
    limits->nextCloseProbeAt = now + Ticks(*limits->clock, CScriptHost::kCloseProbeMs);
    limits->closing = Vesk::IsCloseWaiting();
  }
  if (limits->closing || Vesk::IsStopRequested()) {
    limits->stopped = true;
    lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "the script was stopped: the game is closing");
  }
  if (now >= limits->watchdogAt) {
    limits->watchdogTripped = true;
    lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "the script was stopped by the watchdog after %d ms without yielding: a fault of the talk system",
               limits->watchdogMs);
  }
  const size_t objects = ObjectBytes(limits);
  if (objects > 0 && limits->used + objects > limits->cap) {
    lua_pushliteral(L, "not enough memory");
    lua_error(L);
  }
}

void BudgetHook(lua_State* L, lua_Debug*) {
  if (lua_bind::TakeDeferredRefusal()) {
    lua_pushliteral(L, "not enough memory");  // a fixed text of Lua's: no allocation
    lua_error(L);
  }
  stLimits* limits = LimitsOf(L);
  limits->remaining -= lua_gethookcount(L);
  // A coroutine stopped by an earlier run still counts one by one; back to the usual step.
  if (limits->remaining > 0 && lua_gethookcount(L) != kBudgetStep) {
    lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kBudgetStep);
  }
  CheckLimits(L, limits);
}

// After each bound call, before it returns or yields: a call that yields at once must not carry the run past
// its limits into the next frame.
void AfterBoundCall(lua_State* L) {
  void* ud = nullptr;
  if (lua_getallocf(L, &ud) != Allocate) return;
  stLimits* limits = static_cast<stLimits*>(ud);
  if (limits->enforce) CheckLimits(L, limits);
}

// Charges work that the hook does not count; past the budget it fails as the hook would.
void Charge(lua_State* L, double steps) {
  stLimits* limits = LimitsOf(L);
  if (steps > 0) limits->remaining -= steps < 1e15 ? (long long)(steps) : (long long)(1e15);
  CheckLimits(L, limits);
}

// What a wrapped library function costs before it runs (upvalue 2 says which it is):
// - coroutine.create and coroutine.wrap: a new coroutine starts with a fresh count of its own, so what it
//   runs before its first charge is paid here;
// - table.insert, table.remove and table.foreachi walk the table's length in C, out of the
//   hook's reach, and a sparse table's length can be near 2^31 with a handful of entries; insert walks
//   down to its position when that is below 1 (or wraps there in C's int conversion);
// - table.concat walks its range (the bytes it copies are charged as they are allocated);
// - collectgarbage goes over the whole heap;
// - tonumber reads a whole string, however long;
// - loadstring and load compile: a fixed cost for every chunk (a loop of tiny ones froze the game as surely
//   as one large one) and more per byte than a copy.
enum eCharge {
  CHARGE_COROUTINE,
  CHARGE_INSERT,
  CHARGE_REMOVE,
  CHARGE_FOREACHI,
  CHARGE_CONCAT,
  CHARGE_COLLECT,
  CHARGE_TEXT,
  CHARGE_COMPILE,
};

// What compiling a chunk costs besides its bytes, in instructions of about the same time.
constexpr int kCompileSteps = 500;
constexpr size_t kCompiledBytesPerStep = 8;

int ChargedCall(lua_State* L) {
  const int kind = int(lua_tointeger(L, lua_upvalueindex(2)));
  if (kind == CHARGE_COROUTINE) {
    Charge(L, kBudgetStep);
  } else if (kind == CHARGE_COLLECT) {
    Charge(L, double(LimitsOf(L)->used / kBytesPerStep));
  } else if (kind == CHARGE_TEXT || kind == CHARGE_COMPILE) {
    size_t bytes = 0;
    for (int i = 1; i <= lua_gettop(L); ++i) {
      if (lua_type(L, i) == LUA_TSTRING) bytes += lua_objlen(L, i);
    }
    Charge(L, kind == CHARGE_TEXT ? double(bytes / kBytesPerStep)
                                  : double(kCompileSteps) + double(bytes / kCompiledBytesPerStep));
  } else if (kind == CHARGE_CONCAT) {
    if (lua_type(L, 1) == LUA_TTABLE) {
      const double first = lua_isnumber(L, 3) ? lua_tonumber(L, 3) : 1;
      const double last = lua_isnumber(L, 4) ? lua_tonumber(L, 4) : double(lua_objlen(L, 1));
      Charge(L, last - first + 1);
    }
  } else if (lua_type(L, 1) == LUA_TTABLE) {
    double steps = double(lua_objlen(L, 1));
    if (kind == CHARGE_INSERT && lua_gettop(L) == 3 && lua_isnumber(L, 2)) {
      const double position = lua_tonumber(L, 2);
      if (!(position > -2147483648.0 && position <= 2147483647.0)) {
        steps += 4294967296.0;
      } else if (position < 1) {
        steps += 1 - position;
      }
    }
    Charge(L, steps);
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Entries walked in C between two charges.
constexpr int kEntriesPerCharge = 64;

// table.maxn and table.foreach visit every entry, array and hash part: charged as they go, since no
// count of the entries is known before the walk.
int ScriptMaxN(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_Number max = 0;
  int visited = 0;
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) > max) max = lua_tonumber(L, -1);
    if (++visited == kEntriesPerCharge) {
      visited = 0;
      Charge(L, kEntriesPerCharge);
    }
  }
  lua_pushnumber(L, max);
  return 1;
}

int ScriptForeach(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  int visited = 0;
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -3);
    lua_pushvalue(L, -3);
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 2);
    if (++visited == kEntriesPerCharge) {
      visited = 0;
      Charge(L, kEntriesPerCharge);
    }
  }
  return 0;
}

// table.sort as the table library's (the same quicksort, so scenes see the same order), each comparison
// charged and followed by a check of the limits: a comparison of two long strings reads them to their
// ends in C, and a sort of a few thousand references to two strings of megabytes froze the game for
// seconds with one instruction counted, deaf to the watchdog and to a stop request.
constexpr int kCompareSteps = 1;

// A comparison of what is at a and b (negative indices); a comparison function is given the strings too.
int SortLess(lua_State* L, int a, int b) {
  double bytes = 0;
  if (lua_type(L, a) == LUA_TSTRING) bytes += double(lua_objlen(L, a));
  if (lua_type(L, b) == LUA_TSTRING) bytes += double(lua_objlen(L, b));
  Charge(L, kCompareSteps + bytes / kBytesPerStep);
  if (lua_isnil(L, 2)) return lua_lessthan(L, a, b);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, a - 1);
  lua_pushvalue(L, b - 2);
  lua_call(L, 2, 1);
  const int less = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return less;
}

void SetTwo(lua_State* L, int i, int j) {
  lua_rawseti(L, 1, i);
  lua_rawseti(L, 1, j);
}

void SortRange(lua_State* L, int l, int u) {
  while (l < u) {  // the larger part loops, the smaller recurses
    lua_rawgeti(L, 1, l);
    lua_rawgeti(L, 1, u);
    if (SortLess(L, -1, -2)) {
      SetTwo(L, l, u);
    } else {
      lua_pop(L, 2);
    }
    if (u - l == 1) break;
    int i = (l + u) / 2;
    lua_rawgeti(L, 1, i);
    lua_rawgeti(L, 1, l);
    if (SortLess(L, -2, -1)) {
      SetTwo(L, i, l);
    } else {
      lua_pop(L, 1);
      lua_rawgeti(L, 1, u);
      if (SortLess(L, -1, -2)) {
        SetTwo(L, i, u);
      } else {
        lua_pop(L, 2);
      }
    }
    if (u - l == 2) break;
    lua_rawgeti(L, 1, i);  // the pivot
    lua_pushvalue(L, -1);
    lua_rawgeti(L, 1, u - 1);
    SetTwo(L, i, u - 1);
    i = l;
    int j = u - 1;
    for (;;) {
      while (lua_rawgeti(L, 1, ++i), SortLess(L, -1, -2)) {
        if (i > u) luaL_error(L, "invalid order function for sorting");
        lua_pop(L, 1);
      }
      while (lua_rawgeti(L, 1, --j), SortLess(L, -3, -1)) {
        if (j < l) luaL_error(L, "invalid order function for sorting");
        lua_pop(L, 1);
      }
      if (j < i) {
        lua_pop(L, 3);
        break;
      }
      SetTwo(L, i, j);
    }
    lua_rawgeti(L, 1, u - 1);
    lua_rawgeti(L, 1, i);
    SetTwo(L, u - 1, i);
    if (i - l < u - i) {
      j = l;
      i = i - 1;
      l = i + 2;
    } else {
      j = i + 1;
      i = u;
      u = j - 2;
    }
    SortRange(L, j, i);
  }
}

int ScriptSort(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const int n = int(lua_objlen(L, 1));
  luaL_checkstack(L, 40, "");
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  SortRange(L, 1, n);
  return 0;
}

// print as the base library's, charged by the bytes, each line cut at kMaxPrintLine: a loop printing a
// large string would flood the terminal or the file behind it for as long as it ran.
int ScriptPrint(lua_State* L) {
  const int count = lua_gettop(L);
  size_t shown = 0;
  size_t left = 0;
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= count; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    if (text == nullptr) return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
    Charge(L, double(size / kBytesPerStep));
    const size_t room = kMaxPrintLine - shown;
    if (i > 1 && room > 0) {
      std::fputc('\t', stdout);
      ++shown;
    }
    const size_t take = size < kMaxPrintLine - shown ? size : kMaxPrintLine - shown;
    std::fwrite(text, 1, take, stdout);
    shown += take;
    left += size - take;
    lua_pop(L, 1);
  }
  if (left > 0) std::fprintf(stdout, " ... (%zu bytes more)", left);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return 0;
}

void WrapCharged(lua_State* L, const char* library, const char* name, eCharge kind) {
  lua_getglobal(L, library);
  lua_getfield(L, -1, name);
  lua_pushinteger(L, kind);
  lua_pushcclosure(L, ChargedCall, 2);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

// Scripts run with the cap enforced for the life of this scope (a protected call or resume).
class CEnforce {
 public:
  explicit CEnforce(stLimits& limits) : limits_(limits) {
    limits_.enforce = true;
    lua_bind::TakeDeferredRefusal();  // a note from before this run is stale
  }
  ~CEnforce() { limits_.enforce = false; }
  CEnforce(const CEnforce&) = delete;
  CEnforce& operator=(const CEnforce&) = delete;

 private:
  stLimits& limits_;
};

// ---- the replaced base functions (C frames only: they may raise) ----

int ScriptLoadFile(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return luaL_error(L, "loadfile: a file name (string) is needed");
  const char* name = lua_tostring(L, 1);
  if (CScriptHost::LoadScriptFile(name, L) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int ScriptDoFile(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return luaL_error(L, "dofile: a file name (string) is needed");
  const char* name = lua_tostring(L, 1);
  lua_settop(L, 1);
  if (CScriptHost::LoadScriptFile(name, L) != 0) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

int ScriptLoadString(lua_State* L) {
  size_t size = 0;
  const char* s = luaL_checklstring(L, 1, &size);
  const char* chunkName = luaL_optstring(L, 2, s);
  if (LoadChunk(L, s, size, chunkName) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// load(function [, chunk name]): the pieces are gathered first, then compiled as one text chunk.
int ScriptLoad(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const char* chunkName = luaL_optstring(L, 2, "=(load)");
  lua_settop(L, 2);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (;;) {
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
    if (lua_objlen(L, -1) == 0) {
      lua_pop(L, 1);
      break;
    }
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  size_t size = 0;
  const char* s = lua_tolstring(L, -1, &size);
  if (LoadChunk(L, s, size, chunkName) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name) {
  lua_pushcfunction(L, open);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

// Builds the report at the point of the error, while the failing frames are still on the stack.
int MessageHandler(lua_State* L) {
  lua_bind::stNoRaise noRaise;
  const char* text = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
  const std::string report = CScriptHost::BuildErrorReport(L, text, 1);
  lua_pushlstring(L, report.data(), report.size());
  return 1;
}

}  // namespace

namespace {

std::string EscapeForLog(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

// The report's first line is the log's error (also echoed on standard error); the back-trace follows as
// plain lines.
void LogReport(const std::string& text) {
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = EscapeForLog(text.substr(at, end - at));
    at = end + 1;
    if (line.empty()) continue;
    if (first) {
      VeskLog::WriteError("talk script: %s", line.c_str());
      first = false;
    } else {
      VeskLog::Write("%s", line.c_str());
    }
    VeskLog::WriteLineEnd();
  }
}

}  // namespace

CScriptHost::CScriptHost()
    : clock_(VeskDefaults::MakeClock()), sink_([](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        LogReport(text);
      }) {
  limits_.clock = clock_.get();
  lua_bind::SetCallCheck(AfterBoundCall);
}

CScriptHost::~CScriptHost() { Close(); }

void CScriptHost::SetInstructionBudget(int instructions) { limits_.budget = instructions < 1000 ? 1000 : instructions; }

void CScriptHost::SetMemoryLimit(size_t bytes) { limits_.cap = bytes < kMinMemoryLimit ? kMinMemoryLimit : bytes; }

void CScriptHost::SetWatchdog(int milliseconds) { limits_.watchdogMs = milliseconds < 10 ? 10 : milliseconds; }

void CScriptHost::SetClock(std::shared_ptr<IClock> clock) {
  clock_ = clock ? std::move(clock) : VeskDefaults::MakeClock();
  limits_.clock = clock_.get();
  limits_.pauses = 0;
}

void CScriptHost::ChargeWork(double steps) {
  if (!limits_.enforce || !(steps > 0)) return;
  limits_.remaining -= steps < 1e15 ? (long long)(steps) : (long long)(1e15);
}

CScriptHost::CWatchdogPause::CWatchdogPause(CScriptHost& host) : limits_(host.limits_) {
  if (limits_.pauses++ == 0) limits_.pausedAt = limits_.clock->Counter();
}

CScriptHost::CWatchdogPause::~CWatchdogPause() {
  if (--limits_.pauses != 0) return;
  const uint64_t paused = limits_.clock->Counter() - limits_.pausedAt;
  limits_.watchdogAt += paused;
  limits_.nextCloseProbeAt += paused;
}

size_t CScriptHost::GetObjectBytes() const { return ObjectBytes(&limits_); }

void CScriptHost::Close() {
  if (L_ != nullptr) lua_close(L_);
  limits_.used = 0;
  limits_.stringTable = nullptr;
  limits_.lastMade = nullptr;
  limits_.lastMadeCharge = 0;
  limits_.enforce = false;
  L_ = nullptr;
  thread_ = nullptr;
  threadRef_ = LUA_NOREF;
}

void CScriptHost::Report(const std::string& text) {
  lastReport_ = text;
  if (limits_.stopped) {
    // A stop asked by the player (a signal, the window closed) is no fault of the script: one plain log line.
    VeskLog::Write("talk script: the run was ended: the game is closing");
    VeskLog::WriteLineEnd();
    return;
  }
  if (sink_) sink_(text);
}

// A fresh budget for one run; each coroutine's hook charges it (threads inherit the hook when made).
void CScriptHost::ArmBudget(lua_State* L) {
  limits_.remaining = limits_.budget;
  const uint64_t now = limits_.clock->Counter();
  limits_.watchdogAt = now + Ticks(*limits_.clock, limits_.watchdogMs);
  // A run as short as a sound one never asks: the frame loop's pump sees a close between runs.
  limits_.nextCloseProbeAt = now + Ticks(*limits_.clock, kCloseProbeMs);
  limits_.closing = false;
  limits_.stopped = false;
  limits_.watchdogTripped = false;
  lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kBudgetStep);  // the budget is at least one step
}

void CScriptHost::NoteWatchdog() {
  if (!limits_.watchdogTripped) return;
  limits_.watchdogTripped = false;
  ++watchdogTrips_;
  // Only counted work may end a scene: this one ended by the clock, which another copy of a network game
  // may not have done.
  VeskLog::WriteError("talk script: fault: the watchdog ended a run after %d ms of work that no count saw",
                      limits_.watchdogMs);
  VeskLog::WriteLineEnd();
}

int CScriptHost::LoadScriptFile(const char* name, lua_State* L) {
  // C++ objects live on this frame, and scripts reach it through loadfile and dofile.
  lua_bind::stNoRaise noRaise;
  if (!IsSafeName(name)) {
    lua_pushfstring(L, "cannot %s %s: %s", "fopen", name ? name : "(nil)", "outside the data folders");
    return LUA_ERRFILE;
  }
  std::vector<uint8_t> data;
  errno = 0;
  if (!VeskFile::FileLoad(name, &data)) {
    // The file layer does not always leave an error number; an old one would name a stale cause.
    const int error = errno != 0 ? errno : ENOENT;
    lua_pushfstring(L, "cannot %s %s: %s", "fopen", name, std::strerror(error));
    return LUA_ERRFILE;
  }
  if (data.size() > kMaxScriptBytes) {
    lua_pushfstring(L, "cannot %s %s: %s", "read", name, "the script is too large");
    return LUA_ERRFILE;
  }
  const std::string chunkName = std::string("@") + name;
  return LoadChunk(L, reinterpret_cast<const char*>(data.data()), data.size(), chunkName.c_str());
}

namespace {

// The deepest level of L's stack, or first - 1 when there is none: a stack of tail calls can be millions of
// levels deep, so the levels are found by halving, not counted one by one.
int LastLevel(lua_State* L, int first) {
  lua_Debug ar;
  if (lua_getstack(L, first, &ar) == 0) return first - 1;
  int low = first;
  int high = first + 1;
  while (lua_getstack(L, high, &ar) != 0) {
    low = high;
    if (high > INT_MAX / 2) return low;
    high *= 2;
  }
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    if (lua_getstack(L, middle, &ar) != 0) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return low;
}

void AppendCut(std::ostringstream& out, const char* text, size_t limit) {
  const size_t size = std::strlen(text);
  if (size <= limit) {
    out << text;
  } else {
    out.write(text, std::streamsize(limit));
    out << "... (" << (size - limit) << " bytes more)";
  }
}

void AppendLevel(std::ostringstream& out, lua_State* L, int level) {
  lua_Debug ar;
  if (lua_getstack(L, level, &ar) == 0) return;
  lua_getinfo(L, "Sln", &ar);
  out << "#" << level << " ";
  if (ar.name != nullptr) {
    out << "<" << (ar.namewhat ? ar.namewhat : "") << "> \"";
    AppendCut(out, ar.name, kMaxNameInReport);
    out << "\"";
  } else {
    out << "--";
  }
  out << " (called";
  if (ar.currentline > 0) out << " at line " << ar.currentline;
  out << " in ";
  if (ar.linedefined > 0) {
    out << "function block between line " << ar.linedefined << ".." << ar.lastlinedefined << " of ";
  }
  out << ar.short_src << ")\n";
}

}  // namespace

std::string CScriptHost::BuildErrorReport(lua_State* L, const char* errorText, int firstLevel) {
  std::ostringstream out;
  out << "ERROR: ";
  AppendCut(out, errorText != nullptr ? errorText : "(an error value without text)", kMaxErrorText);
  out << "\n\nBacktrace:\n";
  const int last = LastLevel(L, firstLevel);
  if (last - firstLevel + 1 <= 2 * kShownLevels) {
    for (int level = firstLevel; level <= last; ++level) AppendLevel(out, L, level);
  } else {
    for (int level = firstLevel; level < firstLevel + kShownLevels; ++level) AppendLevel(out, L, level);
    out << "... (" << (last - firstLevel + 1 - 2 * kShownLevels) << " levels not shown)\n";
    for (int level = last - kShownLevels + 1; level <= last; ++level) AppendLevel(out, L, level);
  }
  std::string report = out.str();
  if (report.size() > kMaxReport) {
    report.resize(kMaxReport);
    report += "\n... (the report was cut)\n";
  }
  return report;
}

bool CScriptHost::Start(const std::function<int(lua_State*, size_t)>& load, size_t count,
                        const Registrar& registerApi) {
  Close();
  limits_.opening = 1;
  L_ = lua_newstate(Allocate, &limits_);
  // Exactly one block of the string table's first size is expected; otherwise none is refunded.
  if (limits_.opening != 2) limits_.stringTable = nullptr;
  limits_.opening = 0;
  if (L_ == nullptr) return false;
  lua_atpanic(L_, Panic);
  // The buffer of concatenation is made by the first concatenation: made here, every scene finds it made.
  lua_pushliteral(L_, "a");  // an empty part would be taken as it is, without the buffer
  lua_pushliteral(L_, "b");
  lua_concat(L_, 2);
  lua_pop(L_, 1);
  OpenLibrary(L_, luaopen_base, "");
  OpenLibrary(L_, luaopen_math, LUA_MATHLIBNAME);
  OpenLibrary(L_, luaopen_table, LUA_TABLIBNAME);
  lua_register(L_, "loadfile", ScriptLoadFile);
  lua_register(L_, "dofile", ScriptDoFile);
  lua_register(L_, "loadstring", ScriptLoadString);
  lua_register(L_, "load", ScriptLoad);
  lua_pushnil(L_);
  lua_setglobal(L_, "newproxy");
  WrapCharged(L_, LUA_COLIBNAME, "create", CHARGE_COROUTINE);
  WrapCharged(L_, LUA_COLIBNAME, "wrap", CHARGE_COROUTINE);
  WrapCharged(L_, LUA_TABLIBNAME, "insert", CHARGE_INSERT);
  WrapCharged(L_, LUA_TABLIBNAME, "remove", CHARGE_REMOVE);
  WrapCharged(L_, LUA_TABLIBNAME, "foreachi", CHARGE_FOREACHI);
  WrapCharged(L_, LUA_TABLIBNAME, "concat", CHARGE_CONCAT);
  WrapCharged(L_, "_G", "collectgarbage", CHARGE_COLLECT);
  WrapCharged(L_, "_G", "tonumber", CHARGE_TEXT);
  WrapCharged(L_, "_G", "loadstring", CHARGE_COMPILE);
  WrapCharged(L_, "_G", "load", CHARGE_COMPILE);
  lua_register(L_, "print", ScriptPrint);
  lua_getglobal(L_, LUA_TABLIBNAME);
  lua_pushcfunction(L_, ScriptMaxN);
  lua_setfield(L_, -2, "maxn");
  lua_pushcfunction(L_, ScriptForeach);
  lua_setfield(L_, -2, "foreach");
  lua_pushcfunction(L_, ScriptSort);
  lua_setfield(L_, -2, "sort");
  lua_pop(L_, 1);
  try {
    if (registerApi) registerApi(L_);
  } catch (const std::exception& e) {
    Report(std::string("ERROR: registering the script API: ") + e.what() + "\n");
    Close();
    return false;
  }
  lua_pushcfunction(L_, MessageHandler);
  const int handler = lua_gettop(L_);
  limits_.objectBase = ADVLiveBytes();
  ArmBudget(L_);
  for (size_t i = 0; i < count; ++i) {
    int status = load(L_, i);
    if (status == 0) {
      CEnforce enforce(limits_);
      status = lua_pcall(L_, 0, LUA_MULTRET, handler);
    }
    NoteWatchdog();
    if (status != 0) {
      // A load failure left the bare message; a run failure the whole report.
      const char* text = lua_isstring(L_, -1) ? lua_tostring(L_, -1) : nullptr;
      std::string report = text ? text : "";
      if (report.rfind("ERROR: ", 0) != 0) report = BuildErrorReport(L_, text, 1);
      Report(report + "\n");
      Close();
      return false;
    }
    lua_settop(L_, handler);
  }
  lua_settop(L_, 0);
  lua_sethook(L_, nullptr, 0, 0);
  return true;
}

bool CScriptHost::RunStartScripts(const std::vector<std::string>& scripts, const Registrar& registerApi) {
  return Start([&](lua_State* L, size_t i) { return LoadScriptFile(scripts[i].c_str(), L); }, scripts.size(),
               registerApi);
}

bool CScriptHost::RunStartChunks(const std::vector<std::pair<std::string, std::string>>& chunks,
                                 const Registrar& registerApi) {
  return Start(
      [&](lua_State* L, size_t i) {
        return LoadChunk(L, chunks[i].second.data(), chunks[i].second.size(), chunks[i].first.c_str());
      },
      chunks.size(), registerApi);
}

void CScriptHost::StopScene() {
  if (L_ != nullptr && threadRef_ != LUA_NOREF) luaL_unref(L_, LUA_REGISTRYINDEX, threadRef_);
  threadRef_ = LUA_NOREF;
  thread_ = nullptr;
}

bool CScriptHost::LoadScene(const std::function<int(lua_State*)>& load) {
  if (L_ == nullptr) return false;
  StopScene();
  // What an earlier scene left behind (one stopped at the cap leaves the state nearly full) must not count
  // against this one, nor its settings of the collector: each scene starts with the same collector, and
  // with only what is alive (Lua 5.1 does not collect before failing an allocation).
  lua_gc(L_, LUA_GCRESTART, 0);
  lua_gc(L_, LUA_GCSETPAUSE, kCollectorPause);
  lua_gc(L_, LUA_GCSETSTEPMUL, kCollectorStepMul);
  lua_gc(L_, LUA_GCCOLLECT, 0);
  limits_.objectBase = ADVLiveBytes();
  lua_State* thread = lua_newthread(L_);
  const int ref = luaL_ref(L_, LUA_REGISTRYINDEX);
  if (load(thread) != 0) {
    const char* text = lua_isstring(thread, -1) ? lua_tostring(thread, -1) : "(no message)";
    Report(std::string(text) + "\n");
    luaL_unref(L_, LUA_REGISTRYINDEX, ref);
    return false;
  }
  thread_ = thread;
  threadRef_ = ref;
  return true;
}

bool CScriptHost::StartScene(const char* path) {
  return LoadScene([path](lua_State* L) { return LoadScriptFile(path, L); });
}

bool CScriptHost::StartSceneFromString(const std::string& source, const std::string& chunkName) {
  return LoadScene([&](lua_State* L) { return LoadChunk(L, source.data(), source.size(), chunkName.c_str()); });
}

CScriptHost::eResume CScriptHost::ResumeScene() {
  if (thread_ == nullptr) return RESUME_NO_SCENE;
  ArmBudget(thread_);
  int status;
  {
    CEnforce enforce(limits_);
    status = lua_resume(thread_, 0);
  }
  NoteWatchdog();
  if (status == LUA_YIELD) {
    lua_settop(thread_, 0);
    return RESUME_YIELDED;
  }
  eResume result = RESUME_FINISHED;
  if (status != 0) {
    const char* text = lua_isstring(thread_, -1) ? lua_tostring(thread_, -1) : nullptr;
    Report(BuildErrorReport(thread_, text, 0) + "\n");
    result = RESUME_FAILED;
  }
  StopScene();
  return result;
}
