/*
 * Ends this copy's part in a network game: Init drops the connection and, for a host whose
 * registration has finished, passes the room's id from the registration to the close request.
 * Update then just counts frames.
 */
#include "src/scenes/CNetWorkCloseTask.h"

#include <memory>

#include "src/Network/CNet/CNet.h"
#include "src/Network/CNetworkService.h"
#include "src/shell/CMainTaskManager.h"
#include "src/stage/CIngameConstant.h"

void CNetWorkCloseTask::Init() {
  requestedState_ = 0;
  Network::CNet::GetInstance().Disconnect();
  CIngameConstant* run = CIngameConstant::GetInstance();
  Network::CNetworkService& service = Network::CNetworkService::GetInstance();
  // A registration still under way is left alone: its refresh ends at the next lobby reset or at exit.
  if (run == nullptr || run->lobby == 0 || !service.RoomRegister().IsFinished()) return;
  // The id is read before Stop and given to the closer before its Start, so the request goes out
  // for the room this copy registered.
  const int64_t roomId = service.RoomRegister().RoomId();
  service.RoomRegister().Stop();
  service.RoomCloser().roomId = roomId;
  closedRoom_ = service.RoomCloser().Start();
}

void CNetWorkCloseTask::Update() {
  ITask::Update();
  if (requestedState_ != state_) {
    state_ = requestedState_;
    stateFrames_ = 0;
    frames_ = 0;
  }
  ++frames_;
}

ITask* StartNetWorkCloseTask() { return CMainTaskManager::CreateInstance()->StartSceneTask(SceneId::NetWorkClose); }

void RegisterNetWorkCloseScene() {
  CMainTaskManager::SetSceneCreator(SceneId::NetWorkClose,
                                    []() -> std::shared_ptr<ITask> { return std::make_shared<CNetWorkCloseTask>(0); });
}
