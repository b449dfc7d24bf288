#include "talk/CScriptHost.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/file/VeskFile.h"
#include "talk/LuaBinding.h"

namespace {

constexpr size_t kMaxScriptBytes = 16u << 20;

using stLimits = CScriptHost::stLimits;

// Instructions between two charges of the shared budget; also what making a coroutine costs up front, so a
// coroutine that ends before its first charge has paid for what it ran.
constexpr int kBudgetStep = 1000;
// Work that one instruction (or library call) can do without the count seeing it is charged at one step
// per this many bytes: copying a large string, collecting a large heap.
constexpr size_t kBytesPerStep = 64;

stLimits* LimitsOf(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  return static_cast<stLimits*>(ud);
}

// Lua's allocator, counting the state's bytes. Growth past the cap is refused only while scripts run
// under protection and no C++ frame is on the stack (Lua raises "not enough memory" there); shrinking
// never fails, as Lua requires. Anything else past the cap is let through: the host's own calls are
// unprotected, and a refusal there would end the program.
void* Allocate(void* ud, void* block, size_t oldSize, size_t size) {
  stLimits* limits = static_cast<stLimits*>(ud);
  if (size == 0) {
    std::free(block);
    limits->used -= oldSize;
    return nullptr;
  }
  if (size > oldSize && limits->enforce &&
      (size - oldSize > limits->cap || limits->used + (size - oldSize) > limits->cap)) {
    if (lua_bind::NoRaiseDepth() == 0) return nullptr;
    lua_bind::NoteDeferredRefusal();
  }
  if (size > oldSize && limits->enforce) limits->remaining -= (long long)((size - oldSize) / kBytesPerStep);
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

void BudgetHook(lua_State* L, lua_Debug*) {
  if (lua_bind::TakeDeferredRefusal()) {
    lua_pushliteral(L, "not enough memory");  // a fixed text of Lua's: no allocation
    lua_error(L);
  }
  stLimits* limits = LimitsOf(L);
  limits->remaining -= lua_gethookcount(L);
  if (limits->remaining > 0) {
    // A coroutine stopped by an earlier run still counts one by one; back to the usual step.
    if (lua_gethookcount(L) != kBudgetStep) lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kBudgetStep);
    return;
  }
  // Every further instruction fails too, so a pcall in a loop cannot swallow the error and go on.
  lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
  luaL_error(L, "the script ran more than %d instructions without yielding", limits->budget);
}

// Charges work that the hook does not count; past the budget it fails as the hook would.
void Charge(lua_State* L, double steps) {
  stLimits* limits = LimitsOf(L);
  limits->remaining -= steps < 1e15 ? (long long)(steps) : (long long)(1e15);
  if (limits->remaining > 0) return;
  lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
  luaL_error(L, "the script ran more than %d instructions without yielding", limits->budget);
}

// What a wrapped library function costs before it runs (upvalue 2 says which it is):
// - coroutine.create and coroutine.wrap: a new coroutine starts with a fresh count of its own, so what it
//   runs before its first charge is paid here;
// - table.insert, table.remove, table.foreachi and table.sort walk the table's length in C, out of the
//   hook's reach, and a sparse table's length can be near 2^31 with a handful of entries; insert walks
//   down to its position when that is below 1 (or wraps there in C's int conversion);
// - collectgarbage goes over the whole heap.
enum eCharge { CHARGE_COROUTINE, CHARGE_INSERT, CHARGE_REMOVE, CHARGE_FOREACHI, CHARGE_SORT, CHARGE_COLLECT };

int ChargedCall(lua_State* L) {
  const int kind = int(lua_tointeger(L, lua_upvalueindex(2)));
  if (kind == CHARGE_COROUTINE) {
    Charge(L, kBudgetStep);
  } else if (kind == CHARGE_COLLECT) {
    Charge(L, double(LimitsOf(L)->used / kBytesPerStep));
  } else if (lua_type(L, 1) == LUA_TTABLE) {
    double steps = double(lua_objlen(L, 1));
    if (kind == CHARGE_SORT) steps *= std::log2(steps + 2);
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

CScriptHost::CScriptHost()
    : sink_([](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
      }) {}

CScriptHost::~CScriptHost() { Close(); }

void CScriptHost::SetInstructionBudget(int instructions) { limits_.budget = instructions < 1000 ? 1000 : instructions; }

void CScriptHost::SetMemoryLimit(size_t bytes) { limits_.cap = bytes < kMinMemoryLimit ? kMinMemoryLimit : bytes; }

void CScriptHost::Close() {
  if (L_ != nullptr) lua_close(L_);
  limits_.used = 0;
  limits_.enforce = false;
  L_ = nullptr;
  thread_ = nullptr;
  threadRef_ = LUA_NOREF;
}

void CScriptHost::Report(const std::string& text) {
  lastReport_ = text;
  if (sink_) sink_(text);
}

// A fresh budget for one run; each coroutine's hook charges it (threads inherit the hook when made).
void CScriptHost::ArmBudget(lua_State* L) {
  limits_.remaining = limits_.budget;
  lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kBudgetStep);  // the budget is at least one step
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

std::string CScriptHost::BuildErrorReport(lua_State* L, const char* errorText, int firstLevel) {
  std::ostringstream out;
  out << "ERROR: " << (errorText != nullptr ? errorText : "(an error value without text)") << "\n\nBacktrace:\n";
  lua_Debug ar;
  for (int level = firstLevel; lua_getstack(L, level, &ar) != 0; ++level) {
    lua_getinfo(L, "Sln", &ar);
    out << "#" << level << " ";
    if (ar.name != nullptr) {
      out << "<" << (ar.namewhat ? ar.namewhat : "") << "> \"" << ar.name << "\"";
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
  return out.str();
}

bool CScriptHost::Start(const std::function<int(lua_State*, size_t)>& load, size_t count, const Registrar& registerApi) {
  Close();
  L_ = lua_newstate(Allocate, &limits_);
  if (L_ == nullptr) return false;
  lua_atpanic(L_, Panic);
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
  WrapCharged(L_, LUA_TABLIBNAME, "sort", CHARGE_SORT);
  WrapCharged(L_, "_G", "collectgarbage", CHARGE_COLLECT);
  try {
    if (registerApi) registerApi(L_);
  } catch (const std::exception& e) {
    Report(std::string("ERROR: registering the script API: ") + e.what() + "\n");
    Close();
    return false;
  }
  lua_pushcfunction(L_, MessageHandler);
  const int handler = lua_gettop(L_);
  ArmBudget(L_);
  for (size_t i = 0; i < count; ++i) {
    int status = load(L_, i);
    if (status == 0) {
      CEnforce enforce(limits_);
      status = lua_pcall(L_, 0, LUA_MULTRET, handler);
    }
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
  // against this one; Lua 5.1 does not collect before failing an allocation.
  if (limits_.used > limits_.cap / 2) lua_gc(L_, LUA_GCCOLLECT, 0);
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
