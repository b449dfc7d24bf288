#pragma once
// Where font files come from: the bytes of a whole file by its data name ("font.lfd"). The engine's file
// system answers by default; tests and tools may put their own source in its place.
#include <cstdint>
#include <functional>
#include <vector>

namespace FontFileSource {

using Loader = std::function<bool(const char* name, std::vector<uint8_t>* data)>;

// Replaces the source; an empty loader restores the default.
void SetLoader(Loader loader);
// The whole file, or false when it is nowhere.
bool Load(const char* name, std::vector<uint8_t>* data);

}  // namespace FontFileSource
