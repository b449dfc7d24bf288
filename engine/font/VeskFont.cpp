/*
 * Keeps the one font manager in a function-local static, which Initialize fills and Finalize
 * empties under a shared lock. GetManager takes no lock and returns a bare pointer, good only
 * until Finalize and null before Initialize.
 */
#include "engine/font/VeskFont.h"

#include <memory>

#include "engine/font/CBackBufferFontSurface.h"
#include "engine/graphics/Vesk3D.h"
#include "platform/os/CCriticalSection.h"

namespace VeskFont {
namespace {
std::unique_ptr<CFontMgr>& Manager() {
  static std::unique_ptr<CFontMgr> manager;
  return manager;
}
CCriticalSection& Lock() {
  static CCriticalSection lock;
  return lock;
}
}  // namespace

bool Initialize(IResourceDevice* device, IFontSurface* backBuffer) {
  CScopedLock lock(Lock());
  if (Manager()) return false;
  // Static because the manager keeps being used after this call returns.
  static CBackBufferFontSurface deviceBackBuffer;
  Manager() = std::make_unique<CFontMgr>(device ? device : Vesk3D::GetResourceDevice(),
                                         backBuffer ? backBuffer : &deviceBackBuffer, CFontMgr::kStackCapacity);
  return true;
}

void Finalize() {
  CScopedLock lock(Lock());
  Manager().reset();
}

CFontMgr* GetManager() { return Manager().get(); }
}  // namespace VeskFont
