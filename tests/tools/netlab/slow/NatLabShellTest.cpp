// Labs of scripts/natlab.sh driven through NatLabShell.h: commands in the clients' namespaces, in the
// background with their output, see each other through the routers as the NAT kinds say; a game copy's
// settings point at the lab's services; down leaves nothing behind. Needs root, iproute2, nftables and stund:
// skipped with the script's reason where a lab cannot be made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/os/AtomicFile.h"
#include "platform/os/IniFile.h"
#include "tests/tools/netlab/NatLabShell.h"

namespace NatLab {
namespace {

namespace fs = std::filesystem;
using test::CLabProcess;
using test::CNatLab;
using test::stShellRun;

// Prints "ready" once bound to the port, then "from HOST:PORT" for the first datagram, or "nothing" after 4 s (time for
// a loaded machine to start the sender).
const char kListener[] =
    "import socket, sys\n"
    "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
    "s.bind(('0.0.0.0', int(sys.argv[1])))\n"
    "print('ready', flush=True)\n"
    "s.settimeout(4)\n"
    "try:\n"
    "    data, source = s.recvfrom(64)\n"
    "    print('from %s:%d' % source, flush=True)\n"
    "except socket.timeout:\n"
    "    print('nothing', flush=True)\n";

class NatLabShell : public ::testing::Test {
 protected:
  void SetUp() override {
    lab_ = std::make_unique<CNatLab>(test::PrefixForTest());
    char folder[] = "/tmp/kv-natlab-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
  }
  void TearDown() override {
    lab_.reset();
    fs::remove_all(dir_);
  }

  void Up(const std::vector<std::string>& kinds) {
    const stShellRun run = lab_->Up(kinds);
    if (run.status == 77) GTEST_SKIP() << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
  }

  // Whether a datagram from client `from` to `address`:`port` reaches a listener in client `to`, and from where.
  std::string Probe(const std::string& from, const std::string& to, const std::string& address, int port) {
    const std::unique_ptr<CLabProcess> listener =
        lab_->Start(to, {KV_PYTHON, "-c", kListener, std::to_string(port)}, (dir_ / (to + ".out")).string());
    EXPECT_NE(listener, nullptr);
    if (listener == nullptr) return "";
    EXPECT_TRUE(listener->WaitForOutput("ready\n", 10000)) << listener->Output();
    const std::string send = std::string(KV_PYTHON) +
                             " -c 'import socket; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b\"x\", (\"" +
                             address + "\", " + std::to_string(port) + "))'";
    const stShellRun sent = lab_->Exec(from, send);
    EXPECT_EQ(sent.status, 0) << sent.output;
    EXPECT_EQ(listener->Wait(10000), 0) << listener->Output();
    std::string output = listener->Output();
    output.erase(0, output.find('\n') + 1);  // "ready"
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
  }

  std::unique_ptr<CNatLab> lab_;
  fs::path dir_;
};

TEST_F(NatLabShell, ClientsReachEachOtherAsTheirRoutersAllow) {
  Up({"full-cone", "symmetric", "none"});
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string full = lab_->Addr("p0"), symmetric = lab_->Addr("p1");
  ASSERT_FALSE(full.empty());
  ASSERT_NE(full, symmetric);
  EXPECT_EQ(lab_->Addr("c2"), lab_->Addr("p2")) << "a client without NAT has its public address";
  EXPECT_EQ(lab_->Addr("g2"), "") << "and no gateway";
  // Anyone reaches the full-cone client's port; the sender is seen by its public address.
  EXPECT_EQ(Probe("c1", "c0", full, 30000).rfind("from " + symmetric + ":", 0), 0u);
  EXPECT_EQ(Probe("c2", "c0", full, 30001).rfind("from " + lab_->Addr("c2") + ":", 0), 0u);
  // Nobody reaches the symmetric client unasked.
  EXPECT_EQ(Probe("c0", "c1", symmetric, 30002), "nothing");
  EXPECT_EQ(Probe("c2", "c1", symmetric, 30003), "nothing");
}

TEST_F(NatLabShell, GameSettingsPointAtTheLabsServicesAndKeepTheirOtherKeys) {
  const std::string save = (dir_ / "copy" / "save").string();
  EXPECT_EQ(lab_->WriteNetSetting(save), ENOENT) << "no lab, no addresses";
  Up({"port-restricted"});
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string path = save + "/NetSetting.ini";
  CIniFile before;
  before.SetString("Setting", "UUID", "9f0c2b4e-1d3a-4c5b-8e7f-0a1b2c3d4e5f");
  before.SetString("Service", "LobbyURL", "http://127.0.0.1:10180");
  fs::create_directories(save);
  ASSERT_EQ(before.Save(PosixFileOps(), path), 0);

  ASSERT_EQ(lab_->WriteNetSetting(save, 47000, "guest"), 0);
  CIniFile ini;
  ASSERT_TRUE(CIniFile::Load(PosixFileOps(), path, &ini));
  const std::string server = lab_->Addr("server");
  EXPECT_EQ(server, "203.0.113.1");
  EXPECT_EQ(ini.GetString("Service", "LobbyURL", "-"), "http://" + server + ":10180");
  EXPECT_EQ(ini.GetString("Service", "CheckURLv4", "-"), "http://203.0.113.3:10181");
  EXPECT_EQ(ini.GetString("Service", "CheckURLv6", "-"), "");
  EXPECT_EQ(ini.GetString("Service", "StunServer", "-"), server + ":3478");
  EXPECT_EQ(ini.GetString("Service", "RendezvousServer", "-"), server + ":10101");
  EXPECT_EQ(ini.GetInt("Setting", "Port", 0), 47000);
  EXPECT_EQ(ini.GetString("Setting", "UserName", "-"), "guest");
  EXPECT_EQ(ini.GetString("Setting", "UUID", "-"), "9f0c2b4e-1d3a-4c5b-8e7f-0a1b2c3d4e5f");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file may hold a room password";

  // The classic STUN server answers there from inside the lab.
  const stShellRun stun = lab_->Exec("c0", "stun " + server);
  EXPECT_NE(stun.output.find("Port Dependent Filter"), std::string::npos) << stun.output;
}

TEST_F(NatLabShell, DownEndsTheLabsProcessesAndRemovesItsNamespaces) {
  Up({"restricted", "none"});
  if (IsSkipped() || HasFatalFailure()) return;
  const std::unique_ptr<CLabProcess> sleeper = lab_->Start("c0", {"sleep", "600"}, (dir_ / "sleep.out").string());
  ASSERT_NE(sleeper, nullptr);
  const std::string prefix = lab_->Prefix();
  EXPECT_EQ(lab_->Up({"none"}).status, 0) << "up again replaces the lab left under the name";
  sleeper->Wait(5000);
  EXPECT_TRUE(sleeper->Ended()) << "a process of the old lab still runs";
  EXPECT_NE(access(("/run/netns/" + prefix + "c1").c_str(), F_OK), 0) << "the old lab's second client is left";

  const std::unique_ptr<CLabProcess> again = lab_->Start("c0", {"sleep", "600"}, (dir_ / "sleep2.out").string());
  ASSERT_NE(again, nullptr);
  const stShellRun down = lab_->Down();
  EXPECT_EQ(down.status, 0) << down.output;
  again->Wait(5000);
  EXPECT_TRUE(again->Ended()) << "the process in the lab outlived it";
  for (const char* name : {"w", "r0", "c0"}) {
    EXPECT_NE(access(("/run/netns/" + prefix + name).c_str(), F_OK), 0) << prefix << name << " is left";
  }
  EXPECT_NE(access(("/run/natlab." + prefix).c_str(), F_OK), 0) << "the lab's state is left";
  EXPECT_EQ(lab_->Down().status, 0) << "down twice";
  EXPECT_EQ(lab_->Addr("server"), "") << "no lab, no addresses";
}

}  // namespace
}  // namespace NatLab
