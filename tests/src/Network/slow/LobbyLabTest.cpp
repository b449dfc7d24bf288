// Network play the way a player reaches it: copies of the game, each in a client namespace behind its own kind
// of NAT router (scripts/natlab.sh), go from the title through the network screens (the NAT check, the lobby's
// room form or room list), meet through the lobby stand-in directly, through the rendezvous pairing or with a
// third copy's traffic relayed by the host, play stage 1-1 in lock-step with the same state, and leave again
// through the network close: the host's room is closed at the lobby and every copy is back at the title. A
// stand-in (--bot --lobby) presses player 1's buttons. Needs root: skipped with the reason otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/src/scenes/GameRun.h"
#include "tests/tools/netlab/NatLabShell.h"

namespace {

namespace fs = std::filesystem;
using NatLab::test::CLabProcess;
using NatLab::test::CNatLab;
using NatLab::test::stShellRun;

const std::string kKovelin = std::string(KV_BINARY_DIR) + "/kovelin";
const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";
// Local frames (title, screens) and lock-step frames together; the host leaves 1,200 frames into play.
constexpr int kFrames = 12000;

using gamerun::HashLines;

struct stCopy {
  std::string name;
  std::unique_ptr<CLabProcess> process;
  int status = -1;
};

class LobbyLab : public ::testing::Test {
 protected:
  void SetUp() override {
    lab_ = std::make_unique<CNatLab>(NatLab::test::PrefixForTest("kvlb"));
    dir_ = gamerun::MakeFolder("kv-lobbylab");
    ASSERT_FALSE(dir_.empty());
  }

  void TearDown() override {
    for (stCopy& c : copies_) {
      if (c.process && !c.process->Ended()) c.process->Stop();
    }
    if (HasFailure()) {
      for (const stCopy& c : copies_) std::cerr << "--- " << c.name << ":\n" << Tail(Output(c.name)) << "\n";
      std::cerr << "--- lobby requests:\n" << LobbyLog() << "\nrun folder kept: " << dir_ << "\n";
    }
    lab_.reset();
    if (!HasFailure()) gamerun::RemoveFolder(dir_);
  }

  void Up(const std::vector<std::string>& kinds) {
    const stShellRun run = lab_->Up(kinds);
    if (run.status == 77) GTEST_SKIP() << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
  }

  // A copy in client namespace `client`, with its own save folder (no first boot, player 1 on the pad so the
  // screens read the pad's buttons), NetSetting.ini pointed at the lab, and its UDP port.
  void Start(const std::string& name, int client, uint16_t port, const std::vector<std::string>& role) {
    const fs::path save = dir_ / name;
    gamerun::PrepareSaveFolder(save);
    std::ofstream(save / "save" / "KeyMap.ini") << "[PLAYER1]\nKEYBOARD=0\nPADNO=0\n";
    std::ofstream(save / "pad.txt") << "pads: 1\n0:\n";  // a pad for player 1, held by the stand-in
    ASSERT_EQ(lab_->WriteNetSetting((save / "save").string(), port, name), 0);
    {
      // The host's room name (the form refuses an empty one).
      const std::string path = (save / "save" / "NetSetting.ini").string();
      CIniFile ini;
      int error = 0;
      ASSERT_TRUE(CIniFile::Load(PrivatePosixFileOps(), path, &ini, &error)) << error;
      ini.SetString("Setting", "RoomName", "lab " + name);
      ASSERT_EQ(ini.Save(PrivatePosixFileOps(), path), 0);
    }
    std::vector<std::string> argv = {kKovelin,
                                     "--headless",
                                     "--skip-draws",
                                     "--skip-talks",
                                     "--bot",
                                     "--program-dir",
                                     kSample,
                                     "--save-dir",
                                     (save / "save").string(),
                                     "--frames",
                                     std::to_string(kFrames),
                                     "--state-hash",
                                     HashFile(name),
                                     "--input",
                                     (save / "pad.txt").string()};
    argv.insert(argv.end(), role.begin(), role.end());
    stCopy copy;
    copy.name = name;
    copy.process = lab_->Start("c" + std::to_string(client), argv, (dir_ / (name + ".out")).string());
    ASSERT_TRUE(copy.process) << name;
    copies_.push_back(std::move(copy));
  }

  // A hung copy fails the test; a slower build (the sanitizers') gets proportionally longer.
  void WaitAll(int seconds) {
    seconds *= KV_TEST_TIMEOUT_SCALE;
    for (stCopy& c : copies_) {
      c.status = c.process->Wait(seconds * 1000);
      if (!c.process->Ended()) {
        ADD_FAILURE() << c.name << " did not end within " << seconds << " s";
        c.process->Stop();
      }
    }
  }

  std::string HashFile(const std::string& name) const { return (dir_ / (name + ".hash")).string(); }
  std::string Output(const std::string& name) const { return gamerun::ReadText(dir_ / (name + ".out")); }
  std::string Log(const std::string& name) const {
    return gamerun::ReadText(dir_ / name / "save" / "kovelin-log.html");
  }
  static std::string Tail(const std::string& text) {
    return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
  }
  HashLines Hashes(const std::string& name) const { return gamerun::ReadHashLines(HashFile(name)); }
  // The lobby stand-in's record of the requests it served (its /__log page), fetched inside the lab.
  std::string LobbyLog() const {
    if (!lab_) return "";
    const std::string lobby = lab_->Addr("lobby");
    if (lobby.empty()) return "";
    return lab_
        ->Exec("w",
               "/usr/bin/python3 -c \"import urllib.request,sys;"
               "sys.stdout.write(urllib.request.urlopen('http://" +
                   lobby + "/__log').read().decode())\"")
        .output;
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // Every copy ended normally, played the same frames alike with the host (at least `atLeast` of them), and
  // came back to the title through the close; the host's room was registered once and closed once.
  void ExpectPlayedAndLeft(size_t atLeast) {
    const HashLines host = Hashes(copies_[0].name);
    for (const stCopy& c : copies_) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.status, 0);
      const HashLines lines = Hashes(c.name);
      size_t common = 0;
      for (const auto& [frame, hash] : lines) {
        auto it = host.find(frame);
        if (it == host.end()) continue;
        ASSERT_EQ(it->second, hash) << "frame " << frame;
        ++common;
      }
      EXPECT_GE(common, atLeast);
      const std::string log = Log(c.name);
      EXPECT_NE(log.find("network: the game closed; back to the title"), std::string::npos) << Tail(log);
    }
    const std::string lobby = LobbyLog();
    EXPECT_EQ(Count(lobby, "register_room.php"), 1u) << lobby;
    EXPECT_GE(Count(lobby, "get_room_node.php"), copies_.size() - 1) << lobby;
    EXPECT_EQ(Count(lobby, "close_room.php"), 1u) << lobby;
  }

  std::unique_ptr<CNatLab> lab_;
  fs::path dir_;
  std::vector<stCopy> copies_;
};

std::vector<std::string> LobbyHost(int players) {
  return {"--lobby", "host", "--stage", "1-1", "--players", std::to_string(players)};
}
const std::vector<std::string> kLobbyJoin = {"--lobby", "join"};

// The host behind a restricted NAT cannot be reached unasked: the lobby tells the joiner (behind a
// port-restricted NAT) to pair through the rendezvous, which opens both routers.
TEST_F(LobbyLab, BehindTwoConeNatsTheCopiesPairThroughTheRendezvous) {
  Up({"restricted", "port-restricted"});
  if (IsSkipped()) return;
  Start("host", 0, 12000, LobbyHost(2));
  Start("guest", 1, 12000, kLobbyJoin);
  WaitAll(300);
  ExpectPlayedAndLeft(1000);
  // A restricted router lets the joiner in only after the host sent to it: the host's punch, which only the
  // rendezvous's notice starts.
  EXPECT_NE(Log("host").find("NAT(3)"), std::string::npos);
  EXPECT_NE(Log("guest").find("NAT(4)"), std::string::npos);
}

// Two joiners behind symmetric NATs reach the host (full cone) directly but never each other: their traffic
// goes through the host's relay, and all three still play alike.
TEST_F(LobbyLab, TwoCopiesBehindSymmetricNatsPlayThroughTheHostsRelay) {
  Up({"full-cone", "symmetric", "symmetric"});
  if (IsSkipped()) return;
  Start("host", 0, 12000, LobbyHost(3));
  Start("guest1", 1, 12000, kLobbyJoin);
  Start("guest2", 2, 12000, kLobbyJoin);
  WaitAll(300);
  ExpectPlayedAndLeft(1000);
  EXPECT_NE(Log("host").find("NAT(2)"), std::string::npos);
  EXPECT_NE(Log("guest1").find("NAT(5)"), std::string::npos);
  EXPECT_NE(Log("guest1").find("through the host's relay"), std::string::npos) << Tail(Log("guest1"));
  EXPECT_NE(Log("guest2").find("through the host's relay"), std::string::npos) << Tail(Log("guest2"));
}

}  // namespace
