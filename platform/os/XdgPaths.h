#pragma once
// Per-user folders of the XDG base-directory scheme, and folder creation.
#include <string>

namespace XdgPaths {

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share,
// else "" (no per-user folder). No trailing slash.
std::string DataHome();

// The same rule over given values (null or empty meaning unset), for tests.
std::string DataHomeFrom(const char* xdgDataHome, const char* home);

// Creates the folder and every missing parent with the given mode (0700 by the XDG rules for
// per-user data). Returns 0 when the folder exists afterwards, else the errno of the failing step.
int MakeDirectories(const std::string& path, unsigned mode = 0700);

}  // namespace XdgPaths
