#include "src/Network/CLobby.h"

// Placeholder bodies until the lobby client lands: every job ends at once without an answer.
namespace Network {

CLobbyHost::CRoomRegister::~CRoomRegister() { Join(); }
void CLobbyHost::CRoomRegister::Stop() {
  Join();
  roomId_.store(kNoRegistration);
}
bool CLobbyHost::CRoomRegister::Refreshing() const { return false; }
void CLobbyHost::CRoomRegister::Prepare() { roomId_.store(kNoRegistration); }
void CLobbyHost::CRoomRegister::Run() {}
void CLobbyHost::CRoomRegister::StartRefresh() {}
void CLobbyHost::CRoomRegister::StopRefresh() {}
void CLobbyHost::CRoomRegister::RefreshLoop() {}
void CLobbyHost::CRoomCloser::Run() {}
void CLobbyClient::CRoomListGettter::Prepare() {
  rooms_.clear();
  success_.store(0);
}
void CLobbyClient::CRoomListGettter::Run() {}
void CLobbyClient::CRoomNodeGettter::Prepare() { result_.store(kNoAnswer); }
void CLobbyClient::CRoomNodeGettter::Run() {}
int32_t RoomJoinability(int32_t, bool, int32_t, bool) { return 2; }

}  // namespace Network
