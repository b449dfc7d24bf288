// The update journal from arbitrary bytes. Read as text: the reader either names a damaged line that exists,
// or returns records whose paths stay below the folder. Then acted upon in a scratch folder: recovery
// never touches anything beside the folder, and leaves no journal behind unless it failed.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/UpdateJournal.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const fs::path& Scratch() {
  static const fs::path root = [] {
    // In memory where there is such a folder: recovery flushes every folder it touches.
    const fs::path base = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path r = base / ("kv-fuzz-journal-" + std::to_string(getpid()));
    fs::remove_all(r);
    fs::create_directories(r / "outside");
    WriteFile(r / "outside" / "secret", "untouched");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Scratch(), ec);
    });
    return r;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<UpdateJournal::stRecord> records;
  UpdateJournal::stDamage damage;
  if (UpdateJournal::ParseText(text, &records, &damage)) {
    for (const auto& r : records) {
      if (r.kind == 'C') continue;
      if (UpdateJournal::IsReservedName(r.path)) std::abort();
      size_t pos = 0;
      for (;;) {
        const size_t slash = r.path.find('/', pos);
        const std::string name = r.path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) std::abort();
        if (slash == std::string::npos) break;
        pos = slash + 1;
      }
    }
  } else {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (damage.line < 1 || static_cast<size_t>(damage.line) > lines || damage.what.empty()) std::abort();
    for (char c : damage.what)
      if (c < 0x20 || c > 0x7E) std::abort();
  }

  const fs::path folder = Scratch() / "program";
  fs::remove_all(folder);
  fs::create_directories(folder / "sub");
  fs::create_directories(folder / UpdateJournal::kBackupFolder);
  WriteFile(folder / "a", "a");
  WriteFile(folder / "sub" / "b", "b");
  WriteFile(folder / UpdateJournal::kBackupFolder / "b0", "old a");
  fs::create_symlink("../outside", folder / "link");
  WriteFile(folder / UpdateJournal::kJournalName, text);
  std::string error;
  const UpdateJournal::eRecovery r = UpdateJournal::Recover(folder.string(), &error);
  if (ReadFile(Scratch() / "outside" / "secret") != "untouched") std::abort();
  if (fs::directory_iterator(Scratch() / "outside") != fs::directory_iterator() &&
      std::distance(fs::directory_iterator(Scratch() / "outside"), fs::directory_iterator()) != 1)
    std::abort();
  if (r != UpdateJournal::RECOVERY_FAILED && fs::exists(fs::symlink_status(folder / UpdateJournal::kJournalName)))
    std::abort();
  if (r == UpdateJournal::RECOVERY_SET_ASIDE && error.empty()) std::abort();
  return 0;
}
