#pragma once
// Small pieces the network code and the network screens share: the setters that copy the player's settings
// into the transport, the text tests of typed names, and the per-run state operations of the transport's
// callbacks (run on the receive thread, under the per-run state's own locks).
#include <cstdint>
#include <string>

class CIngameConstant;

namespace Network {

class CNet;

// The UDP port: the node information's local and global IPv6 ports (the transport binds the local one).
void SetNetworkPort(CNet& net, uint16_t port);
// The user name: the transport keeps the wide text (the join request carries it as UTF-8) and the node
// information the UTF-8 text.
void SetNetworkUserName(CNet& net, const std::u16string& name);
void SetNetworkProductCode(CNet& net, uint64_t code);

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
