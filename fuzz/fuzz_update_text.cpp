// The updater's small texts from arbitrary bytes; the first byte picks the reader: Version.dat, UpdateURL.dat
// or the server's version list. Each either refuses or returns what reads back the same: a version prints
// and parses to itself, a package list is in version order with names that are not empty.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/VersionText.h"
#include "updater/UpdateRun.h"

using Updater::CUpdateRun;

namespace {

void CheckVersion(VersionText::Number v) {
  VersionText::Number again = 0;
  if (!VersionText::ParseLine(std::to_string(v), &again) || again != v) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t kind = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (kind % 3) {
    case 0: {
      VersionText::Number v = 0;
      if (CUpdateRun::ParseLocalVersion(text, &v)) CheckVersion(v);
      if (VersionText::Parse(text, &v)) CheckVersion(v);
      break;
    }
    case 1: {
      std::string list, base;
      if (CUpdateRun::ParseUrlFile(text, &list, &base)) {
        if (list.empty() || base.empty() || list.find('\n') != std::string::npos) std::abort();
        const std::string url = CUpdateRun::MakePackageUrl(base, list);
        if (url.compare(0, base.size(), base) != 0) std::abort();
      }
      break;
    }
    default: {
      std::vector<Updater::stPackage> packages;
      const VersionText::Number local = kind >> 2;
      try {
        const VersionText::Number newest = CUpdateRun::ParseList(text, local, &packages);
        CheckVersion(newest);
        for (size_t i = 0; i < packages.size(); ++i) {
          if (packages[i].version <= local || packages[i].name.empty()) std::abort();
          if (i > 0 && packages[i - 1].version > packages[i].version) std::abort();
          CheckVersion(packages[i].version);
        }
      } catch (const Updater::Exception&) {
      } catch (const std::runtime_error&) {
      }
      break;
    }
  }
  return 0;
}
