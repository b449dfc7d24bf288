#include "src/Network/CNetGameStart.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/core/VeskLog.h"
#include "engine/text/VeskEncoding.h"
#include "platform/net/UdpSocket.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CNet.h"
#include "src/Network/CNet/CNetCodec.h"
#include "src/Network/CNet/CNetGlue.h"
#include "src/Network/CNet/CNetText.h"
#include "src/Network/CNetworkService.h"
#include "src/shell/GamePorts.h"
#include "src/shell/SaveData.h"
#include "src/shell/VersionCheck.h"
#include "src/stage/CIngameConstant.h"

namespace NetGameStart {

namespace {

constexpr size_t kPlayModeOffset = kSlotSaveSize;
constexpr size_t kPlayerBytesOffset = kSlotSaveSize + 1;
static_assert(kPlayerBytesOffset + 2 * kRunPlayers == kStartDataSize, "the start data's layout");
static_assert(kStartDataSize == Network::CAgent::kStreamSize, "the start data travels as one stream");

// The first free player slot, 4 when all are taken. Under "NetworkInfoCS".
uint8_t TakeFreeSlot(CIngameConstant& run, uint8_t nodeId) {
  // A node announced again (its connection report came twice) keeps its slot rather than taking a second.
  const auto held = run.nodeSlots.find(nodeId);
  if (held != run.nodeSlots.end() && held->second < kRunPlayers) return held->second;
  for (uint8_t slot = 0; slot < kRunPlayers; ++slot) {
    if (run.slotTaken[slot]) continue;
    run.slotTaken[slot] = 1;
    run.nodeSlots[nodeId] = slot;
    return slot;
  }
  run.nodeSlots[nodeId] = kRunPlayers;
  return kRunPlayers;
}

}  // namespace

uint64_t ProductCode() { return VersionCheck::LocalVersion() | (uint64_t{1} << 32); }

std::vector<uint8_t> BuildStartData(const stSaveData& save, const CIngameConstant& run) {
  std::vector<uint8_t> data(kStartDataSize, 0);
  const int32_t current = save.currentSlot;
  if (current >= 0 && current < kSaveSlotCount) EncodeSlotSave(save.slots[current], data.data());
  data[kPlayModeOffset] = static_cast<uint8_t>(run.playMode);
  for (int i = 0; i < kRunPlayers; ++i) {
    data[kPlayerBytesOffset + 2 * i] = static_cast<uint8_t>(run.character[i]);
    data[kPlayerBytesOffset + 2 * i + 1] = static_cast<uint8_t>(run.colour[i]);
  }
  return data;
}

bool ApplyStartData(const uint8_t* data, size_t size, stSaveData& save, CIngameConstant& run) {
  if (data == nullptr || size != kStartDataSize) return false;
  DecodeSlotSave(data, &save.slots[kGuestSaveSlot]);
  run.playMode = data[kPlayModeOffset] != 0 ? 1 : 0;
  for (int i = 0; i < kRunPlayers; ++i) {
    run.character[i] = data[kPlayerBytesOffset + 2 * i];
    run.colour[i] = data[kPlayerBytesOffset + 2 * i + 1];
  }
  save.currentSlot = kGuestSaveSlot;
  save.slots[kGuestSaveSlot].playFrames = 0;
  run.LoadFromSaveSlot();
  return true;
}

std::string EncodeNodeText(const CIngameConstant& run, uint32_t random) {
  Network::stNodeSlotTable table;
  for (const auto& kv : run.nodeSlots) table.slots[static_cast<uint8_t>(kv.first)] = kv.second;
  table.random = random;
  return Network::EncodePlain(table);
}

bool ApplyNodeText(const std::string& text, uint8_t nodeId, CIngameConstant& run) {
  Network::stNodeSlotTable table;
  try {
    table = Network::DecodePlain<Network::stNodeSlotTable>(text.data(), text.size());
  } catch (const std::exception& e) {
    VeskLog::WriteError("network: the host's table for node %u is unreadable (%s)", nodeId, e.what());
    return false;
  }
  NET_LOCK_AS(lock, run.networkInfoLock, "NetworkInfoCS");
  run.nodeSlots.clear();
  for (uint8_t& t : run.slotTaken) t = 0;
  for (const auto& kv : table.slots) {
    run.nodeSlots[kv.first] = kv.second;
    if (kv.second < kRunPlayers) run.slotTaken[kv.second] = 1;
  }
  run.nodeSeeds[nodeId] = table.random;
  return true;
}

void InstallHostCallbacks(Network::CNet& net, CIngameConstant& run) {
  Network::CNet* transport = &net;
  net.hasFreeSlot = [transport] { return transport->AgentList().CountNodes() < kMaxOtherNodes; };
  net.admitNode = [transport, &run](uint8_t nodeId, const Network::CAgent*) {
    if (transport->AgentList().CountNodes() >= kMaxOtherNodes) return false;
    Network::AddAddingNode(run, nodeId);
    return true;
  };
  net.nodeText = [transport, &run](Network::CAgent* agent) {
    // Drawn from the secure source, not the game's generator: this runs on the receive thread, and a draw
    // from the game's generator here would land in a different frame on every copy.
    uint32_t random = 0;
    transport->secureRandom.Next32(&random);
    NET_LOCK_AS(lock, run.networkInfoLock, "NetworkInfoCS");
    TakeFreeSlot(run, agent->nodeId);
    run.nodeSeeds[agent->nodeId] = random;
    return EncodeNodeText(run, random);
  };
  net.syncValue = [&run](Network::CAgent* agent) -> uint16_t {
    if (agent->State() != Network::kAgentConnected) return 0;
    auto data = std::make_shared<const std::vector<uint8_t>>(BuildStartData(GetSaveData(), run));
    return agent->QueueStream(data);
  };
}

void InstallJoinCallbacks(Network::CNet& net, CIngameConstant& run) {
  net.nodeAnnounced = [&run](uint8_t nodeId, const std::string& text) { ApplyNodeText(text, nodeId, run); };
  net.frameDataReceived = [&run](const uint8_t* data, uint32_t size, std::vector<Network::FrameResult>&) {
    if (size + 1 > kStartDataSize) ApplyStartData(data, size, GetSaveData(), run);
  };
}

void ResetForNetworkGame(CIngameConstant& run) {
  run.ClearNetworkNodes();
  run.playerCount = kRunPlayers;
  for (int i = 0; i < kRunPlayers; ++i) {
    run.present[i] = 0;
    run.playerReady[i] = 0;
    run.playerName[i].clear();
  }
  run.ownSlot = 0;
  run.lobby = 0;
}

namespace {

// The box's texts, in the game's language: the first line, then the reason's.
constexpr const char* kNotStartedText = "ネットワーク対戦を始められませんでした。";
constexpr const char* kNoSocketBoxText = "UDPポート%uを使えません（%s）。";
constexpr const char* kNoSocketNoReasonBoxText = "UDPポート%uを使えません。";
constexpr const char* kPortFixedBoxText = "ネットワークの確認をしたポートのほかは使えません（ポート%u）。";
constexpr const char* kNoAddressBoxText = "「%s」は数字のアドレスではありません。";

// Sets the box's text: the first line and the reason's line made of `format` and its values.
template <typename... Values>
void SetBoxText(std::string* boxText, const char* format, Values... values) {
  if (boxText == nullptr) return;
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  *boxText = std::string(kNotStartedText) + "\n" + line;
}

// False when the service refuses the port: a NAT check ran on another one.
bool ConfigureTransport(Network::CNet& net, uint16_t port, const std::u16string& userName, bool host,
                        std::string* error, std::string* boxText) {
  net.Close();
  Network::CNetworkService& service = Network::CNetworkService::GetInstance();
  try {
    Network::SetNetworkPort(service, net, port);
  } catch (const char*) {
    if (error) *error = "the port cannot change after the NAT check (port " + std::to_string(port) + ")";
    SetBoxText(boxText, kPortFixedBoxText, unsigned{port});
    return false;
  }
  Network::SetNetworkUserName(service, net, userName);
  Network::SetNetworkProductCode(service, net, ProductCode());
  net.isHost = host;
  net.useRendezvous = false;
  return true;
}

// The addresses the others reach this copy at, once the socket is bound: on a LAN or one machine the
// local address is the global one too.
void PublishAddresses(Network::CNet& net, const std::string& localAddress) {
  const uint16_t bound = net.LocalPort();
  net.ownNodeInfo.localPort = bound;
  net.ownNodeInfo.globalIpv6Port = bound;
  if (!localAddress.empty()) {
    net.ownNodeInfo.localIpv4 = localAddress;
    net.ownNodeInfo.globalIpv4 = localAddress;
    net.ownNodeInfo.globalIpv4Port = bound;
  }
}

void EnterNetworkMode(CIngameConstant& run, int32_t phase) {
  GamePorts::TalkManager().UseNetworkInput();
  run.network = 1;
  run.networkPhase = phase;
}

// With the system's reason, which tells a port in use from one this user may not bind.
std::string NoSocketText(uint16_t port, int socketError) {
  return "the network could not start (no UDP socket on port " + std::to_string(port) +
         (socketError != 0 ? std::string(": ") + std::strerror(socketError) : std::string()) + ")";
}

void SetNoSocketBoxText(std::string* boxText, uint16_t port, int socketError) {
  if (socketError == 0) {
    SetBoxText(boxText, kNoSocketNoReasonBoxText, unsigned{port});
  } else {
    SetBoxText(boxText, kNoSocketBoxText, unsigned{port}, std::strerror(socketError));
  }
}

}  // namespace

bool StartHosting(Network::CNet& net, CIngameConstant& run, uint16_t port, const std::u16string& userName,
                  std::string* error, std::string* boxText) {
  if (!ConfigureTransport(net, port, userName, true, error, boxText)) return false;
  ResetForNetworkGame(run);
  {
    NET_LOCK_AS(lock, run.networkInfoLock, "NetworkInfoCS");
    run.nodeSlots[1] = 0;
    run.slotTaken[0] = 1;
  }
  InstallHostCallbacks(net, run);
  run.present[0] = 1;
  run.playerName[0] = VeskEncoding::Utf8ToSjis(Network::ConvertToUtf8(userName));
  stSaveData& save = GetSaveData();
  save.currentSlot = kHostSaveSlot;
  stSlotSave& slot = save.slots[kHostSaveSlot];
  slot.playFrames = 0;
  for (int i = 1; i < kSavePlayerCount; ++i) {
    slot.lives[i] = slot.lives[0];
    slot.coins[i] = slot.coins[0];
  }
  run.LoadFromSaveSlot();
  // Both IPv4 and IPv6 joiners reach a socket of both; a machine without IPv6 has the IPv4 one alone.
  net.ipv6Mode = true;
  if (!net.Start()) {
    net.ipv6Mode = false;
    if (!net.Start()) {
      if (error) *error = NoSocketText(port, net.SocketError());
      SetNoSocketBoxText(boxText, port, net.SocketError());
      return false;
    }
  }
  PublishAddresses(net, "");
  EnterNetworkMode(run, CIngameConstant::kNetPlaying);
  return true;
}

bool StartJoining(Network::CNet& net, CIngameConstant& run, const std::string& host, uint16_t port, uint16_t localPort,
                  const std::u16string& userName, std::string* error, std::string* boxText) {
  if (!ConfigureTransport(net, localPort, userName, false, error, boxText)) return false;
  ResetForNetworkGame(run);
  InstallJoinCallbacks(net, run);
  net.ipv6Mode = host.find(':') != std::string::npos;  // an IPv6 host is reached from an IPv6 socket
  if (!net.Start()) {
    if (error) *error = NoSocketText(localPort, net.SocketError());
    SetNoSocketBoxText(boxText, localPort, net.SocketError());
    return false;
  }
  // The others reach this copy at the address it reaches the host from.
  std::string local;
  PublishAddresses(net, NetSocket::LocalAddressToward(host, port, &local) ? local : std::string());
  if (!net.ConnectToHost(host, port, false)) {
    net.Close();
    if (error) *error = "'" + host + "' is no numeric address";
    SetBoxText(boxText, kNoAddressBoxText, host.c_str());
    return false;
  }
  EnterNetworkMode(run, CIngameConstant::kNetScreens);
  return true;
}

}  // namespace NetGameStart
