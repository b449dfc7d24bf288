/*
 * Keeps the state of one run in a single instance, moves the players' counters to and from the
 * current save slot, and holds the tables of network nodes behind two locks. HashState folds the
 * run into a hash and DumpState writes it as text; the RunState functions at the end join these
 * with the monitor, camera, actors, messages, effects, state machine and talk manager. The order
 * in which values enter the hash is part of the result, so moving, adding or dropping one changes
 * it.
 */
#include "src/stage/CIngameConstant.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "src/shell/GamePorts.h"
#include "src/shell/SaveData.h"
#include "src/shell/StateHash.h"
#include "src/stage/CActManager.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/IngameStates.h"
#include "src/stage/StageState.h"

namespace {

// A derived type only so that make_unique can reach the protected constructor.
struct stRunState : CIngameConstant {};

std::unique_ptr<CIngameConstant>& Instance() {
  static std::unique_ptr<CIngameConstant> instance;
  return instance;
}

// The slot record in play, or nullptr when no slot is chosen (a network guest's slot included).
stSlotSave* CurrentSlot() {
  stSaveData& data = GetSaveData();
  if (data.currentSlot < 0 || data.currentSlot >= kSaveSlotCount) return nullptr;
  return &data.slots[data.currentSlot];
}

// Used for both the position and the checkpoint, so a change here alters the run's hash in two
// places.
void HashPosition(CStateHash& hash, const stStagePosition& p) {
  hash.AddValue(p.world);
  hash.AddValue(p.stage);
  hash.AddValue(p.mapId);
  hash.AddValue(p.startX);
  hash.AddValue(p.startY);
  hash.AddValue(p.playerStartX);
  hash.AddValue(p.playerStartY);
  hash.AddValue(p.playerStartsExist);
}

void HashScore(CStateHash& hash, const stRunScore& s) {
  hash.AddValue(s.secretFound);
  hash.AddValue(s.secondGoal);
  hash.AddValue(s.elapsedFrames);
}

void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One call adds at most 255 characters, so a long line has to be built from several calls.
void Append(std::string* out, const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  // The result is the length the whole text would have had, so it is capped to what the buffer
  // holds: a text of 300 characters is cut to 255. A negative result means an error, and nothing
  // is appended.
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) out->append(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

// The format spells out four values, so it has to change together with kRunPlayers.
void AppendInts(std::string* out, const char* name, const int32_t (&values)[kRunPlayers]) {
  Append(out, " %s=%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32, name, values[0], values[1], values[2], values[3]);
}

void AppendBytes(std::string* out, const char* name, const uint8_t (&values)[kRunPlayers]) {
  Append(out, " %s=%u,%u,%u,%u", name, values[0], values[1], values[2], values[3]);
}

}  // namespace

// ResetPlayers runs only for a new instance, so calling this during a run leaves the players as
// they are.
CIngameConstant* CIngameConstant::Create() {
  std::unique_ptr<CIngameConstant>& instance = Instance();
  if (!instance) {
    instance = std::make_unique<stRunState>();
    instance->ResetPlayers();
  }
  return instance.get();
}

// Makes the instance when there is none, so callers can use the result without a null test. After
// DestroyInstance they get a new run, not the old one.
CIngameConstant* CIngameConstant::GetInstance() { return Create(); }

void CIngameConstant::DestroyInstance() { Instance().reset(); }

// Gives -1 both for an unknown node and for one recorded with a slot of kRunPlayers or more, so
// callers have one value to test.
int32_t CIngameConstant::GetPlayerSlot(uint16_t nodeId) {
  NET_LOCK_AS(lock, networkInfoLock, "NetworkInfoCS");
  auto it = nodeSlots.find(nodeId);
  return it == nodeSlots.end() || it->second >= kRunPlayers ? -1 : it->second;
}

void CIngameConstant::RemoveNetworkNode(uint16_t nodeId) {
  NET_LOCK_AS(lock, networkInfoLock, "NetworkInfoCS");
  auto it = nodeSlots.find(nodeId);
  if (it == nodeSlots.end()) return;
  // Done before the erase, since the slot number is read from the entry about to go. A slot beyond
  // the players has no slotTaken element to clear.
  if (it->second < kRunPlayers) slotTaken[it->second] = 0;
  nodeSlots.erase(it);
}

bool CIngameConstant::IsAddingNode(uint16_t nodeId) {
  NET_LOCK_AS(lock, addingNodesLock, "AddingNodeListCS");
  return addingNodes.count(nodeId) != 0;
}

void CIngameConstant::RemoveAddingNode(uint16_t nodeId) {
  NET_LOCK_AS(lock, addingNodesLock, "AddingNodeListCS");
  addingNodes.erase(nodeId);
}

void CIngameConstant::ClearNetworkNodes() {
  {
    // The inner scope gives this lock back before the next is taken, so the two are not held
    // together here and their order cannot cause a deadlock.
    NET_LOCK_AS(lock, addingNodesLock, "AddingNodeListCS");
    addingNodes.clear();
  }
  NET_LOCK_AS(lock, networkInfoLock, "NetworkInfoCS");
  nodeSlots.clear();
  nodeSeeds.clear();
  for (uint8_t& t : slotTaken) t = 0;
}

// Hands a node's seed out once: the entry is erased, so a second call returns false until a seed
// is stored for that node again. On failure *seed is not written.
bool CIngameConstant::TakeNodeSeed(uint16_t nodeId, uint32_t* seed) {
  NET_LOCK_AS(lock, networkInfoLock, "NetworkInfoCS");
  auto it = nodeSeeds.find(nodeId);
  if (it == nodeSeeds.end()) return false;
  *seed = it->second;
  nodeSeeds.erase(it);
  return true;
}

// Puts position, checkpoint, scores and stage flags back to their starting values, then reloads
// the players' counters. playerCount must already be right, because the reload covers only that
// many players. Characters, colours, presence and names are kept.
void CIngameConstant::ResetForNodeEntry() {
  position = stStagePosition();
  checkpoint = stStagePosition();
  score = stRunScore();
  checkpointScore = stRunScore();
  talkNumber = 0;
  startFixed = 0;
  stageFinished = 0;
  checkpointReached = 0;
  checkpointOwner = -1;
  releaseDecision = kReleaseTitle;
  LoadFromSaveSlot();
}

// Marks all slots present and gives each the colour of its own index. Coins, lives, power and
// continues are not touched; LoadFromSaveSlot deals with those, and it needs playerCount raised
// from 0 first.
void CIngameConstant::ResetPlayers() {
  playerCount = 0;
  for (int i = 0; i < kRunPlayers; ++i) {
    character[i] = 0;
    colour[i] = i;
    present[i] = 1;
    marker[i] = 0;
    playerName[i].clear();
  }
}

// Without a chosen slot the coins, lives and continues keep the values they had, while power goes
// back to 2 and the marker is cleared either way. Players beyond playerCount are left alone.
void CIngameConstant::LoadFromSaveSlot() {
  const stSlotSave* slot = CurrentSlot();
  const int32_t count = std::clamp(playerCount, 0, kRunPlayers);
  for (int i = 0; i < count; ++i) {
    if (slot) {
      coins[i] = slot->coins[i];
      lives[i] = slot->lives[i];
      continues[i] = slot->continues[i];
    }
    power[i] = 2;
    marker[i] = 0;
  }
  CountSecretsFound();
}

// The reverse of LoadFromSaveSlot for the three saved counters. Power is not stored, so the next
// load starts each counted player at 2 again.
void CIngameConstant::StorePlayersToSlot() {
  stSlotSave* slot = CurrentSlot();
  if (!slot) return;
  const int32_t count = std::clamp(playerCount, 0, kRunPlayers);
  for (int i = 0; i < count; ++i) {
    slot->coins[i] = coins[i];
    slot->lives[i] = lives[i];
    slot->continues[i] = continues[i];
  }
}

void CIngameConstant::CountSecretsFound() {
  const stSlotSave* slot = CurrentSlot();
  // Cleared before the slot test, so a run without a slot does not keep the count of an earlier
  // one.
  secretsFound = 0;
  if (!slot) return;
  secretsFound = static_cast<int32_t>(
      std::count_if(std::begin(slot->holeFound), std::end(slot->holeFound), [](uint8_t b) { return b != 0; }));
}

// Sets lives to 10 and does not add to them, so a player with 3 left also ends at 10. An index
// outside the players is ignored and counts nowhere.
void CIngameConstant::UseContinue(int32_t player) {
  if (player < 0 || player >= kRunPlayers) return;
  ++continues[player];
  lives[player] = 10;
  power[player] = 2;
  // This total belongs to the global part of the save data, so it rises even when no slot is
  // chosen. It stops at kCounterCap.
  int32_t& total = GetSaveData().global.totalContinues;
  total = std::min(total + 1, kCounterCap);
}

// The two values run opposite ways: any nonzero friendlyMode gives playMode 0, and 0 gives 1.
void CIngameConstant::SyncPlayMode() { playMode = GetSaveData().global.friendlyMode != 0 ? 0 : 1; }

void CIngameConstant::TakeCheckpoint() { checkpoint = position; }

// Puts back two things, while TakeCheckpoint copies only the position; the score returns to
// whatever checkpointScore holds at this moment.
void CIngameConstant::RestoreCheckpoint() {
  position = checkpoint;
  score = checkpointScore;
}

// The per-player values go in without regard to playerCount, so a leftover value in an unused slot
// changes the hash too. Player names are left out.
void CIngameConstant::HashState(CStateHash& hash) const {
  HashPosition(hash, position);
  HashPosition(hash, checkpoint);
  HashScore(hash, score);
  HashScore(hash, checkpointScore);
  hash.AddValue(talkNumber);
  hash.AddValue(startFixed);
  hash.AddValue(stageFinished);
  hash.AddValue(checkpointReached);
  hash.AddValue(checkpointOwner);
  hash.AddValue(playMode);
  hash.AddValue(releaseDecision);
  hash.AddValue(playerCount);
  hash.AddValue(character);
  hash.AddValue(coins);
  hash.AddValue(lives);
  hash.AddValue(power);
  hash.AddValue(continues);
  hash.AddValue(colour);
  hash.AddValue(marker);
  hash.AddValue(secretsFound);
  hash.AddValue(network);
  hash.AddValue(present);
  // Which slot this copy plays is its own, not shared state (copies of a network game differ in it); the
  // word it took stays, so recorded hashes stand.
  hash.AddValue(int32_t{0});
}

std::string CIngameConstant::DumpState() const {
  std::string out = "run";
  // %a prints a float exactly, in hexadecimal, so two dumps differ even when the values are only
  // one bit apart.
  Append(&out, " stage=%" PRId32 "-%" PRId32 " map=%" PRId32 " start=%a,%a perPlayer=%u", position.world,
         position.stage, position.mapId, position.startX, position.startY, position.playerStartsExist);
  for (int i = 0; i < kRunPlayers; ++i)
    Append(&out, " p%d=%a,%a", i, position.playerStartX[i], position.playerStartY[i]);
  Append(&out, " checkpoint=%" PRId32 "-%" PRId32 " map=%" PRId32 " start=%a,%a", checkpoint.world, checkpoint.stage,
         checkpoint.mapId, checkpoint.startX, checkpoint.startY);
  Append(&out, " score=%u,%u,%" PRId32 " checkpointScore=%u,%u,%" PRId32, score.secretFound, score.secondGoal,
         score.elapsedFrames, checkpointScore.secretFound, checkpointScore.secondGoal, checkpointScore.elapsedFrames);
  Append(&out, " talk=%" PRId32 " fixed=%u finished=%u reached=%u owner=%" PRId32 " mode=%" PRId32 " release=%" PRId32,
         talkNumber, startFixed, stageFinished, checkpointReached, checkpointOwner, playMode, releaseDecision);
  Append(&out, " players=%" PRId32, playerCount);
  AppendInts(&out, "character", character);
  AppendInts(&out, "coins", coins);
  AppendInts(&out, "lives", lives);
  AppendInts(&out, "power", power);
  AppendInts(&out, "continues", continues);
  AppendInts(&out, "colour", colour);
  AppendBytes(&out, "marker", marker);
  AppendBytes(&out, "present", present);
  Append(&out, " secrets=%" PRId32 " network=%u", secretsFound, network);
  return out;
}

namespace {

// The messages actors sent this frame, delivered at the start of the next: state the frame leaves behind.
void HashActorMessages(CStateHash& hash) {
  if (!CActManager::HasInstance()) return;
  const std::vector<stActMessage>& queue = CActManager::GetInstance()->GetQueuedMessages();
  // The size comes first, so an empty queue still leaves a mark and the values after it are tied
  // to a known number of messages. With no actor manager nothing is added at all.
  hash.AddValue(static_cast<uint64_t>(queue.size()));
  for (const stActMessage& m : queue) {
    hash.AddValue(m.targetId);
    hash.AddValue(m.intValue);
    hash.AddValue(m.floatValue);
    hash.AddValue(m.flags);
  }
}

std::string DumpActorMessages() {
  if (!CActManager::HasInstance()) return std::string();
  const std::vector<stActMessage>& queue = CActManager::GetInstance()->GetQueuedMessages();
  std::string out = "messages " + std::to_string(queue.size()) + "\n";
  for (const stActMessage& m : queue) {
    Append(&out, "message to %" PRId32 " int %" PRId32 " float %a flags %" PRId32 "\n", m.targetId, m.intValue,
           static_cast<double>(m.floatValue), m.flags);
  }
  return out;
}

}  // namespace

namespace RunState {

// The per-run state, the player monitor and the camera while a stage has them, every actor in list order,
// then the effect pool.
void HashSimulation(CStateHash& hash) {
  CIngameConstant::GetInstance()->HashState(hash);
  const bool monitor = CPlayerMonitor::HasInstance();
  // The flag goes in whether or not the monitor exists, so having none is itself part of the hash.
  // The camera is treated the same way.
  hash.AddValue(static_cast<uint8_t>(monitor));
  if (monitor) CPlayerMonitor::GetInstance()->HashState(hash);
  const bool camera = CCameraObject::HasInstance();
  hash.AddValue(static_cast<uint8_t>(camera));
  if (camera) CCameraObject::GetInstance()->HashState(hash);
  HashActors(hash);
  HashActorMessages(hash);
  // The effect pool's live kinds and ages (kind 75 draws the game's random source); nothing before it exists,
  // so the hash of a run without effects stays as it was.
  if (CEffectManager::HasInstance()) CEffectManager::GetInstance()->HashSimulation(hash);
  // The in-game state machine while the scene runs: its clock, queued requests, stack and states' fields.
  HashIngameStates(hash);
  GamePorts::TalkManager().HashState(hash);
}

// Writes the parts in the order HashSimulation adds them, so when two hashes differ the dumps can
// be compared from the top to find the first part that does. Missing parts leave no line.
std::string DumpSimulation() {
  std::string text = CIngameConstant::GetInstance()->DumpState() + "\n";
  if (CPlayerMonitor::HasInstance()) text += CPlayerMonitor::GetInstance()->DumpState() + "\n";
  if (CCameraObject::HasInstance()) text += CCameraObject::GetInstance()->DumpState() + "\n";
  text += DumpActors();
  text += DumpActorMessages();
  if (CEffectManager::HasInstance()) text += CEffectManager::GetInstance()->DumpState() + "\n";
  const std::string states = DumpIngameStates();
  if (!states.empty()) text += states + "\n";
  text += GamePorts::TalkManager().DumpState() + "\n";
  return text;
}

// The order matters: ResetPlayers sets playerCount to 0, so the count comes after it, and the load
// at the end needs both the count and the current slot. The count is held to 1..kRunPlayers, so
// asking for 0 players starts one.
void StartLocalGame(int32_t players, int32_t slot) {
  CIngameConstant* run = CIngameConstant::Create();
  run->ResetPlayers();
  run->playerCount = std::clamp(players, 1, kRunPlayers);
  // ResetPlayers marked all slots present, so this narrows them to the first playerCount: with 2
  // players the flags become 1, 1, 0, 0.
  for (int i = 0; i < kRunPlayers; ++i) run->present[i] = i < run->playerCount ? 1 : 0;
  // A number outside the save slots means that none is chosen; the load then leaves coins, lives
  // and continues as they were.
  GetSaveData().currentSlot = slot;
  run->LoadFromSaveSlot();
}

}  // namespace RunState
