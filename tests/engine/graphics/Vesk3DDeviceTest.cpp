// The device half of Vesk3D: format codes, creation with its fallbacks and failure texts, loss and reset.
#include <gtest/gtest.h>

#include "tests/engine/graphics/Vesk3DTestUtil.h"

using namespace Gpu;

// Each row lets the software system offer just the listed formats, so the answer shows which
// candidate wins for that code. No device is created here: GetFormat is asked straight after
// Initialize.
TEST_F(Vesk3DTest, FormatCodesPickTheFirstSupportedFormat) {
  struct stCase {
    const char* name;
    std::vector<uint32_t> textures, targets, depths;
    int code;
    // The argument is non-zero in three rows. Code 0 has to hand it back, while code 16 and code
    // -1 have to give FmtUnknown, which shows that a code outside the range does not end up
    // passing its argument through.
    uint32_t argument, want;
  } cases[] = {
      {"code 0 passes its argument", {}, {}, {}, 0, FmtR5G6B5, FmtR5G6B5},
      {"code 1", {}, {}, {FmtD16, FmtD15S1}, 1, 0, FmtD16},
      {"code 1: D16_LOCKABLE is not a depth candidate", {}, {}, {FmtD16, FmtD16Lockable}, 1, 0, FmtD16},
      {"code 2", {}, {}, {FmtD24X8, FmtD24S8}, 2, 0, FmtD24S8},
      {"code 3 none", {}, {}, {FmtD16, FmtD32}, 3, 0, FmtUnknown},
      {"code 4", {FmtDXT1}, {}, {}, 4, 0, FmtDXT1},
      {"code 5 falls back", {FmtDXT1}, {}, {}, 5, 0, FmtDXT1},
      {"code 6", {FmtDXT3, FmtDXT5}, {}, {}, 6, 0, FmtDXT5},
      {"code 8", {}, {FmtX1R5G5B5, FmtA1R5G5B5}, {}, 8, 0, FmtA1R5G5B5},
      {"code 9", {}, {FmtX8R8G8B8}, {}, 9, 0, FmtX8R8G8B8},
      {"code 10", {}, {FmtA16B16G16R16F}, {}, 10, 0, FmtA16B16G16R16F},
      {"code 11", {FmtA8R8G8B8, FmtA8R3G3B2}, {}, {}, 11, 0, FmtA8R3G3B2},
      {"code 12 needs a texture format, not a target one", {}, {FmtA8R8G8B8}, {}, 12, 0, FmtUnknown},
      {"code 13", {FmtA8R3G3B2, FmtA1R5G5B5}, {}, {}, 13, 0, FmtA1R5G5B5},
      {"code 14 with A8R8G8B8", {FmtDXT5, FmtA8R8G8B8}, {}, {}, 14, 0, FmtA8R8G8B8},
      {"code 14 falls to DXT5", {FmtDXT1, FmtDXT3, FmtDXT5}, {}, {}, 14, 0, FmtDXT5},
      {"code 14 falls to DXT3", {FmtDXT1, FmtDXT3}, {}, {}, 14, 0, FmtDXT3},
      {"code 14 falls to DXT1", {FmtDXT1}, {}, {}, 14, 0, FmtDXT1},
      {"code 14 prefers 16-bit alpha to DXT", {FmtDXT5, FmtA4R4G4B4}, {}, {}, 14, 0, FmtA4R4G4B4},
      {"code 15 prefers DXT", {FmtA8R8G8B8, FmtDXT3}, {}, {}, 15, 0, FmtDXT3},
      {"code 15 without DXT", {FmtA8R8G8B8}, {}, {}, 15, 0, FmtA8R8G8B8},
      {"code 16", {FmtA8R8G8B8}, {FmtA8R8G8B8}, {FmtD16}, 16, FmtA8R8G8B8, FmtUnknown},
      {"negative code", {FmtA8R8G8B8}, {}, {}, -1, FmtA8R8G8B8, FmtUnknown},
  };
  // The fixture's factory copies config_ at the moment it makes a system, so the three lists must
  // be filled in before Initialize. Finalize closes the row before the next one changes them.
  for (const stCase& c : cases) {
    config_.textureFormats = c.textures;
    config_.renderTargetFormats = c.targets;
    config_.depthFormats = c.depths;
    ASSERT_TRUE(Vesk3D::Initialize());
    EXPECT_EQ(Vesk3D::GetFormat(c.code, c.argument), c.want) << c.name;
    Vesk3D::Finalize();
  }
}

TEST_F(Vesk3DTest, DisplayFormatCodeFollowsTheWindowMode) {
  // Two entries differ only in refresh rate, 60 against 75, so four modes shrink to three. The
  // desktop is X8R8G8B8 while the full-screen choice is expected to be the R5G6B5 mode; with
  // different formats on the two sides, a mix-up of the window modes would show in code 7.
  config_.modes = {{1024, 576, 60, FmtX8R8G8B8},
                   {1024, 576, 75, FmtX8R8G8B8},
                   {1024, 576, 60, FmtR5G6B5},
                   {800, 600, 60, FmtR5G6B5}};
  config_.desktop = {1920, 1080, 60, FmtX8R8G8B8};
  Start(true);
  EXPECT_EQ(Vesk3D::GetFormat(7, 0), uint32_t(FmtX8R8G8B8));
  // Duplicates keep the higher refresh rate; the modes of the client size are the full-screen modes.
  ASSERT_EQ(Vesk3D::GetDisplayModes().size(), 3u);
  EXPECT_EQ(Vesk3D::GetDisplayModes()[0].refreshRate, 75u);
  stGpuDisplayMode m;
  ASSERT_TRUE(Vesk3D::GetFullScreenMode(false, &m));
  EXPECT_EQ(m.format, uint32_t(FmtR5G6B5));
  // Both sets of present parameters can be asked for while the device runs windowed: false gives
  // the 16-bit full-screen format, true the desktop's.
  EXPECT_EQ(Vesk3D::GetPresentParameters(false).backBufferFormat, uint32_t(FmtR5G6B5));
  EXPECT_EQ(Vesk3D::GetPresentParameters(true).backBufferFormat, uint32_t(FmtX8R8G8B8));
  // Code 7 answers for the mode the device was created in, so the full-screen half needs a new
  // system and device.
  Vesk3D::Finalize();
  Start(false);
  EXPECT_EQ(Vesk3D::GetFormat(7, 0), uint32_t(FmtR5G6B5));
}

// Each row scripts the results of the creation tries and lists the device type and flags expected
// for them. The comparison covers order and number, so an extra try after a success fails the row
// as well.
TEST_F(Vesk3DTest, DeviceCreationFallsBackInOrder) {
  struct stCase {
    const char* name;
    // These bits decide where the chain starts: with transform and light it begins at mixed
    // processing, with rasterisation alone at software processing, and with neither at the
    // reference device.
    uint32_t devCaps;
    std::vector<bool> succeed;  // result of each try, in order
    std::vector<std::pair<uint32_t, uint32_t>> tries;
    bool created;
  } cases[] = {
      {"hardware T&L: mixed first",
       DevCapsHwRasterization | DevCapsHwTransformAndLight,
       {true},
       {{DevHal, CreateMixedVertexProcessing}},
       true},
      {"no hardware T&L: software vertex processing",
       DevCapsHwRasterization,
       {true},
       {{DevHal, CreateSoftwareVertexProcessing}},
       true},
      {"no hardware rasterisation: reference rasteriser", 0, {true}, {{DevRef, CreateSoftwareVertexProcessing}}, true},
      {"first two fail: reference tried once",
       DevCapsHwRasterization | DevCapsHwTransformAndLight,
       {false, false, true},
       {{DevHal, CreateMixedVertexProcessing},
        {DevHal, CreateSoftwareVertexProcessing},
        {DevRef, CreateSoftwareVertexProcessing}},
       true},
      {"all fail",
       DevCapsHwRasterization | DevCapsHwTransformAndLight,
       {false, false, false},
       {{DevHal, CreateMixedVertexProcessing},
        {DevHal, CreateSoftwareVertexProcessing},
        {DevRef, CreateSoftwareVertexProcessing}},
       false},
  };
  for (const stCase& c : cases) {
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    config_.caps.devCaps = c.devCaps;
    // The try is recorded first and its result looked up afterwards, so the index is the new size
    // minus one. In the row where two tries fail, the third call makes seen three long and reads
    // succeed[2], which is true. A row needs as many results as it has tries.
    config_.creationResult = [&](uint32_t type, uint32_t flags) {
      EXPECT_TRUE(flags & CreateMultithreaded) << c.name;
      // CreateMultithreaded is checked on its own above and masked out here, so the rows need to
      // name only the vertex processing flag.
      seen.emplace_back(type, flags & ~uint32_t(CreateMultithreaded));
      return c.succeed[seen.size() - 1] ? Ok : ErrNotAvailable;
    };
    ASSERT_TRUE(Vesk3D::Initialize());
    EXPECT_EQ(Vesk3D::CreateDevice(nullptr, true), c.created) << c.name;
    EXPECT_EQ(seen, c.tries) << c.name;
    // The return value and the device pointer have to agree: after a failed creation GetDevice
    // must give null.
    EXPECT_EQ(Vesk3D::GetDevice() != nullptr, c.created) << c.name;
    Vesk3D::Finalize();
  }
}

TEST_F(Vesk3DTest, MissingSystemShowsItsTexts) {
  // An empty pointer plays the part of a system that could not be made. Initialize then reports
  // twice, first the missing object and then the adapter, and returns false.
  Vesk3D::SetSystemFactory([] { return std::unique_ptr<IGpuSystem>(); });
  EXPECT_FALSE(Vesk3D::Initialize());
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].first, "Vesk3D");
  EXPECT_EQ(boxes_[0].second,
            "Direct3Dオブジェクトの生成に失敗\nDirectX9cが正しくインストールされているか\n確認して下さい");
  EXPECT_EQ(boxes_[1].second, "アダプターの初期化に失敗");
  // With no system behind it, creation has to answer false.
  EXPECT_FALSE(Vesk3D::CreateDevice(nullptr, true));
}

TEST_F(Vesk3DTest, TextsOfFormatsAndResults) {
  EXPECT_STREQ(Vesk3D::GetFormatString(FmtA8R8G8B8), "A8R8G8B8");
  EXPECT_STREQ(Vesk3D::GetFormatString(FmtD16Lockable), "D16_LOCKABLE");
  EXPECT_STREQ(Vesk3D::GetFormatString(FmtX8B8G8R8), "X8B8G8R8");
  // Zero and a number that is no known format, 12345 below, share the same text, so a caller
  // cannot tell the two apart by the string.
  EXPECT_STREQ(Vesk3D::GetFormatString(0), "UNKNOWN");
  // The buffer is optional. When it is passed, the name is written into it and returned as well,
  // so it needs room for the name and its terminating zero.
  char out[32];
  EXPECT_STREQ(Vesk3D::GetFormatString(FmtDXT5, out), "DXT5");
  EXPECT_STREQ(out, "DXT5");
  EXPECT_STREQ(Vesk3D::GetFormatString(12345), "UNKNOWN");
  EXPECT_STREQ(Vesk3D::GetErrorString(Ok), "エラーは発生していない。");
  EXPECT_STREQ(Vesk3D::GetErrorString(ErrDeviceLost),
               "デバイスが失われていて、現時点では復元できないため、レンダリングは不可能である。");
  // The space after the full stop is part of the expected text; EXPECT_STREQ compares it like any
  // other character.
  EXPECT_STREQ(Vesk3D::GetErrorString(ErrInvalidMesh), "メッシュが無効である。 ");
  EXPECT_STREQ(Vesk3D::GetErrorString(ErrInvalidData), "データが無効である。");
  EXPECT_STREQ(Vesk3D::GetErrorString(0x12345), "未知のエラー。");
}

namespace {
// Listeners receive no argument that could lead them to the running test, so they find its event
// list through this pointer. It must be set before a loss or reset can call them.
std::vector<std::string>* g_events = nullptr;
// The number makes a separate function for each registration and labels its entries: Lost<12>
// writes "lost 12".
template <int N>
void Lost() {
  g_events->push_back("lost " + std::to_string(N));
}
template <int N>
void Reset() {
  g_events->push_back("reset " + std::to_string(N));
}
}  // namespace

TEST_F(Vesk3DTest, LossAndResetReachTheFacadesInOrder) {
  std::vector<std::string> events;
  g_events = &events;
  // Registered out of order: the broadcast follows the slots.
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerDialog, Lost<14>, Reset<14>);
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerTexture, Lost<0>, Reset<0>);
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerSimple, Lost<12>, Reset<12>);
  Start();
  Vesk3D::SetRenderState(RsSrcBlend, BlendSrcAlpha);

  // While the loss is held the listeners must stay silent. They run only at the second Present,
  // once SimulateRelease has made a reset possible.
  Soft().SimulateLoss(true);
  Vesk3D::Present(nullptr);  // lost and still held: wait 10 ms, drop the frame
  EXPECT_EQ(sleeps_, std::vector<int>{10});
  EXPECT_TRUE(events.empty());

  Soft().SimulateRelease();
  // Emptying the record here makes the counts below cover the reset alone.
  device_->ClearCalls();
  Vesk3D::Present(nullptr);  // now it can be reset
  // The lost calls all come before the first reset call, because a device cannot be reset while
  // default-pool resources are still alive.
  const std::vector<std::string> want = {"lost 0", "lost 12", "lost 14", "reset 0", "reset 12", "reset 14"};
  EXPECT_EQ(events, want);
  EXPECT_FALSE(Soft().IsLost());
  EXPECT_TRUE(boxes_.empty());
  // The cache went back to the device although nobody set the state again.
  uint32_t v = 0;
  // Soft() asks the inner device directly, so the answer is the device's own state and not the
  // value cached by Vesk3D.
  Soft().GetRenderState(RsSrcBlend, &v);
  EXPECT_EQ(v, uint32_t(BlendSrcAlpha));
  // The counts are exact: 103 render states, then 18 stage states and 13 sampler states for each
  // of four stages, which makes 72 and 52. Changing the set of states that is written back means
  // changing these numbers.
  EXPECT_EQ(device_->Count("SetRenderState"), 103);
  EXPECT_EQ(device_->Count("SetTextureStageState"), 4 * 18);
  EXPECT_EQ(device_->Count("SetSamplerState"), 4 * 13);

  // A forced reset of a healthy device runs the whole sequence too; a plain one does nothing.
  events.clear();
  Vesk3D::ResetDevice(false);
  EXPECT_TRUE(events.empty());
  Vesk3D::ResetDevice(true);
  EXPECT_EQ(events, want);
  // The listeners write through g_events into a list local to this test. They are taken out of the
  // slots before the pointer is cleared, so that a reset in a later test cannot call them.
  for (int slot = 0; slot < Vesk3D::ListenerCount; ++slot) {
    Vesk3D::RegisterDeviceListener(Vesk3D::eDeviceListener(slot), nullptr, nullptr);
  }
  g_events = nullptr;
}

TEST_F(Vesk3DTest, FailedResetShowsItsBoxAndGoesOn) {
  Start();
  // Direct3D 9 refuses a reset while a default-pool resource exists, so holding this one reference
  // is enough to make the reset fail.
  std::shared_ptr<IGpuTexture> leaked;  // a default-pool texture nobody releases at loss
  ASSERT_EQ(Vesk3D::GetDevice()->CreateTexture(4, 4, 1, UsageRenderTarget, FmtA8R8G8B8, PoolDefault, &leaked), Ok);
  Vesk3D::ResetDevice(true);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].first, "ERROR");
  EXPECT_EQ(boxes_[0].second, "デバイスの復帰に失敗");
  // With the texture gone nothing blocks the reset any more. The box count staying at one shows
  // that the second try did not fail.
  leaked.reset();
  Vesk3D::Present(nullptr);  // the next present finds the device not reset and tries again
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_FALSE(Soft().IsLost());
}

TEST_F(Vesk3DTest, ClipBlitRectsMovesTheSourceEdgesAlong) {
  Start();
  stGpuRect view{10, 20, 110, 120};
  Vesk3D::SetViewport(&view);
  // The target is 200 wide and the source 400, a ratio of 2. The view cuts 50 off the left and 50
  // off the right, so the source loses 100 on each side: 0 becomes 100 and 400 becomes 300. The
  // top edges already match, so s.top stays 0.
  stGpuRect d{-40, 20, 160, 120}, s{0, 0, 400, 100};  // source twice as wide
  EXPECT_TRUE(Vesk3D::ClipBlitRects(&d, &s));
  EXPECT_EQ(d.left, 10);
  EXPECT_EQ(d.right, 110);
  EXPECT_EQ(s.left, 100);
  EXPECT_EQ(s.right, 300);
  EXPECT_EQ(s.top, 0);
  stGpuRect outside{200, 200, 300, 300}, src{0, 0, 10, 10};
  EXPECT_FALSE(Vesk3D::ClipBlitRects(&outside, &src));
  // Left equals right, so the width is zero; an empty target counts as nothing to draw, even
  // inside the view.
  stGpuRect empty{5, 5, 5, 50};
  EXPECT_FALSE(Vesk3D::ClipBlitRects(&empty, &src));
}

TEST_F(Vesk3DTest, VertexProcessingAndBackBufferLock) {
  Start();
  // Under the default software configuration the answer changes between 2 and 3 in the first
  // argument. SelectVertexProcessing(3, 0) must then carry that answer to the device.
  EXPECT_FALSE(Vesk3D::NeedSoftwareVertexProcessing(0, 0));
  EXPECT_FALSE(Vesk3D::NeedSoftwareVertexProcessing(2, 0));
  EXPECT_TRUE(Vesk3D::NeedSoftwareVertexProcessing(3, 0));
  Vesk3D::SelectVertexProcessing(3, 0);
  EXPECT_TRUE(Vesk3D::GetDevice()->GetSoftwareVertexProcessing());
  EXPECT_EQ(Vesk3D::GetTextureMemory(), 512);

  void* bits = nullptr;
  int pitch = 0, w = 0, h = 0;
  uint32_t format = 0;
  ASSERT_TRUE(Vesk3D::LockBackBuffer(&bits, &pitch, &format, &w, &h));
  EXPECT_EQ(w, kScreenWidth);
  EXPECT_EQ(h, kScreenHeight);
  // X8R8G8B8 takes four bytes a pixel, and the software back buffer has no padding between rows.
  EXPECT_EQ(pitch, kScreenWidth * 4);
  EXPECT_EQ(format, uint32_t(FmtX8R8G8B8));
  void* again = nullptr;
  // A lock taken while one is already held returns true without filling the pointer, so true alone
  // does not tell a caller that it has bits to write to. The four outputs after the first may be
  // null.
  EXPECT_TRUE(Vesk3D::LockBackBuffer(&again, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(again, nullptr);  // answered at once, outputs untouched
  Vesk3D::UnlockBackBuffer();
  EXPECT_TRUE(Vesk3D::LockBackBuffer(&again, nullptr, nullptr, nullptr, nullptr));
  Vesk3D::UnlockBackBuffer();
}
