#pragma once
// Owns every live actor of the current stage and runs them. Each frame it drops the actors killed in the
// previous one (their successors take their place at the end of the list), delivers the messages actors
// queued for one another by id, then runs the pre-update, update and post-update passes in list order; the
// in-game state runs the after-collision and draw passes later in the frame. It also builds a map's actors
// from the stage data: the tiles, the side walls and the kill zone, the placed enemies and objects, the
// players.
//
// The list may change while it is walked: actors appended during a pass run in the same pass (a bullet
// fired in an update moves in the frame it was made), and actors removed during a pass stay alive until the
// pass is over. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "src/stage/CActBase.h"

class CStageInfo;
class IActMessageReceiver;
class CMapModel;

// One queued actor message.
struct stActMessage {
  int32_t targetId = 0;    // actor id of the receivers
  int32_t intValue = 0;    // 0 when only a float is sent
  float floatValue = 0.0f;  // 0 when only an int is sent
  int32_t flags = 0;       // kMessageInt | kMessageFloat
};

class CActManager {
 public:
  static constexpr int32_t kMessageInt = 1;
  static constexpr int32_t kMessageFloat = 2;
  // Messages delivered by one DispatchMessages at most: receivers that keep sending to one another would
  // otherwise never let the frame go on. The rest are dropped (logged).
  static constexpr size_t kMaxDeliveriesPerDispatch = 16384;
  static constexpr float kTileSize = 40.0f;

  // The singleton, made on first use. DestroyInstance (the in-game scene's end, tests) deletes it.
  static CActManager* Create();
  static CActManager* GetInstance();
  static void DestroyInstance();
  static bool HasInstance();
  // Run by the destructor after every actor is gone: the families release their factories here (the
  // bullet pool), so that no actor outlives what it was made from. Empty unregisters.
  static void SetTeardown(std::function<void()> teardown);

  CActManager() = default;
  CActManager(const CActManager&) = delete;
  CActManager& operator=(const CActManager&) = delete;

  // RemoveKilled, DispatchMessages, PrePass, UpdatePass, PostPass.
  virtual void Update();
  // DrawPass.
  virtual void Draw();
  virtual void AfterCollisionPass();
  // True when a listed actor has the task id and is alive, or killed with a successor to take its place.
  virtual bool Exists(int32_t taskId) const;
  virtual bool HasActors() const;
  // Refused (printed): actors go through AttachActor. The task passed is released.
  virtual void Attach(std::shared_ptr<ITask> task);
  // Appends the actor (twice means listed twice), marks it listed and active. Null is ignored. An actor's
  // first attach gives it the manager's next serial (1, 2, ...); a later attach keeps the one it has.
  virtual void AttachActor(std::shared_ptr<CActBase> actor);
  // Detaches every actor in order and empties the message queue.
  virtual void DetachAll();
  // The first listed actor with the task id, killed or not; empty when none.
  virtual std::shared_ptr<CActBase> Find(int32_t taskId) const;
  // Builds the current map (CIngameConstant's map id) of the stage: music, tiles, walls, placements,
  // players. False, with nothing built, when the stage has no map of that id (an empty stage included).
  virtual bool LoadMap(const CStageInfo* stage);
  // Queue a message to every actor with this id, delivered at the start of the next frame.
  virtual void SendInt(int32_t id, int32_t value);
  virtual void SendFloat(int32_t id, float value);
  virtual void SendIntFloat(int32_t id, int32_t intValue, float floatValue);
  // Every actor leaves the list (listed flag cleared) and is released before the teardown runs.
  virtual ~CActManager();
  // Removes every entry holding the actor and clears its listed flag.
  virtual void Detach(std::shared_ptr<CActBase> actor);
  // Drops killed actors; a killed actor's successor, when it is an actor, is appended in its place (and
  // examined again by the same sweep).
  virtual void RemoveKilled();
  // Delivers the queued messages in order to kinds 1 and 2 with the id (float first, then int); a message
  // queued during delivery is delivered in the same call. Then the queue is empty.
  virtual void DispatchMessages();
  virtual void UpdatePass();
  virtual void PrePass();
  virtual void PostPass();
  virtual void DrawPass();
  // The placements of the map, then the players.
  virtual void CreateStageActors(const CStageInfo* stage, const CMapModel& map);
  // The tiles of the grid, the two side walls and the kill zone.
  virtual void CreateMapChips(const CStageInfo* stage, const CMapModel& map);
  // Refused (printed); always empty.
  virtual std::shared_ptr<ITask> GetTask(int32_t taskId);

  // Listed actors (a twice-listed actor counts twice).
  size_t GetActorCount() const { return count_; }
  const std::vector<stActMessage>& GetQueuedMessages() const { return queue_; }
  // Every listed actor in list order.
  template <class Visit>
  void ForEachActor(Visit visit) const {
    for (const auto& actor : actors_) {
      if (actor) visit(*actor);
    }
  }

 private:
  template <class Visit>
  void Walk(Visit visit);
  template <class Op>
  void Pass(Op op);
  void Compact();
  void Queue(int32_t id, int32_t intValue, float floatValue, int32_t flags);
  void BuildIdIndex();
  void DetachEntry(size_t index);

  std::vector<std::shared_ptr<CActBase>> actors_;  // null entries are removed actors, dropped after the walk
  size_t count_ = 0;
  uint32_t lastSerial_ = 0;
  int walkDepth_ = 0;
  bool dispatching_ = false;
  std::vector<std::shared_ptr<CActBase>> removed_;  // kept alive until the walk that removed them is over
  std::vector<stActMessage> queue_;
  struct stReceiverEntry {
    int32_t id;
    uint32_t position;  // in the list
    IActMessageReceiver* receiver;
  };
  std::vector<stReceiverEntry> idIndex_;  // the receivers by id, then list order
};
