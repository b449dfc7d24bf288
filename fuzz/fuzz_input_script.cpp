// The --input script reader.
// Properties: a parsed script names at most 16 pads, and each entry holds on its first frame what the
// script held there when it is parsed again (parsing is deterministic); a refusal names its reason.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/input/scripted/CInputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CInputScript script;
  std::string error;
  if (!CInputScript::Parse(text, &script, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (script.PadCount() < 0 || script.PadCount() > kMaxJoysticks) std::abort();
  CInputScript again;
  if (!CInputScript::Parse(text, &again, &error) || again.EntryCount() != script.EntryCount()) std::abort();
  static const uint32_t kFrames[] = {0, 1, 59, 60, 1000, CInputScript::kOpenEnded - 1, CInputScript::kOpenEnded};
  for (uint32_t f : kFrames) {
    const stHeldInput& a = script.At(f);
    const stHeldInput& b = again.At(f);
    if (a.keys != b.keys) std::abort();
    for (int p = 0; p < kMaxJoysticks; ++p)
      if (!(a.pads[p] == b.pads[p])) std::abort();
  }
  return 0;
}
