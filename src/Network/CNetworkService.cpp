#include "src/Network/CNetworkService.h"

#include "src/Network/CNet/CNetGlue.h"

// Placeholder until the NAT check lands: the check ends at once with no result.
namespace Network {

namespace {
std::unique_ptr<CNetworkService>& Instance() {
  static std::unique_ptr<CNetworkService> instance;
  return instance;
}
}  // namespace

CNetworkService& CNetworkService::GetInstance() {
  if (!Instance()) Instance() = std::make_unique<CNetworkService>();
  return *Instance();
}

void CNetworkService::ResetInstance() { Instance().reset(); }

CNetworkService::CNetworkService()
    : roomRegister_(std::make_unique<CLobbyHost::CRoomRegister>(&lobby_)),
      roomCloser_(std::make_unique<CLobbyHost::CRoomCloser>(&lobby_)),
      roomList_(std::make_unique<CLobbyClient::CRoomListGettter>(&lobby_)),
      roomNode_(std::make_unique<CLobbyClient::CRoomNodeGettter>(&lobby_)) {
  setting_.nodeInfo.playerFlag = 1;
  setting_.nodeInfo.globalIpv6Port = setting_.port;
  setting_.nodeInfo.localPort = setting_.port;
  lobby_.nodeInfo = &setting_.nodeInfo;
  lobby_.room = &setting_.room;
}

CNetworkService::~CNetworkService() = default;

void CNetworkService::StartNatCheck() {
  if (setting_.natCheckState == 0) setting_.natCheckState = 5;
}
bool CNetworkService::UpdateNatCheck() { return setting_.natCheckState == 5; }
void CNetworkService::RestartNatCheck() { setting_.natCheckState = 0; }
bool CNetworkService::PollUPnPClose() { return true; }
void CNetworkService::ResetLobby() {}
void CNetworkService::CloseUPnPAtExit() {}

bool SetNetworkUUID(const std::string& uuid) {
  if (!IsValidUuidText(uuid)) return false;
  CNetworkService::GetInstance().Setting().nodeInfo.uuid = uuid;
  return true;
}

std::string GetLocalIPv4Address() { return std::string(); }

}  // namespace Network
