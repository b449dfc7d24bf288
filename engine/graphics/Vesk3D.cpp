#include "engine/graphics/Vesk3D.h"

namespace Vesk3D {
namespace {

struct stState {
  bool initialized = false;
  bool device = false;
  bool windowed = true;
  bool dialogBoxMode = false;
  int resets = 0;
};
stState g_state;

}  // namespace

bool Initialize() {
  g_state.initialized = true;
  return true;
}

void Finalize() { g_state = stState(); }

bool CreateDevice(uint32_t window, bool windowed) {
  if (!g_state.initialized || window == 0) return false;
  g_state.device = true;
  g_state.windowed = windowed;
  return true;
}

void ResetDevice(bool) {
  if (g_state.device) ++g_state.resets;
}

bool IsInitialized() { return g_state.initialized; }
bool IsDeviceCreated() { return g_state.device; }
bool IsWindowed() { return g_state.windowed; }

void SetDialogBoxMode(bool on) {
  if (g_state.device) g_state.dialogBoxMode = on;
}

bool GetDialogBoxMode() { return g_state.dialogBoxMode; }
int GetResetCount() { return g_state.resets; }

}  // namespace Vesk3D
