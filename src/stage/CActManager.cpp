#include "src/stage/CActManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/VeskConsole.h"
#include "engine/core/VeskLog.h"
#include "src/shell/CBGMManager.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActMapFactory.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CActPlayerFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CIndiManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/CStageInfo.h"
#include "src/stage/IActMessageReceiver.h"

namespace {

std::unique_ptr<CActManager>& Instance() {
  static std::unique_ptr<CActManager> instance;
  return instance;
}

std::function<void()>& Teardown() {
  static std::function<void()> teardown;
  return teardown;
}

void Refuse(const char* operation) {
  VeskConsole::Write("[%s]%s:この関数は使用してはいけません。\n", "src\\CActManager", operation);
  VeskLog::WriteError("[%s]%s: refused", "src\\CActManager", operation);
}

void MarkListed(CActBase& actor, bool listed) {
  const uint32_t flags = actor.GetFlags();
  actor.SetFlags(listed ? flags | ITask::kFlagListed : flags & ~ITask::kFlagListed);
}

// Placement modes are integers kept as floats: cut toward zero, and a value no int holds (NaN, out of
// range) is pinned instead of being undefined.
int32_t CutTowardZero(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

float TileToWorld(int32_t tile) { return static_cast<float>(static_cast<int64_t>(tile) * 40); }

void Deliver(IActMessageReceiver& receiver, const stActMessage& message) {
  if (message.flags & CActManager::kMessageFloat) receiver.ReceiveFloat(message.floatValue);
  if (message.flags & CActManager::kMessageInt) receiver.ReceiveInt(message.intValue);
}

// Objects and enemies hear messages; every other kind is passed over.
void DeliverIfReceiver(CActBase* actor, const stActMessage& message) {
  const int32_t kind = actor->GetKind();
  if (kind != kActorObject && kind != kActorEnemy) return;
  if (auto* receiver = dynamic_cast<IActMessageReceiver*>(actor)) Deliver(*receiver, message);
}

}  // namespace

CActManager* CActManager::Create() {
  if (!Instance()) Instance() = std::make_unique<CActManager>();
  return Instance().get();
}

CActManager* CActManager::GetInstance() { return Create(); }

void CActManager::DestroyInstance() {
  // Out of the singleton first: what the destructor releases must not find a half-destroyed manager.
  std::unique_ptr<CActManager> doomed = std::move(Instance());
  doomed.reset();
}

bool CActManager::HasInstance() { return Instance() != nullptr; }

void CActManager::SetTeardown(std::function<void()> teardown) { Teardown() = std::move(teardown); }

CActManager::~CActManager() {
  std::vector<std::shared_ptr<CActBase>> actors;
  actors.swap(actors_);
  for (auto& actor : actors) {
    if (actor) MarkListed(*actor, false);
  }
  count_ = 0;
  actors.clear();
  removed_.clear();
  queue_.clear();
  if (Teardown()) Teardown()();
}

template <class Visit>
void CActManager::Walk(Visit visit) {
  ++walkDepth_;
  // By index, reading the size again each time: entries are never erased during a walk (a removed entry
  // becomes null), so indices stay put, and actors appended by a visit are reached by the same walk.
  for (size_t i = 0; i < actors_.size(); ++i) {
    CActBase* actor = actors_[i].get();
    if (actor) visit(actor, i);
  }
  if (--walkDepth_ == 0) Compact();
}

template <class Op>
void CActManager::Pass(Op op) {
  Walk([&op](CActBase* actor, size_t) {
    if (!actor->IsActive() || actor->IsSuspended()) return;
    op(actor);
    // The successor runs right after its predecessor, whatever its own flags say.
    if (std::shared_ptr<ITask> next = actor->GetNextTask()) {
      if (auto* successor = dynamic_cast<CActBase*>(next.get())) op(successor);
    }
  });
}

void CActManager::Compact() {
  actors_.erase(std::remove(actors_.begin(), actors_.end(), nullptr), actors_.end());
  // Released outside the list: a destructor that reaches the manager finds it consistent.
  std::vector<std::shared_ptr<CActBase>> removed;
  removed.swap(removed_);
}

void CActManager::Update() {
  RemoveKilled();
  DispatchMessages();
  PrePass();
  UpdatePass();
  PostPass();
}

void CActManager::Draw() { DrawPass(); }

void CActManager::AfterCollisionPass() {
  Pass([](CActBase* actor) { actor->AfterCollision(); });
}

void CActManager::UpdatePass() {
  Pass([](CActBase* actor) { actor->Update(); });
}

void CActManager::PrePass() {
  Pass([](CActBase* actor) { actor->PreUpdate(); });
}

void CActManager::PostPass() {
  Pass([](CActBase* actor) { actor->PostUpdate(); });
}

void CActManager::DrawPass() {
  Pass([](CActBase* actor) { actor->Draw(); });
}

bool CActManager::Exists(int32_t taskId) const {
  for (const auto& actor : actors_) {
    if (actor && actor->ITask::GetId() == taskId && (!actor->IsKilled() || actor->GetNextTask())) return true;
  }
  return false;
}

bool CActManager::HasActors() const { return count_ != 0; }

void CActManager::Attach(std::shared_ptr<ITask> task) {
  Refuse("CActManager::Attach");
  task.reset();
}

std::shared_ptr<ITask> CActManager::GetTask(int32_t) {
  Refuse("CActManager::GetTask");
  return nullptr;
}

void CActManager::AttachActor(std::shared_ptr<CActBase> actor) {
  if (!actor) return;
  if (actor->GetSerial() == 0) ++lastSerial_;
  actor->NoteAttached(actor, lastSerial_);
  MarkListed(*actor, true);
  actor->SetActive(true);
  actors_.push_back(std::move(actor));
  ++count_;
}

void CActManager::DetachEntry(size_t index) {
  std::shared_ptr<CActBase>& entry = actors_[index];
  --count_;
  if (walkDepth_ > 0) {
    removed_.push_back(std::move(entry));
    entry = nullptr;
  } else {
    actors_.erase(actors_.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

void CActManager::Detach(std::shared_ptr<CActBase> actor) {
  if (!actor) return;
  for (size_t i = actors_.size(); i-- > 0;) {
    if (actors_[i] == actor) DetachEntry(i);
  }
  MarkListed(*actor, false);
}

void CActManager::DetachAll() {
  std::vector<std::shared_ptr<CActBase>> listed;
  listed.reserve(count_);
  for (const auto& actor : actors_) {
    if (actor) listed.push_back(actor);
  }
  for (auto& actor : listed) Detach(actor);
  queue_.clear();
}

std::shared_ptr<CActBase> CActManager::Find(int32_t taskId) const {
  for (const auto& actor : actors_) {
    if (actor && actor->ITask::GetId() == taskId) return actor;
  }
  return nullptr;
}

void CActManager::RemoveKilled() {
  // Entry by entry rather than Detach (a scan of the whole list each): an actor listed twice is killed in
  // both entries and leaves with the second one, its successor having been taken at the first.
  Walk([this](CActBase* actor, size_t index) {
    if (!actor->IsKilled()) return;
    std::shared_ptr<CActBase> self = actors_[index];
    if (auto successor = std::dynamic_pointer_cast<CActBase>(self->GetNextTask())) {
      self->SetNextTask(nullptr);
      AttachActor(std::move(successor));
    }
    DetachEntry(index);
    MarkListed(*self, false);
  });
}

void CActManager::Queue(int32_t id, int32_t intValue, float floatValue, int32_t flags) {
  queue_.push_back(stActMessage{id, intValue, floatValue, flags});
}

void CActManager::SendInt(int32_t id, int32_t value) { Queue(id, value, 0.0f, kMessageInt); }

void CActManager::SendFloat(int32_t id, float value) { Queue(id, 0, value, kMessageFloat); }

void CActManager::SendIntFloat(int32_t id, int32_t intValue, float floatValue) {
  Queue(id, intValue, floatValue, kMessageInt | kMessageFloat);
}

void CActManager::BuildIdIndex() {
  idIndex_.clear();
  for (size_t i = 0; i < actors_.size(); ++i) {
    CActBase* actor = actors_[i].get();
    if (!actor) continue;
    const int32_t kind = actor->GetKind();
    if (kind != kActorObject && kind != kActorEnemy) continue;
    if (auto* receiver = dynamic_cast<IActMessageReceiver*>(actor)) {
      idIndex_.push_back(stReceiverEntry{actor->GetId(), static_cast<uint32_t>(i), receiver});
    }
  }
  // Stable by list position within an id: positions were pushed in ascending order.
  std::stable_sort(idIndex_.begin(), idIndex_.end(),
                   [](const stReceiverEntry& a, const stReceiverEntry& b) { return a.id < b.id; });
}

void CActManager::DispatchMessages() {
  // A receiver that dispatches from inside a delivery leaves its messages to the running dispatch, which
  // reaches them anyway; a second dispatch would rebuild the index under the first one's feet.
  if (queue_.empty() || dispatching_) return;
  dispatching_ = true;
  // Receivers by id through a sorted index, so a frame's messages cost a look-up each, not a list walk.
  // The list is held like a walk: positions stay put while receivers attach and detach.
  ++walkDepth_;
  size_t indexed = SIZE_MAX;  // list size the index was built at
  size_t delivered = 0;
  for (size_t m = 0; m < queue_.size(); ++m) {
    if (delivered == kMaxDeliveriesPerDispatch) {
      VeskLog::WriteError("CActManager: %zu messages in one frame; the %zu still queued are dropped",
                          kMaxDeliveriesPerDispatch, queue_.size() - m);
      break;
    }
    ++delivered;
    const stActMessage message = queue_[m];  // a copy: receivers may queue more
    if (indexed != actors_.size()) {
      BuildIdIndex();
      indexed = actors_.size();
    }
    const size_t end = actors_.size();
    auto it = std::lower_bound(idIndex_.begin(), idIndex_.end(), message.targetId,
                               [](const stReceiverEntry& e, int32_t id) { return e.id < id; });
    for (; it != idIndex_.end() && it->id == message.targetId; ++it) {
      // An entry is only ever emptied while the index lives, never reused for another actor.
      CActBase* actor = actors_[it->position].get();
      if (actor && actor->GetId() == message.targetId) Deliver(*it->receiver, message);
    }
    // Actors a receiver attached during this message are reached too, as by a walk of the list.
    for (size_t i = end; i < actors_.size(); ++i) {
      CActBase* actor = actors_[i].get();
      if (actor && actor->GetId() == message.targetId) DeliverIfReceiver(actor, message);
    }
  }
  queue_.clear();
  dispatching_ = false;
  if (--walkDepth_ == 0) Compact();
}

bool CActManager::LoadMap(const CStageInfo* stage) {
  const int32_t mapId = CIngameConstant::GetInstance()->position.mapId;
  const CMapModel* map = nullptr;
  if (stage) {
    for (const CMapModel& candidate : stage->model.maps) {
      if (candidate.mapId == mapId) {
        map = &candidate;
        break;
      }
    }
  }
  if (!map) {
    VeskLog::WriteError("CActManager: the stage has no map %d; nothing is built", mapId);
    return false;
  }
  CBGMManager::GetInstance()->Play(map->music);
  CreateMapChips(stage, *map);
  CreateStageActors(stage, *map);
  return true;
}

void CActManager::CreateMapChips(const CStageInfo*, const CMapModel& map) {
  const int32_t width = map.width;
  const int32_t height = map.height;
  if (width > 0 && height > 0) {
    int32_t column = 0;
    int32_t row = 0;
    for (const CMapChip& chip : map.chips) {
      if (column == width) {
        ++row;
        column = 0;
        if (row == height) break;
      }
      if (chip.chip > 0) AttachActor(CActMapFactory::Create(chip.chip, TileToWorld(column), TileToWorld(row)));
      ++column;
    }
  } else {
    // A grid without rows or columns would otherwise lay its chips out along a line without end.
    VeskLog::WriteError("CActManager: map %d is %d x %d tiles; no tiles are made", map.mapId, width, height);
  }

  const float right = TileToWorld(width) + 1040.0f;
  for (float x : {-1040.0f, right}) {
    AttachActor(CActMap::Make(CActMap::kSideWallId, CActMap::kSideWallClass, x, 0.0f, -1040.0f, -65536.0f, 1040.0f,
                              65536.0f));
  }
  AttachActor(CActMap::Make(CActMap::kKillZoneId, CActMap::kKillZoneClass, 0.0f,
                            TileToWorld(static_cast<int32_t>(std::min<int64_t>(int64_t{height} + 2, INT32_MAX))),
                            -65536.0f, 0.0f, 65536.0f, 65536.0f));
}

void CActManager::CreateStageActors(const CStageInfo*, const CMapModel& map) {
  CIngameConstant* run = CIngameConstant::GetInstance();
  stStagePosition& start = run->position;

  for (const CObjectChip& placement : map.placements) {
    const int32_t kind = placement.kind;
    const float x = TileToWorld(placement.column);
    const float y = TileToWorld(placement.row);
    stPlacement values;
    values.id = kind;
    values.x = x;
    values.y = y;
    values.mode = CutTowardZero(placement.mode);
    values.int1 = placement.int1;
    values.int2 = placement.int2;
    values.int3 = placement.int3;
    values.speed = placement.speed;
    values.float2 = static_cast<float>(placement.float2);
    if (kind >= 1 && kind <= 139) {
      AttachActor(CActEnemyFactory::CreateEnemy(values));
    } else if (kind >= 140 && kind <= 299 && kind != CIndiManager::kHintKind) {
      // Hint bubbles are the hint manager's to make: the object factory has nothing for them.
      AttachActor(CActObjectFactory::CreateObject(values));
      if (kind == 282) CCameraObject::GetInstance()->SetScrollPoint(x, y);
    } else if (kind == 300) {
      if (!run->startFixed) {
        start.startX = x;
        start.startY = y;
      }
    } else if (kind >= 301 && kind <= 304) {
      if (!run->startFixed) {
        start.playerStartsExist = 1;
        start.playerStartX[kind - 301] = x + 20.0f;
        start.playerStartY[kind - 301] = y;
      }
    }
  }

  const int32_t players = std::clamp(run->playerCount, 0, kRunPlayers);
  for (int32_t i = 0; i < players; ++i) {
    float x = static_cast<float>(i * 40) + start.startX;
    float y = start.startY;
    if (start.playerStartsExist) {
      x = start.playerStartX[i];
      y = start.playerStartY[i];
    }
    std::shared_ptr<CActPlayer> player = CActPlayerFactory::Create(300 + run->character[i], x, y, i, run->colour[i]);
    if (!player) continue;
    player->SetCoins(run->coins[i]);
    player->SetLives(run->present[i] ? run->lives[i] : 0);
    if (run->power[i] < 1 && run->lives[i] > 0) run->power[i] = 2;
    if (run->lives[i] <= 0 || !run->present[i]) player->OnEvent(kEventStartDead);
    player->SetPower(run->power[i]);
    AttachActor(player);
    CCameraObject::GetInstance()->AddFollowed(player);
    CPlayerMonitor::GetInstance()->AddPlayer(player.get());
  }
}
