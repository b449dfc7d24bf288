/*
 * Runs the network close task and checks what it does about the lobby room. For a host, the first
 * update moves the room id from the registration to the closer; for a joiner it just counts the
 * frame. Task and test meet in shared singletons, so the fixture clears them before and after each
 * test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "src/Network/CNetworkService.h"
#include "src/scenes/CNetWorkCloseTask.h"
#include "src/shell/CMainTaskManager.h"
#include "src/stage/CIngameConstant.h"

namespace {

class NetWorkCloseTest : public testing::Test {
 protected:
  void SetUp() override {
    CIngameConstant::DestroyInstance();
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
    // Has to follow the clearing of the scene creators, which would drop this one again.
    RegisterNetWorkCloseScene();
    Network::CNetworkService::ResetInstance();
  }
  void TearDown() override {
    Network::CNetworkService::ResetInstance();
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
    CIngameConstant::DestroyInstance();
  }
};

TEST_F(NetWorkCloseTest, AJoinerSendsNothingToTheLobby) {
  CIngameConstant::Create()->lobby = 0;
  CNetWorkCloseTask task;
  task.Update();
  task.Update();
  EXPECT_FALSE(task.ClosedRoom());
  EXPECT_EQ(task.Frames(), 2);
}

TEST_F(NetWorkCloseTest, AHostClosesItsFinishedRegistration) {
  CIngameConstant::Create()->lobby = 1;
  Network::CNetworkService& service = Network::CNetworkService::GetInstance();
  // Read before the update, which leaves kNoRegistration in its place.
  const int64_t id = service.RoomRegister().RoomId();
  CNetWorkCloseTask task;
  task.Update();
  EXPECT_TRUE(task.ClosedRoom());
  EXPECT_EQ(service.RoomCloser().roomId, id);
  EXPECT_EQ(service.RoomRegister().RoomId(), Network::CLobbyHost::CRoomRegister::kNoRegistration);
  EXPECT_FALSE(service.RoomRegister().Refreshing());
  task.Update();  // once only
  EXPECT_TRUE(task.ClosedRoom());
}

TEST_F(NetWorkCloseTest, EnteringTheSceneAgainKeepsTheOneTask) {
  ITask* first = StartNetWorkCloseTask();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(StartNetWorkCloseTask(), first);
}

}  // namespace
