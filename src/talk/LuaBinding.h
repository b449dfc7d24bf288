#pragma once
// A thin binding of C++ classes to Lua 5.1: classes with constructors, methods (overloaded by argument
// count and types), properties and inheritance; shared-pointer holders; enumerations; globals; and calls
// that yield the running coroutine when their body has returned.
//
// Errors cross the boundary one way only. Debian's liblua5.1 is built as C, so lua_error is a longjmp:
// it must never pass over a C++ frame with something to destroy. Every bound function therefore runs
// inside one C++ frame that catches everything (std::exception, a thrown text, anything else), copies the
// text into a fixed buffer and returns; only then, back in a frame that holds nothing, does the thunk
// raise the Lua error. Argument conversion never calls a Lua function that can raise.
//
//   LuaClass<CADVPoint>(L, "CADVPoint").Constructor<>().Constructor<float, float>()
//       .Method("set", &CADVPoint::set).Property("Px", &CADVPoint::Px);
//   LuaClass<ImageDrawObject, IDrawObject>(L, "ImageDrawObject").Method("SetSrcRect", ...);
//   LuaEnum(L, "eDir", {{"left", 1}, {"right", 0}});
//   LuaGlobal(L, "g_ADVObject", &layer);          // not owned by Lua
//   .Method("wait", &ADV::wait, LUA_YIELD_AFTER)  // the coroutine yields after the body; its results go
//                                                 // to the resumer, the script's call gets what the
//                                                 // resume passes (nothing)
//
// Objects reach scripts as shared pointers: a script that holds an object (or a member of it, such as a
// rectangle's point) keeps the object alive. Numbers are range-checked against the parameter's type; a
// string parameter takes only a string (nil is an error, never a null text).
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "src/talk/ADVAllocator.h"

// The text of a script error raised by a bound function.
class CScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum eLuaCallPolicy { LUA_RETURN, LUA_YIELD_AFTER };

// A raw view of one argument, for functions that read tables or values of any type themselves. Only
// functions of the Lua API that cannot raise may be used on it.
struct stLuaStackRef {
  lua_State* L;
  int index;
};

namespace lua_bind {

struct stClassInfo {
  std::string name;
  const stClassInfo* base = nullptr;
  void* (*toBase)(void*) = nullptr;  // this class's pointer (as void) -> the base's
};

// What a userdata of ours holds: the object as its own (most derived registered) class.
struct stHolder {
  std::shared_ptr<void> object;
  const stClassInfo* cls;
};

template <class T>
stClassInfo& Info() {
  static stClassInfo info;
  return info;
}

// Registered classes by dynamic type, to push an object as what it is.
void RegisterDynamic(std::type_index type, const stClassInfo* info);
const stClassInfo* FindDynamic(std::type_index type);

// The metatable key that marks our userdata (a light userdata: no allocation to look it up).
void* ClassKey();
// The holder of the value at idx, or null when it is not one of ours: a userdata of a holder's size whose
// metatable is the very table registered for its class (a script's copy of it does not pass).
stHolder* ToHolder(lua_State* L, int idx);
// Pushes the metatable of a class registered in this state; false (nothing pushed) when it is not.
bool PushMetatable(lua_State* L, const stClassInfo* info);
// The object as class `want`, or null when the holder's class does not derive from it.
void* Upcast(const stHolder& h, const stClassInfo* want);

// A Lua error raised while a C++ frame is on the stack would longjmp over its destructors. While one of
// these scopes is open (each bound call runs in one), an allocator with a memory cap must not refuse: it
// asks NoRaiseDepth(). Main thread only, as the rest of the binding.
int NoRaiseDepth();
struct stNoRaise {
  stNoRaise();
  ~stNoRaise();
  stNoRaise(const stNoRaise&) = delete;
  stNoRaise& operator=(const stNoRaise&) = delete;
};
// Such an allocator notes each growth past its cap that it let through; a bound call that made one fails
// with "not enough memory" once back in a frame that holds nothing. Take clears the note.
void NoteDeferredRefusal();
bool TakeDeferredRefusal();

// Run after every bound call that succeeded, before it returns or yields, in a frame that holds nothing (it
// may raise): the script host checks its limits there.
using CallCheck = void (*)(lua_State* L);
void SetCallCheck(CallCheck check);

// Writes the message of a failed call into the error buffer (truncated to its 1024 bytes).
void SetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* GetError();

// Pushes a new userdata holding the object (nil for none).
void PushHolder(lua_State* L, std::shared_ptr<void> object, const stClassInfo* cls);

template <class T>
void PushShared(lua_State* L, const std::shared_ptr<T>& p) {
  if (!p) {
    lua_pushnil(L);
    return;
  }
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_polymorphic_v<U>) {
    const stClassInfo* dyn = FindDynamic(typeid(*p));
    if (dyn != nullptr && dyn != &Info<U>() && PushMetatable(L, dyn)) {
      lua_pop(L, 1);
      PushHolder(L, std::shared_ptr<void>(p, const_cast<void*>(dynamic_cast<const void*>(p.get()))), dyn);
      return;
    }
  }
  PushHolder(L, std::shared_ptr<void>(p, const_cast<U*>(p.get())), &Info<U>());
}

[[noreturn]] void ThrowArg(int index, const char* what);

inline const char* TypeName(lua_State* L, int idx) { return lua_typename(L, lua_type(L, idx)); }

// ---- argument and result traits -------------------------------------------------------------------------

template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};

template <class T>
struct IsBound : std::bool_constant<std::is_class_v<T> && !std::is_same_v<T, std::string> &&
                                    !std::is_same_v<T, stLuaStackRef>> {};

template <class P, class = void>
struct Arg;

template <class N>
struct Arg<N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>>> {
  using Stored = N;
  static bool Match(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static N Get(lua_State* L, int i) {
    const double d = lua_tonumber(L, i);
    if constexpr (std::is_integral_v<N>) {
      // Truncated toward zero, as a C cast would, but only when the result fits.
      const double t = std::trunc(d);
      if (!std::isfinite(d) || t < double(std::numeric_limits<N>::min()) ||
          t > double(std::numeric_limits<N>::max())) {
        SetError("argument %d: %.17g is out of range (%.17g to %.17g)", i, d,
                 double(std::numeric_limits<N>::min()), double(std::numeric_limits<N>::max()));
        throw CScriptError(GetError());
      }
      return N(t);
    } else {
      if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<N>::max())) ThrowArg(i, "number out of range");
      return N(d);
    }
  }
  static N& Pass(Stored& s) { return s; }
};

template <>
struct Arg<bool> {
  using Stored = bool;
  static bool Match(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
  static bool& Pass(Stored& s) { return s; }
};

template <>
struct Arg<const char*> {
  using Stored = const char*;
  static bool Match(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static const char* Get(lua_State* L, int i) { return lua_tolstring(L, i, nullptr); }
  static const char*& Pass(Stored& s) { return s; }
};

template <>
struct Arg<std::string> {
  using Stored = std::string;
  static bool Match(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::string Get(lua_State* L, int i) {
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return std::string(s, n);
  }
  static std::string& Pass(Stored& s) { return s; }
};
template <>
struct Arg<const std::string&> : Arg<std::string> {};

template <class N>
struct Arg<std::optional<N>> {
  using Stored = std::optional<N>;
  static bool Match(lua_State* L, int i) { return lua_isnil(L, i) || Arg<N>::Match(L, i); }
  static Stored Get(lua_State* L, int i) { return lua_isnil(L, i) ? Stored() : Stored(Arg<N>::Get(L, i)); }
  static Stored& Pass(Stored& s) { return s; }
};

template <>
struct Arg<stLuaStackRef> {
  using Stored = stLuaStackRef;
  static bool Match(lua_State*, int) { return true; }
  static stLuaStackRef Get(lua_State* L, int i) { return stLuaStackRef{L, i}; }
  static stLuaStackRef& Pass(Stored& s) { return s; }
};

template <class C>
struct ClassArg {
  static bool Match(lua_State* L, int i) {
    stHolder* h = ToHolder(L, i);
    return h != nullptr && h->object && Upcast(*h, &Info<C>()) != nullptr;
  }
  static std::shared_ptr<C> Shared(lua_State* L, int i) {
    stHolder* h = ToHolder(L, i);
    return std::shared_ptr<C>(h->object, static_cast<C*>(Upcast(*h, &Info<C>())));
  }
};

template <class C>
struct Arg<C&, std::enable_if_t<IsBound<std::remove_cv_t<C>>::value>> {
  using B = std::remove_cv_t<C>;
  using Stored = std::shared_ptr<B>;
  static bool Match(lua_State* L, int i) { return ClassArg<B>::Match(L, i); }
  static Stored Get(lua_State* L, int i) { return ClassArg<B>::Shared(L, i); }
  static C& Pass(Stored& s) { return *s; }
};

template <class C>
struct Arg<std::shared_ptr<C>, std::enable_if_t<IsBound<C>::value>> {
  using Stored = std::shared_ptr<C>;
  static bool Match(lua_State* L, int i) { return lua_isnil(L, i) || ClassArg<C>::Match(L, i); }
  static Stored Get(lua_State* L, int i) { return lua_isnil(L, i) ? Stored() : ClassArg<C>::Shared(L, i); }
  static Stored& Pass(Stored& s) { return s; }
};
template <class C>
struct Arg<const std::shared_ptr<C>&> : Arg<std::shared_ptr<C>> {};

// Results. `owner` keeps alive the object a returned reference points into.
template <class R>
void PushResult(lua_State* L, R&& r, const std::shared_ptr<void>& owner) {
  using D = std::remove_cv_t<std::remove_reference_t<R>>;
  if constexpr (std::is_same_v<D, bool>) {
    lua_pushboolean(L, r ? 1 : 0);
  } else if constexpr (std::is_arithmetic_v<D>) {
    lua_pushnumber(L, lua_Number(r));
  } else if constexpr (std::is_same_v<D, std::string>) {
    lua_pushlstring(L, r.data(), r.size());
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    if (r == nullptr) {
      lua_pushnil(L);
    } else {
      lua_pushstring(L, r);
    }
  } else if constexpr (IsShared<D>::value) {
    PushShared(L, r);
  } else if constexpr (std::is_lvalue_reference_v<R>) {
    static_assert(IsBound<D>::value, "a returned reference must be to a bound class");
    if (!owner) throw CScriptError("a reference without an owner cannot be handed to a script");
    PushShared(L, std::shared_ptr<D>(owner, const_cast<D*>(&r)));
  } else {
    static_assert(IsBound<D>::value, "unsupported result type");
    PushShared(L, MakeADV<D>(std::forward<R>(r)));
  }
}

// ---- calls ------------------------------------------------------------------------------------------------

// One signature of a bound name. `first` is the stack index of the first argument; `arity` the count
// from there.
struct stCandidate {
  int arity;
  std::function<bool(lua_State*, int first)> match;
  std::function<int(lua_State*, int first)> call;  // pushes the results, returns their count
};

struct stOverloads {
  std::string name;
  int first = 1;  // 2 for constructors (after the class table of __call)
  eLuaCallPolicy policy = LUA_RETURN;
  std::vector<stCandidate> candidates;
};

// Pushes a C closure that runs the overload set (a userdata owned by the closure).
void PushOverloads(lua_State* L, stOverloads* overloads);
// The overload set of a closure pushed by PushOverloads, or null.
stOverloads* ToOverloads(lua_State* L, int idx);
stOverloads* NewOverloads(lua_State* L, const std::string& name, int first, eLuaCallPolicy policy);

template <class... A, size_t... I>
bool MatchAll([[maybe_unused]] lua_State* L, [[maybe_unused]] int first, std::index_sequence<I...>) {
  return (true && ... && Arg<A>::Match(L, first + int(I)));
}

template <class... A, size_t... I>
std::tuple<typename Arg<A>::Stored...> GetAll([[maybe_unused]] lua_State* L, [[maybe_unused]] int first,
                                                std::index_sequence<I...>) {
  return std::tuple<typename Arg<A>::Stored...>{Arg<A>::Get(L, first + int(I))...};
}

// Calls f(args...) with the converted arguments and pushes its result.
template <class R, class... A, class F>
int CallWith(lua_State* L, int first, F&& f, const std::shared_ptr<void>& owner) {
  auto stored = GetAll<A...>(L, first, std::index_sequence_for<A...>());
  return std::apply(
      [&](auto&... s) -> int {
        if constexpr (std::is_void_v<R>) {
          f(Arg<A>::Pass(s)...);
          return 0;
        } else {
          PushResult<R>(L, f(Arg<A>::Pass(s)...), owner);
          return 1;
        }
      },
      stored);
}

template <class... A>
stCandidate MakeCandidate(std::function<int(lua_State*, int)> call) {
  stCandidate c;
  c.arity = int(sizeof...(A));
  c.match = [](lua_State* L, int first) { return MatchAll<A...>(L, first, std::index_sequence_for<A...>()); };
  c.call = std::move(call);
  return c;
}

// Adds a candidate to the overload set stored under `name` in the table at `table` (made when missing).
void AddToTable(lua_State* L, int table, const char* name, int first, eLuaCallPolicy policy, stCandidate candidate);

// The class's own tables in its metatable: methods, getters, setters (light-userdata keys).
void* MethodsKey();
void* GettersKey();
void* SettersKey();
// Makes the metatable of a class (copying the base's tables) and the global class table.
void RegisterClass(lua_State* L, stClassInfo* info, const stClassInfo* base);
// Pushes the table of the given kind of a registered class.
void PushClassTable(lua_State* L, const stClassInfo* info, void* key);
// Pushes the global class table (for constants), or the metatable holding its constructors (__call).
void PushGlobalClass(lua_State* L, const stClassInfo* info);
void PushConstructors(lua_State* L, const stClassInfo* info);

}  // namespace lua_bind

template <class T, class Base = void>
class LuaClass {
 public:
  LuaClass(lua_State* L, const char* name) : L_(L) {
    lua_bind::stClassInfo& info = lua_bind::Info<T>();
    info.name = name;
    const lua_bind::stClassInfo* base = nullptr;
    if constexpr (!std::is_void_v<Base>) {
      static_assert(std::is_base_of_v<Base, T>, "Base must be a base of T");
      info.base = &lua_bind::Info<Base>();
      info.toBase = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
      base = info.base;
    }
    lua_bind::RegisterDynamic(typeid(T), &info);
    lua_bind::RegisterClass(L, &info, base);
  }

  template <class... A>
  LuaClass& Constructor() {
    lua_bind::PushConstructors(L_, &lua_bind::Info<T>());
    const int table = lua_gettop(L_);
    lua_bind::AddToTable(L_, table, "__call", 2, LUA_RETURN, lua_bind::MakeCandidate<A...>([](lua_State* L, int first) {
                           return lua_bind::CallWith<std::shared_ptr<T>, A...>(
                               L, first, [](auto&&... a) { return MakeADV<T>(a...); }, nullptr);
                         }));
    lua_pop(L_, 1);
    return *this;
  }

  template <class R, class C, class... A>
  LuaClass& Method(const char* name, R (C::*fn)(A...), eLuaCallPolicy policy = LUA_RETURN) {
    return AddMethod<R, C, A...>(name, [fn](C& self, auto&&... a) -> R { return (self.*fn)(a...); }, policy);
  }
  template <class R, class C, class... A>
  LuaClass& Method(const char* name, R (C::*fn)(A...) const, eLuaCallPolicy policy = LUA_RETURN) {
    return AddMethod<R, C, A...>(name, [fn](C& self, auto&&... a) -> R { return (self.*fn)(a...); }, policy);
  }
  // A method written as a function of (T& self, arguments...).
  template <class R, class... A>
  LuaClass& Function(const char* name, std::function<R(T&, A...)> fn, eLuaCallPolicy policy = LUA_RETURN) {
    return AddMethod<R, T, A...>(name, [fn](T& self, auto&&... a) -> R { return fn(self, a...); }, policy);
  }

  // A data member: numbers, booleans and strings by value; members of a bound class by reference (the
  // script's handle keeps the whole object alive).
  template <class M, class C>
  LuaClass& Property(const char* name, M C::*member) {
    static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>, "a member of this class");
    lua_bind::PushClassTable(L_, &lua_bind::Info<T>(), lua_bind::GettersKey());
    lua_bind::AddToTable(L_, lua_gettop(L_), name, 1, LUA_RETURN,
                         lua_bind::MakeCandidate<T&>([member](lua_State* L, int first) {
                           std::shared_ptr<T> self = lua_bind::ClassArg<T>::Shared(L, first);
                           M& value = (*self).*member;
                           lua_bind::PushResult<M&>(L, value, self);
                           return 1;
                         }));
    lua_pop(L_, 1);
    lua_bind::PushClassTable(L_, &lua_bind::Info<T>(), lua_bind::SettersKey());
    using SetArg = std::conditional_t<lua_bind::IsBound<M>::value, const M&, M>;
    lua_bind::AddToTable(L_, lua_gettop(L_), name, 1, LUA_RETURN,
                         lua_bind::MakeCandidate<T&, SetArg>([member](lua_State* L, int first) {
                           return lua_bind::CallWith<void, T&, SetArg>(
                               L, first, [member](T& self, const M& v) { self.*member = v; }, nullptr);
                         }));
    lua_pop(L_, 1);
    return *this;
  }

  // A constant on the class table (ClassName.name).
  LuaClass& Constant(const char* name, lua_Number value) {
    lua_bind::PushGlobalClass(L_, &lua_bind::Info<T>());
    lua_pushnumber(L_, value);
    lua_setfield(L_, -2, name);
    lua_pop(L_, 1);
    return *this;
  }

 private:
  template <class R, class C, class... A, class F>
  LuaClass& AddMethod(const char* name, F f, eLuaCallPolicy policy) {
    static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>, "a method of this class");
    lua_bind::PushClassTable(L_, &lua_bind::Info<T>(), lua_bind::MethodsKey());
    lua_bind::AddToTable(L_, lua_gettop(L_), name, 1, policy,
                         lua_bind::MakeCandidate<T&, A...>([f](lua_State* L, int first) {
                           std::shared_ptr<T> self = lua_bind::ClassArg<T>::Shared(L, first);
                           return lua_bind::CallWith<R, A...>(
                               L, first + 1, [&](auto&&... a) -> R { return f(static_cast<C&>(*self), a...); },
                               self);
                         }));
    lua_pop(L_, 1);
    return *this;
  }

  lua_State* L_;
};

// A table of named integer constants (an enumeration), as a global.
void LuaEnum(lua_State* L, const char* name, std::initializer_list<std::pair<const char*, int>> values);

// A global holding an object of a bound class; the raw form is not owned by Lua (the caller keeps it
// alive for the state's life).
template <class T>
void LuaGlobal(lua_State* L, const char* name, std::shared_ptr<T> object) {
  lua_bind::PushShared(L, object);
  lua_setglobal(L, name);
}
template <class T>
void LuaGlobal(lua_State* L, const char* name, T* object) {
  LuaGlobal(L, name, std::shared_ptr<T>(object, [](T*) {}));
}
