#include "updater/DialogEvent.h"
#include "updater/UpdaterApp.h"

namespace Updater {

bool RunWindow(DialogEvent&, const stRunOptions&, std::string* error) {
  *error = "not built";
  return false;
}

}  // namespace Updater
