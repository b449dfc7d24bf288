/*
 * Reads and writes the player's network settings, and reads the service addresses, in one INI
 * file. The getters call Load, which reads the file again and records whether that worked. The
 * setters go through Write, which loads the whole file, changes its keys and saves it, so that the
 * other keys survive. ReadNetSettingUUID is a getter that may also write.
 */
#include "src/Network/NetSetting.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cerrno>
#include <cstring>

#include "engine/core/VeskLog.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/IniFile.h"
#include "src/Network/CNet/CNetGlue.h"
#include "src/shell/SaveData.h"

namespace {

constexpr const char* kSection = "Setting";

// The real file system writes this file privately; tests' file operations are used as they are.
IFileOps& Ops() {
  // Told apart by address; Write makes the same comparison to decide whether older copies need
  // narrowing.
  IFileOps& ops = SaveFileOps();
  return &ops == &PosixFileOps() ? PrivatePosixFileOps() : ops;
}

// The file as read now; an unreadable copy leaves it empty and holds the file against writes.
CIniFile Load() {
  CIniFile ini;
  int error = 0;
  CIniFile::Load(Ops(), NetSettingPath(), &ini, &error);
  // Recorded after a good read too, as 0, so that Write judges by the latest read and not by an
  // earlier failure.
  SetSaveFileReadError(NetSettingPath(), error);
  return ini;
}

std::u16string ReadText(const char* key, std::u16string_view def) {
  std::u16string text = Load().GetWideString(kSection, key, def);
  if (text.size() > kNetSettingTextMax) text.resize(kNetSettingTextMax);
  return text;
}

template <class Set>
int Write(const Set& set) {
  const std::string path = NetSettingPath();
  CIniFile ini = Load();
  // Must follow Load, which has just recorded the result of this very read.
  if (const int held = SaveFileReadError(path)) return held;
  set(ini);
  IFileOps& ops = Ops();
  if (&ops == &PrivatePosixFileOps()) {
    // Copies written before by a wider mode: the current file becomes the backup of this write.
    for (auto copy : {AtomicFile::COPY_MAIN, AtomicFile::COPY_BACKUP}) {
      const int err = PrivatePosixFileOps().Narrow(AtomicFile::CopyPath(path, copy));
      // ENOENT just means that this copy does not exist yet, as on the first write.
      if (err != 0 && err != ENOENT) return err;
    }
  }
  return ini.Save(ops, path);
}

int WriteText(const char* key, std::u16string_view text) {
  return Write([&](CIniFile& ini) { ini.SetWideString(kSection, key, text); });
}

}  // namespace

std::string NetSettingPath() { return GetSaveFolderPathA() + "NetSetting.ini"; }

uint16_t ReadNetSettingPort() {
  const int32_t stored = Load().GetInt(kSection, "Port", kDefaultNetPort);
  // Checked before narrowing: 75536 cast to 16 bits would read as the ordinary port 10000.
  if (stored < 0 || stored > 65535) return 65535;
  return static_cast<uint16_t>(stored);
}

int WriteNetSettingPort(uint16_t port) {
  return Write([&](CIniFile& ini) { ini.SetInt(kSection, "Port", port); });
}

// As long as no valid UUID is stored, each call makes a different one, so a caller that needs the
// same value twice must keep its copy.
std::string ReadNetSettingUUID() {
  std::string uuid = Load().GetString(kSection, "UUID", "");
  if (uuid.size() > kNetSettingTextMax) uuid.resize(kNetSettingTextMax);
  if (Network::IsValidUuidText(uuid)) return uuid;
  uuid = boost::uuids::to_string(boost::uuids::random_generator()());
  if (const int error = Write([&](CIniFile& ini) { ini.SetString(kSection, "UUID", uuid); })) {
    VeskLog::WriteError("network: the new UUID cannot be kept in %s: %s", NetSettingPath().c_str(),
                        std::strerror(error));
  }
  return uuid;
}

std::u16string ReadNetSettingUserName() { return ReadText("UserName", u"デフォルト"); }
int WriteNetSettingUserName(std::u16string_view name) { return WriteText("UserName", name); }
std::u16string ReadNetSettingRoomName() { return ReadText("RoomName", u""); }
int WriteNetSettingRoomName(std::u16string_view text) { return WriteText("RoomName", text); }
std::u16string ReadNetSettingRoomComment() { return ReadText("RoomComment", u""); }
int WriteNetSettingRoomComment(std::u16string_view text) { return WriteText("RoomComment", text); }
std::u16string ReadNetSettingRoomPass() { return ReadText("RoomPass", u""); }
int WriteNetSettingRoomPass(std::u16string_view text) { return WriteText("RoomPass", text); }
// One Write holds all three, since separate writes could leave a new room name beside an old
// password when a later one fails.
int WriteNetSettingRoom(std::u16string_view name, std::u16string_view comment, std::u16string_view pass) {
  return Write([&](CIniFile& ini) {
    ini.SetWideString(kSection, "RoomName", name);
    ini.SetWideString(kSection, "RoomComment", comment);
    ini.SetWideString(kSection, "RoomPass", pass);
  });
}

namespace Network {

// "[::1]:3478" gives ::1 and 3478, "name:3478" gives name and 3478, and a bare "::1" stays whole
// with the default port. An opening bracket without a closing one also leaves the text whole.
void SplitServiceHostPort(const std::string& text, uint16_t defaultPort, std::string* host, uint16_t* port) {
  std::string name = text;
  std::string portText;
  if (!name.empty() && name.front() == '[') {
    const size_t close = name.find(']');
    if (close != std::string::npos) {
      if (close + 1 < name.size() && name[close + 1] == ':') portText = name.substr(close + 2);
      name = name.substr(1, close - 1);
    }
  } else if (const size_t colon = name.find(':');
             colon != std::string::npos && name.find(':', colon + 1) == std::string::npos) {
    // A single colon separates the port; more are a bare IPv6 address.
    portText = name.substr(colon + 1);
    name.resize(colon);
  }
  long value = 0;
  // Five characters at most keep std::stol in range; "70000" gets past this test and is turned
  // down by the range test below.
  bool digits = !portText.empty() && portText.size() <= 5;
  for (const char c : portText) {
    if (c < '0' || c > '9') digits = false;
  }
  if (digits) value = std::stol(portText);
  *host = name;
  *port = digits && value >= 1 && value <= 65535 ? static_cast<uint16_t>(value) : defaultPort;
}

stServiceHosts ReadNetServiceHosts() {
  constexpr const char* kService = "Service";
  // A single read serves all the keys below, so they come from the same state of the file.
  const CIniFile ini = Load();
  stServiceHosts hosts;
  hosts.lobbyUrl = ini.GetString(kService, "LobbyURL", "http://127.0.0.1:10180");
  hosts.checkUrlV4 = ini.GetString(kService, "CheckURLv4", "http://127.0.0.1:10181");
  hosts.checkUrlV6 = ini.GetString(kService, "CheckURLv6", "http://[::1]:10181");
  hosts.stunServer = ini.GetString(kService, "StunServer", "127.0.0.1:3478");
  SplitServiceHostPort(ini.GetString(kService, "RendezvousServer", "127.0.0.1:10101"), kDefaultRendezvousPort,
                       &hosts.rendezvousHost, &hosts.rendezvousPort);
  return hosts;
}

}  // namespace Network
