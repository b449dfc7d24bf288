#include "engine/font/FontFileSource.h"

#include <fstream>
#include <iterator>
#include <utility>

namespace FontFileSource {
namespace {

// Until the engine's file system is linked in: the loose file under the current folder.
bool LoadLooseFile(const char* name, std::vector<uint8_t>* data) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

Loader& CurrentLoader() {
  static Loader loader;
  return loader;
}

}  // namespace

void SetLoader(Loader loader) { CurrentLoader() = std::move(loader); }

bool Load(const char* name, std::vector<uint8_t>* data) {
  if (!name || !data) return false;
  const Loader& loader = CurrentLoader();
  return loader ? loader(name, data) : LoadLooseFile(name, data);
}

}  // namespace FontFileSource
