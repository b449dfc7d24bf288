#pragma once
// The one object that knows how other players reach this copy: the NAT check's results (addresses, ports,
// NAT type, the UPnP mapping) and the lobby state. Driven from the game thread one step a frame; the work
// runs in background jobs.
#include <cstdint>
#include <memory>
#include <string>

#include "src/Network/CLobby.h"
#include "src/Network/CNatCheckJobs.h"
#include "src/Network/CNet/CNetCodec.h"
#include "src/Network/NetSetting.h"

namespace Network {

// NAT types (the lobby and the transport share them).
enum : int32_t {
  kNatUnknown = 0,
  kNatNone = 1,
  kNatFullCone = 2,
  kNatRestricted = 3,
  kNatPortRestricted = 4,
  kNatSymmetric = 5,
};

struct stNetworkSetting {
  int32_t natCheckState = 0;  // 0 idle, 1 UPnP, 2 addresses, 3 STUN, 4 port checks, 5 done
  uint16_t port = 80;
  uint32_t mappedPort = 80;  // the UPnP mapping's external port, else the port
  stNodeInfo nodeInfo;
  stRoomInfo room;
  std::u16string upnpDescription;
  uint8_t upnpOption = 0;
  uint8_t ipv4PortOpen = 0;
  uint8_t ipv6PortOpen = 0;
  uint8_t closePending = 0;
  uint8_t upnpActive = 0;
};

class CNetworkService {
 public:
  static CNetworkService& GetInstance();
  // Tests: a fresh service (waits for the jobs of the old one).
  static void ResetInstance();
  // Whether the service was made (shut-down does not make one only to close it).
  static bool HasInstance();

  CNetworkService();
  ~CNetworkService();
  CNetworkService(const CNetworkService&) = delete;
  CNetworkService& operator=(const CNetworkService&) = delete;

  stNetworkSetting& Setting() { return setting_; }
  // Set before StartNatCheck (the lobby's root and the product code are copied to the lobby record there).
  stServiceHosts hosts;
  uint64_t productCode = 0;
  // Seams: how the router is found (a UPnP search by default) and how the STUN test runs.
  PortMapperFactory portMapperFactory = UpnpPortMapperFactory();
  StunTestRun stunTest = DefaultStunTest();

  // Only from state 0: a valid UUID (a new one when needed), the UPnP opener, state 1.
  void StartNatCheck();
  // One step of the check; true exactly when it is done (state 5).
  bool UpdateNatCheck();
  // Back to state 0 for a new check: a mapping still open is removed first (close pending).
  void RestartNatCheck();
  // True when no UPnP removal is pending; the end of one clears the option, the port flags and the code.
  bool PollUPnPClose();
  // Clears the room record, stops a registration's refresh, empties the room list and the typed password.
  void ResetLobby();
  // At program exit: removes an open mapping and waits for it.
  void CloseUPnPAtExit();

  CUPnPOpener& Opener() { return *opener_; }
  CStun& Stun() { return *stun_; }
  CIPv4Checker& Ipv4Checker() { return *ipv4Checker_; }
  CIPv6Checker& Ipv6Checker() { return *ipv6Checker_; }
  CUDPEchoServer& EchoServer() { return *echo_; }
  CIPv4PortChecker& Ipv4PortChecker() { return *ipv4PortChecker_; }
  CIPv6PortChecker& Ipv6PortChecker() { return *ipv6PortChecker_; }
  CUPnPCloser& Closer() { return *closer_; }

  stLobbyRecord& Lobby() { return lobby_; }
  CLobbyHost::CRoomRegister& RoomRegister() { return *roomRegister_; }
  CLobbyHost::CRoomCloser& RoomCloser() { return *roomCloser_; }
  CLobbyClient::CRoomListGettter& RoomList() { return *roomList_; }
  CLobbyClient::CRoomNodeGettter& RoomNode() { return *roomNode_; }

 private:
  stNetworkSetting setting_;
  // Jobs are destroyed in the reverse order of this list; each waits for its running Run.
  std::unique_ptr<CUPnPOpener> opener_;
  std::unique_ptr<CStun> stun_;
  std::unique_ptr<CIPv4Checker> ipv4Checker_;
  std::unique_ptr<CIPv6Checker> ipv6Checker_;
  std::unique_ptr<CUDPEchoServer> echo_;
  std::unique_ptr<CIPv4PortChecker> ipv4PortChecker_;
  std::unique_ptr<CIPv6PortChecker> ipv6PortChecker_;
  std::unique_ptr<CUPnPCloser> closer_;
  stLobbyRecord lobby_;
  std::unique_ptr<CLobbyHost::CRoomRegister> roomRegister_;
  std::unique_ptr<CLobbyHost::CRoomCloser> roomCloser_;
  std::unique_ptr<CLobbyClient::CRoomListGettter> roomList_;
  std::unique_ptr<CLobbyClient::CRoomNodeGettter> roomNode_;
};

// Why a finished check found no way for other players to reach this copy (its NAT type unknown), the first
// that holds: no interface routes to the internet; neither the check service nor the STUN server told this
// copy's address; the address is known but the UDP port did not answer the check service's probe.
enum class eNatFailure { kNone, kNoRoute, kNoCheckReply, kPortClosed };
eNatFailure NatCheckFailure(const stNetworkSetting& setting);

// The node information's UUID when the text is a valid UUID (true); otherwise nothing changes.
bool SetNetworkUUID(const std::string& uuid);
// The address of the interface that routes to the internet, dotted decimal; empty when there is none.
std::string GetLocalIPv4Address();

}  // namespace Network
