/*
 * Gives the tests paths into the generated data folder, whole-file byte transfer, and scratch
 * folders for files they write themselves. Fixture and Sample build on Generated, and WriteText
 * goes through ToBytes to WriteBytes, so text reaches the disk unchanged in binary mode. A TempDir
 * owns its folder until it goes out of scope.
 */
#pragma once
// Helpers of the file layer's tests: generated folders, whole-file reads and writes, temporary
// program folders.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kvtest {

using Bytes = std::vector<uint8_t>;

inline std::string Generated(const std::string& rel) { return std::string(KV_GENERATED_DIR) + "/" + rel; }
inline std::string Sample() { return Generated("sample"); }
inline std::string Fixture(const std::string& rel) { return Generated("fixtures/file/" + rel); }

// A file that cannot be opened yields an empty vector rather than an error.
inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline void WriteBytes(const std::string& path, const Bytes& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}
inline void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, ToBytes(text)); }

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvfile-XXXXXX").string();
    // mkdtemp replaces the X's inside tmpl, so tmpl names the new folder once the call has
    // succeeded.
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    // With an error code, remove_all reports failure without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

}  // namespace kvtest
