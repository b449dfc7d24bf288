#pragma once
// How a network game begins: the transport callbacks through which the host hands out player slots, a random
// value per node and the start data, and the start of hosting or joining. The network entry screens use them,
// and so does the command line (--host, --join), which starts a game without the lobby.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CIngameConstant;
struct stSaveData;

namespace Network {
class CNet;
}

namespace NetGameStart {

// The start data a joining node receives from the host: the host's current save slot record, the play
// mode, and each player's character and colour (low bytes).
constexpr size_t kStartDataSize = 2609;
constexpr int32_t kHostSaveSlot = 2;   // the host plays on this slot of its own save data
constexpr int32_t kGuestSaveSlot = 3;  // a joiner's copy of the host's slot (never written to a file read back)
constexpr int kMaxOtherNodes = 3;

std::vector<uint8_t> BuildStartData(const stSaveData& save, const CIngameConstant& run);
// False, changing nothing, for a block of another size.
bool ApplyStartData(const uint8_t* data, size_t size, stSaveData& save, CIngameConstant& run);

// The node table the host announces with each node: node id -> slot and the random value every copy seeds
// its game with when that node enters play.
std::string EncodeNodeText(const CIngameConstant& run, uint32_t random);
// False for bytes that are no such table (nothing changed then).
bool ApplyNodeText(const std::string& text, uint8_t nodeId, CIngameConstant& run);

// The callbacks (Network::CNet's admit-node, node-text, sync-value on the host; node-announced and
// frame-data on a joiner). `run` and the save data must outlive the transport's run.
void InstallHostCallbacks(Network::CNet& net, CIngameConstant& run);
void InstallJoinCallbacks(Network::CNet& net, CIngameConstant& run);

// The per-run state of a new network game: node tables empty, four players, none present.
void ResetForNetworkGame(CIngameConstant& run);
// The product code this build's copies name in their joins: a host takes joins of its own code only.
uint64_t ProductCode();

// Starts hosting on `port` (0: any) under `userName`: the host takes slot 0 and save slot 2, enters play at
// once and asks for the stage select. False with the reason when the transport cannot start: `error` in English,
// `boxText` (when given) for the player's box, in Shift-JIS.
bool StartHosting(Network::CNet& net, CIngameConstant& run, uint16_t port, const std::u16string& userName,
                  std::string* error, std::string* boxText = nullptr);
// Starts joining the host at `host` (a numeric IPv4 or IPv6 address) and `port`. The game then waits in
// the network phase "screens" until the host lets it in. Fails as StartHosting does.
bool StartJoining(Network::CNet& net, CIngameConstant& run, const std::string& host, uint16_t port, uint16_t localPort,
                  const std::u16string& userName, std::string* error, std::string* boxText = nullptr);

}  // namespace NetGameStart
