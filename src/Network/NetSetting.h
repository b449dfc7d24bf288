#pragma once
// The player's network choices that outlive a run, in "NetSetting.ini" of the save folder, section
// [Setting]. Every call opens the file anew; nothing is cached. The file holds the room password, so it
// is written readable by its owner only (0600) and its values are never logged.
//
// A file that cannot be read yields the defaults; while its last read failed (EIO, EACCES) writes are
// refused with that error, since rewriting it would push out the keys that could not be read.
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint16_t kDefaultNetPort = 10000;
constexpr size_t kNetSettingTextMax = 99;  // longer stored texts are read as their first 99 characters

std::string NetSettingPath();

// "Port": 10000 when absent or empty; a negative value or one of 65536 or more reads as 65535.
uint16_t ReadNetSettingPort();
// Writes the decimal digits. 0 or the errno of the failing step.
int WriteNetSettingPort(uint16_t port);

// "UUID": the stored one when it reads as a UUID; otherwise a new random one (version 4, lower case), written
// back (a failed write is logged; the new UUID is still returned).
std::string ReadNetSettingUUID();

// "UserName": "デフォルト" when absent.
std::u16string ReadNetSettingUserName();
int WriteNetSettingUserName(std::u16string_view name);

// The host screen's last room: empty when absent.
std::u16string ReadNetSettingRoomName();
int WriteNetSettingRoomName(std::u16string_view text);
std::u16string ReadNetSettingRoomComment();
int WriteNetSettingRoomComment(std::u16string_view text);
std::u16string ReadNetSettingRoomPass();
int WriteNetSettingRoomPass(std::u16string_view text);
// The three room texts in one write of the file: 0 when all are kept, else the errno and none is.
int WriteNetSettingRoom(std::u16string_view name, std::u16string_view comment, std::u16string_view pass);

namespace Network {

constexpr uint16_t kDefaultRendezvousPort = 10101;

// Where the outside services are: section [Service] of the same file (keys LobbyURL, CheckURLv4, CheckURLv6,
// StunServer, RendezvousServer). An absent key takes the stand-ins on this machine; a key present but empty
// stays empty (no such service: an empty CheckURLv6 means no IPv6 check).
struct stServiceHosts {
  std::string lobbyUrl;    // root of the lobby pages, http or https
  std::string checkUrlV4;  // root of the IPv4 check service (/checker.php, /udp_open_check.php)
  std::string checkUrlV6;  // the same over IPv6; empty: no IPv6 check
  std::string stunServer;  // "host" or "host:port"
  std::string rendezvousHost;
  uint16_t rendezvousPort = kDefaultRendezvousPort;
};

stServiceHosts ReadNetServiceHosts();
// "host", "host:port" or "[v6]:port"; a port that is not a number in 1..65535 gives the default port.
void SplitServiceHostPort(const std::string& text, uint16_t defaultPort, std::string* host, uint16_t* port);

}  // namespace Network
