#include "Network/CNet/CNetGlue.h"

#include <boost/lexical_cast.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "Network/CNet/CNet.h"
#include "Network/CNet/CNetText.h"
#include "stage/CIngameConstant.h"

namespace Network {

void SetNetworkPort(CNet& net, uint16_t port) {
  net.ownNodeInfo.localPort = port;
  net.ownNodeInfo.globalIpv6Port = port;
}

void SetNetworkUserName(CNet& net, const std::u16string& name) {
  net.userName = name;
  net.ownNodeInfo.userName = ConvertToUtf8(name);
}

void SetNetworkProductCode(CNet& net, uint64_t code) { net.productCode = code; }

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
  if (it != run.nodeSlots.end() && it->second < kRunPlayers) run.slotTaken[it->second] = 0;
  run.nodeSlots[nodeId] = static_cast<uint8_t>(slot);
  run.slotTaken[slot] = 1;
  return true;
}

}  // namespace Network
