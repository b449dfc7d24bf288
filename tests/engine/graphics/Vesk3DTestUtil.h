/*
 * Runs the static Vesk3D facade on a software device and lets a test watch it from both sides.
 * SetUp installs the host and a system factory; Start then has Vesk3D create a device, which is
 * wrapped on the way out and also kept in device_. Tests call Vesk3D, read device_ for the calls
 * that were made, and use Soft() for the state that resulted. Changes to config_ must come before
 * Start, while device_ and Soft() are usable only after it.
 */
#pragma once
// A Vesk3D under test: a software system with an injectable configuration whose devices are wrapped in a
// recording device, a host that records message boxes and sleeps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/Vesk3D.h"
#include "platform/gpu/CGpuRecordingDevice.h"
#include "platform/gpu/soft/CSoftGpuDevice.h"
#include "platform/gpu/soft/CSoftGpuSystem.h"

// A software system whose devices are wrapped in TDevice (a recording device, or one derived from it).
template <class TDevice>
class CWrappingSystem : public CSoftGpuSystem {
 public:
  // The pointer leads to a variable of the caller, which must outlive the system.
  CWrappingSystem(stSoftGpuConfig config, std::shared_ptr<CGpuRecordingDevice>* made)
      : CSoftGpuSystem(std::move(config)), made_(made) {}
  GpuResult CreateDevice(uint32_t deviceType, IGpuWindow* focusWindow, uint32_t behaviorFlags,
                         stGpuPresentParams* params, std::shared_ptr<IGpuDevice>* device) override {
    std::shared_ptr<IGpuDevice> inner;
    const GpuResult r = CSoftGpuSystem::CreateDevice(deviceType, focusWindow, behaviorFlags, params, &inner);
    // A failed creation returns before anything is wrapped, so neither the caller's device nor
    // *made_ is touched.
    if (Gpu::Failed(r)) return r;
    *made_ = std::make_shared<TDevice>(inner);
    *device = *made_;
    return r;
  }

 private:
  std::shared_ptr<CGpuRecordingDevice>* made_;
};
using CRecordingSystem = CWrappingSystem<CGpuRecordingDevice>;

class Vesk3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = stSoftGpuConfig::Default();
    stVesk3DHost host;
    host.messageBox = [this](const char* caption, const char* text) { boxes_.emplace_back(caption, text); };
    host.sleep = [this](int ms) { sleeps_.push_back(ms); };
    // Callers may ask for only some of the values, so each output can be null.
    host.getScreenInfo = [this](int* w, int* h, bool* windowed) {
      if (w) *w = clientWidth_;
      if (h) *h = clientHeight_;
      if (windowed) *windowed = windowed_;
    };
    Vesk3D::SetHost(host);
    // config_ is copied when the factory runs, not here, which is why a test can still edit it
    // after SetUp.
    Vesk3D::SetSystemFactory([this] { return std::make_unique<CRecordingSystem>(config_, &device_); });
  }
  void TearDown() override {
    // Finalize comes first, while the host and factory that lead back to this fixture are still
    // installed.
    Vesk3D::Finalize();
    Vesk3D::SetSystemFactory(nullptr);
    Vesk3D::SetHost(stVesk3DHost());
  }
  // Initialize and CreateDevice; the recording starts empty.
  void Start(bool windowed = true) {
    ASSERT_TRUE(Vesk3D::Initialize());
    ASSERT_TRUE(Vesk3D::CreateDevice(nullptr, windowed));
    device_->ClearCalls();
  }
  // The cast relies on the inner device having been made by CSoftGpuSystem.
  CSoftGpuDevice& Soft() { return *static_cast<CSoftGpuDevice*>(device_->Inner()); }

  stSoftGpuConfig config_;
  std::shared_ptr<CGpuRecordingDevice> device_;
  std::vector<std::pair<std::string, std::string>> boxes_;
  std::vector<int> sleeps_;
  int clientWidth_ = Gpu::kScreenWidth, clientHeight_ = Gpu::kScreenHeight;
  bool windowed_ = true;
};

// A render target or depth-stencil for the facade: a device texture or surface behind IDeviceSurface.
class CTestTarget : public IDeviceSurface {
 public:
  static std::unique_ptr<CTestTarget> Texture(uint32_t w, uint32_t h) {
    auto t = std::make_unique<CTestTarget>();
    EXPECT_EQ(Vesk3D::GetDevice()->CreateTexture(w, h, 1, Gpu::UsageRenderTarget, Gpu::FmtA8R8G8B8, Gpu::PoolDefault,
                                                 &t->texture),
              Gpu::Ok);
    // Level 0 is what gets bound as the render target; the texture is kept beside it for
    // GetGpuTexture.
    t->texture->GetSurfaceLevel(0, &t->surface);
    t->width = w;
    t->height = h;
    return t;
  }
  // Only the surface is filled in, so GetGpuTexture returns null for a depth target.
  static std::unique_ptr<CTestTarget> Depth(uint32_t w, uint32_t h) {
    auto t = std::make_unique<CTestTarget>();
    EXPECT_EQ(Vesk3D::GetDevice()->CreateDepthStencilSurface(w, h, Gpu::FmtD16, &t->surface), Gpu::Ok);
    t->width = w;
    t->height = h;
    return t;
  }
  bool SetRenderTarget() override {
    // A refusal is decided before the device is asked, so it leaves no call in the record.
    return !refuse && Gpu::Succeeded(Vesk3D::GetDevice()->SetRenderTarget(0, surface));
  }
  bool SetDepthStencil() override { return Gpu::Succeeded(Vesk3D::GetDevice()->SetDepthStencilSurface(surface)); }
  uint32_t GetWidth() override { return width; }
  uint32_t GetHeight() override { return height; }
  std::shared_ptr<IGpuTexture> GetGpuTexture() override { return texture; }

  // These references keep the resources alive; a default-pool one has to be released before a
  // device reset can succeed.
  std::shared_ptr<IGpuTexture> texture;
  std::shared_ptr<IGpuSurface> surface;
  uint32_t width = 0, height = 0;
  bool refuse = false;
};
