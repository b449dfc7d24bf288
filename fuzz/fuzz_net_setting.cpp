// The network settings file (NetSetting.ini in the save folder) with any content: the port, the UUID, the
// player's and the room's names, the room password and the service addresses.
// Properties: every value reads within its bounds (a port in range, a UUID that is one, texts of at most
// kNetSettingTextMax characters, a service port of 1..65535); writing a value back reads as written and
// leaves the others as they were; the host/port split of any text gives a port in range.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Network/CNet/CNetGlue.h"
#include "Network/NetSetting.h"
#include "platform/os/MemoryFileOps.h"
#include "shell/SaveData.h"

namespace {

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
    if (text->size() > kNetSettingTextMax) std::abort();
  }
  if (v.hosts.rendezvousPort == 0) std::abort();
  return v;
}

bool SameHosts(const Network::stServiceHosts& a, const Network::stServiceHosts& b) {
  return a.lobbyUrl == b.lobbyUrl && a.checkUrlV4 == b.checkUrlV4 && a.checkUrlV6 == b.checkUrlV6 &&
         a.stunServer == b.stunServer && a.rendezvousHost == b.rendezvousHost && a.rendezvousPort == b.rendezvousPort;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemoryFileOps ops;
  SetSaveFileOps(&ops);
  SetSaveFolder(kFolder);
  const std::string path = NetSettingPath();
  ops.Put(path, std::vector<uint8_t>(data, data + size));

  const stValues before = ReadAll();
  if (!Network::IsValidUuidText(ReadNetSettingUUID())) std::abort();

  // Each value written back as read is read the same, and the others stay.
  if (WriteNetSettingPort(before.port) != 0 || WriteNetSettingUserName(before.userName) != 0 ||
      WriteNetSettingRoomName(before.roomName) != 0 || WriteNetSettingRoomComment(before.roomComment) != 0 ||
      WriteNetSettingRoomPass(before.roomPass) != 0) {
    std::abort();
  }
  const stValues after = ReadAll();
  if (after.port != before.port || after.userName != before.userName || after.roomName != before.roomName ||
      after.roomComment != before.roomComment || after.roomPass != before.roomPass ||
      !SameHosts(after.hosts, before.hosts)) {
    std::abort();
  }

  // The input as a service address.
  std::string host;
  uint16_t port = 0;
  Network::SplitServiceHostPort(std::string(reinterpret_cast<const char*>(data), size), 4321, &host, &port);
  if (port == 0 || host.size() > size) std::abort();

  SetSaveFileReadError(path, 0);
  SetSaveFileOps(nullptr);
  SetSaveFolder("");
  return 0;
}
