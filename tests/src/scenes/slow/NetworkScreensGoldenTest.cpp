// The network screens a person sees, from one scripted headless run of the real kovelin through them: the NAT
// check, the mode menu, the room list (a room behind a password), the password panel, the host's room form
// and the map where the host waits for players. The local stand-ins of the outside services run in a network
// namespace of the test's own (network_screens.sh); --settle-network makes the run meet every screen at the
// same frame whatever the network's pace, so the pictures are compared with golden/ at tolerance 0. Needs
// root and network namespaces (skipped otherwise).
//
// After an intended change, look at the new pictures and regenerate them:
//   KV_UPDATE_GOLDEN=1 build/default/tests/test_src_scenes_slow --gtest_filter='NetworkScreens*'
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/GoldenImage.h"
#include "tests/src/scenes/GameRun.h"
#include "tests/tools/ShellRun.h"

namespace {

namespace fs = std::filesystem;

const fs::path kHere = fs::path(KV_SOURCE_DIR) / "tests" / "src" / "scenes";

struct stShot {
  int frame;
  const char* golden;
  const char* why;
};

TEST(NetworkScreens, EveryScreenOnTheWayToARoomIsLegible) {
  if (geteuid() != 0 || LabShell::Shell("unshare -n true").status != 0) {
    GTEST_SKIP() << "needs root and network namespaces";
  }
  const fs::path dir = gamerun::MakeFolder("kv-netscreens");
  ASSERT_FALSE(dir.empty());
  gamerun::PrepareSaveFolder(dir);
  const fs::path save = dir / "save";
  // Player 1 on the pad that the input holds (the screens read a keyboard player's keys otherwise), and the
  // names the screens show.
  std::ofstream(save / "KeyMap.ini") << "[PLAYER1]\nKEYBOARD=0\nPADNO=0\n";
  std::ofstream(save / "NetSetting.ini")
      << "[Setting]\nPort=10010\nUserName=mika\nRoomName=Sunny room\nRoomComment=come and play\n";
  fs::permissions(save / "NetSetting.ini", fs::perms::owner_read | fs::perms::owner_write);

  const std::vector<stShot> shots = {
      {150, "net_checking.png", "the NAT check under way, over the moving title backdrop"},
      {300, "net_menu.png", "the mode menu on hosting: this copy's name, mode and port, the port open"},
      {380, "net_room_list.png", "three rooms listed, the cursor on the second, which has a password"},
      {420, "net_password.png", "the password panel of the room chosen"},
      {500, "net_room_form.png", "the host's room form, its name and comment filled in, the name box focused"},
      {560, "net_hosting.png", "the room opened: the host on the map, three open seats"},
  };
  std::string command = "env XDG_RUNTIME_DIR='" + dir.string() + "' unshare -n sh '" +
                        (kHere / "slow" / "network_screens.sh").string() + "' '" KV_SOURCE_DIR "' '" KV_BINARY_DIR
                        "/kovelin' --headless --settle-network --program-dir '" KV_GENERATED_DIR
                        "/sample' --save-dir '" +
                        save.string() + "' --frames 570 --input '" +
                        (kHere / "slow" / "network_screens_input.txt").string() + "'";
  for (const stShot& s : shots) command += " --screenshot " + std::to_string(s.frame) + ":'" + (dir / s.golden).string() + "'";
  const LabShell::stShellRun run = LabShell::Shell(command);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string log = gamerun::ReadText(save / "kovelin-log.html");
  EXPECT_NE(log.find("network: NAT check done"), std::string::npos) << log;
  for (const stShot& s : shots) {
    SCOPED_TRACE(std::string(s.golden) + ": " + s.why);
    golden::CompareWithGolden(dir / s.golden, kHere / "golden" / s.golden);
  }
  if (!HasFailure()) gamerun::RemoveFolder(dir);
}

// A keyboard player (the default key map) on the first visit: Z on "host a room" opens the room form, the
// name typed, Return to the next box and on to the button, Z there opens the room and the map follows.
TEST(NetworkScreens, AKeyboardPlayerHostsOnTheFirstVisit) {
  if (geteuid() != 0 || LabShell::Shell("unshare -n true").status != 0) {
    GTEST_SKIP() << "needs root and network namespaces";
  }
  const fs::path dir = gamerun::MakeFolder("kv-netkeys");
  ASSERT_FALSE(dir.empty());
  gamerun::PrepareSaveFolder(dir);
  const fs::path save = dir / "save";
  const std::string command =
      "env XDG_RUNTIME_DIR='" + dir.string() + "' unshare -n sh '" + (kHere / "slow" / "network_screens.sh").string() +
      "' '" KV_SOURCE_DIR "' '" KV_BINARY_DIR "/kovelin' --headless --settle-network --program-dir '" KV_GENERATED_DIR
      "/sample' --save-dir '" +
      save.string() + "' --frames 460 --input '" + (kHere / "slow" / "network_keyboard_host_input.txt").string() + "'";
  const LabShell::stShellRun run = LabShell::Shell(command);
  ASSERT_EQ(run.status, 0) << run.output;
  // The form writes the room's texts when it is sent, and only then.
  const std::string settings = gamerun::ReadText(save / "NetSetting.ini");
  EXPECT_NE(settings.find("RoomName=kbroom"), std::string::npos) << settings;
  const std::string log = gamerun::ReadText(save / "kovelin-log.html");
  EXPECT_NE(log.find("network: NAT check done"), std::string::npos) << log;
  if (!HasFailure()) gamerun::RemoveFolder(dir);
}

// A check that gets no reply (a network with a default route, but none of the services) says on screen what
// failed and where to look, and on standard error how to run the services for play on this machine.
TEST(NetworkScreens, AFailedCheckSaysWhatFailedAndWhereToLook) {
  if (geteuid() != 0 || LabShell::Shell("unshare -n true").status != 0) {
    GTEST_SKIP() << "needs root and network namespaces";
  }
  const fs::path dir = gamerun::MakeFolder("kv-netfail");
  ASSERT_FALSE(dir.empty());
  gamerun::PrepareSaveFolder(dir);
  const fs::path save = dir / "save";
  const std::string network =
      "ip link set lo up && ip link add kvlan0 type veth peer name kvlan1 && ip addr add 10.99.0.1/24 dev kvlan0 && "
      "ip link set kvlan0 up && ip link set kvlan1 up && ip route add default via 10.99.0.2";
  const std::string command =
      "unshare -n sh -c '" + network +
      " && exec \"$0\" \"$@\"' '" KV_BINARY_DIR "/kovelin' --headless --settle-network --program-dir '" KV_GENERATED_DIR
      "/sample' --save-dir '" +
      save.string() + "' --frames 310 --input '" + (kHere / "slow" / "network_check_failed_input.txt").string() +
      "' --screenshot 300:'" + (dir / "net_check_failed.png").string() + "' 2>&1";
  const LabShell::stShellRun run = LabShell::Shell(command);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("network: the NAT check failed: no reply from the check service"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("scripts/netservices.sh start"), std::string::npos) << run.output;
  SCOPED_TRACE("the failure's message, under it the reason and where to look, over a dark band");
  golden::CompareWithGolden(dir / "net_check_failed.png", kHere / "golden" / "net_check_failed.png");
  if (!HasFailure()) gamerun::RemoveFolder(dir);
}

}  // namespace
