// Network traffic in order, from arbitrary bytes: the first byte picks the agent's state and side, the rest
// is cut into packets (a 16-bit little-endian length, then that many bytes). Every packet goes, in order and
// with the clock moving on, through the host's agent list and to one agent with a timer step between, so a
// stream announced and then its chunks, or a message layer fed several packets, is in reach. On a transport
// that is not started nothing leaves; no read outside the input, no crash, no growth beyond the limits.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzNetPeers.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CNet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Network::CNet* host = FuzzHost();
  Network::CNet* client = FuzzClient();
  if (size == 0 || size > 64 * 1024) return 0;
  const uint8_t pick = data[0];
  NetSocket::stUdpAddress source;
  NetSocket::ParseNumericAddress("127.0.0.1", 4000, false, &source);
  const std::string key = NetSocket::AddressKey(source);
  const int32_t states = Network::kAgentClosed - Network::kAgentNew + 1;
  auto agent = std::make_shared<Network::CAgent>(key, client, (pick & 0x80) != 0, (pick & 0x40) ? 3 : 1);
  agent->SetState(Network::kAgentNew + (pick & 0x3F) % states);
  uint32_t now = 1000;
  size_t pos = 1;
  while (pos + 2 <= size) {
    const size_t length = data[pos] | static_cast<size_t>(data[pos + 1]) << 8;
    pos += 2;
    if (length > size - pos || length > 1500) break;
    const uint8_t* packet = data + pos;
    pos += length;
    const Network::stReceivedDatagram d{packet, length, &source, &key, now, 0};
    if (length >= Network::CNet::kMinPacket && length <= Network::CNet::kMaxPacket) host->AgentList().OnDataPacket(d);
    agent->OnReceivePacket(packet, length, now, 0);
    agent->Tick();
    now += 16;
  }
  ResetFuzzPeers();
  return 0;
}
