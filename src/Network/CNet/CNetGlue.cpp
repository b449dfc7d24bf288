/*
 * Writes the port, user name and product code to both the network service and CNet, which hold
 * their own copies, and offers small helpers for menu input, text checks and a run's node tables.
 * The short form of each setter fetches the two singletons and calls the longer one, which does
 * the work. The two node functions change a run's tables under the lock of the table concerned.
 */
#include "src/Network/CNet/CNetGlue.h"

#include <boost/lexical_cast.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "engine/text/VeskEncoding.h"
#include "src/Network/CNet/CNet.h"
#include "src/Network/CNet/CNetText.h"
#include "src/Network/CNetworkService.h"
#include "src/shell/ButtonState.h"
#include "src/shell/KeyMap.h"
#include "src/shell/VeskMain.h"
#include "src/stage/CIngameConstant.h"

namespace Network {

const char* const kPortLockedText = "初期化後にポート番号を変更することは出来きません";

void SetNetworkPort(uint16_t port) { SetNetworkPort(CNetworkService::GetInstance(), CNet::GetInstance(), port); }

void SetNetworkPort(CNetworkService& service, CNet& net, uint16_t port) {
  stNetworkSetting& setting = service.Setting();
  // The check comes before any write, so a refused change leaves every copy as it was; setting the
  // same port again is accepted in any state. What is thrown is the const char* itself, which a
  // handler for std::exception does not catch.
  if (port != setting.port && setting.natCheckState != 0) throw kPortLockedText;
  setting.port = port;
  setting.mappedPort = port;
  setting.nodeInfo.globalIpv6Port = port;
  setting.nodeInfo.localPort = port;
  net.ownNodeInfo.globalIpv6Port = port;
  net.ownNodeInfo.localPort = port;
}

void SetNetworkUserName(const std::u16string& name) {
  SetNetworkUserName(CNetworkService::GetInstance(), CNet::GetInstance(), name);
}

void SetNetworkUserName(CNetworkService& service, CNet& net, const std::u16string& name) {
  // The node information holds the name as UTF-8, while net.userName keeps the UTF-16 text.
  const std::string utf8 = ConvertToUtf8(name);
  service.Setting().nodeInfo.userName = utf8;
  net.userName = name;
  net.ownNodeInfo.userName = utf8;
}

void SetNetworkProductCode(uint64_t code) {
  SetNetworkProductCode(CNetworkService::GetInstance(), CNet::GetInstance(), code);
}

void SetNetworkProductCode(CNetworkService& service, CNet& net, uint64_t code) {
  service.productCode = code;
  service.Lobby().productCode = code;
  net.productCode = code;
}

std::string ConvertToMultiByte(const std::u16string& text) { return VeskEncoding::Utf8ToSjis(ConvertToUtf8(text)); }

bool IsMenuButtonPressed(uint16_t bits) {
  // Zero has to leave here: the search below would find no set bit to stop at, and the pad test
  // would be true.
  if (bits == 0) return false;
  const stPlayerKeyMap& map = KeyMaps()[0];
  if (map.useKeyboard == 1) {
    // In keyboard mode only the highest set bit counts: for 0x0005 that is bit 2, so keys[2] is
    // looked up and bit 0 ignored. The pad path below wants all the bits pressed.
    int highest = 15;
    while ((bits & (1u << highest)) == 0) --highest;
    if (highest >= kButtonCount) return false;  // no key stands for a bit past the eleven buttons
    const int key = DikToVirtualKey(map.keys[highest]);
    return key != 0 && WasKeyPressed(key);
  }
  return (ButtonStates()[0].pressed & bits) == bits;
}

// Empty text passes, and only ASCII letters and digits do, so full-width digits fail.
bool IsAlnumText(const char16_t* text) {
  for (const char16_t* p = text; *p != 0; ++p) {
    const char16_t c = *p;
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
  }
  return true;
}

bool IsValidUuidText(const std::string& text) {
  if (text.empty()) return false;
  try {
    // The cast must consume the whole text, so characters after a complete uuid make it fail.
    boost::lexical_cast<boost::uuids::uuid>(text);
    return true;
  } catch (const boost::bad_lexical_cast&) {
    return false;
  }
}

void AddAddingNode(CIngameConstant& run, uint16_t nodeId) {
  NET_LOCK_AS(lock, run.addingNodesLock, "AddingNodeListCS");
  run.addingNodes.insert(nodeId);
}

bool SetNodeSlot(CIngameConstant& run, uint16_t nodeId, int32_t slot) {
  if (slot < 0 || slot >= kRunPlayers) return false;
  NET_LOCK_AS(lock, run.networkInfoLock, "NetworkInfoCS");
  // A node that moves frees the slot it had.
  auto it = run.nodeSlots.find(nodeId);
  // The old slot is freed before the new one is marked: for a node set again to slot 2, the
  // reverse order would leave slot 2 marked free.
  if (it != run.nodeSlots.end() && it->second < kRunPlayers) run.slotTaken[it->second] = 0;
  run.nodeSlots[nodeId] = static_cast<uint8_t>(slot);
  run.slotTaken[slot] = 1;
  return true;
}

}  // namespace Network
