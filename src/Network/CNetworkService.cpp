#include "src/Network/CNetworkService.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <system_error>

#include "platform/net/UdpSocket.h"
#include "src/Network/CNet/CNetGlue.h"

namespace Network {

namespace {

std::unique_ptr<CNetworkService>& Instance() {
  static std::unique_ptr<CNetworkService> instance;
  return instance;
}

// A job whose thread cannot be made counts as finished with the results its Prepare left: nothing may
// throw across a frame.
void StartJob(CThreadProcess& job) {
  try {
    job.Start();
  } catch (const std::system_error&) {
  }
}

}  // namespace

CNetworkService& CNetworkService::GetInstance() {
  if (!Instance()) Instance() = std::make_unique<CNetworkService>();
  return *Instance();
}

void CNetworkService::ResetInstance() { Instance().reset(); }

bool CNetworkService::HasInstance() { return Instance() != nullptr; }

CNetworkService::CNetworkService()
    : opener_(std::make_unique<CUPnPOpener>(this)),
      stun_(std::make_unique<CStun>(this)),
      ipv4Checker_(std::make_unique<CIPv4Checker>(this)),
      ipv6Checker_(std::make_unique<CIPv6Checker>(this)),
      echo_(std::make_unique<CUDPEchoServer>(this)),
      ipv4PortChecker_(std::make_unique<CIPv4PortChecker>(this)),
      ipv6PortChecker_(std::make_unique<CIPv6PortChecker>(this)),
      closer_(std::make_unique<CUPnPCloser>(this)),
      roomRegister_(std::make_unique<CLobbyHost::CRoomRegister>(&lobby_)),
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
  if (setting_.natCheckState != 0) return;
  stNodeInfo& info = setting_.nodeInfo;
  if (!IsValidUuidText(info.uuid)) info.uuid = boost::uuids::to_string(boost::uuids::random_generator()());
  lobby_.baseUrl = hosts.lobbyUrl;
  lobby_.productCode = productCode;
  StartJob(*opener_);
  setting_.natCheckState = 1;
}

bool CNetworkService::UpdateNatCheck() {
  stNetworkSetting& s = setting_;
  switch (s.natCheckState) {
    case 1:
      if (!opener_->IsFinished()) break;
      s.upnpActive = opener_->Success() != 0 ? 1 : 0;
      // Without a mapping the port is reached as itself, also after an earlier check mapped another one.
      s.mappedPort = s.upnpActive != 0 ? static_cast<uint32_t>(opener_->ExternalPort()) : s.port;
      s.natCheckState = 2;
      StartJob(*ipv4Checker_);
      StartJob(*ipv6Checker_);
      break;
    case 2:
      if (!ipv4Checker_->IsFinished() || !ipv6Checker_->IsFinished()) break;
      s.natCheckState = 3;
      StartJob(*stun_);
      break;
    case 3:
      if (!stun_->IsFinished()) break;
      s.natCheckState = 4;
      // The echo first: the check service's probe may arrive as soon as a checker has asked for it.
      echo_->Start();
      if (!s.nodeInfo.globalIpv4.empty()) StartJob(*ipv4PortChecker_);
      if (!s.nodeInfo.globalIpv6.empty()) StartJob(*ipv6PortChecker_);
      break;
    case 4: {
      // A checker that was not started is finished.
      if (!ipv4PortChecker_->IsFinished() || !ipv6PortChecker_->IsFinished()) break;
      s.natCheckState = 5;
      echo_->Stop();
      stNodeInfo& info = s.nodeInfo;
      const int32_t v4 = ipv4PortChecker_->Result();
      if (!info.globalIpv4.empty() && v4 > 0) {
        s.ipv4PortOpen = 1;
        info.natType = kNatFullCone;
        info.globalIpv4Port = static_cast<uint16_t>(v4);
      }
      const int32_t v6 = ipv6PortChecker_->Result();
      if (!info.globalIpv6.empty() && v6 > 0) {
        s.ipv6PortOpen = 1;
        info.globalIpv6Port = static_cast<uint16_t>(v6);
      }
      break;
    }
    default:
      break;
  }
  return s.natCheckState == 5;
}

void CNetworkService::RestartNatCheck() {
  echo_->Stop();
  setting_.natCheckState = 0;
  if (setting_.upnpActive != 0) StartJob(*closer_);
  setting_.closePending = 1;
}

bool CNetworkService::PollUPnPClose() {
  if (setting_.closePending == 0) return true;
  if (!closer_->IsFinished()) return false;
  // Removed: nothing is left to remove at exit (the port may be someone else's by then).
  if (setting_.upnpActive != 0 && closer_->Success() != 0) setting_.upnpActive = 0;
  setting_.upnpOption = 0;
  setting_.ipv4PortOpen = 0;
  setting_.ipv6PortOpen = 0;
  setting_.closePending = 0;
  productCode = 0;
  lobby_.productCode = 0;
  return true;
}

void CNetworkService::ResetLobby() {
  stRoomInfo& room = setting_.room;
  room.id = 0;
  room.type = 0;
  room.name.clear();
  room.comment.clear();
  room.password.clear();
  room.playerCount = 0;
  room.difficulty = 0;
  room.roomKey = 0;
  roomRegister_->Stop();
  lobby_.refreshKey.store(0);
  lobby_.baseUrl = hosts.lobbyUrl;
  lobby_.productCode = productCode;
  // A job still running fills its own record when it ends; its Prepare cleared it already.
  if (roomList_->IsFinished()) roomList_->Clear();
  if (roomNode_->IsFinished()) roomNode_->node.password.clear();
}

void CNetworkService::CloseUPnPAtExit() {
  if (setting_.upnpActive == 0) return;
  closer_->Wait();
  StartJob(*closer_);
  closer_->Wait();
  if (closer_->Success() != 0) setting_.upnpActive = 0;
}

eNatFailure NatCheckFailure(const stNetworkSetting& setting) {
  const stNodeInfo& info = setting.nodeInfo;
  if (setting.natCheckState != 5 || info.natType != kNatUnknown) return eNatFailure::kNone;
  if (info.localIpv4.empty()) return eNatFailure::kNoRoute;
  if (info.globalIpv4.empty()) return eNatFailure::kNoCheckReply;
  return eNatFailure::kPortClosed;
}

bool SetNetworkUUID(const std::string& uuid) {
  if (!IsValidUuidText(uuid)) return false;
  CNetworkService::GetInstance().Setting().nodeInfo.uuid = uuid;
  return true;
}

std::string GetLocalIPv4Address() {
  // A documentation address: connecting a datagram socket sends nothing, it only picks the route.
  std::string local;
  if (!NetSocket::LocalAddressToward("192.0.2.4", 0, &local)) return std::string();
  return local;
}

}  // namespace Network
