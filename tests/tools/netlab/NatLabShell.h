#pragma once
// Runs scripts/natlab.sh from gtest lab tests: an all-local internet with the network game's outside services
// and clients behind NAT routers, each a network namespace (the script tells the layout and addresses).
// Commands run in the lab's namespaces in the foreground, or in the background with their output kept in a
// file; a game copy's NetSetting.ini is pointed at the lab's services.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/AtomicFile.h"
#include "platform/os/IniFile.h"
#include "tests/tools/ShellRun.h"

extern char** environ;

namespace NatLab {
namespace test {

using LabShell::Shell;
using LabShell::stShellRun;

// One word for sh, whatever it holds.
inline std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A lab name of `stem` and 8 hex digits, one per build folder and test: runs of two builds side by side never
// meet, and a run cut short is taken down by the next run of the same test.
inline std::string PrefixForTest(const std::string& stem = "kvnt") {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : std::string(KV_BINARY_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  }
  char name[16];
  std::snprintf(name, sizeof name, "%.4s%08x", stem.c_str(), hash);
  return name;
}

// A command started in a namespace of the lab; its standard output and errors go to one file.
class CLabProcess {
 public:
  CLabProcess(pid_t pid, std::string outputPath) : pid_(pid), outputPath_(std::move(outputPath)) {}
  ~CLabProcess() { Stop(); }
  CLabProcess(const CLabProcess&) = delete;
  CLabProcess& operator=(const CLabProcess&) = delete;

  pid_t Pid() const { return pid_; }
  const std::string& OutputPath() const { return outputPath_; }

  std::string Output() const {
    std::ifstream in(outputPath_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Whether the process has ended (it is reaped then).
  bool Ended() {
    if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }

  // Waits until the output holds `text`; false when the process ends without it or time runs out.
  bool WaitForOutput(const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const bool ended = Ended();  // before the read: what it wrote before its end is seen
      if (Output().find(text) != std::string::npos) return true;
      if (ended || std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Waits for the end: its exit status, or -1 when it ended by a signal or still runs after `timeoutMs`.
  int Wait(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Ended() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  // Ends it: TERM, and KILL when it still runs after a second. Returns as Wait.
  int Stop() {
    if (Ended()) return Wait(0);
    ::kill(pid_, SIGTERM);
    if (Wait(1000) == -1 && !ended_) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      ended_ = true;
    }
    return Wait(0);
  }

 private:
  pid_t pid_;
  std::string outputPath_;
  int status_ = 0;
  bool ended_ = false;
};

// One lab, named by its prefix. The lab is not brought up by the constructor; the destructor takes it down.
class CNatLab {
 public:
  explicit CNatLab(std::string prefix) : prefix_(std::move(prefix)) {}
  ~CNatLab() { Down(); }
  CNatLab(const CNatLab&) = delete;
  CNatLab& operator=(const CNatLab&) = delete;

  const std::string& Prefix() const { return prefix_; }

  // The command line of natlab.sh for this lab.
  std::string Command(const std::string& arguments) const {
    return "env KV_NATLAB_PREFIX=" + prefix_ + " bash " KV_SOURCE_DIR "/scripts/natlab.sh " + arguments;
  }

  // Client I gets kinds[I] ("none", "full-cone", "restricted", "port-restricted", "symmetric");
  // `options` are more of natlab.sh up ("--upnp 0 --hairpin"). What a crash left under this name is removed
  // first. Status 77: this machine cannot host a lab (skip the test with the output as the reason).
  stShellRun Up(const std::vector<std::string>& kinds, const std::string& options = "") {
    Down();
    std::string arguments = "up";
    for (const std::string& kind : kinds) arguments += " --nat " + Quote(kind);
    return Shell(Command(arguments + " " + options));
  }

  stShellRun Down() { return Shell(Command("down")); }

  // An address of the lab by natlab.sh's names ("server", "stun", "lobby", "c0", "p1", "g1"...);
  // empty when there is none.
  std::string Addr(const std::string& name) const {
    const stShellRun run = Shell(Command("addr " + Quote(name)));
    if (run.status != 0) return "";
    std::string text = run.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  // Runs a shell command in namespace `name` ("w", "r0", "c0") and waits for it.
  stShellRun Exec(const std::string& name, const std::string& shellCommand) const {
    return Shell(Command("exec " + Quote(name) + " sh -c " + Quote(shellCommand)));
  }

  // Starts `argv` in namespace `name` without waiting; its output goes to `outputPath`. Null when it
  // cannot be started.
  std::unique_ptr<CLabProcess> Start(const std::string& name, const std::vector<std::string>& argv,
                                     const std::string& outputPath) const {
    std::vector<std::string> args = {
        "env", "KV_NATLAB_PREFIX=" + prefix_, "bash", KV_SOURCE_DIR "/scripts/natlab.sh", "exec", name};
    args.insert(args.end(), argv.begin(), argv.end());
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, "env", &files, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (error != 0) return nullptr;
    return std::make_unique<CLabProcess>(pid, outputPath);
  }

  // Points the game copy whose save folder is `saveFolder` at the lab's services: section "Service" of its
  // NetSetting.ini (made with the folder when missing; its other keys are kept). A port other than 0 and a user
  // name that is not empty go to section "Setting". 0, or the errno of the failing step.
  int WriteNetSetting(const std::string& saveFolder, uint16_t port = 0, const std::string& userName = "") const {
    const std::string lobby = Addr("lobby"), check = Addr("check"), stun = Addr("stun"),
                      rendezvous = Addr("rendezvous");
    if (lobby.empty() || check.empty() || stun.empty() || rendezvous.empty()) return ENOENT;  // the lab is not up
    std::error_code error;
    std::filesystem::create_directories(saveFolder, error);
    if (error) return error.value();
    const std::string path = (std::filesystem::path(saveFolder) / "NetSetting.ini").string();
    CIniFile ini;
    int readError = 0;
    if (!CIniFile::Load(PrivatePosixFileOps(), path, &ini, &readError) && readError != 0) return readError;
    ini.SetString("Service", "LobbyURL", "http://" + lobby);
    ini.SetString("Service", "CheckURLv4", "http://" + check);
    ini.SetString("Service", "CheckURLv6", "");  // the lab has no IPv6
    ini.SetString("Service", "StunServer", stun);
    ini.SetString("Service", "RendezvousServer", rendezvous);
    if (port != 0) ini.SetInt("Setting", "Port", port);
    if (!userName.empty()) ini.SetString("Setting", "UserName", userName);
    return ini.Save(PrivatePosixFileOps(), path);
  }

 private:
  std::string prefix_;
};

}  // namespace test
}  // namespace NatLab
