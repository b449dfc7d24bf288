#pragma once
// The ports: every call from the game's lower parts (shell, stage play) into a part it may not include or
// that is not built yet goes through one interface here. Each port starts as its null object, which
// answers so that the game goes on (and says once in the log where it drops something a player would
// miss); the composition root (src/app/) wires the real parts at start-up. The game logs every port still
// holding its null object when it starts, so an unbuilt or forgotten part shows.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/shell/BulletShot.h"

class CActBulletBase;  // stage play's bullets; the pool hands them out
class CObjectChip;     // a stage placement
class CStateHash;
class ITask;
struct stFadeQuad;            // src/shell/CSceneRequest.h
struct stMusicModuleExports;  // engine/sound/VeskMusic.h

// The logical buttons of a talk; in network play each is one state byte of a frame's input.
constexpr int kTalkButtonCount = 13;

// The talk-scene manager.
class ITalkManager {
 public:
  virtual ~ITalkManager() = default;
  // Start-up makes it once, after the key map; shut-down destroys it, after the stage catalogue.
  virtual void Create() = 0;
  virtual void Destroy() = 0;
  // After the key map changed: the talk scenes' bindings are rebuilt from it.
  virtual void ApplyKeyConfig() = 0;
  // The in-game talk state: Begin once, then Update every frame until IsFinished; Draw every drawn frame.
  virtual void Begin(int32_t talkNumber) = 0;
  virtual void Update() = 0;
  virtual bool IsFinished() = 0;
  virtual void Draw() = 0;
  // The frame hash: whatever of a running talk the simulation depends on. Must not change any state.
  virtual void HashState(CStateHash& hash) const = 0;
  // The same as one line of text (no line end), for the state dump.
  virtual std::string DumpState() const = 0;
  // Network play: talks read the buttons given by SetNetworkInput every frame (the host's) in place of
  // this computer's, until UseLocalInput.
  virtual void UseNetworkInput() = 0;
  virtual void UseLocalInput() = 0;
  // Network play: reads this computer's talk buttons for the frame, as the state bytes to send.
  virtual void ReadLocalInput(uint8_t (&states)[kTalkButtonCount]) = 0;
  virtual void SetNetworkInput(const uint8_t (&states)[kTalkButtonCount]) = 0;
};

// Network play: while active it runs the whole frame in place of the local one.
class INetworkPlay {
 public:
  virtual ~INetworkPlay() = default;
  virtual bool IsActive() = 0;
  virtual void RunFrame() = 0;
  // Shut-down, first step: ends a running network game.
  virtual void CloseGame() = 0;
  // After a frame: true once when it ran a frame of the lock-step in play, with that frame's number (every
  // copy numbers a frame alike, so per-frame records line up across copies).
  virtual bool TakeFrameRun(uint32_t* frame) = 0;
  // After the frame's hash: what the copies compare to find a desync.
  virtual void RecordFrameHash(uint32_t frame, uint64_t hash) = 0;
  // The stage select, on the host: joining nodes waiting for admission enter the lock-step.
  virtual void AdmitNewNodes() = 0;
  // Set-up, after the first scene was asked for: the command line's --host or --join. False (reported, the
  // run ends) when the network game cannot start; true also when none was asked for.
  virtual bool StartFromCommandLine() = 0;
};

// The UPnP port mapping that network play opens.
class IPortMapping {
 public:
  virtual ~IPortMapping() = default;
  // Shut-down: removes an open mapping; waits for a running mapping job.
  virtual void Close() = 0;
};

// The bullets (kind 4, id = bullet kind) that characters, enemies and bosses fire, made from a pool.
class IBulletPool {
 public:
  virtual ~IBulletPool() = default;
  // Places the bullet at (x + 25, y + 25), sets kind 4 and id = bullet kind and attaches it to the actor
  // manager. Null when the pool has no free bullet: the shot is dropped.
  virtual std::shared_ptr<CActBulletBase> CreateBullet(const stShot& shot, float x, float y, int32_t angle) = 0;
  // First call allocates the pool; later calls only reset its lists (the load state).
  virtual void Init() = 0;
  // Empties both lists and frees the pool (the release state, the scene's end, the actor manager's end).
  virtual void Release() = 0;
  // Moves every bullet whose task is dead back to the free list (once a frame, before the states update).
  virtual void Recycle() = 0;
};

// The in-game state manager, asked by actors and states for the next state ("CStateIngameClear", ...).
class IIngameStateRequests {
 public:
  virtual ~IIngameStateRequests() = default;
  // A change due now. Asked every frame by some actors until the state changes; `name` is never null.
  virtual void Request(const char* name) = 0;
};

// The version check and the updater hand-over.
class IVersionCheck {
 public:
  virtual ~IVersionCheck() = default;
  // The game's Init, first: the updater hand-over on the command line. False ends the process at once
  // with exit code 0.
  virtual bool HandOver(int argc, char** argv) = 0;
  // The game's Init, after the saves: the installed version, then (when the option is on) the check.
  virtual void InitLocalVersion() = 0;
  virtual void StartUpdateCheck() = 0;
  // After the engine has stopped: waits for a running check.
  virtual void Stop() = 0;
};

// The built parts above the shell (stage play, the scenes) that the shell's start-up, frame and
// shut-down drive in their fixed places.
class IGameContent {
 public:
  virtual ~IGameContent() = default;
  virtual void LoadStageSelectMap() = 0;
  virtual void LoadStageCatalogue() = 0;
  virtual void ReleaseStageCatalogue() = 0;
  // The draw-request queue owns a texture: made with the device and released before it goes.
  virtual void CreateDrawRequestQueue() = 0;
  virtual void ReleaseDrawRequestQueue() = 0;
  // The per-run state and the in-game singletons.
  virtual void CreateRunState() = 0;
  virtual void DeleteRunState() = 0;
  virtual void RegisterScenes() = 0;
  // Every frame, first: the per-run state's per-frame event flag.
  virtual void ClearFrameEvents() = 0;
  // After a frame: the simulation's state (the per-run state, then every actor in list order) fed into
  // the frame's hash, or as text, one line per record, for --state-dump and desync reports.
  virtual void HashSimulation(CStateHash& hash) = 0;
  virtual std::string DumpSimulation() = 0;
};

// "Play sound N at the end of this frame" (src/shell/SoundRequest.h): the sound-effect bank.
class ISoundRequests {
 public:
  virtual ~ISoundRequests() = default;
  virtual void Request(int32_t soundId) = 0;
};

// Puts one square of the screen fade (src/shell/CSceneRequest.h) on the screen.
class IFadePainter {
 public:
  virtual ~IFadePainter() = default;
  virtual void Paint(const stFadeQuad& quad) = 0;
};

// The hint bubbles of a map (placements of kind 232): the map objects make them, the indicators run them.
class IHintBubbles {
 public:
  virtual ~IHintBubbles() = default;
  // The bubble of one placement at its world position (tile centre); null makes none.
  virtual std::shared_ptr<ITask> Create(const CObjectChip& placement, float x, float y) = 0;
};

// The music module the music manager binds when it is made.
class IMusicModule {
 public:
  virtual ~IMusicModule() = default;
  // Its table of entry points; null when there is none (the music is silent).
  virtual const stMusicModuleExports* Exports() = 0;
};

// The key configuration's keyboard.
class IKeyEvents {
 public:
  virtual ~IKeyEvents() = default;
  // The first key event of the frame: the code of a press, 0 for none or a release.
  virtual int32_t ReadFrameKeyEvent() = 0;
};

// Where the stage select's description line of a stage node gets the stage's display number and title.
class IStageTitles {
 public:
  virtual ~IStageTitles() = default;
  // The title is 8-bit text that stays valid while the stage catalogue stands; false when the stage is unknown.
  virtual bool Find(int32_t world, int32_t stage, int32_t* number, const char** title) = 0;
};

namespace GamePorts {

// Each accessor answers the wired part or the null object; never null.
ITalkManager& TalkManager();
INetworkPlay& NetworkPlay();
IPortMapping& PortMapping();
IBulletPool& BulletPool();
IIngameStateRequests& IngameStates();
IVersionCheck& VersionCheck();
IGameContent& Content();
ISoundRequests& Sounds();
IFadePainter& FadePainter();
IHintBubbles& HintBubbles();
IMusicModule& MusicModule();
IKeyEvents& KeyEvents();
IStageTitles& StageTitles();

// The composition root wires each port once at start-up; null puts a fresh null object back.
void SetTalkManager(std::shared_ptr<ITalkManager> port);
void SetNetworkPlay(std::shared_ptr<INetworkPlay> port);
void SetPortMapping(std::shared_ptr<IPortMapping> port);
void SetBulletPool(std::shared_ptr<IBulletPool> port);
void SetIngameStates(std::shared_ptr<IIngameStateRequests> port);
void SetVersionCheck(std::shared_ptr<IVersionCheck> port);
void SetContent(std::shared_ptr<IGameContent> port);
void SetSounds(std::shared_ptr<ISoundRequests> port);
void SetFadePainter(std::shared_ptr<IFadePainter> port);
void SetHintBubbles(std::shared_ptr<IHintBubbles> port);
void SetMusicModule(std::shared_ptr<IMusicModule> port);
void SetKeyEvents(std::shared_ptr<IKeyEvents> port);
void SetStageTitles(std::shared_ptr<IStageTitles> port);

// The names of the ports that hold their null object, in table order.
std::vector<std::string> Unwired();
// One log line for each of them.
void LogUnwired();
// Every port back to a fresh null object (tests).
void Reset();

}  // namespace GamePorts
