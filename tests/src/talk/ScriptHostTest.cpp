// Scripts from strings: the binding (classes, overloads, properties, inheritance, an enumeration, a
// global, yielding calls), the start scripts, scenes resumed frame by frame, errors with their texts and
// back-traces, the sandbox, the instruction budget and the memory cap; and what hostile scripts try: fake
// or hand-finalised objects, fresh coroutines for fresh budgets, finalisers, memory without end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/app/Vesk.h"
#include "engine/core/VeskLog.h"
#include "engine/core/VeskRunStatus.h"
#include "engine/file/VeskFile.h"
#include "platform/os/CFakeClock.h"
#include "platform/video/headless/CHeadlessVideo.h"
#include "src/talk/ADVAllocator.h"
#include "src/talk/CScriptHost.h"
#include "src/talk/DrawScriptApi.h"
#include "src/talk/IDrawObject.h"
#include "src/talk/LuaBinding.h"
#include "tests/engine/core/LogErrors.h"

namespace {

// A small stand-in for the talk layer's script class: plain calls, a yielding call, a property, a
// call that hands out a draw object, calls that fail in C++.
class CTalkProbe {
 public:
  void say(const std::string& text, std::optional<int> face) {
    said.push_back(text + (face ? "/" + std::to_string(*face) : ""));
  }
  int add(int a, int b) { return a + b; }
  unsigned width(unsigned w) { return w; }
  // Made as the talk layer makes them (in its pools, counted against the scene).
  std::shared_ptr<IDrawObject> image() {
    last = MakeADV<ImageDrawObject>(nullptr, CADVRect(0, 0, 4, 4), CADVPoint(1, 2), 0xFFFFFFFFu, false);
    return last;
  }
  // Kept by the game, not by the script: the talk layer's draw list.
  void keep() { kept.push_back(MakeADV<ImageDrawObject>(nullptr, CADVRect(), CADVPoint(), 0xFFFFFFFFu, false)); }
  std::shared_ptr<IDrawObject> none() { return nullptr; }
  // Reads a list of strings itself; -1 when the value is no table or holds something else.
  int choices(stLuaStackRef list) {
    lua_State* L = list.L;
    if (!lua_istable(L, list.index)) return -1;
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, list.index) != 0) {
      const bool text = lua_type(L, -1) == LUA_TSTRING;
      lua_pop(L, 1);
      if (!text) {
        lua_pop(L, 1);
        return -1;
      }
      ++count;
    }
    return count;
  }
  void fail(int kind) {
    const std::string alive = "a C++ object on the failing frame";
    if (kind == 0) throw std::runtime_error("position number is wrong: 7");
    if (kind == 1) throw "a thrown text";
    if (kind == 3) throw std::runtime_error(std::string(5000, 'x'));
    throw 42;
  }
  std::string name = "probe";
  std::vector<std::string> said;
  std::shared_ptr<ImageDrawObject> last;
  std::vector<std::shared_ptr<ImageDrawObject>> kept;
};

class ScriptHost : public ::testing::Test {
 protected:
  void SetUp() override {
    host.SetSink([this](const std::string& text) { output += text; });
    // The watchdog is tested on its own; elsewhere a busy machine must not trip it before the limit under test.
    host.SetWatchdog(600000);
  }
  CScriptHost::Registrar Api() {
    return [this](lua_State* L) {
      RegisterDrawScriptApi(L);
      LuaClass<CTalkProbe>(L, "ADVProbe")
          .Method("say", &CTalkProbe::say, LUA_YIELD_AFTER)
          .Method("add", &CTalkProbe::add)
          .Method("width", &CTalkProbe::width)
          .Method("image", &CTalkProbe::image)
          .Method("keep", &CTalkProbe::keep)
          .Method("none", &CTalkProbe::none)
          .Method("choices", &CTalkProbe::choices)
          .Method("fail", &CTalkProbe::fail)
          .Property("name", &CTalkProbe::name);
      LuaGlobal(L, "g_probe", &probe);
    };
  }
  bool Start(const std::string& lib = "") { return host.RunStartChunks({{"=lib", lib}}, Api()); }
  // Runs a chunk in a scene to its end (or failure); the number of frames it took.
  int RunScene(const std::string& code, CScriptHost::eResume* last = nullptr) {
    EXPECT_TRUE(host.StartSceneFromString(code, "=scene"));
    int frames = 0;
    CScriptHost::eResume r;
    do {
      r = host.ResumeScene();
      ++frames;
    } while (r == CScriptHost::RESUME_YIELDED && frames < 100);
    if (last) *last = r;
    return frames;
  }
  // Runs a scene that must fail on the instruction budget, and says so in its report.
  void ExpectStoppedByTheBudget(const char* code) {
    output.clear();
    CScriptHost::eResume r;
    RunScene(code, &r);
    EXPECT_EQ(r, CScriptHost::RESUME_FAILED);
    EXPECT_NE(output.find("ran more than 100000 instructions without yielding"), std::string::npos) << output;
  }
  // The value a scene leaves in the global `result`, as text.
  std::string Eval(const std::string& code) {
    CScriptHost::eResume r;
    RunScene(code + "\n_G.result = tostring(result)", &r);
    EXPECT_EQ(r, CScriptHost::RESUME_FINISHED) << output;
    lua_getglobal(host.GetState(), "result");
    const char* s = lua_tostring(host.GetState(), -1);
    std::string out = s ? s : "(nil)";
    lua_pop(host.GetState(), 1);
    return out;
  }

  CTalkProbe probe;
  CScriptHost host;
  std::string output;
};

TEST_F(ScriptHost, ClassesPropertiesAndOverloads) {
  ASSERT_TRUE(Start());
  struct stCase {
    const char* code;
    const char* result;
  };
  const stCase cases[] = {
      {"result = eDir.left .. eDir.right", "10"},
      {"local p = CADVPoint() result = p.Px + p.Py", "0"},
      {"local p = CADVPoint(1.5, 2) p:set(3, p.Py + 1) result = p.Px .. ',' .. p.Py", "3,3"},
      {"local r = CADVRect(1, 2, 3, 4) r:set(5, 6, 10, 20, 2) result = r.p.Px .. ',' .. r.Sx .. ',' .. r.Sy",
       "5,20,40"},
      {"local r = CADVRect() r.p.Px = 7 result = r.p.Px", "7"},
      {"local r = CADVRect() r.p = CADVPoint(8, 9) result = r.p.Py", "9"},
      {"local p do local r = CADVRect(1, 2, 3, 4) p = r.p end collectgarbage() collectgarbage() result = p.Px", "1"},
      {"result = g_probe:add(2, 3)", "5"},
      {"result = g_probe.name", "probe"},
      {"g_probe.name = 'renamed' result = g_probe.name", "renamed"},
      {"local o = g_probe:image() o:SetAlpha(16) result = o:GetAlpha() .. ',' .. o:GetColor()", "16,285212671"},
      {"local o = g_probe:image() o:SetSrcRect().Sx = 9 result = o:SetSrcRect().Sx", "9"},
      {"result = g_probe:none()", "nil"},
      {"result = g_probe:choices({'yes', 'no', 'maybe'})", "3"},
      {"result = g_probe:choices({1, 2})", "-1"},
      {"result = g_probe:choices('yes')", "-1"},
      {"local e = DrawEffect(4) e:move(0, 4, 8, 0, 0) local o = g_probe:image() o:SetDrawEffect(e) result = "
       "o:GetCount()",
       "0"},
      {"local e, i = DrawEffect(), DrawEffect() i:alpha(0, 2, 10, 0) e:loop(0, 2, i) e:loopPersistent(1, i) "
       "g_probe:image():AddDrawEffect(e) result = 'ok'",
       "ok"},
      {"local o = g_probe:image() o:SetColor('0x80FF0000') result = o:GetColor()", "2164195328"},
      {"result = type(io) .. type(os) .. type(require) .. type(string) .. type(debug) .. type(package)",
       "nilnilnilnilnilnil"},
      {"result = type(coroutine.create) .. type(math.floor) .. type(table.insert)", "functionfunctionfunction"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Eval(c.code), c.result);
  }
  EXPECT_EQ(probe.last->SetSrcRect().Sx, 4);  // the last image made; the earlier one was changed
}

TEST_F(ScriptHost, ErrorsCarryTheirTexts) {
  ASSERT_TRUE(Start());
  struct stCase {
    const char* code;
    const char* text;
  };
  const stCase cases[] = {
      {"g_probe:image():SetAlpha(300)", "argument 2: 300 is out of range (0 to 255)"},
      {"g_probe:image():SetAlpha(-1)", "out of range"},
      {"g_probe:width(-5)", "argument 2: -5 is out of range"},
      {"g_probe:width(2^40)", "out of range"},
      {"g_probe:add(0/0, 1)", "nan is out of range"},
      {"g_probe:image():SetColor(nil)", "SetColor: no form takes these 2 arguments (userdata, nil)"},
      {"g_probe:image():SetColor('0x1FFFFFFFF')", "SetColor: not a 32-bit colour number: 0x1FFFFFFFF"},
      {"g_probe:say(nil, nil)", "say: no form takes these 3 arguments"},
      {"g_probe:say('x')", "say: no form takes these 2 arguments"},
      {"g_probe:add('1', 2)", "add: no form takes these 3 arguments (userdata, string, number)"},
      {"CADVPoint(1)", "__call: no form takes these 1 arguments"},
      {"g_probe.add(nil, 1, 2)", "add: no form"},
      {"local p = CADVPoint() p.Nope = 1", "no property Nope to set"},
      {"g_probe:fail(0)", "ERROR: position number is wrong: 7\n"},
      {"g_probe:fail(1)", "ERROR: a thrown text\n"},
      {"g_probe:fail(2)", "fail: an unknown C++ exception"},
      {"error({})", "ERROR: (an error value without text)"},
      {"error(nil)", "ERROR: (an error value without text)"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.code);
    output.clear();
    CScriptHost::eResume r;
    RunScene(c.code, &r);
    EXPECT_EQ(r, CScriptHost::RESUME_FAILED);
    EXPECT_NE(output.find(c.text), std::string::npos) << output;
    EXPECT_FALSE(host.IsSceneRunning());
  }
}

TEST_F(ScriptHost, LongErrorTextsAreTruncatedNotFatal) {
  ASSERT_TRUE(Start());
  CScriptHost::eResume r;
  RunScene("g_probe:fail(3)", &r);
  EXPECT_EQ(r, CScriptHost::RESUME_FAILED);
  EXPECT_EQ(output.rfind("ERROR: " + std::string(1023, 'x') + "\n\nBacktrace:", 0), 0u) << output.substr(0, 80);
}

TEST_F(ScriptHost, ScenesYieldAtEachSuspendingCall) {
  ASSERT_TRUE(Start("greeting = 'hello'"));
  CScriptHost::eResume r;
  EXPECT_EQ(RunScene("g_probe:say(greeting, nil) g_probe:say('again', 3) g_probe:add(1, 1)", &r), 3);
  EXPECT_EQ(r, CScriptHost::RESUME_FINISHED);
  EXPECT_EQ(probe.said, (std::vector<std::string>{"hello", "again/3"}));
  // A scene without a yield ends on the frame it starts.
  EXPECT_EQ(RunScene("local x = 1"), 1);
  EXPECT_EQ(host.ResumeScene(), CScriptHost::RESUME_NO_SCENE);
}

TEST_F(ScriptHost, ReportHasABacktraceOfTheScene) {
  ASSERT_TRUE(Start("function deep() g_probe:fail(0) end"));
  CScriptHost::eResume r;
  RunScene("local function outer()\n  deep()\nend\nouter()\n", &r);
  ASSERT_EQ(r, CScriptHost::RESUME_FAILED);
  EXPECT_EQ(output.rfind("ERROR: position number is wrong: 7\n\nBacktrace:\n#0 <method> \"fail\" (called in [C])\n#1 ", 0), 0u) << output;
  EXPECT_NE(output.find("<global> \"deep\" (called at line 1 in function block between line 1..1 of lib)"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("<local> \"outer\" (called at line 2 in function block between line 1..3 of scene)"),
            std::string::npos)
      << output;
}

TEST_F(ScriptHost, StartScriptsThatFailCloseTheState) {
  const char* failing[] = {"g_probe:say('x', nil)",  // not in a coroutine: it cannot yield
                           "this is not lua", "error('stop')", "while true do end"};
  for (const char* code : failing) {
    SCOPED_TRACE(code);
    output.clear();
    EXPECT_FALSE(Start(code));
    EXPECT_FALSE(host.HasState());
    EXPECT_NE(output, "");
    EXPECT_FALSE(host.StartSceneFromString("x = 1", "=scene"));
  }
  EXPECT_NE(output.find("without yielding"), std::string::npos);
}

TEST_F(ScriptHost, EndlessLoopsAreStoppedEvenUnderPcall) {
  host.SetInstructionBudget(100000);
  ASSERT_TRUE(Start());
  const char* loops[] = {"while true do end",
                         "while true do pcall(function() while true do end end) end",
                         "local co = coroutine.create(function() while true do end end) "
                         "while true do coroutine.resume(co) end"};
  for (const char* code : loops) {
    SCOPED_TRACE(code);
    ExpectStoppedByTheBudget(code);
  }
  // The budget is per resume: a long scene that yields in between runs on.
  EXPECT_EQ(RunScene("for i = 1, 5 do for j = 1, 20000 do end g_probe:say('.', nil) end"), 6);
}

// Library calls that loop in C are charged for what they walk: each of these froze the game for minutes
// (a budget of instructions alone saw one instruction per call).
TEST_F(ScriptHost, WorkInCIsChargedToTheBudget) {
  ASSERT_TRUE(Start("big = {} for i = 1, 20000 do big[i] = '' end "
                    "wide = {} for i = 1, 20000 do wide['k' .. i] = i end "
                    "long = 'x' for i = 1, 20 do long = long .. long end"));
  host.SetInstructionBudget(100000);
  const char* loops[] = {
      "while true do table.concat(big) end",
      "while true do table.concat(big, ',', 1, 20000) end",
      "while true do table.maxn(wide) end",
      "while true do table.foreach(wide, rawequal) end",
      "while true do print(long) end",
      "while true do tonumber(long) end",
      "while true do loadstring(long) end",
      "while true do loadstring(1) end",
      "while true do load(function() end) end",
  };
  for (const char* code : loops) {
    SCOPED_TRACE(code);
    ExpectStoppedByTheBudget(code);
  }
  // What scenes use them for still works.
  EXPECT_EQ(Eval("local t = {} table.foreach({a = 1, b = 2}, function(k, v) t[#t + 1] = k .. v end) "
                 "table.sort(t) result = table.concat(t, ',') .. '/' .. table.maxn({1, 2, [7] = 3, x = 9}) .. '/' .. "
                 "tostring(table.foreach({5}, function(k, v) return v * 2 end))"),
            "a1,b2/7/10");
}

// Work no count sees (one instruction comparing two long strings, every instruction failing under a pcall)
// is bounded by the watchdog's clock; a stop request of the game ends a running script at once.
TEST_F(ScriptHost, TheWatchdogAndStopRequestEndARunningScript) {
  host.SetInstructionBudget(2000000000);
  host.SetWatchdog(50);
  host.SetClock(std::make_shared<CFakeClock>(CFakeClock::kDefaultStart, 1000000));  // a millisecond a read
  ASSERT_TRUE(Start("long = 'x' for i = 1, 20 do long = long .. long end a, b = long .. 'a', long .. 'b'"));
  lua_register(host.GetState(), "askStop", [](lua_State*) -> int {
    Vesk::RequestStop();
    return 0;
  });
  const char* loops[] = {"while true do local c = a < b end",
                         "while true do pcall(function() while true do end end) end"};
  for (const char* code : loops) {
    SCOPED_TRACE(code);
    output.clear();
    CScriptHost::eResume r;
    RunScene(code, &r);
    EXPECT_EQ(r, CScriptHost::RESUME_FAILED);
    EXPECT_NE(output.find("ERROR: the script was stopped by the watchdog after 50 ms"), std::string::npos) << output;
  }
  // A yielding scene has a new time every frame.
  EXPECT_EQ(RunScene("for i = 1, 3 do g_probe:say('.', nil) end"), 4);

  Vesk::ResetRunStatus();
  output.clear();
  CScriptHost::eResume r;
  const std::string logged = LogErrorsOf([&] {
    RunScene("askStop() while true do pcall(function() while true do end end) end", &r);
  });
  EXPECT_EQ(r, CScriptHost::RESUME_FAILED);
  // A stop the player asked for is no script error: nothing on the sink (standard output and the log's errors).
  EXPECT_EQ(output, "");
  EXPECT_EQ(logged, "");
  EXPECT_NE(host.GetLastReport().find("ERROR: the script was stopped: the game is closing"), std::string::npos)
      << host.GetLastReport();
  Vesk::ResetRunStatus();
}

// Only counted work ends a scene: a machine whose clock runs on through the same work (slower, or busy with
// other things) stops a runaway scene at the very instruction a fast one does, and a scene that yields in
// time plays through on both.
TEST_F(ScriptHost, ARunawaySceneEndsByItsCountAtTheSamePointOnASlowMachine) {
  host.SetInstructionBudget(100000);
  host.SetWatchdog(CScriptHost::kDefaultWatchdogMs);
  auto clock = std::make_shared<CFakeClock>(CFakeClock::kDefaultStart, 0);
  host.SetClock(clock);
  ASSERT_TRUE(Start());
  static CFakeClock* s_clock = nullptr;
  static uint64_t s_lag = 0;
  s_clock = clock.get();
  lua_register(host.GetState(), "lag", [](lua_State*) -> int {
    s_clock->Advance(s_lag);
    return 0;
  });
  struct stMachine {
    const char* name;
    uint64_t lag;  // clock time each lag() call takes, in nanoseconds: the runaway makes 16 calls
  } machines[] = {{"fast", 0}, {"slow", 100000000}, {"loaded", 250000000}};
  std::vector<std::string> ends;
  for (const stMachine& m : machines) {
    SCOPED_TRACE(m.name);
    s_lag = m.lag;
    ExpectStoppedByTheBudget("n = 0 while true do n = n + 1 if n % 1000 == 0 then lag() end end");
    ends.push_back(Eval("result = n"));
    // Seconds of clock in every frame of a sound scene end nothing.
    EXPECT_EQ(RunScene("for f = 1, 3 do for i = 1, 10 do lag() end g_probe:say('.', nil) end"), 4) << output;
  }
  EXPECT_EQ(ends[1], ends[0]);
  EXPECT_EQ(ends[2], ends[0]);
  EXPECT_EQ(host.GetWatchdogTrips(), 0);
}

// Two copies of a network game ended the same runaway scene some hundred steps apart: what the collector
// had resized (the string table, halved after a cycle and grown back by the scene) was charged as the
// scene's work, and the collector's timing follows whatever the state held before. The end step must be
// the same in a fresh state and after any history of scenes, on any clock.
TEST_F(ScriptHost, ARunawaySceneEndsAtTheSameStepWhateverRanBeforeIt) {
  host.SetInstructionBudget(1000000);
  host.SetWatchdog(CScriptHost::kDefaultWatchdogMs);
  auto clock = std::make_shared<CFakeClock>(CFakeClock::kDefaultStart, 0);
  host.SetClock(clock);
  const std::string runaway = "local t, n = {}, 0 while true do n = n + 1 t[n % 1000] = n .. 'x' steps = n end";
  struct stHistory {
    const char* name;
    std::vector<std::string> before;  // scenes run first in the same state; none: a fresh state
    uint64_t nsPerRead;               // how fast the clock runs on through the same work
  };
  const stHistory histories[] = {
      {"a fresh state", {}, 0},
      {"after the same scene", {runaway}, 0},
      {"after it twice", {runaway, runaway}, 0},
      {"after garbage strings", {"local g = {} for i = 1, 30000 do g[i] = 'k' .. i end"}, 0},
      {"after garbage tables", {"for i = 1, 30000 do local g = {i} end"}, 0},
      {"with strings kept alive", {"kept = {} for i = 1, 20000 do kept[i] = 'k' .. i end"}, 0},
      {"after the collector was stopped", {"collectgarbage('stop')"}, 0},
      {"after the collector was retuned", {"collectgarbage('setpause', 1000) collectgarbage('setstepmul', 50)"}, 0},
      {"on a slow clock", {runaway}, 100000},
      {"on a loaded clock", {runaway, "for i = 1, 30000 do local g = {i} end"}, 3000000},
  };
  std::vector<std::string> ends;
  for (const stHistory& h : histories) {
    SCOPED_TRACE(h.name);
    clock->SetStep(0);
    ASSERT_TRUE(Start());
    for (const std::string& scene : h.before) {
      CScriptHost::eResume r;
      RunScene(scene, &r);
      EXPECT_NE(r, CScriptHost::RESUME_YIELDED);
    }
    clock->SetStep(h.nsPerRead);
    output.clear();
    CScriptHost::eResume r;
    RunScene(runaway, &r);
    EXPECT_EQ(r, CScriptHost::RESUME_FAILED);
    EXPECT_NE(output.find("ran more than 1000000 instructions without yielding"), std::string::npos) << output;
    ends.push_back(Eval("result = steps"));
    EXPECT_EQ(ends.back(), ends.front());
  }
  EXPECT_EQ(host.GetWatchdogTrips(), 0);
}

// table.sort compares in C; each comparison of strings reads them through: the count pays for each, and the
// watchdog and a stop request are heard between any two comparisons, not only once the sort returns.
TEST_F(ScriptHost, ASortOfLongStringsEndsWithinTheLimits) {
  const char* lib =
      "local long = 'x' for i = 1, 20 do long = long .. long end "  // 1 MiB
      "local a, b = long .. 'a', long .. 'b' "
      "refs = {} for i = 1, 400 do refs[i] = i % 3 == 0 and a or b end";
  auto clock = std::make_shared<CFakeClock>(CFakeClock::kDefaultStart, 0);
  host.SetClock(clock);
  ASSERT_TRUE(Start(lib));
  lua_register(host.GetState(), "askStop", [](lua_State*) -> int {
    Vesk::RequestStop();
    return 0;
  });
  const char* byLess = "table.sort(refs)";
  const char* byFunction = "calls = 0 table.sort(refs, function(x, y) calls = calls + 1 return x < y end)";
  struct stCase {
    const char* name;
    const char* code;
    int budget;
    int watchdogMs;
    uint64_t nsPerRead;
    const char* error;
  } cases[] = {
      {"the count, by <", byLess, 100000, 600000, 0, "ran more than 100000 instructions"},
      {"the count, by a function", byFunction, 100000, 600000, 0, "ran more than 100000 instructions"},
      {"the watchdog", byLess, 2000000000, 50, 1000000, "stopped by the watchdog after 50 ms"},
      {"a stop request",
       "calls = 0 table.sort(refs, function(x, y) calls = calls + 1 if calls == 3 then askStop() end "
       "return x < y end)",
       2000000000, 600000, 0, "the script was stopped: the game is closing"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    host.SetInstructionBudget(c.budget);
    host.SetWatchdog(c.watchdogMs);
    clock->SetStep(c.nsPerRead);
    const uint64_t readsBefore = clock->Reads();
    output.clear();
    CScriptHost::eResume r;
    RunScene(c.code, &r);
    Vesk::ResetRunStatus();
    EXPECT_EQ(r, CScriptHost::RESUME_FAILED);
    EXPECT_NE(host.GetLastReport().find(c.error), std::string::npos) << host.GetLastReport().substr(0, 300);
    EXPECT_EQ(output.empty(), std::string(c.name) == "a stop request") << output.substr(0, 300);
    // A comparison of two strings of a MiB costs 32768 steps: a few end the count, and the watchdog's 50
    // reads of a millisecond come a read or two after the comparison that passed them.
    EXPECT_LE(clock->Reads() - readsBefore, 60u);
    lua_getglobal(host.GetState(), "calls");
    const int calls = int(lua_tointeger(host.GetState(), -1));
    lua_pop(host.GetState(), 1);
    EXPECT_LE(calls, std::string(c.name) == "a stop request" ? 3 : 5);
  }
  EXPECT_EQ(host.GetWatchdogTrips(), 1);
}

// The sandbox's table.sort gives the order the table library gives, ties and all.
TEST_F(ScriptHost, SortKeepsTheLibrarysOrder) {
  const std::string make =
      "local seed = 7 local function rnd(n) seed = (seed * 214013 + 2531011) % 4294967296 "
      "return math.floor(seed / 65536) % n end "
      "local out = {} for size = 0, 40 do local t = {} for i = 1, size do t[i] = {k = rnd(5), id = i} end "
      "table.sort(t, function(a, b) return a.k < b.k end) "
      "local ids = {} for i = 1, size do ids[i] = t[i].id end out[#out + 1] = table.concat(ids, ',') "
      "local n = {} for i = 1, size do n[i] = rnd(7) end table.sort(n) out[#out + 1] = table.concat(n, ',') end "
      "local ok, e = pcall(table.sort, {3, 1, 2, 5, 4, 7, 6}, function() return true end) "
      "out[#out + 1] = tostring(ok) .. ':' .. tostring(e) "
      "result = table.concat(out, '/')";
  lua_State* plain = luaL_newstate();
  ASSERT_NE(plain, nullptr);
  luaL_openlibs(plain);
  ASSERT_EQ(luaL_dostring(plain, make.c_str()), 0) << lua_tostring(plain, -1);
  lua_getglobal(plain, "result");
  const std::string expected = lua_tostring(plain, -1);
  lua_close(plain);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Eval(make), expected);
}

// The watchdog's trip is a fault of the talk system, not a limit of the scene: it ends the run (the game
// must not freeze), says so in the report and the game's log, and is counted.
TEST(ScriptHostWatchdog, ATripIsReportedAsAFault) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("kv_talk_watchdog_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(folder);
  VeskLog::Reset();
  VeskLog::SetFolder(folder.string());
  ASSERT_TRUE(VeskLog::SetFileName("talk.html"));
  ASSERT_TRUE(VeskLog::Open());
  static auto s_clock = std::make_shared<CFakeClock>(CFakeClock::kDefaultStart, 0);
  std::string output;
  int trips = 0;
  CScriptHost::eResume first, next;
  {
    CScriptHost host;
    host.SetSink([&output](const std::string& text) { output += text; });
    host.SetClock(s_clock);
    // Stands for work no count sees: the clock runs past the watchdog inside one call.
    auto api = [](lua_State* L) {
      lua_register(L, "stall", [](lua_State*) -> int {
        s_clock->Advance(uint64_t(CScriptHost::kDefaultWatchdogMs + 1) * 1000000);
        return 0;
      });
    };
    ASSERT_TRUE(host.RunStartChunks({{"=lib", "function hold() stall() while true do end end"}}, api));
    ASSERT_TRUE(host.StartSceneFromString("hold()", "=scene"));
    first = host.ResumeScene();
    ASSERT_TRUE(host.StartSceneFromString("coroutine.yield()", "=scene"));
    next = host.ResumeScene();
    trips = host.GetWatchdogTrips();
  }
  VeskLog::Close();
  std::ifstream in(folder / "talk.html");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  VeskLog::Reset();
  std::filesystem::remove_all(folder);
  EXPECT_EQ(first, CScriptHost::RESUME_FAILED);
  EXPECT_NE(output.find("the script was stopped by the watchdog after 5000 ms without yielding: a fault"),
            std::string::npos)
      << output;
  EXPECT_EQ(next, CScriptHost::RESUME_YIELDED) << "the next run has its own time";
  EXPECT_EQ(trips, 1);
  EXPECT_NE(log.find("talk script: fault: the watchdog ended a run after 5000 ms"), std::string::npos) << log;
}

// The window's close waits in the platform's queue while a script holds the main thread: a resume that runs
// long asks for it every few milliseconds (a short one never does), and ends at once when it is there;
// the close stays for the pump, and the next run asks anew.
struct stCloseProbe {
  static int asked;
  static int yesFrom;  // the ask that finds the close; 0: never
  static long long lastNs, shortestGapNs;
  static bool Ask() {
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    if (asked > 0) shortestGapNs = std::min(shortestGapNs, now - lastNs);
    lastNs = now;
    ++asked;
    return yesFrom != 0 && asked >= yesFrom;
  }
  static void Reset(int yes) {
    asked = 0;
    yesFrom = yes;
    shortestGapNs = LLONG_MAX;
  }
};
int stCloseProbe::asked = 0;
int stCloseProbe::yesFrom = 0;
long long stCloseProbe::lastNs = 0;
long long stCloseProbe::shortestGapNs = LLONG_MAX;

TEST_F(ScriptHost, AClosedWindowEndsARunningScriptWithinAFewMilliseconds) {
  host.SetInstructionBudget(2000000000);
  ASSERT_TRUE(Start(""));
  struct stInstalled {
    stInstalled() { Vesk::SetCloseProbe(&stCloseProbe::Ask); }
    ~stInstalled() { Vesk::SetCloseProbe(nullptr); }
  } installed;
  stCloseProbe::Reset(3);
  EXPECT_EQ(RunScene("for i = 1, 3 do g_probe:say('.', nil) end"), 4);
  EXPECT_EQ(stCloseProbe::asked, 0);  // nothing to pay in a sound scene

  const char* loops[] = {"while true do end", "while true do pcall(function() while true do end end) end",
                         "local t = {} for i = 1, 1000 do t[i] = 'x' end while true do table.concat(t) end"};
  for (const char* code : loops) {
    SCOPED_TRACE(code);
    stCloseProbe::Reset(3);
    output.clear();
    CScriptHost::eResume r;
    RunScene(code, &r);
    EXPECT_EQ(r, CScriptHost::RESUME_FAILED);
    EXPECT_NE(host.GetLastReport().find("the script was stopped: the game is closing"), std::string::npos)
        << host.GetLastReport();
    EXPECT_EQ(output, "");
    EXPECT_EQ(stCloseProbe::asked, 3);  // once found, the close fails every later instruction unasked
    // The host reads its clock just before it asks and the probe just after: allow a millisecond between them.
    EXPECT_GE(stCloseProbe::shortestGapNs, (CScriptHost::kCloseProbeMs - 1) * 1000000ll);
  }
  // Once the close is gone (taken by the pump, or held back by the game), a long run is asked again and goes on.
  lua_register(host.GetState(), "asked", [](lua_State* L) -> int {
    lua_pushinteger(L, stCloseProbe::asked);
    return 1;
  });
  stCloseProbe::Reset(0);
  output.clear();
  CScriptHost::eResume r;
  RunScene("while asked() < 2 do end", &r);
  EXPECT_EQ(r, CScriptHost::RESUME_FINISHED) << output;
}

// The same with the engine's window: the user closes it while a scene loops, the scene ends, and the next
// turn of the loop closes the window as after any close.
TEST_F(ScriptHost, AWindowClosedWhileASceneLoopsEndsTheSceneAndThenTheLoop) {
  auto video = std::make_shared<CHeadlessVideo>();
  Vesk::ResetEngineState();
  Vesk::SetClock(std::make_shared<CFakeClock>());
  Vesk::SetVideoBackend(video);
  struct stEngine {
    ~stEngine() {
      Vesk::ResetEngineState();
      Vesk::SetVideoBackend(nullptr);
    }
  } engine;
  Vesk::SetInactivePause(false);
  ASSERT_TRUE(Vesk::RegisterWindowClass());
  ASSERT_TRUE(Vesk::CreateMainWindow());
  ASSERT_TRUE(Vesk::Run(false));

  host.SetInstructionBudget(2000000000);
  host.SetWatchdog(5000);  // far past the few milliseconds the close may take
  ASSERT_TRUE(Start(""));
  static CHeadlessVideo* s_video = nullptr;
  s_video = video.get();
  lua_register(host.GetState(), "closeWindow", [](lua_State*) -> int {
    s_video->PostEvent({WM_KEYDOWN, 'A', 1});
    s_video->PostEvent({WM_CLOSE, 0, 0});
    return 0;
  });
  output.clear();
  CScriptHost::eResume r;
  RunScene("closeWindow() while true do end", &r);
  EXPECT_EQ(r, CScriptHost::RESUME_FAILED);
  EXPECT_NE(host.GetLastReport().find("ERROR: the script was stopped: the game is closing"), std::string::npos)
      << host.GetLastReport();
  EXPECT_EQ(output, "") << "a close is no script error";
  ASSERT_TRUE(Vesk::Run(false));  // the key first
  EXPECT_FALSE(Vesk::Run(false));
  EXPECT_FALSE(video->HasWindow());
}

// An endless tail call reaches the budget millions of levels deep: the report shows the first and last
// levels and the count of the others, and stays small.
TEST_F(ScriptHost, ReportsOfDeepStacksAndLongTextsAreBounded) {
  host.SetInstructionBudget(3000000);
  ASSERT_TRUE(Start("long = 'x' for i = 1, 20 do long = long .. long end"));
  struct stCase {
    const char* code;
    const char* text;
    bool cut;  // levels left out
  } cases[] = {
      {"local function f() return f() end f()", "ran more than 3000000 instructions", true},
      {"local function g(n) return 1 + g(n + 1) end g(1)", "stack overflow", true},
      {"local function h(n) if n == 0 then error(long) end return 1 + h(n - 1) end h(200)", "xxxx... (", true},
      {"local function k(n) if n == 0 then error('shallow') end return 1 + k(n - 1) end k(15)", "shallow", false},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.code);
    output.clear();
    CScriptHost::eResume r;
    RunScene(c.code, &r);
    EXPECT_EQ(r, CScriptHost::RESUME_FAILED);
    EXPECT_NE(output.find(c.text), std::string::npos) << output.substr(0, 300);
    EXPECT_LE(output.size(), CScriptHost::kMaxReport + 64);
    const size_t levels = size_t(std::count(output.begin(), output.end(), '#'));
    EXPECT_EQ(output.find("levels not shown") != std::string::npos, c.cut) << output;
    // Cut: the first and last levels. Whole: error, k 16 times, the scene.
    EXPECT_EQ(levels, c.cut ? size_t(2 * CScriptHost::kShownLevels) : 18u) << output;
  }
}

// The game objects behind the API's userdata count against the cap: the script's own heap stays small
// while the game keeps what it is handed (a draw list) or the script keeps the small holders.
TEST_F(ScriptHost, ObjectsMadeForTheSceneCountAgainstTheCap) {
  host.SetMemoryLimit(4 << 20);
  host.SetInstructionBudget(200000000);
  ASSERT_TRUE(Start("base = {1, 2, 3}"));
  const char* greedy[] = {
      "while true do g_probe:keep() end",
      "local t = {} while true do t[#t + 1] = g_probe:image() end",
      "local e = DrawEffect() while true do e:move(0, 1, 1, 1, 0) end",
  };
  for (const char* code : greedy) {
    SCOPED_TRACE(code);
    output.clear();
    CScriptHost::eResume r;
    RunScene(code, &r);
    EXPECT_EQ(r, CScriptHost::RESUME_FAILED);
    EXPECT_NE(output.find("ERROR: not enough memory"), std::string::npos) << output;
    EXPECT_LE(host.GetMemoryUsed() + host.GetObjectBytes(), size_t(4 << 20) + (128 << 10)) << host.GetObjectBytes();
    // The game lets go of what the scene left it; the next scene runs with the whole cap.
    probe.kept.clear();
    output.clear();
    EXPECT_EQ(Eval("local t = {} for i = 1, 1000 do t[i] = g_probe:image() end result = #t + base[3]"), "1003");
  }
}

// Reports go to the game's log as well, the error in the error colour (and so on standard error).
TEST(ScriptHostLog, ReportsAreWrittenToTheGamesLog) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kv_talk_log_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(folder);
  VeskLog::Reset();
  VeskLog::SetFolder(folder.string());
  ASSERT_TRUE(VeskLog::SetFileName("talk.html"));
  ASSERT_TRUE(VeskLog::Open());
  {
    CScriptHost host;  // the game's sink
    ASSERT_TRUE(host.RunStartChunks({{"=lib", "function broken() error('the <bad> scene') end"}}, nullptr));
    ASSERT_TRUE(host.StartSceneFromString("broken()", "=scene"));
    EXPECT_EQ(host.ResumeScene(), CScriptHost::RESUME_FAILED);
  }
  VeskLog::Close();
  std::ifstream in(folder / "talk.html");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  VeskLog::Reset();
  std::filesystem::remove_all(folder);
  EXPECT_NE(log.find("talk script: ERROR: lib:1: the &lt;bad&gt; scene"), std::string::npos) << log;
  EXPECT_NE(log.find("Backtrace:"), std::string::npos) << log;
  EXPECT_NE(log.find("&lt;global&gt; \"broken\""), std::string::npos) << log;
}

TEST_F(ScriptHost, LoadersRefuseBinaryChunksAndNilNames) {
  ASSERT_TRUE(Start());
  struct stCase {
    const char* code;
    const char* result;
  };
  const stCase cases[] = {
      {"local f, m = loadstring('\\27Lua binary') result = tostring(f) .. ' ' .. m",
       "nil \x1bLua binary: binary chunks are refused"},
      {"local parts = {'\\27Lu', 'a'} local i = 0 "
       "local f, m = load(function() i = i + 1 return parts[i] end) result = m",
       "=(load): binary chunks are refused"},
      {"result = loadstring('return 1 + 2')()", "3"},
      {"local i = 0 result = load(function() i = i + 1 if i == 1 then return 'return 4' end end)()", "4"},
      {"result = select(2, pcall(loadfile, nil))", "loadfile: a file name (string) is needed"},
      {"result = select(2, pcall(dofile))", "dofile: a file name (string) is needed"},
      {"result = select(2, loadfile('missing.lua'))", "cannot fopen missing.lua: No such file or directory"},
      {"result = select(2, loadfile('../outside.lua'))", "cannot fopen ../outside.lua: outside the data folders"},
      {"result = select(2, loadfile('/etc/passwd'))", "cannot fopen /etc/passwd: outside the data folders"},
      {"result = select(2, loadfile('a\\\\..\\\\b.lua'))", "cannot fopen a\\..\\b.lua: outside the data folders"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Eval(c.code), c.result);
  }
}

// Counts the live objects, to see each released exactly once.
class CCounted {
 public:
  CCounted() { ++alive; }
  CCounted(const CCounted&) { ++alive; }
  ~CCounted() { --alive; }
  int value = 5;
  static int alive;
};
int CCounted::alive = 0;

// Userdata no script can make (the sandbox has no newproxy), as a script with the debug library or a
// copy of a class's metatable would have them: one of a holder's size and one byte, each with a copy.
void RegisterFakes(lua_State* L) {
  LuaClass<CCounted>(L, "Counted").Constructor<>().Property("value", &CCounted::value);
  lua_pushcfunction(L, luaopen_debug);
  lua_call(L, 0, 0);
  for (size_t size : {sizeof(lua_bind::stHolder), size_t(1)}) {
    void* memory = lua_newuserdata(L, size);
    std::memset(memory, 0xA5, size);
    lua_newtable(L);
    ASSERT_TRUE(lua_bind::PushMetatable(L, &lua_bind::Info<CADVPoint>()));
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, -5);
    }
    lua_pop(L, 1);
    lua_setmetatable(L, -2);
    lua_setglobal(L, size == 1 ? "fake_small" : "fake_holder");
  }
}

TEST_F(ScriptHost, MetatablesAreProtectedAndHoldersCheckedByIdentity) {
  ASSERT_TRUE(host.RunStartChunks({{"=lib", ""}}, [this](lua_State* L) {
    Api()(L);
    RegisterFakes(L);
  }));
  struct stCase {
    const char* code;
    const char* result;
  };
  const stCase cases[] = {
      {"result = tostring(getmetatable(CADVPoint())) .. tostring(getmetatable(CADVPoint))", "falsefalse"},
      {"result = tostring(getmetatable(g_probe:image()))", "false"},
      {"result = select(2, pcall(setmetatable, CADVPoint, {}))", "cannot change a protected metatable"},
      {"result = type(newproxy)", "nil"},
      // A copy of the class's metatable (or the table itself, put on a userdata of the wrong size by
      // the debug library) is not a holder: the calls refuse it instead of reading past its memory.
      {"result = select(2, pcall(function() return fake_small.Px end))",
       "Px: no form takes these 1 arguments (userdata)"},
      {"result = select(2, pcall(function() fake_small:set(1, 2) end))",
       "set: no form takes these 3 arguments (userdata, number, number)"},
      {"result = select(2, pcall(function() return fake_holder.Py end))",
       "Py: no form takes these 1 arguments (userdata)"},
      {"debug.setmetatable(fake_small, debug.getmetatable(CADVPoint())) "
       "result = select(2, pcall(function() return fake_small.Px end))",
       "Px: no form takes these 1 arguments (userdata)"},
      {"local r = CADVRect() result = select(2, pcall(function() r.p = fake_holder end))",
       "p: no form takes these 2 arguments (userdata, userdata)"},
      {"debug.getmetatable(CADVPoint()).__gc(fake_small) debug.getmetatable(CADVPoint()).__gc(fake_holder) "
       "result = 'ok'",
       "ok"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Eval(c.code), c.result);
  }
}

TEST_F(ScriptHost, AHandCalledFinaliserReleasesTheObjectOnce) {
  ASSERT_TRUE(host.RunStartChunks({{"=lib", ""}}, [this](lua_State* L) {
    Api()(L);
    RegisterFakes(L);
  }));
  EXPECT_EQ(Eval("local c = Counted() kept = c local gc = debug.getmetatable(c).__gc gc(c) gc(c) "
                 "result = tostring(select(2, pcall(function() return c.value end)))"),
            "value: no form takes these 1 arguments (userdata)");
  EXPECT_EQ(CCounted::alive, 0);
  EXPECT_EQ(Eval("local c = Counted() result = c.value"), "5");
  EXPECT_EQ(Eval("kept = nil collectgarbage() collectgarbage() result = 'collected'"), "collected");
  EXPECT_EQ(CCounted::alive, 0);
  host.Close();  // the collector's own call on the emptied holder finds nothing
  EXPECT_EQ(CCounted::alive, 0);
}

TEST_F(ScriptHost, OneBudgetForEveryCoroutineOfARun) {
  host.SetInstructionBudget(100000);
  // 33 entries, and a length of 570425344 for the table library.
  ASSERT_TRUE(
      Start("sparse = {} local j = 17 while j < 2^30 do sparse[j] = true j = j * 2 end "
            "for i = 1, 16 do sparse[i] = i end"));
  ASSERT_EQ(Eval("result = #sparse"), "570425344");
  // Each coroutine used to start with a whole budget of its own: the loop ran for hours at the default.
  const char* loops[] = {
      "passes = 0 while true do passes = passes + 1 "
      "coroutine.resume(coroutine.create(function() for i = 1, 900 do end end)) end",
      "passes = 0 while true do passes = passes + 1 coroutine.wrap(function() for i = 1, 900 do end end)() end",
      "passes = 0 while true do passes = passes + 1 "
      "coroutine.resume(coroutine.create(function() for i = 1, 5000 do end end)) end",
      "passes = 0 while true do passes = passes + 1 pcall(coroutine.wrap(function() "
      "coroutine.resume(coroutine.create(function() for i = 1, 900 do end end)) end)) end",
  };
  for (const char* code : loops) {
    SCOPED_TRACE(code);
    ExpectStoppedByTheBudget(code);
    lua_getglobal(host.GetState(), "passes");
    const int passes = int(lua_tonumber(host.GetState(), -1));
    lua_pop(host.GetState(), 1);
    EXPECT_GE(passes, 10);
    EXPECT_LE(passes, 110);  // 100000 instructions at 900 or more a pass, with the making charged
  }
  // Charged at their cost, the library's walks still serve what scenes use them for.
  EXPECT_EQ(Eval("local t = {3, 1, 2} table.sort(t) collectgarbage() table.insert(t, 1, 0) table.insert(t, 9) "
                 "table.remove(t) table.remove(t, 2) "
                 "table.foreachi(t, function(i, v) t[i] = v * 10 end) result = table.concat(t, ',')"),
            "0,20,30");
  // Library functions that walk a table in C are charged for the walk: a sparse table's length can be
  // near 2^31 with a few entries, and each of these froze the game for minutes.
  const char* walks[] = {
      "table.insert(sparse, 1, 0)",
      "table.remove(sparse, 1)",
      "table.foreachi(sparse, math.randomseed)",
      "table.insert({}, -2^31, 1)",
      "table.insert({}, 2^31 + 5, 1)",
      "table.insert({}, 0/0, 1)",
      "table.sort(sparse, rawequal)",
      // Single instructions that copy or visit much memory: charged by the bytes.
      "local s = 'x' for i = 1, 22 do s = s .. s end while true do local y = s .. 'a' end",
      "local t = {} for i = 1, 100000 do t[i] = {} end while true do collectgarbage() end",
  };
  for (const char* code : walks) {
    SCOPED_TRACE(code);
    ExpectStoppedByTheBudget(code);
  }
  // The budget is the frame's: a scene whose coroutines work a little every frame runs on.
  EXPECT_EQ(RunScene("local co = coroutine.wrap(function() while true do for i = 1, 30000 do end "
                     "coroutine.yield() end end) for f = 1, 5 do co() co() g_probe:say('.', nil) end"),
            6);
}

TEST_F(ScriptHost, ScriptsCannotMakeFinalisersThatHangTheHost) {
  // Lua 5.1 runs finalisers with hooks off, out of the budget's reach: a script finaliser that never
  // returned hung Close and every later scene start. newproxy was the scripts' only way to make one.
  host.SetInstructionBudget(100000);
  EXPECT_FALSE(Start("local p = newproxy(true) getmetatable(p).__gc = function() while true do end end"));
  EXPECT_NE(output.find("attempt to call global 'newproxy'"), std::string::npos) << output;
  ASSERT_TRUE(Start());
  output.clear();
  CScriptHost::eResume r;
  RunScene("hold = newproxy(true) getmetatable(hold).__gc = function() while true do end end", &r);
  EXPECT_EQ(r, CScriptHost::RESUME_FAILED);
  EXPECT_NE(output.find("attempt to call global 'newproxy'"), std::string::npos) << output;
  // The only finalisers left are the binding's own; they run no script code when the state closes.
  EXPECT_EQ(Eval("held = CADVRect() result = select(2, pcall(setmetatable, held, {}))"),
            "bad argument #1 to '?' (table expected, got userdata)");
  host.Close();
  ASSERT_TRUE(Start());
  EXPECT_EQ(RunScene("g_probe:say('after', nil)"), 2);
}

TEST_F(ScriptHost, MemoryCapFailsTheScriptNotTheGame) {
  host.SetMemoryLimit(4 << 20);
  host.SetInstructionBudget(20000000);
  ASSERT_TRUE(Start("base = {1, 2, 3}"));
  const char* greedy[] = {
      "local s = 'x' while true do s = s .. s end",
      "local t = {} for i = 1, 1e9 do t[i] = i end",
      "local t = {} while true do t[#t + 1] = CADVRect(1, 2, 3, 4) end",
      "local t = {} while true do t[#t + 1] = g_probe:image() end",
      "local t = {} for i = 1, 1e9 do t[i] = coroutine.create(function() end) end",
      "local t = {} for i = 1, 1e9 do t[i] = loadstring('return ' .. i) end",
  };
  for (const char* code : greedy) {
    SCOPED_TRACE(code);
    output.clear();
    CScriptHost::eResume r;
    RunScene(code, &r);
    EXPECT_EQ(r, CScriptHost::RESUME_FAILED);
    EXPECT_NE(output.find("ERROR: not enough memory"), std::string::npos) << output;
    EXPECT_LE(host.GetMemoryUsed(), size_t(4 << 20) + 1024);  // a bound call finishes what it allocates
    // The next scene starts cleanly and keeps what the start scripts made.
    output.clear();
    EXPECT_EQ(Eval("local t = {} for i = 1, 10000 do t[i] = CADVPoint(i, i) end result = #t + base[3]"), "10003");
  }
  // Caught by pcall, the failure leaves the scene running.
  output.clear();
  EXPECT_EQ(Eval("result = select(2, pcall(function() local s = 'x' while true do s = s .. s end end))"),
            "not enough memory");
  // The start scripts are capped too.
  output.clear();
  EXPECT_FALSE(Start("local s = 'x' while true do s = s .. s end"));
  EXPECT_NE(output.find("not enough memory"), std::string::npos) << output;
  EXPECT_FALSE(host.HasState());
  ASSERT_TRUE(Start());
  EXPECT_EQ(RunScene("g_probe:say('after', nil)"), 2);
}

class ScriptFiles : public ScriptHost {
 protected:
  void SetUp() override {
    ScriptHost::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-talk-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ / "data" / "talk" / "script");
  }
  // After the files are written: the slot indexes its folder when bound.
  void Bind() {
    ASSERT_TRUE(VeskFile::Initialize(dir_.c_str()));
    VeskFile::SetPackFile(1, "data", "data.bin");
  }
  void TearDown() override {
    VeskFile::Finalize();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / "data" / name, std::ios::binary) << text;
  }
  std::filesystem::path dir_;
};

TEST_F(ScriptFiles, StartScriptsAndScenesFromTheDataFolders) {
  Write("talk/script/lib.lua", "function twice(x) return 2 * x end");
  Write("talk/script/regData.lua", "registered = dofile('talk/script/extra.lua')");
  Write("talk/script/extra.lua", "return twice(21)");
  Write("talk/script/scene.lua", "g_probe:say(tostring(registered), nil)");
  Write("talk/script/broken.lua", "this does not compile");
  Write("talk/script/binary.lua", "\x1bLua");
  Bind();
  ASSERT_TRUE(host.RunStartScripts({"talk/script/lib.lua", "talk/script/regData.lua"}, Api())) << output;
  ASSERT_TRUE(host.StartScene("talk/script/scene.lua"));
  EXPECT_EQ(host.ResumeScene(), CScriptHost::RESUME_YIELDED);
  EXPECT_EQ(host.ResumeScene(), CScriptHost::RESUME_FINISHED);
  EXPECT_EQ(probe.said, std::vector<std::string>{"42"});

  EXPECT_FALSE(host.StartScene("talk/script/broken.lua"));
  EXPECT_EQ(output.rfind("talk/script/broken.lua:1:", 0), 0u) << output;
  output.clear();
  EXPECT_FALSE(host.StartScene("talk/script/binary.lua"));
  EXPECT_EQ(output, "@talk/script/binary.lua: binary chunks are refused\n");
  output.clear();
  EXPECT_FALSE(host.StartScene("talk/script/none.lua"));
  EXPECT_EQ(output, "cannot fopen talk/script/none.lua: No such file or directory\n");
  EXPECT_TRUE(host.HasState());

  output.clear();
  EXPECT_FALSE(host.RunStartScripts({"talk/script/lib.lua", "talk/script/missing.lua"}, Api()));
  EXPECT_EQ(output.rfind("ERROR: cannot fopen talk/script/missing.lua", 0), 0u) << output;
  EXPECT_FALSE(host.HasState());
}

}  // namespace
