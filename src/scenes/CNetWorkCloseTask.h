#pragma once
// The network close scene (scene 7), entered when a network game ends or is cancelled: on its first
// update the transport leaves the game and, when this copy registered a room, the room's refresh stops
// and the lobby is asked to close it. The game shell steps the transport until it has closed and then
// leaves the scene; the close request runs on in the network service.
#include <cstdint>

#include "src/shell/ITask.h"

class CNetWorkCloseTask : public ITask {
 public:
  explicit CNetWorkCloseTask(int32_t id = 0) : ITask(id) {}

  void Update() override;
  void Init() override;

  int32_t State() const { return state_; }
  int32_t Frames() const { return frames_; }
  // True when Init asked the lobby to close the own room.
  bool ClosedRoom() const { return closedRoom_; }

 private:
  int32_t state_ = 0;
  int32_t requestedState_ = 0;
  int32_t stateFrames_ = 0;
  int32_t frames_ = 0;
  bool closedRoom_ = false;
};

// The scene's starter: a close task already there is kept.
ITask* StartNetWorkCloseTask();
void RegisterNetWorkCloseScene();
