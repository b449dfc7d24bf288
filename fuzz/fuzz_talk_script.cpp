// Scene scripts from outside data, through the script host and the bound draw API. The first byte picks:
//   0: the rest is a scene's Lua text;
//   1: the rest is Lua text compiled (in a plain state of its own) and dumped as byte code, or, when it
//      does not compile, the rest itself behind the byte-code signature;
//   2: the rest picks calls of the bound API and of the base library, with arguments, from fixed tables.
// Properties: nothing crashes or escapes; byte code never loads (the scene start, loadstring and load all
// refuse it); a scene ends within a few frames (the instruction budget and the memory cap stop it), and
// within a bound of time: the budget alone must stop it, so a scene the time limit had to stop, or one that
// took longer than the bound, is a finding (work in C the budget does not charge); the memory, with the
// game objects the scene made, stays under the cap; after any input the same state still runs a plain scene.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/talk/ADVAllocator.h"
#include "src/talk/ADVTypes.h"
#include "src/talk/CScriptHost.h"
#include "src/talk/DrawScriptApi.h"
#include "src/talk/IDrawObject.h"
#include "src/talk/LuaBinding.h"

namespace {

constexpr size_t kMemoryLimit = size_t(1) << 20;
constexpr int kBudget = 200000;
constexpr int kFrames = 6;
// Processor time of a scene's frames together; the budget keeps a sound one far below (a quarter of a second
// under the sanitizers). Processor time, not the clock's: on a busy machine the clock runs on while the
// fuzzer waits for a processor.
constexpr int kSceneBoundMs = 2000;
// The host's watchdog: far above the bound, so only a scene the budget does not stop meets it.
constexpr int kHostWatchdogMs = 8000;

// The talk layer's kind of calls: one that yields, one that hands out a draw object, one that reads a table.
class CFuzzTalk {
 public:
  void say(const std::string& text, std::optional<int> face) { said += text.size() + (face ? 1 : 0); }
  std::shared_ptr<IDrawObject> image() {
    return MakeADV<ImageDrawObject>(nullptr, CADVRect(0, 0, 4, 4), CADVPoint(1, 2), 0xFFFFFFFFu, false);
  }
  // The talk layer's draw list: objects the game keeps for the scene.
  void keep() { kept.push_back(image()); }
  std::vector<std::shared_ptr<IDrawObject>> kept;
  int choices(stLuaStackRef list) {
    if (!lua_istable(list.L, list.index)) return -1;
    return int(lua_objlen(list.L, list.index));
  }
  size_t said = 0;
};

void RegisterApi(lua_State* L, CFuzzTalk* talk) {
  RegisterDrawScriptApi(L);
  LuaClass<CFuzzTalk>(L, "Talk")
      .Method("say", &CFuzzTalk::say, LUA_YIELD_AFTER)
      .Method("image", &CFuzzTalk::image)
      .Method("keep", &CFuzzTalk::keep)
      .Method("choices", &CFuzzTalk::choices);
  LuaGlobal(L, "talk", talk);
}

// Runs the loaded scene to its end, or stops it after the last frame; aborts when it took too long.
void RunFrames(CScriptHost& host) {
  const std::clock_t start = std::clock();
  for (int frame = 0; frame < kFrames; ++frame) {
    if (host.ResumeScene() != CScriptHost::RESUME_YIELDED) break;
  }
  host.StopScene();
  const long long tookMs = (long long)(std::clock() - start) * 1000 / CLOCKS_PER_SEC;
  const bool stoppedByTime = host.GetLastReport().find(" ms without yielding") != std::string::npos;
  if (tookMs > kSceneBoundMs || stoppedByTime) {
    std::fprintf(stderr, "the scene took %lld ms of processor time%s\n", tookMs,
                 stoppedByTime ? " (stopped by the time limit, not the budget)" : "");
    std::abort();
  }
}

bool GlobalIsTrue(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  const bool value = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return value;
}

int DumpWriter(lua_State*, const void* p, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
  return 0;
}

std::string ByteCode(const std::string& text) {
  std::string out;
  // Text only: this plain state would load byte code too, and Lua's own loader trusts its sizes.
  if (!text.empty() && text[0] == LUA_SIGNATURE[0]) return LUA_SIGNATURE + text;
  lua_State* L = luaL_newstate();
  if (L == nullptr) std::abort();
  if (luaL_loadbuffer(L, text.data(), text.size(), "=dump") == 0) lua_dump(L, DumpWriter, &out);
  lua_close(L);
  return out.empty() ? LUA_SIGNATURE + text : out;
}

void CheckByteCodeRefused(CScriptHost& host, const std::string& code) {
  if (host.StartSceneFromString(code, "=bytecode")) std::abort();
  if (host.GetLastReport().find("binary chunks are refused") == std::string::npos) std::abort();
  lua_State* L = host.GetState();
  const size_t half = code.size() / 2 > 0 ? code.size() / 2 : 1;
  lua_pushlstring(L, code.data(), code.size());
  lua_setglobal(L, "input");
  lua_pushlstring(L, code.data(), half);
  lua_setglobal(L, "part1");
  lua_pushlstring(L, code.data() + half, code.size() - half);
  lua_setglobal(L, "part2");
  if (!host.StartSceneFromString("local parts, i = {part1, part2}, 0 loaded = loadstring(input) ~= nil or "
                                 "load(function() i = i + 1 return parts[i] end) ~= nil",
                                 "=loaders")) {
    std::abort();
  }
  RunFrames(host);
  if (GlobalIsTrue(L, "loaded")) std::abort();
}

const char* const kValues[] = {
    "0",          "1",   "-1",  "255",  "256", "2^31", "-2^31",        "2^32",           "2^53", "1e308", "-1e308",
    "0/0",        "1/0", "0.5", "-0.5", "'x'", "''",   "'0x80FF0000'", "'0x1FFFFFFFF'",  "nil",  "true",  "{}",
    "{'a', 'b'}", "p",   "r",   "e",    "o",   "talk", "CADVPoint",    "function() end", "co",   "x",
};

struct stSnippet {
  const char* code;  // each %a takes the next argument
};

const stSnippet kSnippets[] = {
    {"p = CADVPoint(%a, %a)"},
    {"p = CADVPoint()"},
    {"p:set(%a, %a)"},
    {"p.Px = %a"},
    {"x = p.Py"},
    {"r = CADVRect(%a, %a, %a, %a)"},
    {"r = CADVRect()"},
    {"r:set(%a, %a, %a, %a, %a)"},
    {"r.p = %a"},
    {"x = r.p"},
    {"r.Sx = %a"},
    {"e = DrawEffect(%a)"},
    {"e = DrawEffect()"},
    {"e:move(%a, %a, %a, %a, %a)"},
    {"e:movePersistent(%a, %a, %a, %a, %a)"},
    {"e:alpha(%a, %a, %a, %a)"},
    {"e:alphaPersistent(%a, %a, %a, %a)"},
    {"e:color(%a, %a, %a, %a)"},
    {"e:colorPersistent(%a, %a, %a, %a)"},
    {"e:loop(%a, %a, %a)"},
    {"e:loopPersistent(%a, %a)"},
    {"o = talk:image()"},
    {"o:SetAlpha(%a)"},
    {"o:SetColor(%a)"},
    {"x = o:GetColor() + o:GetAlpha() + o:GetCount()"},
    {"o:SetDrawEffect(%a)"},
    {"o:AddDrawEffect(%a)"},
    {"o:ClearEffect()"},
    {"o:SetFinal()"},
    {"o:SetDelete()"},
    {"x = o:SetSrcRect()"},
    {"o:SetSrcRect().Sx = %a"},
    {"talk:say(%a, %a)"},
    {"x = talk:choices(%a)"},
    {"x = talk.say"},
    {"x = (%a).Px"},
    {"(%a).Py = %a"},
    {"x = (%a):set(%a, %a)"},
    {"x = getmetatable(%a)"},
    {"setmetatable(%a, {})"},
    {"x = tostring(%a)"},
    {"x = {%a, %a}"},
    {"collectgarbage()"},
    {"co = coroutine.create(function() talk:say('c', nil) end)"},
    {"coroutine.resume(co)"},
    {"co = coroutine.wrap(function() for i = 1, %a do end end)"},
    {"for i = 1, 100 do coroutine.resume(coroutine.create(function() for j = 1, 900 do end end)) end"},
    {"x = loadstring(%a)"},
    {"do local y = 'x' for i = 1, 40 do y = y .. y end end"},
    {"do local y = {} for i = 1, 1e9 do y[i] = CADVRect() end end"},
    {"while true do end"},
    {"for i = 1, %a do end"},
    {"error(%a)"},
    {"x = {1, 2, 3} table.insert(x, %a, %a)"},
    {"table.remove(x, %a)"},
    {"table.sort(x, %a)"},
    {"table.foreachi(x, %a)"},
    {"do local y = {} local j = 17 while j < 2^30 do y[j] = true j = j * 2 end for i = 1, 16 do y[i] = i end "
     "x = y end"},
    {"collectgarbage(%a)"},
    {"do local y = {} for i = 1, 5000 do y[i] = '' end x = y end"},
    {"do local y = {} for i = 1, 5000 do y['k' .. i] = i end x = y end"},
    {"do local y = 'x' for i = 1, 18 do y = y .. y end x = y end"},
    {"while true do table.concat(x) end"},
    {"while true do table.concat(x, %a, %a, %a) end"},
    {"while true do table.maxn(x) end"},
    {"while true do table.foreach(x, rawequal) end"},
    {"while true do tonumber(x) end"},
    {"while true do loadstring(x) end"},
    {"while true do local y = (%a) < x end"},
    {"print(%a)"},
    {"local function f() return f() end f()"},
    {"local function g(n) return 1 + g(n + 1) end g(1)"},
    {"while true do talk:keep() end"},
    {"do local t = {} while true do t[#t + 1] = talk:image() end end"},
    {"while true do e:move(%a, %a, %a, %a, %a) end"},
};

std::string BuildScript(const uint8_t* data, size_t size) {
  // Every name the snippets use starts out holding something of its kind.
  std::string script =
      "p, r, e, o = CADVPoint(1, 2), CADVRect(1, 2, 3, 4), DrawEffect(), talk:image() "
      "co, x = coroutine.create(function() end), 0;\n";
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  while (at < size && script.size() < 8192) {
    const uint8_t op = next();
    const stSnippet& s = kSnippets[(op & 0x7F) % (sizeof(kSnippets) / sizeof(kSnippets[0]))];
    std::string statement;
    for (const char* c = s.code; *c != '\0'; ++c) {
      if (c[0] == '%' && c[1] == 'a') {
        statement += kValues[next() % (sizeof(kValues) / sizeof(kValues[0]))];
        ++c;
      } else {
        statement += *c;
      }
    }
    // The high bit keeps going past a failing call, so later calls run on what earlier ones left. The
    // semicolons keep a statement that starts with "(" from reading as a call of the one before.
    script += (op & 0x80) ? "pcall(function() " + statement + " end);\n" : statement + ";\n";
  }
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  CFuzzTalk talk;
  CScriptHost host;
  host.SetSink([](const std::string&) {});
  host.SetInstructionBudget(kBudget);
  host.SetMemoryLimit(kMemoryLimit);
  host.SetWatchdog(kHostWatchdogMs);
  if (!host.RunStartChunks({{"=lib", "base = {1, 2, 3}"}}, [&talk](lua_State* L) { RegisterApi(L, &talk); })) {
    std::abort();
  }
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      if (host.StartSceneFromString(rest, "=scene")) RunFrames(host);
      break;
    case 1:
      CheckByteCodeRefused(host, ByteCode(rest));
      break;
    default:
      if (!host.StartSceneFromString(BuildScript(data + 1, size - 1), "=calls")) std::abort();
      RunFrames(host);
      break;
  }
  if (!host.HasState()) std::abort();
  // Only what the host's own unchecked calls and the scene's text add may pass the cap.
  if (host.GetMemoryUsed() + host.GetObjectBytes() > kMemoryLimit + (size_t(256) << 10) + 64 * size) std::abort();
  // The game goes on: the next scene starts and runs. Scenes of free text may have spoilt the globals; the
  // calls of the fixed tables leave the start scripts' ones and the API in place.
  if (data[0] % 3 == 2) {
    if (!host.StartSceneFromString("talk:say('next', base[3])", "=next")) std::abort();
    if (host.ResumeScene() != CScriptHost::RESUME_YIELDED) std::abort();
  } else {
    if (!host.StartSceneFromString("local a = 1", "=next")) std::abort();
  }
  if (host.ResumeScene() != CScriptHost::RESUME_FINISHED) std::abort();
  return 0;
}
