/*
 * Checks how the network settings are read from and written to NetSetting.ini: defaults, limits,
 * kept keys, read failures, service addresses and file permissions. The fixture tests put text
 * into an in-memory file, call the read and write functions, and compare the results or the raw
 * bytes. The save folder and file operations are global state, so the fixture sets them before
 * each test and puts them back afterwards. The last test works on a real folder instead, because
 * permission bits exist only there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/MemoryFileOps.h"
#include "src/Network/NetSetting.h"
#include "src/shell/SaveData.h"
#include "tests/ReadmeBlock.h"

namespace {

namespace fs = std::filesystem;

const std::string kFolder = "/save/";
// Built from kFolder, which has to stay above it: globals in one file are initialized in the order
// they are written.
const std::string kPath = kFolder + "NetSetting.ini";

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class NetSettingTest : public testing::Test {
 protected:
  void SetUp() override {
    SetSaveFileOps(&ops_);
    SetSaveFolder(kFolder);
  }
  void TearDown() override {
    // The read error is kept outside the fixture, so it is set back to 0 here; otherwise a test
    // that made reads fail could affect the next one.
    SetSaveFileReadError(kPath, 0);
    // The global pointer refers to ops_, which dies with the fixture, so it must be dropped first.
    SetSaveFileOps(nullptr);
    SetSaveFolder("");
  }
  void Put(const std::string& text) { ops_.Put(kPath, Bytes(text)); }
  // Gives the raw bytes, so a test can check key order, line endings and encoding, which the read
  // functions do not show.
  std::string File() const {
    std::vector<uint8_t> b;
    ops_.Get(kPath, &b);
    return std::string(b.begin(), b.end());
  }

  CMemoryFileOps ops_;
};

TEST_F(NetSettingTest, PortReadsAsTheSixteenBitValueOrItsDefault) {
  struct Case {
    const char* file;
    uint16_t want;
  };
  // A missing or empty value gives 10000, but a written 0 stays 0. Numbers past the top stop at
  // 65535 rather than wrapping: 65536 gives 65535, not 0. Section and key names match in either
  // case, and blanks around the value are dropped.
  const Case cases[] = {
      {nullptr, 10000},
      {"[Setting]\r\nUserName=a\r\n", 10000},
      {"[Setting]\r\nPort=\r\n", 10000},
      {"[Setting]\r\nPort=8080\r\n", 8080},
      {"[setting]\r\nport = 443 \r\n", 443},
      {"[Setting]\r\nPort=65535\r\n", 65535},
      {"[Setting]\r\nPort=65536\r\n", 65535},
      {"[Setting]\r\nPort=70000\r\n", 65535},
      {"[Setting]\r\nPort=-1\r\n", 65535},
      {"[Setting]\r\nPort=0\r\n", 0},
      {"[Other]\r\nPort=1\r\n", 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    // Each case starts without a file, since a null `file` stands for exactly that.
    ops_.Remove(kPath);
    if (c.file) Put(c.file);
    EXPECT_EQ(ReadNetSettingPort(), c.want);
  }
}

TEST_F(NetSettingTest, TextsHaveTheirDefaultsAndAreCutTo99Characters) {
  EXPECT_EQ(ReadNetSettingUserName(), u"デフォルト");
  EXPECT_EQ(ReadNetSettingRoomName(), u"");
  EXPECT_EQ(ReadNetSettingRoomPass(), u"");
  // A name in the system code page, as an older version wrote it.
  Put("[Setting]\r\nRoomName=" + std::string(120, 'r') + "\r\nUserName=ミカ\r\n");
  // 120 characters are stored and 99 come back.
  EXPECT_EQ(ReadNetSettingRoomName(), std::u16string(99, u'r'));
  EXPECT_EQ(ReadNetSettingUserName(), u"ミカ");
}

TEST_F(NetSettingTest, EachWriteReplacesItsKeyAndKeepsTheOthers) {
  Put("; the player's own note\r\n[Setting]\r\nUUID=1b4e28ba-2fa1-11d2-883f-0016d3cca427\r\nRoomPass=secret\r\n");
  ASSERT_EQ(WriteNetSettingPort(8080), 0);
  ASSERT_EQ(WriteNetSettingUserName(u"ミカ"), 0);
  ASSERT_EQ(WriteNetSettingRoomComment(u"a\nb"), 0);  // a line break cannot start a key of its own
  ASSERT_EQ(WriteNetSettingPort(9090), 0);
  // The second port write changes the line made by the first, so Port stays ahead of UserName. New
  // keys are added at the end in the order of their first write, while the note and the untouched
  // keys keep their places.
  EXPECT_EQ(File(),
            "; the player's own note\r\n[Setting]\r\nUUID=1b4e28ba-2fa1-11d2-883f-0016d3cca427\r\nRoomPass=secret\r\n"
            "Port=9090\r\n"
            u8"UserName=ミカ"
            "\r\nRoomComment=a b\r\n");  // UTF-8 on disk
  EXPECT_EQ(ReadNetSettingPort(), 9090);
  EXPECT_EQ(ReadNetSettingRoomPass(), u"secret");
}

// A stored UUID is kept; a missing one, or a text that is no UUID, gets a new one that later reads return.
TEST_F(NetSettingTest, AnInvalidOrMissingUuidIsReplacedOnceAndKept) {
  const std::string kept = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
  Put("[Setting]\r\nUUID=" + kept + "\r\n");
  EXPECT_EQ(ReadNetSettingUUID(), kept);
  for (const char* stored : {"", "[Setting]\r\nUUID=\r\n", "[Setting]\r\nUUID=not-a-uuid\r\nPort=1234\r\n"}) {
    SCOPED_TRACE(stored);
    Put(stored);
    const std::string made = ReadNetSettingUUID();
    EXPECT_EQ(made.size(), 36u);
    EXPECT_NE(made, kept);
    // Index 14 is the first digit of the third group: 8 digits, a dash, 4 digits and a dash come
    // before it.
    EXPECT_EQ(made[14], '4');  // version 4
    // The second read must find the UUID stored by the first; a fresh one on each read would
    // differ.
    EXPECT_EQ(made, ReadNetSettingUUID());
    EXPECT_NE(File().find("UUID=" + made), std::string::npos);
  }
  // The file is still the one from the last case, which had Port=1234 beside the bad UUID.
  EXPECT_EQ(ReadNetSettingPort(), 1234) << "the other keys stay";
}

TEST_F(NetSettingTest, AnUnreadableFileGivesDefaultsAndIsNotOverwritten) {
  Put("[Setting]\r\nPort=1234\r\nRoomPass=secret\r\n");
  ops_.FailReads(kPath, EIO);
  EXPECT_EQ(ReadNetSettingPort(), 10000);
  // The write reports the read error instead of saving: a file rebuilt from nothing would lose
  // RoomPass, which the last check of this test finds intact.
  EXPECT_EQ(WriteNetSettingPort(80), EIO);
  ops_.FailReads(kPath, 0);
  EXPECT_EQ(ReadNetSettingPort(), 1234);  // readable again: the hold is lifted
  EXPECT_EQ(WriteNetSettingPort(80), 0);
  EXPECT_EQ(ReadNetSettingRoomPass(), u"secret");
}

TEST_F(NetSettingTest, ServiceHostsHaveTheLocalStandInsAsDefaults) {
  struct Case {
    const char* file;
    Network::stServiceHosts want;
  };
  const Case cases[] = {
      {nullptr,
       {"http://127.0.0.1:10180", "http://127.0.0.1:10181", "http://[::1]:10181", "127.0.0.1:3478", "127.0.0.1",
        10101}},
      // Only the keys given change; an empty CheckURLv6 means no IPv6 check, not the default.
      {"[Setting]\r\nPort=1\r\n[service]\r\nlobbyurl=https://lobby.test\r\nCheckURLv6=\r\n"
       "StunServer=203.0.113.1:3479\r\nRendezvousServer=pair.test\r\n",
       {"https://lobby.test", "http://127.0.0.1:10181", "", "203.0.113.1:3479", "pair.test", 10101}},
      {"[Service]\r\nCheckURLv4=http://203.0.113.2:81\r\nRendezvousServer=203.0.113.3:20202\r\n",
       {"http://127.0.0.1:10180", "http://203.0.113.2:81", "http://[::1]:10181", "127.0.0.1:3478", "203.0.113.3",
        20202}},
      // The port-less keys of another section are not the service's.
      {"[Setting]\r\nLobbyURL=http://wrong\r\n",
       {"http://127.0.0.1:10180", "http://127.0.0.1:10181", "http://[::1]:10181", "127.0.0.1:3478", "127.0.0.1",
        10101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    ops_.Remove(kPath);
    if (c.file) Put(c.file);
    const Network::stServiceHosts got = Network::ReadNetServiceHosts();
    EXPECT_EQ(got.lobbyUrl, c.want.lobbyUrl);
    EXPECT_EQ(got.checkUrlV4, c.want.checkUrlV4);
    EXPECT_EQ(got.checkUrlV6, c.want.checkUrlV6);
    EXPECT_EQ(got.stunServer, c.want.stunServer);
    EXPECT_EQ(got.rendezvousHost, c.want.rendezvousHost);
    EXPECT_EQ(got.rendezvousPort, c.want.rendezvousPort);
  }
}

// The README's [Service] block, copied into the file as it stands, gives the values it shows: its explanations are
// comment lines of their own, not part of the values.
TEST_F(NetSettingTest, TheReadmesServiceBlockGivesTheValuesItShows) {
  const std::string block = readme::Block("[Service]");
  // The values shown equal the defaults, so an empty block would pass every check below without
  // testing anything.
  ASSERT_FALSE(block.empty()) << "the README's [Service] example";
  Put(block);
  const Network::stServiceHosts got = Network::ReadNetServiceHosts();
  EXPECT_EQ(got.lobbyUrl, "http://127.0.0.1:10180");
  EXPECT_EQ(got.checkUrlV4, "http://127.0.0.1:10181");
  EXPECT_EQ(got.checkUrlV6, "http://[::1]:10181");
  EXPECT_EQ(got.stunServer, "127.0.0.1:3478");
  EXPECT_EQ(got.rendezvousHost, "127.0.0.1");
  EXPECT_EQ(got.rendezvousPort, 10101);
}

TEST(NetServiceHostTest, HostAndPortSplitWithTheDefaultForABadPort) {
  struct Case {
    const char* text;
    const char* host;
    uint16_t port;
  };
  // A port that is 0, above 65535, empty or followed by letters gives the default, yet the host is
  // still split off. Brackets are removed from an IPv6 address; without them, several colons mean
  // the whole text is the host, so 2001:db8::5 has no port.
  const Case cases[] = {
      {"pair.test", "pair.test", 10101},     {"pair.test:2000", "pair.test", 2000},
      {"10.0.0.1:65535", "10.0.0.1", 65535}, {"10.0.0.1:0", "10.0.0.1", 10101},
      {"10.0.0.1:65536", "10.0.0.1", 10101}, {"10.0.0.1:99999999", "10.0.0.1", 10101},
      {"10.0.0.1:12ab", "10.0.0.1", 10101},  {"10.0.0.1:", "10.0.0.1", 10101},
      {"[::1]:3000", "::1", 3000},           {"[::1]", "::1", 10101},
      {"2001:db8::5", "2001:db8::5", 10101}, {"", "", 10101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Preset to values no case expects, so the checks show that both outputs are written, even for
    // an empty text.
    std::string host = "unchanged";
    uint16_t port = 1;
    Network::SplitServiceHostPort(c.text, 10101, &host, &port);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

// The file holds the room password: on disk every copy is the owner's alone, also one that an older
// version wrote readable by others.
TEST(NetSettingFileTest, EveryCopyOnDiskIsReadableByItsOwnerOnly) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("kv_netsetting_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  // Null selects the real file operations in place of the in-memory ones.
  SetSaveFileOps(nullptr);
  SetSaveFolder(folder.string() + "/");
  const fs::path file = folder / "NetSetting.ini";
  {
    std::ofstream old(file, std::ios::binary);
    old << "[Setting]\r\nRoomPass=old\r\n";
  }
  ::chmod(file.c_str(), 0644);
  const auto mode = [](const fs::path& p) {
    struct stat st {};
    // A missing file gives -1, so a backup that was never made fails the check instead of being
    // passed over.
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  ASSERT_EQ(WriteNetSettingRoomPass(u"secret"), 0);
  EXPECT_EQ(mode(file), 0600);
  // The backup appears with the first write over the old 0644 file, and must not keep that file's
  // wider mode.
  EXPECT_EQ(mode(folder / "NetSetting.ini.bak"), 0600);
  ASSERT_EQ(WriteNetSettingPort(7000), 0);
  EXPECT_EQ(mode(file), 0600);
  EXPECT_EQ(ReadNetSettingRoomPass(), u"secret");
  EXPECT_EQ(ReadNetSettingPort(), 7000);
  SetSaveFolder("");
  fs::remove_all(folder);
}

}  // namespace
