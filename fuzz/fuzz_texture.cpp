// Image files made into textures: found size, power-of-two size, colour key, stretching and upload must
// all hold for any input, which either makes a texture of the promised size or fails cleanly.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskTexture.h"
#include "platform/gpu/soft/CSoftGpuSystem.h"

namespace {

// A small device keeps every texture small: the stretching, not the allocation, is under test.
bool StartOnce() {
  static const bool started = [] {
    Vesk3D::SetSystemFactory([] {
      stSoftGpuConfig config = stSoftGpuConfig::Default();
      config.caps.maxTextureWidth = config.caps.maxTextureHeight = 256;
      return std::make_unique<CSoftGpuSystem>(config);
    });
    return Vesk3D::Initialize() && Vesk3D::CreateDevice(nullptr, true) && VeskTexture::Initialize();
  }();
  return started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!StartOnce()) __builtin_trap();
  CTexture* t = VeskTexture::GetManager()->CreateFromMemory(data, uint32_t(size), 0, 0xFFFF00FFu);
  if (!t) return 0;
  if (t->GetWidth() == 0 || t->GetWidth() > 256 || (t->GetWidth() & (t->GetWidth() - 1)) != 0) __builtin_trap();
  if (t->GetHeight() == 0 || t->GetHeight() > 256 || (t->GetHeight() & (t->GetHeight() - 1)) != 0) __builtin_trap();
  VeskTexture::Release(t);
  return 0;
}
