#pragma once
// Small pieces the network code and the network screens share: the setters that copy the player's settings
// into the transport, the text tests of typed names, and the per-run state operations of the transport's
// callbacks (run on the receive thread, under the per-run state's own locks).
#include <cstdint>
#include <string>

class CIngameConstant;

namespace Network {

class CNet;
class CNetworkService;

// The text thrown by SetNetworkPort when the port would change after a NAT check began.
extern const char* const kPortLockedText;

// The setters reach the network service and the transport of the game (each created on first use); the
// two-object forms take them from the caller (a transport of its own, tests).
// The UDP port: the service's port and mapped port, and the node information's local and global IPv6 ports
// in both (the transport binds the local one). Once the service's NAT check has left state 0 a different
// port is refused by throwing kPortLockedText: the check's results belong to the port it ran on.
void SetNetworkPort(uint16_t port);
void SetNetworkPort(CNetworkService& service, CNet& net, uint16_t port);
// The user name: the transport keeps the wide text (the join request carries it as UTF-8) and both node
// informations the UTF-8 text.
void SetNetworkUserName(const std::u16string& name);
void SetNetworkUserName(CNetworkService& service, CNet& net, const std::u16string& name);
// The product code: the service's and its lobby's (lobby requests) and the transport's (the join request).
void SetNetworkProductCode(uint64_t code);
void SetNetworkProductCode(CNetworkService& service, CNet& net, uint64_t code);

// The game's multibyte text (Shift-JIS) of a UTF-16 text; characters it cannot hold become '?'.
std::string ConvertToMultiByte(const std::u16string& text);

// The entry screens' button test, once a frame. Player 1 on the keyboard: whether the key the key map gives
// the highest of the bits was pressed this frame. On a pad: whether every bit was pressed this frame.
bool IsMenuButtonPressed(uint16_t bits);

// True when every character is an ASCII letter or digit (the empty text too).
bool IsAlnumText(const char16_t* text);
// True for a text that reads as a UUID.
bool IsValidUuidText(const std::string& text);

// Appends a node to the nodes being added ("AddingNodeListCS").
void AddAddingNode(CIngameConstant& run, uint16_t nodeId);
// Gives a node a player slot ("NetworkInfoCS"). False, changing nothing, for a slot outside 0 to 3: a slot
// index comes from the game's callbacks and must never index past the four slot flags.
bool SetNodeSlot(CIngameConstant& run, uint16_t nodeId, int32_t slot);

}  // namespace Network
