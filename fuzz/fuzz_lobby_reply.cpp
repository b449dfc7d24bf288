// The lobby's replies as the room-list and room-node jobs read them. Input: a selector byte (bit 0: node
// reply; bits 1-3: own NAT type; bit 4: own IPv6), then the reply body. Properties: every listed room keeps
// its texts within the cap and a joinability of 0 or 2; a node reply's host is a numeric address with a port.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "src/Network/CLobby.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const std::vector<uint8_t> body(data + 1, data + size);
  if (selector & 1) {
    Network::stRoomNode node;
    const int32_t result = Network::ParseRoomNode(body, &node);
    if (result < 0 && (!node.host.empty() || node.port != 0)) std::abort();
    if (!node.host.empty() && (!Network::IsNumericAddress(node.host) || node.port == 0)) std::abort();
    return 0;
  }
  std::vector<Network::stRoomInfo> rooms;
  Network::ParseRoomList(body, (selector >> 1) & 7, (selector & 16) != 0, &rooms);
  for (const Network::stRoomInfo& room : rooms) {
    if (room.joinable != 0 && room.joinable != 2) std::abort();
    if (room.name.size() > Network::kLobbyTextLimit || room.comment.size() > Network::kLobbyTextLimit ||
        room.userName.size() > Network::kLobbyTextLimit) {
      std::abort();
    }
  }
  return 0;
}
