#include "platform/os/XdgPaths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace XdgPaths {

std::string DataHomeFrom(const char* xdgDataHome, const char* home) {
  // Relative values are invalid by the XDG rules and are ignored.
  if (xdgDataHome && xdgDataHome[0] == '/') {
    std::string path(xdgDataHome);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  if (home && home[0] != '\0') {
    std::string path(home);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path + "/.local/share";
  }
  return std::string();
}

std::string DataHome() { return DataHomeFrom(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")); }

int MakeDirectories(const std::string& path, unsigned mode) {
  if (path.empty()) return ENOENT;
  // Walk the components from the root so that each parent exists before its child.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    if (part.empty() || part.back() == '/') continue;
    if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) == 0) continue;
    const int err = errno;
    struct stat st;
    // A parent we may not write to can still exist (EACCES before EEXIST on some file systems).
    if (::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return err == EEXIST ? ENOTDIR : err;
  }
  return 0;
}

}  // namespace XdgPaths
