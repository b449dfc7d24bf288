#pragma once
// The per-run blackboard shared by the stage select, the in-game scene, the actors and network play: which
// stage and map is played and where the players start, the checkpoint, the per-player values that outlive a
// stage, the talk to play next, what the release state does next, and network play's player and node tables.
// Created on first use and kept until the program ends. Main thread only, except the two node tables, each
// behind its own lock.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "src/shell/CNamedScopedLock.h"

class CStateHash;

constexpr int kRunPlayers = 4;

struct stStagePosition {
  int32_t world = 1;
  int32_t stage = 1;
  int32_t mapId = 0;
  float startX = 0.0f;  // the common start
  float startY = 0.0f;
  float playerStartX[kRunPlayers] = {};
  float playerStartY[kRunPlayers] = {};
  uint8_t playerStartsExist = 0;  // the map gave per-player starts
};

struct stRunScore {
  uint8_t secretFound = 0;
  uint8_t secondGoal = 0;
  int32_t elapsedFrames = 0;  // frames of the maps already left
};

class CIngameConstant {
 public:
  enum eRelease : int32_t { kReleaseStageSelect = 0, kReleaseTitle = 1, kReleaseReload = 2 };
  // Network play's phase, one form everywhere: the network screens (joining) are 1; the own node's ready,
  // start and entry into play follow as the transport reports them.
  enum eNetworkPhase : int32_t { kNetNone = 0, kNetScreens = 1, kNetReady = 2, kNetStarting = 3, kNetPlaying = 4 };
  static constexpr int32_t kFinalTalk = 26;

  virtual ~CIngameConstant() = default;

  static CIngameConstant* Create();       // made when absent (then ResetPlayers)
  static CIngameConstant* GetInstance();  // the same
  static void DestroyInstance();          // tests and the game's shut-down

  void ResetPlayers();
  // The stage part (position, checkpoint, scores, talk, run control) back to a fresh run's, and the players'
  // values from the current slot: what a network copy that enters later holds too.
  void ResetForNodeEntry();
  // Coins, lives, continues from the current save slot, power 2; then CountSecretsFound.
  void LoadFromSaveSlot();
  void StorePlayersToSlot();
  void CountSecretsFound();
  void UseContinue(int32_t player);
  void SyncPlayMode();
  void TakeCheckpoint();
  void RestoreCheckpoint();
  // The registered players' lives (or a continue), coins and power 2 back into the per-run values, by
  // player number. An absent player's values stay: it played nothing, so it spends no continue.
  void CollectPlayerResults();

  // Feeds every simulation field (not the node tables) into a frame hash; one line of text for the dump.
  void HashState(CStateHash& hash) const;
  std::string DumpState() const;

  // Stage position and its checkpoint copy.
  stStagePosition position;
  stStagePosition checkpoint;
  stRunScore score;
  stRunScore checkpointScore;

  // Run control.
  int32_t talkNumber = 0;
  uint8_t startFixed = 0;
  uint8_t stageFinished = 0;
  uint8_t checkpointReached = 0;  // a checkpoint of this stage was taken
  int32_t checkpointOwner = -1;   // the character number of who took it
  int32_t playMode = 0;           // 1 battle play
  int32_t releaseDecision = kReleaseTitle;

  // Players.
  int32_t playerCount = 0;
  int32_t character[kRunPlayers] = {};
  int32_t coins[kRunPlayers] = {};
  int32_t lives[kRunPlayers] = {};
  int32_t power[kRunPlayers] = {};
  int32_t continues[kRunPlayers] = {};
  int32_t colour[kRunPlayers] = {};
  uint8_t marker[kRunPlayers] = {};
  int32_t secretsFound = 0;

  // Network game.
  uint8_t network = 0;
  uint8_t lobby = 0;
  uint8_t present[kRunPlayers] = {1, 1, 1, 1};
  uint8_t playerReady[kRunPlayers] = {};
  uint8_t frameEvent = 0;  // cleared at the start of every frame
  int32_t ownSlot = 0;
  std::string playerName[kRunPlayers];
  int32_t networkPhase = kNetNone;
  uint8_t nodeEntered = 0;

  // The node tables of network play, each behind its own named lock (re-entrant; ranked after the agent
  // map's lock, so nothing of the transport may be locked while one of them is held). Node ids are 8-bit;
  // the tables key them as 16-bit numbers.
  // The player slot of a node, -1 when it has none.
  int32_t GetPlayerSlot(uint16_t nodeId);
  // Drops the node from the node table and frees its slot.
  void RemoveNetworkNode(uint16_t nodeId);
  bool IsAddingNode(uint16_t nodeId);
  void RemoveAddingNode(uint16_t nodeId);
  // Both tables emptied (a network game begins or ends).
  void ClearNetworkNodes();
  // The random value announced with a node, taken once, in the frame the node enters play.
  bool TakeNodeSeed(uint16_t nodeId, uint32_t* seed);

  // Nodes being added, under addingNodesLock ("AddingNodeListCS").
  Network::CNetCS addingNodesLock;
  std::set<uint16_t> addingNodes;
  // Node number -> player slot and the slots taken, under networkInfoLock ("NetworkInfoCS").
  Network::CNetCS networkInfoLock;
  std::map<uint16_t, uint8_t> nodeSlots;
  uint8_t slotTaken[kRunPlayers] = {};
  // Node number -> the random value announced with it, also under networkInfoLock.
  std::map<uint16_t, uint32_t> nodeSeeds;

 protected:
  CIngameConstant() = default;
};

namespace RunState {
// A local game of `players` (1..4) from save slot `slot`: the first `players` present, the rest absent, the
// per-run values loaded from the slot.
void StartLocalGame(int32_t players, int32_t slot);
// The simulation's share of a frame's hash and of the state dump: the per-run state, the player monitor
// while a stage has one, then every actor in list order.
void HashSimulation(CStateHash& hash);
std::string DumpSimulation();
}  // namespace RunState
