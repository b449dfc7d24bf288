/*
 * Keeps one table of ports, the interfaces through which the game reaches services that are wired
 * in at run time. Each port holds either the object given to its setter or a null object that
 * answers with harmless defaults, so a getter has an object to return from the first call on.
 * Several null objects log their first use, which shows in the log what was asked for and not
 * served. Unwired lists the ports still on their null objects, and Reset puts every port back to
 * that condition.
 */
#include "src/shell/GamePorts.h"

#include <cinttypes>
#include <cstdio>
#include <set>
#include <utility>

#include "engine/core/VeskLog.h"
#include "src/shell/StateHash.h"

namespace {

// One line of the log: the ports' notes stand on lines of their own.
template <class... A>
void LogLine(const char* format, A... args) {
  // Text without arguments goes through "%s", so a percent sign in it is printed as it stands and
  // not read as a conversion.
  if constexpr (sizeof...(A) == 0) {
    VeskLog::Write("%s", format);
  } else {
    VeskLog::Write(format, args...);
  }
  VeskLog::WriteLineEnd();
}

// --- Null objects ---------------------------------------------------------------------------------

class CNullTalkManager : public ITalkManager {
 public:
  void Create() override {}
  void Destroy() override {}
  void ApplyKeyConfig() override {}
  // A stage that asks for a talk goes on playing: the talk ends at once.
  void Begin(int32_t talkNumber) override {
    // Both values are set before the early return: the log line is wanted once, but the hash and
    // the dump must follow every talk.
    running_ = true;
    number_ = talkNumber;
    if (noted_) return;
    noted_ = true;
    LogLine("talk %d asked for; no talk manager is wired, so the talk ends at once",
                   static_cast<int>(talkNumber));
  }
  void Update() override {}
  bool IsFinished() override {
    // Asking is what ends the talk, so this query changes the hashed state. After Begin(7) the
    // dump reads "running=1 number=7"; after one call here it reads "running=0 number=7". The
    // number stays until the next Begin.
    running_ = false;
    return true;
  }
  void Draw() override {}
  // A talk begun and not yet asked about, and the last talk number: the states' decisions rest on both.
  void HashState(CStateHash& hash) const override {
    // Widened from bool to a fixed one-byte type, so the value hashed is a plain 0 or 1.
    hash.AddValue(static_cast<uint8_t>(running_));
    hash.AddValue(number_);
  }
  std::string DumpState() const override {
    char text[80];
    // The longest text, with number -2147483648, takes 38 characters and the terminator, well
    // within the buffer.
    std::snprintf(text, sizeof text, "talk none running=%d number=%" PRId32, running_ ? 1 : 0, number_);
    return text;
  }
  void UseNetworkInput() override {}
  void UseLocalInput() override {}
  void ReadLocalInput(uint8_t (&states)[kTalkButtonCount]) override {
    // Every slot is written, so the caller's array holds no leftover button states.
    for (uint8_t& s : states) s = 0;
  }
  void SetNetworkInput(const uint8_t (&)[kTalkButtonCount]) override {}

 private:
  bool noted_ = false;
  bool running_ = false;
  int32_t number_ = 0;
};

class CNullNetworkPlay : public INetworkPlay {
 public:
  bool IsActive() override { return false; }
  void RunFrame() override {}
  void CloseGame() override {}
  // The count behind the pointer is not written, so a caller may read it just when the result is
  // true.
  bool TakeFrameRun(uint32_t*) override { return false; }
  void RecordFrameHash(uint32_t, uint64_t) override {}
  void AdmitNewNodes() override {}
  bool StartFromCommandLine() override { return true; }
};

class CNullPortMapping : public IPortMapping {
 public:
  void Close() override {}
};

class CNullBulletPool : public IBulletPool {
 public:
  std::shared_ptr<CActBulletBase> CreateBullet(const stShot& shot, float, float, int32_t) override {
    if (!noted_) {
      noted_ = true;
      LogLine("bullet %d fired; no bullet pool is wired, so shots are dropped", static_cast<int>(shot.kind));
    }
    // The empty pointer is returned for every shot, logged or not, so code that fires must accept
    // having no bullet.
    return nullptr;
  }
  void Init() override {}
  void Release() override {}
  void Recycle() override {}

 private:
  bool noted_ = false;
};

class CNullIngameStates : public IIngameStateRequests {
 public:
  // Some actors repeat a request every frame until the state changes: each name is logged once.
  void Request(const char* name) override {
    // The insert reports true just for a name not seen before, which limits the log to one line
    // per name. A std::string is built from the name, so it must not be null.
    if (logged_.insert(name).second) LogLine("in-game state request \"%s\": no state manager listens", name);
  }

 private:
  std::set<std::string> logged_;
};

class CNullVersionCheck : public IVersionCheck {
 public:
  bool HandOver(int, char**) override { return true; }
  void InitLocalVersion() override {}
  void StartUpdateCheck() override {
    if (noted_) return;
    noted_ = true;
    LogLine("the update check is on, but no version check is wired: no check runs");
  }
  void Stop() override {}

 private:
  bool noted_ = false;
};

class CNullGameContent : public IGameContent {
 public:
  void LoadStageSelectMap() override {}
  void LoadStageCatalogue() override {}
  void ReleaseStageCatalogue() override {}
  void CreateDrawRequestQueue() override {}
  void ReleaseDrawRequestQueue() override {}
  void CreateRunState() override {}
  void DeleteRunState() override {}
  void RegisterScenes() override {}
  void ClearFrameEvents() override {}
  void HashSimulation(CStateHash&) override {}
  // With nothing added to the hash and an empty dump, unwired content leaves no trace in either.
  std::string DumpSimulation() override { return std::string(); }
};

class CNullSounds : public ISoundRequests {
 public:
  void Request(int32_t soundId) override {
    if (noted_) return;
    noted_ = true;
    LogLine("sound %d asked for; no sound bank is wired, so sounds are dropped", static_cast<int>(soundId));
  }

 private:
  bool noted_ = false;
};

class CNullFadePainter : public IFadePainter {
 public:
  void Paint(const stFadeQuad&) override {
    if (noted_) return;
    noted_ = true;
    LogLine("a screen fade drawn; no fade painter is wired, so fades are not shown");
  }

 private:
  bool noted_ = false;
};

class CNullHintBubbles : public IHintBubbles {
 public:
  std::shared_ptr<ITask> Create(const CObjectChip&, float, float) override {
    if (!noted_) {
      noted_ = true;
      LogLine("a hint bubble placed; no hint bubble maker is wired, so hints are not shown");
    }
    // As with bullets, the caller gets an empty pointer and has no task to list.
    return nullptr;
  }

 private:
  bool noted_ = false;
};

class CNullMusicModule : public IMusicModule {
 public:
  const stMusicModuleExports* Exports() override {
    if (!noted_) {
      noted_ = true;
      LogLine("no music module is wired: the music is silent");
    }
    // Null means there is no export table at all, so callers test the pointer before they look up
    // a function in it.
    return nullptr;
  }

 private:
  bool noted_ = false;
};

class CNullKeyEvents : public IKeyEvents {
 public:
  int32_t ReadFrameKeyEvent() override {
    if (!noted_) {
      noted_ = true;
      LogLine("the key configuration reads a key; no key events are wired, so no key reaches it");
    }
    // Zero stands for a frame without a key event.
    return 0;
  }

 private:
  bool noted_ = false;
};

class CNullStageTitles : public IStageTitles {
 public:
  bool Find(int32_t world, int32_t stage, int32_t*, const char**) override {
    if (!noted_) {
      noted_ = true;
      LogLine("the title of stage %d-%d asked for; no stage titles are wired, so none is shown",
              static_cast<int>(world), static_cast<int>(stage));
    }
    // Neither output is written here; number and text are meaningful just after a true result.
    return false;
  }

 private:
  bool noted_ = false;
};

// --- The table --------------------------------------------------------------------------------------

template <class I, class Null>
class CPort {
 public:
  // Going through Set(nullptr) installs the null object during construction, so Get can
  // dereference without a check.
  explicit CPort(const char* name) : name_(name) { Set(nullptr); }
  I& Get() const { return *current_; }
  void Set(std::shared_ptr<I> port) {
    // Recorded before the move below, because a moved-from shared pointer is empty. Setting null
    // is allowed and unwires the port: it gets a new null object, whose log notes start afresh.
    // The previous object loses the table's reference and is destroyed if nobody else holds it.
    wired_ = port != nullptr;
    current_ = wired_ ? std::move(port) : std::make_shared<Null>();
  }
  bool Wired() const { return wired_; }
  const char* Name() const { return name_; }

 private:
  const char* name_;
  std::shared_ptr<I> current_;
  bool wired_ = false;
};

// Pairs each interface with its null object and the name used in the log. A port added here must
// also be added to ForEach, or Unwired will not report it.
struct stPortTable {
  CPort<ITalkManager, CNullTalkManager> talk{"talk manager"};
  CPort<INetworkPlay, CNullNetworkPlay> network{"network play"};
  CPort<IPortMapping, CNullPortMapping> portMapping{"port mapping"};
  CPort<IBulletPool, CNullBulletPool> bullets{"bullet pool"};
  CPort<IIngameStateRequests, CNullIngameStates> ingameStates{"in-game state requests"};
  CPort<IVersionCheck, CNullVersionCheck> versionCheck{"version check"};
  CPort<IGameContent, CNullGameContent> content{"game content"};
  CPort<ISoundRequests, CNullSounds> sounds{"sound requests"};
  CPort<IFadePainter, CNullFadePainter> fadePainter{"fade painter"};
  CPort<IHintBubbles, CNullHintBubbles> hintBubbles{"hint bubbles"};
  CPort<IMusicModule, CNullMusicModule> musicModule{"music module"};
  CPort<IKeyEvents, CNullKeyEvents> keyEvents{"key events"};
  CPort<IStageTitles, CNullStageTitles> stageTitles{"stage titles"};

  template <class F>
  void ForEach(F f) const {
    // Visits in declaration order, which is also the order of the names Unwired returns.
    f(talk);
    f(network);
    f(portMapping);
    f(bullets);
    f(ingameStates);
    f(versionCheck);
    f(content);
    f(sounds);
    f(fadePainter);
    f(hintBubbles);
    f(musicModule);
    f(keyEvents);
    f(stageTitles);
  }
};

// Never destroyed: an exit from anywhere (the windowing library's, on a lost display) would otherwise run the
// ports' destructors after the services they call into are gone. The game ends its ports in its own shutdown.
stPortTable& Table() {
  // Created at first use, so ports can be set or read even while other static objects are being
  // initialised. The language guards the creation against concurrent first calls, but not later
  // reads against a Set on another thread.
  static stPortTable* const table = new stPortTable;
  return *table;
}

}  // namespace

namespace GamePorts {

// The getters return a plain reference that shares no ownership. A later Set or Reset may destroy
// the object behind it, so fetch the port again at each use instead of storing the reference.
ITalkManager& TalkManager() { return Table().talk.Get(); }
INetworkPlay& NetworkPlay() { return Table().network.Get(); }
IPortMapping& PortMapping() { return Table().portMapping.Get(); }
IBulletPool& BulletPool() { return Table().bullets.Get(); }
IIngameStateRequests& IngameStates() { return Table().ingameStates.Get(); }
IVersionCheck& VersionCheck() { return Table().versionCheck.Get(); }
IGameContent& Content() { return Table().content.Get(); }
ISoundRequests& Sounds() { return Table().sounds.Get(); }
IFadePainter& FadePainter() { return Table().fadePainter.Get(); }
IHintBubbles& HintBubbles() { return Table().hintBubbles.Get(); }
IMusicModule& MusicModule() { return Table().musicModule.Get(); }
IKeyEvents& KeyEvents() { return Table().keyEvents.Get(); }
IStageTitles& StageTitles() { return Table().stageTitles.Get(); }

// The setters take shared ownership: the table keeps the object alive until the port is set again
// or the table is reset. Passing null brings the null object back.
void SetTalkManager(std::shared_ptr<ITalkManager> port) { Table().talk.Set(std::move(port)); }
void SetNetworkPlay(std::shared_ptr<INetworkPlay> port) { Table().network.Set(std::move(port)); }
void SetPortMapping(std::shared_ptr<IPortMapping> port) { Table().portMapping.Set(std::move(port)); }
void SetBulletPool(std::shared_ptr<IBulletPool> port) { Table().bullets.Set(std::move(port)); }
void SetIngameStates(std::shared_ptr<IIngameStateRequests> port) { Table().ingameStates.Set(std::move(port)); }
void SetVersionCheck(std::shared_ptr<IVersionCheck> port) { Table().versionCheck.Set(std::move(port)); }
void SetContent(std::shared_ptr<IGameContent> port) { Table().content.Set(std::move(port)); }
void SetSounds(std::shared_ptr<ISoundRequests> port) { Table().sounds.Set(std::move(port)); }
void SetFadePainter(std::shared_ptr<IFadePainter> port) { Table().fadePainter.Set(std::move(port)); }
void SetHintBubbles(std::shared_ptr<IHintBubbles> port) { Table().hintBubbles.Set(std::move(port)); }
void SetMusicModule(std::shared_ptr<IMusicModule> port) { Table().musicModule.Set(std::move(port)); }
void SetKeyEvents(std::shared_ptr<IKeyEvents> port) { Table().keyEvents.Set(std::move(port)); }
void SetStageTitles(std::shared_ptr<IStageTitles> port) { Table().stageTitles.Set(std::move(port)); }

std::vector<std::string> Unwired() {
  std::vector<std::string> names;
  // The lambda is generic because every port is a different CPort type with no common base.
  Table().ForEach([&names](const auto& port) {
    if (!port.Wired()) names.emplace_back(port.Name());
  });
  return names;
}

void LogUnwired() {
  // Logs one line per unwired port and nothing when all are wired. It reflects the moment of the
  // call, so it belongs after the setters have run.
  for (const std::string& name : Unwired()) LogLine("port not wired: %s (its null object answers)", name.c_str());
}

// Assigns over the existing table, so the table itself stays at the same address while the objects
// in it are replaced. Each port ends up unwired with a new null object, and notes already logged
// once can appear again. References taken from the getters earlier must not be used after this.
void Reset() { Table() = stPortTable(); }

}  // namespace GamePorts
