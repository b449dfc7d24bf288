/*
 * Loads whole font files through one replaceable source shared by all callers.
 */
#include "engine/font/FontFileSource.h"

#include <utility>

#include "engine/file/VeskFile.h"

namespace FontFileSource {
namespace {

Loader& CurrentLoader() {
  // Built on first use, so it exists whenever SetLoader or Load is called.
  static Loader loader;
  return loader;
}

}  // namespace

void SetLoader(Loader loader) { CurrentLoader() = std::move(loader); }

bool Load(const char* name, std::vector<uint8_t>* data) {
  if (!name || !data) return false;
  const Loader& loader = CurrentLoader();
  return loader ? loader(name, data) : VeskFile::FileLoad(name, data);
}

}  // namespace FontFileSource
