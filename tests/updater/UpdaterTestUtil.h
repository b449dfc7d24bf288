#pragma once
// Scratch folders, archives made by tools/make_update_zip.py, and snapshots of a folder's files.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace updater_test {

namespace fs = std::filesystem;

// `inMemory`: on /dev/shm when there is one (many runs that flush every file stay quick).
inline fs::path MakeScratch(const char* tag, bool inMemory = false) {
  fs::path base = inMemory && access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / (std::string("kv-") + tag + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

// A loopback TCP port that refuses every connection: bound but never listening, and held until the end, so that
// no other program takes it meanwhile.
class CRefusingPort {
 public:
  CRefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~CRefusingPort() {
    if (fd_ >= 0) close(fd_);
  }
  CRefusingPort(const CRefusingPort&) = delete;
  CRefusingPort& operator=(const CRefusingPort&) = delete;
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the archive maker; true when it succeeded.
inline bool MakeZip(const fs::path& out, const std::vector<std::string>& args) {
  std::string cmd = std::string(KV_PYTHON) + " " KV_SOURCE_DIR "/tools/make_update_zip.py " + ShellQuote(out.string());
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  return std::system(cmd.c_str()) == 0;
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::string s = ReadText(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

inline void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Every entry below `root`: files as "f <mode> <content>", folders as "d", links as "l <target>".
inline std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    std::string rel = fs::relative(p, root).string();
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      out[rel] = "l " + fs::read_symlink(p).string();
    } else if (S_ISDIR(st.st_mode)) {
      out[rel] = "d";
    } else {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%o", st.st_mode & 07777);
      out[rel] = std::string("f ") + mode + " " + ReadText(p);
    }
  }
  return out;
}

}  // namespace updater_test
