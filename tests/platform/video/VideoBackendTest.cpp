#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <SDL2/SDL.h>

#include "platform/video/headless/CHeadlessVideo.h"
#include "platform/video/sdl/CSdlVideo.h"

namespace {

std::vector<uint32_t> Picture(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i);
  return px;
}

TEST(HeadlessVideo, KeepsWhatWasPresentedAndScriptedEvents) {
  CHeadlessVideo v;
  std::vector<uint32_t> px = Picture(4, 3);
  v.Present(px.data(), 4, 3, 16);
  EXPECT_EQ(v.PresentCount(), 0);  // no window, nothing shown
  stWindowDesc d;
  d.titleUtf8 = "t";
  ASSERT_TRUE(v.CreateWindow(d));
  // Rows with padding: only the pixels are kept.
  std::vector<uint32_t> padded(6 * 3, 0xDEADBEEF);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) padded[static_cast<size_t>(y * 6 + x)] = px[static_cast<size_t>(y * 4 + x)];
  }
  v.Present(padded.data(), 4, 3, 24);
  EXPECT_EQ(v.PresentCount(), 1);
  EXPECT_EQ(v.LastFrame(), px);
  v.Present(px.data(), 4, 3, 8);  // a pitch shorter than a row is refused
  EXPECT_EQ(v.PresentCount(), 1);

  v.PostEvent({WM_MOUSEMOVE, 0, MakeLParam(1, 1)});
  v.PostEvent({WM_MOUSEMOVE, 0, MakeLParam(2, 2)});
  std::deque<stWindowMessage> q;
  v.PumpEvents(q);
  ASSERT_EQ(q.size(), 2u);  // the activation of the new window, then one motion
  EXPECT_EQ(q[0].msg, WM_ACTIVATEAPP);
  EXPECT_EQ(q[1].lparam, MakeLParam(2, 2));
}

// The SDL backend on SDL's offscreen driver: a real SDL window and renderer without a screen. The GL
// drivers it loads keep allocations for the life of the process, which the leak checker must not count.
class SdlVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
  }
  void TearDown() override {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    unsetenv("SDL_VIDEODRIVER");
  }
};

TEST_F(SdlVideoTest, WindowEventsPresentAndNoBlockingBox) {
  CSdlVideo v;
  ASSERT_TRUE(v.Open());
  EXPECT_EQ(v.DriverName(), "offscreen");
  EXPECT_FALSE(v.HasDisplay());
  stWindowDesc d;
  d.titleUtf8 = u8"Kovelin！ ver1.2";
  d.clientWidth = 1024;
  d.clientHeight = 576;
  d.iconArgb.assign(32 * 32, 0xFF336699u);
  d.iconWidth = d.iconHeight = 32;
  ASSERT_TRUE(v.CreateWindow(d));
  EXPECT_TRUE(v.HasWindow());
  std::deque<stWindowMessage> q;
  v.PumpEvents(q);
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q.front().msg, WM_ACTIVATEAPP);
  EXPECT_EQ(q.front().wparam, 1u);

  std::vector<uint32_t> px = Picture(1024, 576);
  for (int i = 0; i < 3; ++i) v.Present(px.data(), 1024, 576, 1024 * 4);
  v.Present(px.data(), 512, 288, 1024 * 4);  // another size: a new texture
  v.Present(nullptr, 1024, 576, 4096);
  v.SetTitle("FPS[60]");
  v.SetStyle(false, 1024, 576);
  v.SetStyle(true, 1024, 576);
  v.SetCursorVisible(false);
  v.ClipCursor(true);
  v.ClipCursor(false);
  v.KeepDisplayAwake();
  v.SetSystemAwake(true);
  v.SetSystemAwake(false);
  EXPECT_FALSE(v.ShowMessageBox(0x10, "ERROR", "x", -1));  // no screen: refused at once, never blocks
  v.DestroyWindow();
  EXPECT_FALSE(v.HasWindow());
}

// A quit, or the window's close, waiting in SDL's queue is seen without taking it or any event before it:
// KV_PRESENT chooses the renderer that presents; every choice draws the pictures it is given.
TEST_F(SdlVideoTest, ThePresentingRendererFollowsKvPresent) {
  for (const char* setting : {"software", "gpu", "", "something else"}) {
    setenv("KV_PRESENT", setting, 1);
    CSdlVideo v;
    stWindowDesc d;
    d.clientWidth = 64;
    d.clientHeight = 36;
    ASSERT_TRUE(v.CreateWindow(d)) << setting;
    EXPECT_FALSE(v.RendererName().empty()) << setting;
    if (std::string(setting) == "software") {
      EXPECT_EQ(v.RendererName(), "software");
    }
    const std::vector<uint32_t> px = Picture(64, 36);
    v.Present(px.data(), 64, 36, 64 * 4);
    v.DestroyWindow();
  }
  unsetenv("KV_PRESENT");
}

// the pump then delivers them all, in order. On the dummy driver, with the events pushed as the system would.
TEST_F(SdlVideoTest, AWaitingCloseIsSeenAndLeftForThePump) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  CSdlVideo v;
  EXPECT_FALSE(v.IsCloseWaiting());  // not open: nothing to ask
  ASSERT_TRUE(v.Open());
  ASSERT_EQ(v.DriverName(), "dummy");
  stWindowDesc d;
  d.titleUtf8 = "t";
  ASSERT_TRUE(v.CreateWindow(d));
  std::deque<stWindowMessage> q;
  v.PumpEvents(q);
  EXPECT_FALSE(v.IsCloseWaiting());

  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  for (const SDL_Event& last : {close, quit}) {
    SCOPED_TRACE(last.type);
    SDL_Event moved{};
    moved.type = SDL_WINDOWEVENT;
    moved.window.event = SDL_WINDOWEVENT_MOVED;
    moved.window.data1 = 5;
    moved.window.data2 = 6;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    key.key.keysym.sym = SDLK_a;
    for (SDL_Event e : {moved, key}) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    EXPECT_FALSE(v.IsCloseWaiting());
    SDL_Event e = last;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    EXPECT_TRUE(v.IsCloseWaiting());
    EXPECT_TRUE(v.IsCloseWaiting());  // asking took nothing
    q.clear();
    v.PumpEvents(q);
    std::vector<uint32_t> msgs;
    for (const stWindowMessage& m : q) msgs.push_back(m.msg);
    EXPECT_EQ(msgs, (std::vector<uint32_t>{WM_MOVE, WM_KEYDOWN, WM_CLOSE}));
    EXPECT_EQ(q.front().lparam, MakeLParam(5, 6));
    EXPECT_FALSE(v.IsCloseWaiting());
  }
  v.DestroyWindow();
}

TEST(SdlVideo, ScreenlessDriverIsRefusedUnlessAskedFor) {
  // With no display reachable and no driver asked for, SDL would fall back to a driver without a screen.
  const char* display = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  if (display != nullptr || wayland != nullptr) GTEST_SKIP() << "a display is reachable";
  unsetenv("SDL_VIDEODRIVER");
  CSdlVideo v;
  if (v.Open()) {
    EXPECT_TRUE(v.HasDisplay()) << v.DriverName();
  } else {
    stWindowDesc d;
    EXPECT_FALSE(v.CreateWindow(d));
  }
}

}  // namespace
