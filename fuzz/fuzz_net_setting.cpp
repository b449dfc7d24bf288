// The network settings file (NetSetting.ini in the save folder) with any content: the port, the UUID, the
// player's and the room's names, the room password and the service addresses.
// Properties: every value reads within its bounds (a port in range, a UUID that is one, texts of at most
// kNetSettingTextMax characters, a service port of 1..65535); values written back settle after one write
// and leave the others as they were; the host/port split of any text gives a port in range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/MemoryFileOps.h"
#include "src/Network/CNet/CNetGlue.h"
#include "src/Network/NetSetting.h"
#include "src/shell/SaveData.h"

namespace {

// Says which property broke before aborting.
void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz_net_setting: %s\n", what);
  std::abort();
}

const std::string kFolder = "/save/";

struct stValues {
  uint16_t port;
  std::u16string userName, roomName, roomComment, roomPass;
  Network::stServiceHosts hosts;
};

stValues ReadAll() {
  stValues v;
  v.port = ReadNetSettingPort();
  v.userName = ReadNetSettingUserName();
  v.roomName = ReadNetSettingRoomName();
  v.roomComment = ReadNetSettingRoomComment();
  v.roomPass = ReadNetSettingRoomPass();
  v.hosts = Network::ReadNetServiceHosts();
  for (const std::u16string* text : {&v.userName, &v.roomName, &v.roomComment, &v.roomPass}) {
    Require(text->size() <= kNetSettingTextMax, "a text past its bound");
  }
  Require(v.hosts.rendezvousPort != 0, "rendezvous port 0");
  return v;
}

bool SameHosts(const Network::stServiceHosts& a, const Network::stServiceHosts& b) {
  return a.lobbyUrl == b.lobbyUrl && a.checkUrlV4 == b.checkUrlV4 && a.checkUrlV6 == b.checkUrlV6 &&
         a.stunServer == b.stunServer && a.rendezvousHost == b.rendezvousHost && a.rendezvousPort == b.rendezvousPort;
}

stValues WriteBack(const stValues& v) {
  Require(WriteNetSettingPort(v.port) == 0 && WriteNetSettingUserName(v.userName) == 0 &&
              WriteNetSettingRoomName(v.roomName) == 0 && WriteNetSettingRoomComment(v.roomComment) == 0 &&
              WriteNetSettingRoomPass(v.roomPass) == 0,
          "a write failed");
  return ReadAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemoryFileOps ops;
  SetSaveFileOps(&ops);
  SetSaveFolder(kFolder);
  const std::string path = NetSettingPath();
  ops.Put(path, std::vector<uint8_t>(data, data + size));

  const stValues before = ReadAll();
  Require(Network::IsValidUuidText(ReadNetSettingUUID()), "no UUID");

  // Written back as read, the values settle: the file's own reading rules (blanks around a value and one
  // pair of quotes are not part of it, a text is cut at its bound) apply once, and a second write reads
  // as the first. The service addresses, which are not written, stay.
  const stValues once = WriteBack(before);
  Require(once.port == before.port, "port changed");
  Require(SameHosts(once.hosts, before.hosts), "service hosts changed");
  const stValues twice = WriteBack(once);
  Require(twice.port == once.port, "port changed on the second write");
  Require(twice.userName == once.userName, "user name changed on the second write");
  Require(twice.roomName == once.roomName, "room name changed on the second write");
  Require(twice.roomComment == once.roomComment, "room comment changed on the second write");
  Require(twice.roomPass == once.roomPass, "room password changed on the second write");
  Require(SameHosts(twice.hosts, once.hosts), "service hosts changed on the second write");

  // The input as a service address.
  std::string host;
  uint16_t port = 0;
  Network::SplitServiceHostPort(std::string(reinterpret_cast<const char*>(data), size), 4321, &host, &port);
  Require(port != 0 && host.size() <= size, "split host/port out of bounds");

  SetSaveFileReadError(path, 0);
  SetSaveFileOps(nullptr);
  SetSaveFolder("");
  return 0;
}
