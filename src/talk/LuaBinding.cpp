/*
 * Exposes C++ classes, functions and enums to Lua. RegisterClass builds a metatable per class,
 * found in the registry under its stClassInfo address, and AddToTable fills its tables with
 * closures over stOverloads. A script call enters OverloadThunk, which lets RunOverloads pick and
 * run a matching candidate, and only then raises a Lua error or yields, once the C++ frames are
 * gone. Objects travel as stHolder userdata that share ownership; ToHolder recognises them and
 * Upcast converts their pointer to a base class.
 */
#include "src/talk/LuaBinding.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <new>

namespace lua_bind {

namespace {

// Only the addresses matter: each is a distinct light userdata key that no script string can
// collide with.
char g_classKey, g_methodsKey, g_gettersKey, g_settersKey, g_overloadsKey, g_constructorsKey;

// The text of the failing call; copied in before the Lua error is raised (and the C++ frames are gone).
char g_error[1024];

std::map<std::type_index, const stClassInfo*>& Dynamic() {
  // Built on the first call, so registration works even during static initialisation.
  static std::map<std::type_index, const stClassInfo*> map;
  return map;
}

int g_noRaiseDepth = 0;
bool g_deferredRefusal = false;
CallCheck g_callCheck = nullptr;

// Emptied, not destroyed: a second call (by hand, then by the collector) finds nothing to release, and an
// empty shared pointer leaves nothing behind when Lua frees the memory.
int HolderGc(lua_State* L) {
  stHolder* h = ToHolder(L, 1);
  if (h != nullptr) {
    h->object.reset();
    // With no class, Upcast gives null for an emptied holder.
    h->cls = nullptr;
  }
  return 0;
}

// Emptied the same way (a moved-from set holds no memory), so a stray second call is harmless too.
int OverloadsGc(lua_State* L) {
  if (lua_type(L, 1) != LUA_TUSERDATA || lua_objlen(L, 1) != sizeof(stOverloads)) return 0;
  stOverloads* o = static_cast<stOverloads*>(lua_touserdata(L, 1));
  stOverloads released = std::move(*o);
  o->name.clear();
  o->name.shrink_to_fit();
  o->candidates.clear();
  o->candidates.shrink_to_fit();
  return 0;
}

// getmetatable answers false and setmetatable refuses: scripts can neither copy nor replace our tables.
void ProtectMetatable(lua_State* L, int mt) {
  // mt must be an absolute index, because the pushed value shifts relative ones.
  lua_pushboolean(L, 0);
  lua_setfield(L, mt, "__metatable");
}

const char* ArgumentTypes(lua_State* L, int first, char* buffer, size_t size) {
  buffer[0] = '\0';
  size_t used = 0;
  for (int i = first; i <= lua_gettop(L) && used + 1 < size; ++i) {
    const int n = std::snprintf(buffer + used, size - used, "%s%s", i == first ? "" : ", ", TypeName(L, i));
    if (n < 0) break;
    // snprintf returns the length it wanted, not what it wrote. With 250 of 256 used and 12 more
    // wanted, used becomes 262 and the loop ends.
    used += size_t(n);
  }
  return buffer;
}

// The one C++ frame of a call: everything thrown stops here. -1: the error text is in g_error.
int RunOverloads(lua_State* L, stOverloads* o) noexcept {
  stNoRaise noRaise;
  try {
    // Slots before o->first are not arguments: with first 2 and three values on the stack, two are
    // given. An empty stack would make it -1, hence the clamp in the message.
    const int given = lua_gettop(L) - (o->first - 1);
    // The first match in order of registration wins, so a narrower form must be added before a
    // wider one that also accepts its arguments.
    for (const stCandidate& c : o->candidates) {
      if (c.arity == given && c.match(L, o->first)) return c.call(L, o->first);
    }
    char types[256];
    SetError("%s: no form takes these %d arguments (%s)", o->name.c_str(), given < 0 ? 0 : given,
             ArgumentTypes(L, o->first, types, sizeof(types)));
  } catch (const std::exception& e) {
    SetError("%s", e.what());
  } catch (const char* text) {
    SetError("%s", text != nullptr ? text : "");
  } catch (...) {
    SetError("%s: an unknown C++ exception", o->name.c_str());
  }
  return -1;
}

// Holds no C++ object: lua_error and lua_yield may leave it by longjmp.
int OverloadThunk(lua_State* L) {
  stOverloads* o = static_cast<stOverloads*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int results = RunOverloads(L, o);
  // Asked even when the call succeeded, in which case its results are dropped. Taking the flag
  // also clears it, so it cannot fail the next call.
  if (TakeDeferredRefusal()) {
    lua_pushliteral(L, "not enough memory");  // Lua keeps this text: pushing it allocates nothing
    return lua_error(L);
  }
  if (results < 0) {
    lua_pushstring(L, g_error);
    return lua_error(L);
  }
  // Runs only after a successful call, when the stNoRaise scope of RunOverloads has already ended.
  if (g_callCheck != nullptr) g_callCheck(L);
  if (o->policy == LUA_YIELD_AFTER) return lua_yield(L, results);
  return results;
}

void RawGetKey(lua_State* L, int table, void* key) {
  lua_pushlightuserdata(L, key);
  // The pushed key moves relative indexes down by one, so -1 becomes -2; pseudo-indexes such as
  // the registry stay as they are.
  lua_rawget(L, table < 0 && table > LUA_REGISTRYINDEX ? table - 1 : table);
}

// __index: a method, else a property's getter called with the object.
int IndexThunk(lua_State* L) {
  if (!lua_getmetatable(L, 1)) return 0;
  const int mt = lua_gettop(L);
  RawGetKey(L, mt, &g_methodsKey);
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 2);
  RawGetKey(L, mt, &g_gettersKey);
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  // An unknown name reads as nil rather than raising an error.
  if (lua_isnil(L, -1)) return 1;
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);
  return 1;
}

// __newindex: only properties can be written.
int NewIndexThunk(lua_State* L) {
  if (!lua_getmetatable(L, 1)) return 0;
  RawGetKey(L, lua_gettop(L), &g_settersKey);
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    // The type is tested first because lua_tostring would turn a number key into a string in
    // place.
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?";
    return luaL_error(L, "no property %s to set", key);
  }
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 3);
  lua_call(L, 2, 0);
  return 0;
}

void PushOverloadMetatable(lua_State* L) {
  RawGetKey(L, LUA_REGISTRYINDEX, &g_overloadsKey);
  // Made once per Lua state and then reused; either way it is left on top of the stack.
  if (!lua_isnil(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushcfunction(L, OverloadsGc);
  lua_setfield(L, -2, "__gc");
  ProtectMetatable(L, lua_gettop(L));
  lua_pushlightuserdata(L, &g_overloadsKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

void RegisterDynamic(std::type_index type, const stClassInfo* info) { Dynamic()[type] = info; }

const stClassInfo* FindDynamic(std::type_index type) {
  auto it = Dynamic().find(type);
  return it == Dynamic().end() ? nullptr : it->second;
}

void* ClassKey() { return &g_classKey; }
void* MethodsKey() { return &g_methodsKey; }
void* GettersKey() { return &g_gettersKey; }
void* SettersKey() { return &g_settersKey; }

stHolder* ToHolder(lua_State* L, int idx) {
  // lua_getmetatable comes last because it pushes: a failed check leaves the stack untouched.
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(stHolder) || !lua_getmetatable(L, idx)) {
    return nullptr;
  }
  // Size alone proves nothing, so the metatable must name a class and be the very table the
  // registry holds for that class.
  RawGetKey(L, -1, &g_classKey);
  bool ours = false;
  if (lua_islightuserdata(L, -1)) {
    lua_rawget(L, LUA_REGISTRYINDEX);  // the class's own metatable
    ours = lua_rawequal(L, -1, -2) != 0;
  }
  lua_pop(L, 2);
  return ours ? static_cast<stHolder*>(lua_touserdata(L, idx)) : nullptr;
}

// Pushes one value on true and nothing on false.
bool PushMetatable(lua_State* L, const stClassInfo* info) {
  lua_pushlightuserdata(L, const_cast<stClassInfo*>(info));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

void* Upcast(const stHolder& h, const stClassInfo* want) {
  void* p = h.object.get();
  for (const stClassInfo* c = h.cls; c != nullptr; c = c->base) {
    if (c == want) return p;
    if (c->toBase == nullptr) break;
    // Each step may change the address, as with multiple inheritance, so the pointer must pass
    // through every level in turn.
    p = c->toBase(p);
  }
  return nullptr;
}

void SetError(const char* format, ...) {
  // Formatted apart from g_error, since an argument may point into g_error itself.
  char text[sizeof(g_error)];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);  // truncates, never aborts
  va_end(args);
  std::snprintf(g_error, sizeof(g_error), "%s", text);
}

const char* GetError() { return g_error; }

int NoRaiseDepth() { return g_noRaiseDepth; }
stNoRaise::stNoRaise() { ++g_noRaiseDepth; }
stNoRaise::~stNoRaise() { --g_noRaiseDepth; }
void NoteDeferredRefusal() { g_deferredRefusal = true; }
void SetCallCheck(CallCheck check) { g_callCheck = check; }
bool TakeDeferredRefusal() {
  const bool noted = g_deferredRefusal;
  g_deferredRefusal = false;
  return noted;
}

void ThrowArg(int index, const char* what) {
  SetError("argument %d: %s", index, what);
  throw CScriptError(g_error);
}

void PushHolder(lua_State* L, std::shared_ptr<void> object, const stClassInfo* cls) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  if (!PushMetatable(L, cls)) throw CScriptError("class " + cls->name + " is not registered in this state");
  void* memory = lua_newuserdata(L, sizeof(stHolder));
  new (memory) stHolder{std::move(object), cls};
  // The userdata goes below the metatable, which lua_setmetatable then pops. The holder is built
  // by now, so HolderGc cannot meet raw memory.
  lua_insert(L, -2);
  lua_setmetatable(L, -2);
}

stOverloads* NewOverloads(lua_State* L, const std::string& name, int first, eLuaCallPolicy policy) {
  void* memory = lua_newuserdata(L, sizeof(stOverloads));
  stOverloads* o = new (memory) stOverloads();
  o->name = name;
  o->first = first;
  o->policy = policy;
  PushOverloadMetatable(L);
  lua_setmetatable(L, -2);
  return o;
}

// Takes the userdata from the top of the stack as the closure's upvalue, which keeps the overload
// set alive as long as the function.
void PushOverloads(lua_State* L, stOverloads*) { lua_pushcclosure(L, OverloadThunk, 1); }

stOverloads* ToOverloads(lua_State* L, int idx) {
  if (lua_tocfunction(L, idx) != OverloadThunk) return nullptr;
  if (lua_getupvalue(L, idx, 1) == nullptr) return nullptr;
  stOverloads* o = static_cast<stOverloads*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return o;
}

void AddToTable(lua_State* L, int table, const char* name, int first, eLuaCallPolicy policy, stCandidate candidate) {
  lua_getfield(L, table, name);
  stOverloads* o = ToOverloads(L, -1);
  lua_pop(L, 1);
  // The first registration of a name fixes its first argument and policy; later ones only add a
  // candidate. The table index must not be relative, as the closure is on the stack when the field
  // is set.
  if (o == nullptr) {
    o = NewOverloads(L, name, first, policy);
    PushOverloads(L, o);
    lua_setfield(L, table, name);
  }
  o->candidates.push_back(std::move(candidate));
}

void RegisterClass(lua_State* L, stClassInfo* info, const stClassInfo* base) {
  lua_newtable(L);
  const int mt = lua_gettop(L);
  lua_pushlightuserdata(L, &g_classKey);
  lua_pushlightuserdata(L, info);
  lua_rawset(L, mt);
  for (void* key : {&g_methodsKey, &g_gettersKey, &g_settersKey}) {
    lua_pushlightuserdata(L, key);
    lua_newtable(L);
    // The base must be registered and filled before this: members it gains later are not copied,
    // and an unregistered base contributes nothing.
    if (base != nullptr && PushMetatable(L, base)) {
      // The base's members, shared: their candidates take the object as the base class.
      RawGetKey(L, -1, key);
      lua_pushnil(L);
      while (lua_next(L, -2) != 0) {
        // The key is doubled because lua_rawset consumes one and lua_next needs the other to go
        // on.
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -6);  // key, derived, base metatable, base table, k, k, v
      }
      lua_pop(L, 2);
    }
    lua_rawset(L, mt);
  }
  lua_pushcfunction(L, IndexThunk);
  lua_setfield(L, mt, "__index");
  lua_pushcfunction(L, NewIndexThunk);
  lua_setfield(L, mt, "__newindex");
  lua_pushcfunction(L, HolderGc);
  lua_setfield(L, mt, "__gc");
  ProtectMetatable(L, mt);
  // Keyed by address, so info must stay in place while the state is in use.
  lua_pushlightuserdata(L, info);
  lua_pushvalue(L, mt);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);

  // The global class table; its metatable holds the constructors as __call.
  lua_newtable(L);
  lua_newtable(L);
  lua_pushlightuserdata(L, &g_constructorsKey);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  ProtectMetatable(L, lua_gettop(L));
  lua_setmetatable(L, -2);
  lua_setglobal(L, info->name.c_str());
}

void PushClassTable(lua_State* L, const stClassInfo* info, void* key) {
  if (!PushMetatable(L, info)) throw std::logic_error("class " + info->name + " is not registered");
  RawGetKey(L, -1, key);
  lua_remove(L, -2);
}

void PushGlobalClass(lua_State* L, const stClassInfo* info) { lua_getglobal(L, info->name.c_str()); }

void PushConstructors(lua_State* L, const stClassInfo* info) {
  PushGlobalClass(L, info);
  // The C function reads the real metatable; the __metatable field only affects scripts.
  if (!lua_getmetatable(L, -1)) throw std::logic_error("class " + info->name + " has no class table");
  lua_remove(L, -2);
}

}  // namespace lua_bind

void LuaEnum(lua_State* L, const char* name, std::initializer_list<std::pair<const char*, int>> values) {
  lua_newtable(L);
  // A repeated key keeps its last value.
  for (const auto& [key, value] : values) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
  }
  lua_setglobal(L, name);
}
