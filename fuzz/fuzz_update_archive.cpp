// Update archives from untrusted bytes: opening never crashes, and every entry an opened archive offers has
// a checked name (relative, no "..", no empty part, no control character), no path twice, and delivers
// exactly its size.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "updater/UpdateArchive.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Updater::CUpdateArchive archive;
  std::string why;
  if (!archive.Open(std::vector<uint8_t>(data, data + size), &why)) {
    Check(archive.Entries().empty());
    return 0;
  }
  const auto& entries = archive.Entries();
  std::set<std::string> paths;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Updater::stArchiveEntry& e = entries[i];
    if (e.isFolder) continue;
    const std::string& p = e.path;
    Check(paths.insert(p).second);
    Check(!p.empty() && p[0] != '/' && p.find("//") == std::string::npos && p.back() != '/');
    Check(("/" + p + "/").find("/../") == std::string::npos && ("/" + p + "/").find("/./") == std::string::npos);
    for (unsigned char c : p) Check(c >= 0x20 && c != 0x7f && c != '\\');
    Check(e.mode <= 0777);
    uint64_t total = 0;
    Check(archive.Extract(i, [&](const uint8_t*, size_t n) {
      total += n;
      return 0;
    }) == 0);
    Check(total == e.size);
  }
  return 0;
}
